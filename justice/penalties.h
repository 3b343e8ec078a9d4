// Penalties and fines: the sentence review a noble meets at arrival, and the
// F command that pays what the court imposed.
#pragma once

#include "door/visit.h"

namespace vd {

// Arms any thug contract against the caller and reviews sentences and fines.
void penalty_review(Visit& v);
void pay_fines(Visit& v);

} // namespace vd

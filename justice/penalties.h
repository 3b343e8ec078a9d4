// Penalties and fines: the sentence review a noble meets at the first status
// report of a visit, and the F command that pays what the court imposed.
#pragma once

#include "door/visit.h"

namespace vd {

// Once a visit: arms any thug contract against the caller, tells the caller
// of fines owed and sentences running, sets the banished and confined flags
// anew, and strikes out every expired sentence, whoever's it is.
void review_penalties(Visit& v);
// The F command: the ruler's list of unpaid fines, or a noble's payments.
void pay_fines(Visit& v);

} // namespace vd

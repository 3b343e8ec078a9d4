// Abdication: the ruler gives up the crown, which passes to the richest other
// noble. Offered at the end of the ruler's status report.
#pragma once

#include "door/visit.h"

namespace vd {

// Called only after the ruler has confirmed twice; the caller plays on as a
// Lord or Lady.
void abdicate(Visit& v);

} // namespace vd

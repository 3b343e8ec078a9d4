// The royal court as the visit's start-up and main loop meet it: the hearings
// a noble attends on reaching Camelot, and the monarch's court held when the
// ruler arrives with cases on the docket.
#pragma once

#include "door/visit.h"

namespace vd {

void hold_hearings(Visit& v);
void hold_court_if_docket(Visit& v);

} // namespace vd

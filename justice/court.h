// The royal court as the visit's start-up and main loop meet it: the hearings
// a noble attends on reaching Camelot, and the monarch's court held when the
// ruler arrives with cases on the docket (see docket_waiting).
#pragma once

#include "door/visit.h"

namespace vd {

// Once a visit, for a noble who is not the ruler, in Camelot: every pending
// case is proclaimed, the accused may plead, the others vote on the voting
// day, and a case the ruler left unseen for over a week is dismissed.
void hold_hearings(Visit& v);
// The ruler's judgment of every pending case.
void hold_court(Visit& v);

} // namespace vd

// Hired villains: the alley where highwaymen and cutpurses are hired, and the
// two ways an armed contract strikes at its victim from the questing menu.
#pragma once

#include "door/visit.h"

namespace vd {

void hire_thugs(Visit& v);
void highwaymen_strike(Visit& v);
void cutpurse_strike(Visit& v);

} // namespace vd

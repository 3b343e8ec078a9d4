// The Camelot menu: the home screen of a noble standing in Camelot, with the
// beggar's chance, the refusals the city makes, and the way out on a quest.
#pragma once

#include "door/visit.h"

namespace vd {

// One pass: draw the screen, read one command, carry it out, return.
void camelot_menu(Visit& v);

} // namespace vd

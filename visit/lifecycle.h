// One visit from start to end, and the personal options both menus offer.
#pragma once

#include "door/visit.h"

namespace vd {

// The save at the end of a visit: the bulletins, the kingdom and the thugs'
// contracts. run_visit installs it as the visit's save_at_leaving.
void save_at_leaving(Visit& v);

void options_menu(Visit& v);

// The whole visit: start-up, arrival, the main loop, and the way out.
// Returns the program's exit code.
int run_visit(Visit& v, int argc, const char* const* argv);

} // namespace vd

// The map of the kingdom as the noble has charted it.
#pragma once

#include "door/visit.h"

namespace vd {

// The M command of both menus.
void show_map(Visit& v);
// True when the noble has charted `square` (a column letter and a row digit);
// false for anything that names no square.
bool square_charted(const PlayerRecord& record, const Coordinate& square);

} // namespace vd

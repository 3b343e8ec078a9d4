// The dragon: its lair on the map (the county whose garrison is -100), its
// daily move, and the fight to slay it.
#pragma once

#include "door/visit.h"

namespace vd {

void slay_dragon(Visit& v);

// The dragon's move at the day's turnover, from the lair found there
// (index 0 when the dragon is slain).
void dragon_daily_move(Visit& v, int lair_index);

} // namespace vd

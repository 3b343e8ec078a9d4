// The dragon: its lair on the map (the county whose garrison is -100), its
// daily move, and the fight to slay it.
#pragma once

#include "door/visit.h"

namespace vd {

// The K command: a Lord or Lady on the lair with two moves left attacks.
// Success takes the hoard and the throne.
void slay_dragon(Visit& v);

// The dragon's move at the day's turnover, after the cities' accrual, from
// the lair found there (`lair_index`; meaningful while `dragon_square` names
// the lair). With no dragon (slain since) a new one appears on a random
// square other than Camelot. Leaves `dragon_square` naming the new lair.
void dragon_daily_move(Visit& v, int lair_index);

} // namespace vd

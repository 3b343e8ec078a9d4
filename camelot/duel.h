// The duel on the plains, fought when a noble flings the gauntlet at a rival
// met on the same square: both wager what they carry, best of three rounds.
#pragma once

#include <cstdint>

#include "door/visit.h"

namespace vd {

// The smallest wager, in gold, a potion counting as 25.
inline constexpr int kSmallestWager = 200;

void duel(Visit& v);
// One round of the contest of arms; true when the challenger wins it.
bool arms_round(Visit& v);

} // namespace vd

// Battles: taking the city on the noble's square, the fight against a named
// noble (a rival met, a city's owner, or the ruler in war on Camelot), and
// the bouts of one battle.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "door/visit.h"

namespace vd {

// The C command. Costs one move whatever the outcome.
void capture_fief(Visit& v);

// The caller fights the noble of that display name on the caller's square;
// true when won. A name no noble bears (a city left to "The Dragon", an owner
// who no longer exists) is won without a fight. Settles everything that
// follows: the ransom, the plunder of a taken city, a coronation when the
// ruler is beaten, or the loser's capture or flight (`march`, which may end
// the visit when no moves are left).
bool fight_battle(Visit& v, std::string_view opponent);

// The bouts of one battle on `square` against `defenders` knights; the
// survivors are left in `defenders`, and handed to `post_survivors` (when
// given) after every bout, so that the kingdom holds each bout's dead before
// the next question is asked. `deserted` tells whether the caller's knights
// went over to the enemy. True when no defender remains.
bool battle_bouts(Visit& v, std::string_view square, std::uint16_t& defenders, bool opponent_is_ruler,
                  bool& deserted, std::string_view opponent,
                  const std::function<void(std::uint16_t)>& post_survivors = {});

} // namespace vd

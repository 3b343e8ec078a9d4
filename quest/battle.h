// Battles: taking the city on the noble's square, and the fight against a
// named noble (a rival met, a city's owner, or the ruler in war on Camelot).
#pragma once

#include <string_view>

#include "door/visit.h"

namespace vd {

void capture_fief(Visit& v);
// True when the caller won against the noble of that display name.
bool fight_battle(Visit& v, std::string_view opponent);

} // namespace vd

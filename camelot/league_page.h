// The last page of the rankings in a league: every kingdom of it with its
// ruler, its richest noble and the date of its last report.
#pragma once

#include "door/visit.h"

namespace vd {

// Shows "The League of Kingdoms" when this kingdom is in a league; a kingdom
// in none sees nothing.
void show_league_standings(Visit& v);

} // namespace vd

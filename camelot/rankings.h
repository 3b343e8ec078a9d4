// The standing of the nobles on screen and the roll of the rulers of Camelot.
#pragma once

#include "door/visit.h"

namespace vd {

void show_rankings(Visit& v);
void show_rulers_roll(Visit& v);

} // namespace vd

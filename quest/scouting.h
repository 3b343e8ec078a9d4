// Scouts sent to a neighbouring square, hunts for nobles hiding in a city,
// rivals met on the road, and the ruler's patrols.
#pragma once

#include "door/visit.h"

namespace vd {

void send_scout(Visit& v);
void hunt_noble(Visit& v);
// `index` is the rival's place in the roster array.
void meet_rival(Visit& v, int index);
void post_patrol(Visit& v);

} // namespace vd

// Travel across the map: a march of one square, a potion's jump to any
// square, and what a square does to the noble who enters it. Marching off the
// edge of the world throws the noble onto a random square.
#pragma once

#include <string>

#include "door/visit.h"

namespace vd {

// True for an answer to "Direction?": N, NW, NE, W, E, SW, SE, S, or "+" to stay.
bool valid_direction(const std::string& entry);

// The T command; also how a beaten noble flees a battle.
void march(Visit& v);
// The P command.
void quaff_potion(Visit& v);
// Runs the square at me.location. `stay` is true for "+" (no move charged,
// none of the road's chances).
void enter_square(Visit& v, bool stay);
// Moves the noble (and `working`) to a random square, losing some knights.
// Where the noble reappears is told by the march once its whole step is
// taken, since the rest of the step goes on from the new square.
void lost_in_the_realm(Visit& v, Coordinate& working);
// The old man's warning to a noble with villains hired against him; once a visit.
void old_man_warning(Visit& v);

} // namespace vd

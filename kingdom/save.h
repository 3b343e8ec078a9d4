// Writing the kingdom back at the end of a saved visit, and loading it.
#pragma once

#include <cstdint>
#include <vector>

#include "door/visit.h"

namespace vd {

// Rotates counties.vdl and users.vdl to .bak and writes the new generation;
// nothing when both are as the visit read them.
void save_kingdom(Visit& v);
// Saves these images of the map and the roster as the new generation;
// false (and a line in the BBS log) when the save did not complete.
// `decided` tells a save that failed once its commit record was made (the
// next taker of the kingdom completes it) from one that left the files alone.
bool save_kingdom_images(Visit& v, const std::vector<std::uint8_t>& counties, const std::vector<std::uint8_t>& users,
                         bool* decided = nullptr);

} // namespace vd

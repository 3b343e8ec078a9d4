// The kingdom as one visit holds it in memory: the 260 counties with their
// cities, the other nobles in file order, and `me`, the caller's own working
// copy. It is loaded at arrival and written back only when a visit is saved.
#pragma once

#include <array>
#include <cstdint>

#include "records/counties.h"
#include "records/player.h"

namespace vd {

inline constexpr int kRosterCapacity = 55;

struct Kingdom {
    std::array<CountyRecord, kCountyCount> counties;
    // The other nobles; roster_count - 1 of them are in use once `me` is known.
    std::array<PlayerRecord, kRosterCapacity> roster;
    PlayerRecord me;
    // Index of the dragon's lair found by the turnover (0 when none).
    int lair_index = 0;
};

} // namespace vd

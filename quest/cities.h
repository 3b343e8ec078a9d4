// Riding into a city: its owner's taxes, the ruler's tribute, the guards an
// owner posts, and the fate of a taken city's leaders.
#pragma once

#include <cstdint>

#include "door/visit.h"

namespace vd {

void visit_city(Visit& v);
void set_city_guard(Visit& v);
// Returns true when the leaders are spared (the caller keeps it in city_flags bit 0x2).
bool leader_fate(Visit& v, std::int16_t tax_rate);

} // namespace vd

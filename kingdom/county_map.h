// Loading the map at arrival, with the operator's report for a damaged one.
#pragma once

#include "door/visit.h"

namespace vd {

// Reads vd2/counties.vdl into the visit's kingdom and the dragon's hoard,
// then draws the wizard's square.
void load_counties(Visit& v);
// The file part alone: the map and the hoard, with the same reports for a
// damaged file and no wizard drawn (a command reading the map afresh).
void read_counties(Visit& v);
// The operator report for a county with a bad terrain; ends the visit.
[[noreturn]] void map_error(Visit& v, int index);
// The same report without the ending, for a caller that ends the visit its own way.
void report_map_error(Visit& v, int index);
// The counties file image as the save writes it.
std::vector<std::uint8_t> counties_image(const Visit& v);

} // namespace vd

// Interim city gates.
#include "quest/cities.h"

#include "door/output.h"

namespace vd {

void visit_city(Visit& v) { put_text(v, "The city gates are closed today.\n"); }
void set_city_guard(Visit& v) { put_text(v, "The city guard is not posted today.\n"); }
bool leader_fate(Visit& v, std::int16_t) {
    put_text(v, "The city's leaders are left to their fate today.\n");
    return false;
}

} // namespace vd

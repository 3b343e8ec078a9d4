// Arrival: from the drop file into the kingdom. Loads the map and the roster,
// makes a newcomer a noble, turns the day over, renews the caller's
// allowance, greets the ruler and delivers pigeons.
#pragma once

#include <string_view>

#include "door/visit.h"

namespace vd {

void arrive(Visit& v);
void create_noble(Visit& v);

} // namespace vd

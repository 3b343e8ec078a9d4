// The map of the kingdom as the noble has charted it.
#pragma once

#include "door/visit.h"

namespace vd {

void show_map(Visit& v);

} // namespace vd

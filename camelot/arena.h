// The tilting arena at Camelot, where nobles joust for gold.
#pragma once

#include "door/visit.h"

namespace vd {

void tilting_arena(Visit& v);

} // namespace vd

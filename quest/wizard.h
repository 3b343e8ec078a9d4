// The wizard on his hidden square, who sells charms for answered riddles.
#pragma once

#include "door/visit.h"

namespace vd {

void meet_wizard(Visit& v);

} // namespace vd

// The duel on the plains, fought when a noble flings the gauntlet at a rival.
#pragma once

#include "door/visit.h"

namespace vd {

void duel(Visit& v);

} // namespace vd

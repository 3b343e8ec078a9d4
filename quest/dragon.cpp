// Until the dragon's wanderings are written it keeps to its lair.
#include "quest/dragon.h"

namespace vd {

void dragon_daily_move(Visit&, int) {}

} // namespace vd

// Interim lair: the dragon neither wanders nor comes out to fight yet.
#include "quest/dragon.h"

#include "door/output.h"

namespace vd {

void slay_dragon(Visit& v) { put_text(v, "The dragon sleeps and will not fight today.\n"); }

// Until the dragon's wanderings are written it keeps to its lair.
void dragon_daily_move(Visit&, int) {}

} // namespace vd

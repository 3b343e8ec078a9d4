// Interim duel: no gauntlet is taken up yet.
#include "camelot/duel.h"

#include "door/output.h"

namespace vd {

void duel(Visit& v) { put_text(v, "The duelling ground is closed today.\n"); }

} // namespace vd

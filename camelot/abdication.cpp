// Interim abdication: the crown stays where it is until the succession lands.
#include "camelot/abdication.h"

#include "door/output.h"

namespace vd {

void abdicate(Visit& v) { put_text(v, "The heralds cannot proclaim an abdication today.\n"); }

} // namespace vd

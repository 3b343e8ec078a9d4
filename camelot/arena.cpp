// Interim arena: no jousts are run yet.
#include "camelot/arena.h"

#include "door/output.h"

namespace vd {

void tilting_arena(Visit& v) { put_text(v, "The tilting field is closed today.\n"); }

} // namespace vd

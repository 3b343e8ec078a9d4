// Interim map room: the charts are not shown yet.
#include "camelot/map.h"

#include "door/output.h"

namespace vd {

void show_map(Visit& v) { put_text(v, "The map room is closed today.\n"); }

} // namespace vd

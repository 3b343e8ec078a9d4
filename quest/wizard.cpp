// Interim wizard: his door stays shut.
#include "quest/wizard.h"

#include "door/output.h"

namespace vd {

void meet_wizard(Visit& v) { put_text(v, "The wizard's tower is closed today.\n"); }

} // namespace vd

// Interim notice board: no verdicts are posted yet.
#include "justice/court_results.h"

#include "door/output.h"

namespace vd {

void show_court_results(Visit& v) { put_text(v, "The court's notice board is closed today.\n"); }

} // namespace vd

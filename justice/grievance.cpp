// Interim court clerk: no grievance is taken down yet.
#include "justice/grievance.h"

#include "door/output.h"

namespace vd {

void file_grievance(Visit& v) { put_text(v, "The court clerk is closed today.\n"); }

} // namespace vd

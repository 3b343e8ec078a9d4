// Until the court can sentence anyone there are no penalties to review; the
// fine collector's window is closed.
#include "justice/penalties.h"

#include "door/output.h"
#include "justice/thugs.h"

namespace vd {

void penalty_review(Visit& v) {
    arm_thugs(v);
}

void pay_fines(Visit& v) { put_text(v, "The office of fines is closed today.\n"); }

} // namespace vd

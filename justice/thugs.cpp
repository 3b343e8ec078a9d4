// Interim alley: no villains are for hire and none lie in wait.
#include "justice/thugs.h"

#include "door/output.h"

namespace vd {

void hire_thugs(Visit& v) { put_text(v, "The thieves' alley is closed today.\n"); }
void highwaymen_strike(Visit& v) { put_text(v, "No highwaymen lie in wait today.\n"); }
void cutpurse_strike(Visit& v) { put_text(v, "No cutpurse lurks in the crowd today.\n"); }

} // namespace vd

// Interim scouting: no scout rides out, no hunt is made, no patrol posted.
#include "quest/scouting.h"

#include "door/output.h"

namespace vd {

void send_scout(Visit& v) { put_text(v, "The scouts are not riding out today.\n"); }
void hunt_noble(Visit& v) { put_text(v, "The huntsmen are not hunting today.\n"); }
void meet_rival(Visit& v, int) { put_text(v, "A rival's banner passes by at a distance today.\n"); }
void post_patrol(Visit& v) { put_text(v, "No patrol can be posted today.\n"); }

} // namespace vd

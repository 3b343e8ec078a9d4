// Interim heralds: neither the rankings nor the roll of rulers are read out yet.
#include "camelot/rankings.h"

#include "door/output.h"

namespace vd {

void show_rankings(Visit& v) { put_text(v, "The heralds' hall is closed today.\n"); }
void show_rulers_roll(Visit& v) { put_text(v, "The hall of the rulers is closed today.\n"); }

} // namespace vd

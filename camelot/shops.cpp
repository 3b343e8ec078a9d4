// Interim shops: every stall is shuttered, nothing is bought or sold.
#include "camelot/shops.h"

#include "door/output.h"

namespace vd {

void knight_shoppe(Visit& v, bool) { put_text(v, "The Knight Shoppe is closed today.\n"); }
void sorceress(Visit& v, bool) { put_text(v, "The sorceress is away today.\n"); }
void information_broker(Visit& v) { put_text(v, "The information broker is away today.\n"); }
void black_market(Visit& v) { put_text(v, "The black market is closed today.\n"); }

} // namespace vd

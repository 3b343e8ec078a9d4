// The shops of Camelot and the black market at the corners of the map:
// knights and potions for sale, and the information broker's gossip.
#pragma once

#include "door/visit.h"

namespace vd {

// `from_market` is true when entered from the black market, false from Camelot.
void knight_shoppe(Visit& v, bool from_market);
void sorceress(Visit& v, bool from_market);
void information_broker(Visit& v);
void black_market(Visit& v);

} // namespace vd

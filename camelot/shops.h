// The shops of Camelot and the black market at the corners of the map:
// knights and potions for sale, and the information broker's gossip.
#pragma once

#include "door/visit.h"

namespace vd {

// The crown buys no knights while the ruler's retinue and the palace guard
// together reach this many, and no sale may take them past the ceiling.
inline constexpr int kCrownSatisfied = 2000;
inline constexpr int kCrownCeiling = 2150;
// A sale to the crown of this many knights or more is announced to all.
inline constexpr int kPublicSale = 20;

// `from_market` is true when entered from the black market, false from Camelot.
void knight_shoppe(Visit& v, bool from_market);
void hire_knights(Visit& v, bool from_market);
void sell_knights(Visit& v, bool from_market);
void sorceress(Visit& v, bool from_market);
void information_broker(Visit& v);
void black_market(Visit& v);

} // namespace vd

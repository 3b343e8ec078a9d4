// Overthrow and coronation: the caller has beaten the ruler in war on Camelot
// or slain the dragon, and takes the crown.
#pragma once

#include "door/visit.h"

namespace vd {

inline constexpr const char* kPlaceholderRuler = "King Arthur the Impotent";
inline constexpr const char* kPlaceholderNobleName = "Arthur the Impotent";

// Crowns the caller (a Lord or Lady) in place of the ruler: the crown, the
// old vault and the guards of the caller's former fiefs pass to the new
// ruler, Camelot starts afresh, the old reign's patrols become abandoned
// knights, the placeholder King of a new kingdom leaves the roster, every
// sentence is pardoned, the roll of rulers grows, the kingdom is told, and
// the new ruler mans the palace.
void crown_new_ruler(Visit& v);

} // namespace vd

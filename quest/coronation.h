// Overthrow and coronation: the caller has beaten the ruler in war on Camelot
// or slain the dragon, and takes the crown.
#pragma once

#include <cstdint>
#include <string>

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

// The coronation in two halves, for a caller that tells its own part of the
// story between them: every change of the kingdom first, then the screens
// (and the palace guard's question).
struct CoronationNews {
    std::string old_display;     // the ruler overthrown
    bool whisked = false;        // the caller was brought to Camelot
    std::int32_t vault_won = 0;  // the old ruler's vault, now the caller's
    int rally = 0;               // guards of the caller's former fiefs, now the palace's
};
CoronationNews settle_coronation(Visit& v);
void tell_coronation(Visit& v, const CoronationNews& news);

} // namespace vd

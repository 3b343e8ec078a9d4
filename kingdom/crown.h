// The steps every change of ruler shares, whichever way the crown moves
// (abdication, a won war on Camelot, the dragon slain), and the rule the
// kingdom must satisfy once it has moved. The callers add what is their own:
// the notices, the palace guard, the patrols, the roll of rulers.
#pragma once

#include <string>
#include <string_view>

#include "door/visit.h"

namespace vd {

// Deleted at every change of ruler and otherwise neither written nor read.
inline constexpr const char* kBookingsFile = "bookings.vdl";

// Names the visit's ruler (`ruler` set): `ruler_title` "King" or "Queen" by
// sex, `ruler_display` the title and the noble name.
void name_ruler(Visit& v);

// Moves the crown to `successor`, which must be `me` or one of the roster's
// records in use: the ruler flag is cleared on every other noble and set on
// the successor; `ruler` points at the successor; `ruler_title` becomes
// "King" or "Queen" by the successor's sex and `ruler_display` the
// successor's new display name. Touches nothing else (no city, no file).
// Returns the successor's display name as it stood before ("Lord " or
// "Lady " and the noble name), the name its fiefs are still held under.
std::string move_crown(Visit& v, PlayerRecord& successor);

// Gives up every city other than Camelot whose owner is exactly `display`:
// the owner cleared, the coffers emptied and the guards sent away (garrison
// 0). Returns the guards sent away, summed; where they go is the caller's
// choice.
int release_fiefs(Visit& v, std::string_view display);

// The general pardon: confinement and banishment lifted from every noble (the
// roster's records in use and `me`), and the court's kPardonedFiles
// (kingdom/court_file_names.h: pending cases, judgments, sentences and unpaid
// fines) and the bookings deleted; kOldFinesFile, which the game never
// writes, stays. A missing file is no error. A file that cannot be deleted is
// reported in the BBS log and the pardon goes on; false when that happened.
bool general_pardon(Visit& v);

// Empty when the crown stands as it must; otherwise one sentence naming the
// first fault found. The rule: exactly one noble (the roster's records in use
// and `me`) carries the ruler flag; `ruler` points at that record;
// `ruler_title` is "King" for a male ruler and "Queen" otherwise;
// `ruler_display` equals the ruler's display name; and no city other than
// Camelot is still held under the ruler's former display name ("Lord " or
// "Lady " and the ruler's noble name).
std::string crown_fault(const Visit& v);

} // namespace vd

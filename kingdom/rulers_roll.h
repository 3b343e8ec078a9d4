// The roll of the rulers of Camelot, vd2/monarchs.vdl: one 46-byte entry per
// coronation, oldest first, no header. Every change of ruler (abdication,
// overthrow, the dragon slain) appends the new ruler's display name and the
// day of crowning; nothing ever removes an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/visit.h"

namespace vd {

inline constexpr const char* kRulersRollFile = "monarchs.vdl";

inline constexpr std::size_t kRulerNameOffset = 0, kRulerNameSize = 37;
inline constexpr std::size_t kRulerDateOffset = 37, kRulerDateSize = 9;
inline constexpr std::size_t kRulerEntrySize = 46;
static_assert(kRulerDateOffset == kRulerNameOffset + kRulerNameSize);
static_assert(kRulerEntrySize == kRulerDateOffset + kRulerDateSize);

struct RulerEntry {
    std::string name;  // "King " or "Queen " and the noble name, as crowned
    std::string date;  // M/D/YY of the coronation
};

// Texts longer than a field keep their first size - 1 characters; the rest of
// each field is zeros.
void encode_ruler(const RulerEntry& entry, std::uint8_t out[kRulerEntrySize]);
RulerEntry decode_ruler(const std::uint8_t in[kRulerEntrySize]);

// The roll in file order. False, with `out` empty, when the file is missing or
// cannot be read. A torn piece after the last whole entry (a crash mid-append)
// is not an entry and is left out.
bool read_rulers_roll(const Visit& v, std::vector<RulerEntry>& out);

// Appends the reigning `ruler_display` crowned `today` (the file is created
// when missing). Call it after the crown has moved. A failure is reported in
// the BBS log and leaves the roll as it was; the result says whether the entry
// was written.
bool append_ruler(Visit& v);

} // namespace vd

// The roll-of-rulers record as the sysop tool reads and writes it: two texts, 46 bytes,
// NUL-padded. Other fixed record sizes the checker needs sit here too. The riddle record
// is the game's own (kingdom/riddles.h), used here as the wizard reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kingdom/riddles.h"

namespace vd::sysop {

inline constexpr std::size_t kMonarchNameOffset = 0, kMonarchNameSize = 37;
inline constexpr std::size_t kMonarchDateOffset = 37, kMonarchDateSize = 9;
inline constexpr std::size_t kMonarchRecordSize = 46;
static_assert(kMonarchDateOffset == kMonarchNameOffset + kMonarchNameSize);
static_assert(kMonarchRecordSize == kMonarchDateOffset + kMonarchDateSize);

// A carrier pigeon's record; the checker only needs its size.
inline constexpr std::size_t kPigeonRecordSize = 247;

struct MonarchEntry {
  std::string ruler_display;  // "King " or "Queen " and the name
  std::string crowned;        // M/D/YY
};

void encode_monarch(const MonarchEntry& r, uint8_t out[kMonarchRecordSize]);
MonarchEntry decode_monarch(const uint8_t in[kMonarchRecordSize]);

}  // namespace vd::sysop

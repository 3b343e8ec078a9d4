// The court's sentences: one PenaltyRecord each in vd2/penaltys.vdl, in
// order of sentencing. Sentences are appended whole; the file is rewritten
// only through vd2/penaltys.new, synced and renamed over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/visit.h"

namespace vd {

inline constexpr std::size_t kPenaltyNameOffset = 0, kPenaltyNameSize = 37;
inline constexpr std::size_t kPenaltyKindOffset = 37;
inline constexpr std::size_t kPenaltyDateOffset = 38, kPenaltyDateSize = 10;
inline constexpr std::size_t kPenaltyAmountOffset = 48;
inline constexpr std::size_t kPenaltyRecordSize = 50;
static_assert(kPenaltyKindOffset == kPenaltyNameOffset + kPenaltyNameSize);
static_assert(kPenaltyDateOffset == kPenaltyKindOffset + 1);
static_assert(kPenaltyAmountOffset == kPenaltyDateOffset + kPenaltyDateSize);
static_assert(kPenaltyRecordSize == kPenaltyAmountOffset + 2);

inline constexpr char kFine = 'f';
inline constexpr char kBanishedFromCamelot = 'b';
inline constexpr char kConfinedToCamelot = 'c';
inline constexpr char kBanishedFromKingdom = 'o';

// A fine never expires; a sentence of n days passed on day D runs on days D
// to D + n - 1.
struct PenaltyRecord {
    std::string name;  // the sentenced noble, compared ignoring case with a display name
    char kind = kFine;
    std::string date;  // M/D/YY of sentencing
    std::int16_t amount = 0;  // gold owed, or the sentence's length in days
};

void encode_penalty(const PenaltyRecord& p, std::uint8_t out[kPenaltyRecordSize]);
PenaltyRecord decode_penalty(const std::uint8_t in[kPenaltyRecordSize]);

// True when a sentence (not a fine) has run its course by day `today`.
bool penalty_expired(const PenaltyRecord& p, int today);

// Appends one sentence; false (logged) when it could not be written, and the
// file is then as it was.
bool append_penalty(Visit& v, const PenaltyRecord& p);

// Replaces the penalties file by `records`; no records at all removes it.
// False (logged) when that failed: the file is then exactly as it was.
bool rewrite_penalties(Visit& v, const std::vector<std::vector<std::uint8_t>>& records);

// Strikes out every fine and sentence of the noble whose display name is
// `display`, through vd2/penaltys.new; the count struck, or -1 with `why`
// when the file could not be rewritten (it is then as it was).
int forget_penalties_of(Visit& v, std::string_view display, std::string& why);

} // namespace vd

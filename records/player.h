// A noble's record and the small helpers built on it: the display name, worth, the
// wealth ranking and the M/D/YY day count. The record is 136 bytes on disk, fields back
// to back at the offsets below, little-endian, texts NUL-terminated and NUL-padded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/counties.h"

namespace vd {

inline constexpr std::size_t kUserNameOffset = 0, kUserNameSize = 31;
inline constexpr std::size_t kNobleNameOffset = 31, kNobleNameSize = 31;
inline constexpr std::size_t kLastVisitOffset = 62, kLastVisitSize = 9;
inline constexpr std::size_t kLocationOffset = 71, kLocationSize = 3;
inline constexpr std::size_t kRetinueOffset = 74;
inline constexpr std::size_t kPotionsOffset = 76;
inline constexpr std::size_t kGoodDeedsOffset = 78;
inline constexpr std::size_t kFlagsOffset = 80;
inline constexpr std::size_t kMovesUsedOffset = 82;
inline constexpr std::size_t kJoustsUsedOffset = 84;
inline constexpr std::size_t kJoustLossesOffset = 86;
inline constexpr std::size_t kPurseOffset = 88;
inline constexpr std::size_t kVaultOffset = 92;
inline constexpr std::size_t kMapKnownOffset = 96, kMapKnownRows = 10;
inline constexpr std::size_t kPlayerRecordSize = 136;
static_assert(kNobleNameOffset == kUserNameOffset + kUserNameSize);
static_assert(kLastVisitOffset == kNobleNameOffset + kNobleNameSize);
static_assert(kLocationOffset == kLastVisitOffset + kLastVisitSize);
static_assert(kRetinueOffset == kLocationOffset + kLocationSize);
static_assert(kPotionsOffset == kRetinueOffset + 2 && kGoodDeedsOffset == kPotionsOffset + 2);
static_assert(kFlagsOffset == kGoodDeedsOffset + 2 && kMovesUsedOffset == kFlagsOffset + 2);
static_assert(kJoustsUsedOffset == kMovesUsedOffset + 2);
static_assert(kJoustLossesOffset == kJoustsUsedOffset + 2);
static_assert(kPurseOffset == kJoustLossesOffset + 2 && kVaultOffset == kPurseOffset + 4);
static_assert(kMapKnownOffset == kVaultOffset + 4);
static_assert(kPlayerRecordSize == kMapKnownOffset + 4 * kMapKnownRows);

inline constexpr uint16_t kFlagAnsi = 0x1;
inline constexpr uint16_t kFlagForty = 0x2;
inline constexpr uint16_t kFlagMale = 0x4;
inline constexpr uint16_t kFlagRuler = 0x8;
inline constexpr uint16_t kFlagExpert = 0x10;
inline constexpr uint16_t kFlagHighwaymenOut = 0x20;
inline constexpr uint16_t kFlagCutpurseOut = 0x40;
inline constexpr uint16_t kFlagAmuletHighwaymen = 0x80;
inline constexpr uint16_t kFlagAmuletCutpurse = 0x100;
inline constexpr uint16_t kFlagDayMark = 0x200;
inline constexpr uint16_t kFlagConfined = 0x400;
inline constexpr uint16_t kFlagBanished = 0x800;
// Bits the game never sets.
inline constexpr uint16_t kFlagsUnused = 0xF000;

// A day's allowance: moves for a noble and for the ruler, and jousts for anyone.
inline constexpr int kNobleMoves = 20;
inline constexpr int kRulerMoves = 30;
inline constexpr int kDailyJousts = 12;

struct PlayerRecord {
  std::string user_name;   // the BBS caller name: the key a caller's noble is found by
  std::string noble_name;
  std::string last_visit;  // M/D/YY
  std::string location;    // a square; "M5" is Camelot
  uint16_t retinue = 0;
  uint16_t potions = 0;
  int16_t good_deeds = 0;
  uint16_t flags = 0;
  uint16_t moves_used = 0;
  uint16_t jousts_used = 0;
  uint16_t joust_losses = 0;
  int32_t purse = 0;
  int32_t vault = 0;
  std::array<uint32_t, kMapKnownRows> map_known{};  // row 0 first; bit c = column 'A' + c
};

inline bool is_ruler(const PlayerRecord& noble) { return (noble.flags & kFlagRuler) != 0; }

// Moves a noble may spend in a day: 20, or 30 for the ruler.
inline int move_budget(const PlayerRecord& me) { return is_ruler(me) ? kRulerMoves : kNobleMoves; }
// The budget less the moves used, never below 0.
inline int remaining_moves(const PlayerRecord& me) {
    int left = move_budget(me) - static_cast<int>(me.moves_used);
    return left > 0 ? left : 0;
}

void encode_player(const PlayerRecord& record, uint8_t out[kPlayerRecordSize]);
PlayerRecord decode_player(const uint8_t in[kPlayerRecordSize]);
// True when the whole record was written without error.
bool write_player(const PlayerRecord& record, std::FILE* file);
// 1 when all 136 bytes were read; 0 on a short read, leaving `record` unchanged.
int read_player(PlayerRecord& record, std::FILE* file);

// A new noble standing at Camelot with the starting retinue and gold; only M5 is charted.
void init_player(PlayerRecord& record, std::string_view user, std::string_view noble, bool ansi,
                 bool forty, bool male, std::string_view today);

// "King ", "Queen ", "Lord " or "Lady " and the noble name: the identity stored in city
// owners and everywhere else a noble is named.
// "King", "Queen", "Lord" or "Lady": the title the noble's flags give it.
const char* noble_title(const PlayerRecord& record);
std::string noble_display_name(const PlayerRecord& record);

// retinue x 20 + purse + vault + potions x 25, wrapping in 32 bits.
int32_t noble_worth(const PlayerRecord& record);

// Days since 1/1/1970 of an M/D/YY text, on the proleptic Gregorian calendar with no time
// zone. Two-digit years 70-99 are 1970-1999, 00-69 are 2000-2069. Numbers are read as
// leading digits (none reads as 0) and out-of-range months and days roll over into the
// neighbouring month or year, so any text gives a defined day.
int day_number(std::string_view mdyy);

// The M/D/YY text of a date, as the roster stores the last visit: month and day without a
// leading zero, the year's last two digits with one.
std::string mdyy(int year, int month, int day);

struct RankEntry {
  PlayerRecord* noble = nullptr;
  int32_t worth = 0;
  int16_t fiefs = 0;
};

// Ranks `nobles_in_order` (the roster array's records in file order, then the caller's
// own record last) by worth including fiefs: every city outside Camelot adds its
// garrison x 20 and one fief to the first noble whose display name is its owner, and
// Camelot's guard counts for the first ruler. The result is sorted largest first by an
// exchange sort that swaps only on strictly less, so ties keep the order the sort leaves.
// Returns -1 on success, or the index of the first county whose terrain has no letter
// (`out` is then incomplete and the caller reports the map error).
int rank_nobles(std::span<PlayerRecord* const> nobles_in_order,
                const std::array<CountyRecord, kCountyCount>& counties, std::vector<RankEntry>& out);

}  // namespace vd

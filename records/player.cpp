// Encoding of the noble's record and the helpers every screen shares: display name,
// worth, ranking and the day count that all day limits are measured in.
#include "records/player.h"

#include <algorithm>

#include "records/codec.h"
#include "records/wrap.h"

namespace vd {

void encode_player(const PlayerRecord& r, uint8_t out[kPlayerRecordSize]) {
  put_fixed_text(out + kUserNameOffset, kUserNameSize, r.user_name);
  put_fixed_text(out + kNobleNameOffset, kNobleNameSize, r.noble_name);
  put_fixed_text(out + kLastVisitOffset, kLastVisitSize, r.last_visit);
  put_fixed_text(out + kLocationOffset, kLocationSize, r.location);
  put_u16(out + kRetinueOffset, r.retinue);
  put_u16(out + kPotionsOffset, r.potions);
  put_i16(out + kGoodDeedsOffset, r.good_deeds);
  put_u16(out + kFlagsOffset, r.flags);
  put_u16(out + kMovesUsedOffset, r.moves_used);
  put_u16(out + kJoustsUsedOffset, r.jousts_used);
  put_u16(out + kJoustLossesOffset, r.joust_losses);
  put_i32(out + kPurseOffset, r.purse);
  put_i32(out + kVaultOffset, r.vault);
  for (std::size_t row = 0; row < kMapKnownRows; ++row)
    put_u32(out + kMapKnownOffset + 4 * row, r.map_known[row]);
}

PlayerRecord decode_player(const uint8_t in[kPlayerRecordSize]) {
  PlayerRecord r;
  r.user_name = get_fixed_text(in + kUserNameOffset, kUserNameSize);
  r.noble_name = get_fixed_text(in + kNobleNameOffset, kNobleNameSize);
  r.last_visit = get_fixed_text(in + kLastVisitOffset, kLastVisitSize);
  r.location = get_fixed_text(in + kLocationOffset, kLocationSize);
  r.retinue = get_u16(in + kRetinueOffset);
  r.potions = get_u16(in + kPotionsOffset);
  r.good_deeds = get_i16(in + kGoodDeedsOffset);
  r.flags = get_u16(in + kFlagsOffset);
  r.moves_used = get_u16(in + kMovesUsedOffset);
  r.jousts_used = get_u16(in + kJoustsUsedOffset);
  r.joust_losses = get_u16(in + kJoustLossesOffset);
  r.purse = get_i32(in + kPurseOffset);
  r.vault = get_i32(in + kVaultOffset);
  for (std::size_t row = 0; row < kMapKnownRows; ++row)
    r.map_known[row] = get_u32(in + kMapKnownOffset + 4 * row);
  return r;
}

bool write_player(const PlayerRecord& record, std::FILE* file) {
  uint8_t buf[kPlayerRecordSize];
  encode_player(record, buf);
  return std::fwrite(buf, 1, sizeof buf, file) == sizeof buf && !std::ferror(file);
}

int read_player(PlayerRecord& record, std::FILE* file) {
  uint8_t buf[kPlayerRecordSize];
  if (std::fread(buf, 1, sizeof buf, file) != sizeof buf) return 0;
  record = decode_player(buf);
  return 1;
}

void init_player(PlayerRecord& r, std::string_view user, std::string_view noble, bool ansi,
                 bool forty, bool male, std::string_view today) {
  r = PlayerRecord{};
  r.user_name = user;
  r.noble_name = noble;
  r.last_visit = today;
  r.flags = static_cast<uint16_t>((ansi ? kFlagAnsi : 0) | (forty ? kFlagForty : 0) |
                                  (male ? kFlagMale : 0));
  r.map_known[kCamelotIndex % kRowCount] = 1u << (kCamelotIndex / kRowCount);
  r.location = square_of(kCamelotIndex);
  r.retinue = 20;
  r.purse = 300;
  r.vault = 100;
}

const char* noble_title(const PlayerRecord& r) {
  bool male = r.flags & kFlagMale;
  return (r.flags & kFlagRuler) ? (male ? "King" : "Queen") : (male ? "Lord" : "Lady");
}

std::string noble_display_name(const PlayerRecord& r) { return std::string(noble_title(r)) + " " + r.noble_name; }

int32_t noble_worth(const PlayerRecord& r) {
  // Unsigned arithmetic wraps exactly like the 32-bit sum the rankings have always used.
  uint32_t w = uint32_t{r.retinue} * 20u + static_cast<uint32_t>(r.purse) +
               static_cast<uint32_t>(r.vault) + uint32_t{r.potions} * 25u;
  return static_cast<int32_t>(w);
}

namespace {

// Days from 1/1/1970 to y-m-d on the proleptic Gregorian calendar (m 1..12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Leading decimal digits of s, 0 when there are none; capped so nothing can overflow.
int64_t leading_number(std::string_view s) {
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = std::min<int64_t>(v * 10 + (c - '0'), 99999);
  }
  return v;
}

}  // namespace

int day_number(std::string_view mdyy) {
  std::size_t slash = mdyy.find('/');
  int64_t month = leading_number(mdyy);
  int64_t day = slash == std::string_view::npos ? 0 : leading_number(mdyy.substr(slash + 1));
  int64_t year = leading_number(mdyy.substr(mdyy.size() < 2 ? 0 : mdyy.size() - 2)) + 1900;
  if (year < 1970) year += 100;
  // Roll months outside 1..12 into the year, then days outside the month into its
  // neighbours, the way the C library normalises a broken-down date.
  int64_t m0 = month - 1;
  int64_t ydelta = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  year += ydelta;
  m0 -= ydelta * 12;
  return static_cast<int>(days_from_civil(year, m0 + 1, 1) + day - 1);
}

std::string mdyy(int year, int month, int day) {
  char text[40];
  std::snprintf(text, sizeof text, "%d/%d/%02d", month, day, year % 100);
  return text;
}

int rank_nobles(std::span<PlayerRecord* const> nobles_in_order,
                const std::array<CountyRecord, kCountyCount>& counties, std::vector<RankEntry>& out) {
  out.clear();
  for (PlayerRecord* noble : nobles_in_order) out.push_back({noble, noble_worth(*noble), 0});
  auto add = [](RankEntry& e, int16_t garrison) {
    e.worth = add32(e.worth, int32_t{garrison} * 20);
  };
  for (int i = 0; i < kCountyCount; ++i) {
    const CountyRecord& county = counties[i];
    if (terrain_letter(county) == 0) return i;
    if (i == kCamelotIndex || !county.city || county.city->owner.size() <= 7) continue;
    for (RankEntry& e : out) {
      if (noble_display_name(*e.noble) == county.city->owner) {
        add(e, county.garrison);
        e.fiefs = static_cast<int16_t>(e.fiefs + 1);
        break;
      }
    }
  }
  for (RankEntry& e : out) {
    if (e.noble->flags & kFlagRuler) {
      add(e, counties[kCamelotIndex].garrison);
      break;
    }
  }
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    for (std::size_t j = i + 1; j < out.size(); ++j)
      if (out[i].worth < out[j].worth) std::swap(out[i], out[j]);
  return -1;
}

}  // namespace vd

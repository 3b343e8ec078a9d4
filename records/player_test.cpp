// Noble record layout, stream reading of cut-short rosters, and the shared helpers:
// display names, worth, the day count and the exchange-sort ranking.
#include "records/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vd {
namespace {

PlayerRecord sample_noble() {
  PlayerRecord r;
  r.user_name = "Jane Caller";
  r.noble_name = "Gwendolyn";
  r.last_visit = "12/31/99";
  r.location = "D7";
  r.retinue = 0x1234;
  r.potions = 0xBEEF;
  r.good_deeds = -2;
  r.flags = kFlagAnsi | kFlagRuler | kFlagDayMark;
  r.moves_used = 7;
  r.jousts_used = 0x0102;
  r.joust_losses = 0xFFFF;
  r.purse = -5;
  r.vault = 0x01020304;
  for (std::size_t i = 0; i < r.map_known.size(); ++i) r.map_known[i] = 0xA0000000u + i;
  return r;
}

TEST(PlayerRecord, FieldsSitAtTheirOffsetsLittleEndian) {
  uint8_t b[kPlayerRecordSize];
  std::memset(b, 0xCC, sizeof b);
  encode_player(sample_noble(), b);

  auto text_at = [&](std::size_t off, std::size_t width, const char* want) {
    std::size_t n = std::strlen(want);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + off), n), want) << "offset " << off;
    for (std::size_t i = off + n; i < off + width; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
  };
  text_at(0, 31, "Jane Caller");
  text_at(31, 31, "Gwendolyn");
  text_at(62, 9, "12/31/99");
  text_at(71, 3, "D7");
  const std::pair<std::size_t, std::vector<uint8_t>> words[] = {
      {74, {0x34, 0x12}}, {76, {0xEF, 0xBE}}, {78, {0xFE, 0xFF}}, {80, {0x09, 0x02}},
      {82, {0x07, 0x00}}, {84, {0x02, 0x01}}, {86, {0xFF, 0xFF}},
      {88, {0xFB, 0xFF, 0xFF, 0xFF}}, {92, {0x04, 0x03, 0x02, 0x01}},
      {96, {0x00, 0x00, 0x00, 0xA0}}, {132, {0x09, 0x00, 0x00, 0xA0}}};
  for (const auto& [off, bytes] : words)
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(b[off + i], bytes[i]) << "offset " << off + i;
}

TEST(PlayerRecord, RoundTripsAndTruncatesLongTextsKeepingTheNul) {
  PlayerRecord r = sample_noble();
  uint8_t b[kPlayerRecordSize];
  encode_player(r, b);
  PlayerRecord back = decode_player(b);
  EXPECT_EQ(back.user_name, r.user_name);
  EXPECT_EQ(back.noble_name, r.noble_name);
  EXPECT_EQ(back.last_visit, r.last_visit);
  EXPECT_EQ(back.location, r.location);
  EXPECT_EQ(back.retinue, r.retinue);
  EXPECT_EQ(back.potions, r.potions);
  EXPECT_EQ(back.good_deeds, r.good_deeds);
  EXPECT_EQ(back.flags, r.flags);
  EXPECT_EQ(back.moves_used, r.moves_used);
  EXPECT_EQ(back.jousts_used, r.jousts_used);
  EXPECT_EQ(back.joust_losses, r.joust_losses);
  EXPECT_EQ(back.purse, r.purse);
  EXPECT_EQ(back.vault, r.vault);
  EXPECT_EQ(back.map_known, r.map_known);

  r.user_name = std::string(40, 'u');
  r.location = "M55";
  encode_player(r, b);
  EXPECT_EQ(b[30], 0);
  back = decode_player(b);
  EXPECT_EQ(back.user_name, std::string(30, 'u'));
  EXPECT_EQ(back.location, "M5");
  EXPECT_EQ(back.noble_name, "Gwendolyn");  // the long name did not spill over
}

TEST(PlayerRecord, StreamReadStopsCleanlyAtEveryCut) {
  uint8_t b[kPlayerRecordSize];
  encode_player(sample_noble(), b);
  for (std::size_t len = 0; len <= kPlayerRecordSize; ++len) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(b, 1, len, f);
    std::rewind(f);
    PlayerRecord r;
    r.noble_name = "untouched";
    int got = read_player(r, f);
    if (len < kPlayerRecordSize) {
      EXPECT_EQ(got, 0) << len;
      EXPECT_EQ(r.noble_name, "untouched") << len;
    } else {
      EXPECT_EQ(got, 1);
      EXPECT_EQ(r.noble_name, "Gwendolyn");
      EXPECT_EQ(read_player(r, f), 0);  // end of file ends the roster
    }
    std::fclose(f);
  }
}

TEST(PlayerRecord, WriteReportsTheStreamsErrorState) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(write_player(sample_noble(), f));
  EXPECT_EQ(std::ftell(f), static_cast<long>(kPlayerRecordSize));
  std::fclose(f);
  std::FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  EXPECT_FALSE(write_player(sample_noble(), ro));
  std::fclose(ro);
}

TEST(PlayerRecord, NewNobleStartsAtCamelotWithOnlyItCharted) {
  PlayerRecord r = sample_noble();
  init_player(r, "Jane Caller", "Gwen", true, true, false, "3/1/00");
  EXPECT_EQ(r.user_name, "Jane Caller");
  EXPECT_EQ(r.noble_name, "Gwen");
  EXPECT_EQ(r.last_visit, "3/1/00");
  EXPECT_EQ(r.location, "M5");
  EXPECT_EQ(r.flags, kFlagAnsi | kFlagForty);
  EXPECT_EQ(r.retinue, 20);
  EXPECT_EQ(r.purse, 300);
  EXPECT_EQ(r.vault, 100);
  EXPECT_EQ(r.potions, 0);
  EXPECT_EQ(r.good_deeds, 0);
  EXPECT_EQ(r.moves_used + r.jousts_used + r.joust_losses, 0);
  for (std::size_t row = 0; row < 10; ++row) EXPECT_EQ(r.map_known[row], row == 5 ? 1u << 12 : 0u);
  EXPECT_EQ(noble_worth(r), 800);
  init_player(r, "Bob", "Bobby", false, false, true, "1/1/70");
  EXPECT_EQ(r.flags, kFlagMale);
}

TEST(PlayerRecord, DisplayNameTitleFollowsRulerAndMaleBits) {
  struct Case { uint16_t flags; const char* want; };
  const Case cases[] = {{0, "Lady Gwen"}, {kFlagMale, "Lord Gwen"}, {kFlagRuler, "Queen Gwen"},
                        {kFlagRuler | kFlagMale | kFlagAnsi, "King Gwen"}};
  PlayerRecord r;
  r.noble_name = "Gwen";
  for (const Case& c : cases) {
    r.flags = c.flags;
    EXPECT_EQ(noble_display_name(r), c.want);
  }
}

TEST(PlayerRecord, WorthWrapsIn32Bits) {
  PlayerRecord r;
  r.retinue = 1;
  r.potions = 2;
  r.purse = 2147483647;
  r.vault = 1;
  EXPECT_EQ(noble_worth(r), static_cast<int32_t>(2147483648u + 20u + 50u));
}

TEST(DayNumber, CountsDaysFrom1970WithTwoDigitYears) {
  struct Case { const char* date; int want; };
  const Case cases[] = {
      {"1/1/70", 0}, {"1/2/70", 1}, {"3/1/00", 11017}, {"2/29/00", 11016},
      {"12/31/99", 10956}, {"12/31/69", 36524}, {"01/01/71", 365},
      {"13/1/70", 365},   // month 13 rolls into the next year
      {"2/30/00", 11017},  // day past the month's end rolls into the next month
      {"", 10925},         // no numbers at all: 0/0/2000, i.e. 11/30/1999
      {"garbage", 10925},
      {"99999999/99999999/99", day_number("99999/99999/99")},  // huge numbers are capped
  };
  for (const Case& c : cases) EXPECT_EQ(day_number(c.date), c.want) << c.date;
}

TEST(DayNumber, ReadsTheDateMdyyWrites) {
  struct Case { int year, month, day; const char* text; int days; };
  const Case cases[] = {
      {1970, 1, 1, "1/1/70", 0}, {2000, 3, 1, "3/1/00", 11017}, {2009, 12, 31, "12/31/09", 14609},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mdyy(c.year, c.month, c.day), c.text);
    EXPECT_EQ(day_number(mdyy(c.year, c.month, c.day)), c.days) << c.text;
  }
}

class RankNobles : public ::testing::Test {
 protected:
  RankNobles() {
    for (int i = 0; i < kCountyCount; ++i) {
      counties[i].location = square_of(i);
      counties[i].terrain = kTerrainPlain;
    }
    make_city(kCamelotIndex, "King Arthur", 10);
  }
  void make_city(int index, std::string owner, int16_t garrison) {
    counties[index].terrain = kTerrainCity;
    counties[index].garrison = garrison;
    counties[index].city = CityRecord{std::move(owner), 5, 0, 0};
  }
  PlayerRecord noble(std::string name, uint16_t flags, int32_t purse) {
    PlayerRecord r;
    r.noble_name = std::move(name);
    r.flags = flags;
    r.purse = purse;
    return r;
  }
  std::vector<std::string> order(const std::vector<RankEntry>& out) {
    std::vector<std::string> names;
    for (const RankEntry& e : out) names.push_back(e.noble->noble_name);
    return names;
  }
  std::array<CountyRecord, kCountyCount> counties;
};

TEST_F(RankNobles, FiefsAndTheRoyalGuardCountTowardWorth) {
  PlayerRecord arthur = noble("Arthur", kFlagRuler | kFlagMale, 0);
  PlayerRecord gwen = noble("Gwen", 0, 100);
  PlayerRecord bors = noble("Bors", kFlagMale, 150);
  make_city(3, "Lady Gwen", 2);
  make_city(40, "Lady Gwen", 1);
  make_city(41, "Lord Bors", 0);
  PlayerRecord bo = noble("Bo", kFlagMale, 1);
  make_city(42, "Lord Bo", 50);    // an owner of 7 characters or fewer is not counted
  make_city(43, "lady gwen", 50);  // the owner must match exactly
  PlayerRecord* in[] = {&gwen, &bo, &bors, &arthur};
  std::vector<RankEntry> out;
  ASSERT_EQ(rank_nobles(in, counties, out), -1);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(order(out), (std::vector<std::string>{"Arthur", "Gwen", "Bors", "Bo"}));
  EXPECT_EQ(out[3].worth, 1);
  EXPECT_EQ(out[3].fiefs, 0);
  EXPECT_EQ(out[0].worth, 200);  // Camelot's guard of 10
  EXPECT_EQ(out[0].fiefs, 0);
  EXPECT_EQ(out[1].worth, 160);
  EXPECT_EQ(out[1].fiefs, 2);
  EXPECT_EQ(out[2].worth, 150);
  EXPECT_EQ(out[2].fiefs, 1);
}

TEST_F(RankNobles, ExchangeSortSwapsOnlyOnLessSoTiesMayReverse) {
  // [a 3, b 3, c 4]: c is exchanged with a, which leaves b above a; a stable sort would not.
  PlayerRecord a = noble("a", 0, 3), b = noble("b", 0, 3), c = noble("c", kFlagRuler, 4);
  counties[kCamelotIndex].garrison = 0;
  PlayerRecord* in[] = {&a, &b, &c};
  std::vector<RankEntry> out;
  ASSERT_EQ(rank_nobles(in, counties, out), -1);
  EXPECT_EQ(order(out), (std::vector<std::string>{"c", "b", "a"}));

  // [a 1, b 5, c 5, d 3]: the equal pair is never exchanged and keeps its order.
  PlayerRecord w = noble("a", 0, 1), x = noble("b", 0, 5), y = noble("c", 0, 5), z = noble("d", kFlagRuler, 3);
  PlayerRecord* in2[] = {&w, &x, &y, &z};
  ASSERT_EQ(rank_nobles(in2, counties, out), -1);
  EXPECT_EQ(order(out), (std::vector<std::string>{"b", "c", "d", "a"}));
}

TEST_F(RankNobles, ReportsTheFirstCountyWithoutATerrainLetter) {
  counties[37].terrain = 9;
  counties[200].terrain = 6;
  PlayerRecord a = noble("a", kFlagRuler, 1);
  PlayerRecord* in[] = {&a};
  std::vector<RankEntry> out;
  EXPECT_EQ(rank_nobles(in, counties, out), 37);
  EXPECT_EQ(square_of(37), "D7");
}

}  // namespace
}  // namespace vd

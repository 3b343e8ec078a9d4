// County and city layouts, the counties file (round trip, every cut, bad terrain) and
// the daily city tax with its 16-bit edge cases.
#include "records/counties.h"

#include <gtest/gtest.h>

#include <cstring>

#include "records/codec.h"

namespace vd {
namespace {

TEST(Squares, ConvertBetweenNamesAndIndexes) {
  struct Case { const char* square; int index; };
  const Case cases[] = {{"A0", 0}, {"A9", 9}, {"B0", 10}, {"D7", 37}, {"M5", 125}, {"Z9", 259}};
  for (const Case& c : cases) {
    EXPECT_EQ(index_of(c.square), c.index) << c.square;
    EXPECT_EQ(square_of(c.index), c.square);
  }
  for (const char* bad : {"", "M", "M55", "m5", "[0", "@9", "A:", "5M"}) EXPECT_EQ(index_of(bad), -1) << bad;
  EXPECT_EQ(square_of(-1), "");
  EXPECT_EQ(square_of(260), "");
}

TEST(CountyRecord, FieldsSitAtTheirOffsets) {
  uint8_t b[kCountyRecordSize];
  std::memset(b, 0xCC, sizeof b);
  encode_county({"Lyonesse", "D7", kTerrainMountains, -100, std::nullopt}, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), "Lyonesse");
  for (int i = 8; i < 21; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[21], 'D');
  EXPECT_EQ(b[22], '7');
  EXPECT_EQ(b[23], 0);
  EXPECT_EQ(b[24], 5);
  EXPECT_EQ(b[25], 0);
  EXPECT_EQ(b[26], 0x9C);  // -100
  EXPECT_EQ(b[27], 0xFF);

  uint8_t c[kCityRecordSize];
  std::memset(c, 0xCC, sizeof c);
  encode_city({"Lady Gwendolyn", -2, 300, kCityLeadersSpared | kCityRefusesTribute}, c);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c), 14), "Lady Gwendolyn");
  for (int i = 14; i < 37; ++i) EXPECT_EQ(c[i], 0) << i;
  EXPECT_EQ(c[37], 0xFE);
  EXPECT_EQ(c[38], 0xFF);
  EXPECT_EQ(c[39], 0x2C);
  EXPECT_EQ(c[40], 0x01);
  EXPECT_EQ(c[41], 0x06);
  EXPECT_EQ(c[42], 0x00);

  CountyRecord back = decode_county(b);
  EXPECT_EQ(back.county_name, "Lyonesse");
  EXPECT_EQ(back.location, "D7");
  EXPECT_EQ(back.garrison, -100);
  CityRecord city = decode_city(c);
  EXPECT_EQ(city.owner, "Lady Gwendolyn");
  EXPECT_EQ(city.tax_rate, -2);
  EXPECT_EQ(city.tax_on_hand, 300);
  EXPECT_EQ(city.city_flags, 6);
}

TEST(CountyRecord, TerrainLetters) {
  const char* letters = "cdsfpm";
  for (uint16_t t = 0; t < 6; ++t) EXPECT_EQ(terrain_letter(t), letters[t]);
  for (uint16_t t : {6, 9, 0xFFFF}) EXPECT_EQ(terrain_letter(t), 0);
}

// A small valid map: plains everywhere, Camelot and two other cities.
CountiesFile sample_map() {
  CountiesFile f;
  for (int i = 0; i < kCountyCount; ++i) {
    f.counties[i] = {"County " + square_of(i), square_of(i), static_cast<uint16_t>(1 + i % 5),
                     static_cast<int16_t>(i), std::nullopt};
  }
  auto city = [&](int i, CityRecord c) {
    f.counties[i].terrain = kTerrainCity;
    f.counties[i].city = std::move(c);
  };
  city(0, {"", 10, 0, 0});
  city(kCamelotIndex, {"King Arthur the Impotent", 15, 3, 0});
  city(259, {"Lady Gwen", 20, 50, kCityLeadersSpared});
  f.dragon_hoard = -123456;
  return f;
}

constexpr std::size_t kSampleSize = 260 * kCountyRecordSize + 3 * kCityRecordSize + kDragonHoardSize;

TEST(CountiesFile, RoundTripsAndKeepsCitiesBehindTheirCounties) {
  std::vector<uint8_t> bytes = encode_counties(sample_map());
  ASSERT_EQ(bytes.size(), kSampleSize);
  // A0 is a city: its city record follows it directly, before A1.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[kCountyRecordSize + kCityRecordSize]), 9), "County A1");
  EXPECT_EQ(get_i32(&bytes[bytes.size() - 4]), -123456);

  CountiesDecode d = decode_counties(bytes);
  ASSERT_EQ(d.status, CountiesStatus::ok);
  EXPECT_EQ(d.trailing_bytes, 0u);
  EXPECT_EQ(d.file.dragon_hoard, -123456);
  EXPECT_EQ(d.file.counties[125].city->owner, "King Arthur the Impotent");
  EXPECT_EQ(d.file.counties[259].city->tax_on_hand, 50);
  EXPECT_FALSE(d.file.counties[1].city.has_value());
  EXPECT_EQ(encode_counties(d.file), bytes);

  bytes.push_back(7);
  d = decode_counties(bytes);
  EXPECT_EQ(d.status, CountiesStatus::ok);
  EXPECT_EQ(d.trailing_bytes, 1u);
}

TEST(CountiesFile, CityRecordFollowsTheTerrainNotThePointer) {
  CountiesFile f = sample_map();
  f.counties[5].city = CityRecord{"stray", 1, 1, 1};  // not a city: not written
  f.counties[0].city.reset();                         // a city without a record: written free
  std::vector<uint8_t> bytes = encode_counties(f);
  EXPECT_EQ(bytes.size(), kSampleSize);
  CountiesDecode d = decode_counties(bytes);
  ASSERT_EQ(d.status, CountiesStatus::ok);
  EXPECT_EQ(d.file.counties[0].city->owner, "");
  EXPECT_FALSE(d.file.counties[5].city.has_value());
}

TEST(CountiesFile, EveryCutIsAShortFileAtTheCountyBeingRead) {
  std::vector<uint8_t> bytes = encode_counties(sample_map());
  // Where each county's records end, to know which index a cut falls in.
  std::vector<std::size_t> county_end;
  std::size_t pos = 0;
  for (int i = 0; i < kCountyCount; ++i) {
    pos += kCountyRecordSize + (i == 0 || i == 125 || i == 259 ? kCityRecordSize : 0);
    county_end.push_back(pos);
  }
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    CountiesDecode d = decode_counties(std::vector<uint8_t>(bytes.begin(), bytes.begin() + len));
    ASSERT_EQ(d.status, CountiesStatus::short_file) << len;
    int want = -1;  // past the last county only the hoard is missing
    for (int i = 0; i < kCountyCount; ++i)
      if (len < county_end[i]) { want = i; break; }
    ASSERT_EQ(d.index, want) << len;
  }
  EXPECT_EQ(decode_counties(std::vector<uint8_t>(bytes.begin(), bytes.end() - 4)).index, -1);
}

TEST(CountiesFile, BadTerrainIsReportedAtItsSquare) {
  CountiesFile f = sample_map();
  f.counties[37].terrain = 9;
  f.counties[100].terrain = 6;
  CountiesDecode d = decode_counties(encode_counties(f));
  EXPECT_EQ(d.status, CountiesStatus::bad_terrain);
  EXPECT_EQ(d.index, 37);
  EXPECT_EQ(d.bad_terrain, 9);
  EXPECT_EQ(square_of(d.index), "D7");
}

TEST(CountiesFile, StreamReadersStopCleanlyAtEveryCut) {
  uint8_t b[kCountyRecordSize + kCityRecordSize];
  encode_county({"Camelot", "M5", kTerrainCity, 40, std::nullopt}, b);
  encode_city({"King Arthur", 12, 2, 0}, b + kCountyRecordSize);
  for (std::size_t len = 0; len <= sizeof b; ++len) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(b, 1, len, f);
    std::rewind(f);
    CountyRecord county;
    CityRecord city;
    int got_county = read_county(county, f);
    int got_city = got_county ? read_city(city, f) : 0;
    EXPECT_EQ(got_county, len >= kCountyRecordSize ? 1 : 0) << len;
    EXPECT_EQ(got_city, len == sizeof b ? 1 : 0) << len;
    if (got_city) {
      EXPECT_EQ(city.owner, "King Arthur");
    }
    std::fclose(f);
  }
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  CountyRecord county{"Camelot", "M5", kTerrainCity, 40, std::nullopt};
  EXPECT_EQ(write_county(county, f), 1);
  EXPECT_EQ(write_city({"King Arthur", 12, 2, 0}, f), 1);
  EXPECT_EQ(std::ftell(f), static_cast<long>(sizeof b));
  std::fclose(f);
}

TEST(CityTax, DailyAccrual) {
  struct Case {
    const char* what;
    const char* owner;
    const char* square;
    int16_t rate, on_hand;
    uint16_t flags;
    int16_t garrison;
    int16_t want;
  };
  const uint16_t spared = kCityLeadersSpared;
  const Case cases[] = {
      {"content city gains a tenth of ten times its rate", "Lord Bors", "A1", 10, 0, spared, 0, 10},
      {"unhappy city gains half", "Lord Bors", "A1", 10, 0, 0, 0, 5},
      {"treasury at ten times the rate gains nothing", "Lord Bors", "A1", 10, 100, spared, 0, 100},
      {"upkeep of 3 knights", "Lord Bors", "A1", 20, 50, spared, 3, 36},
      {"upkeep beyond the treasury empties it", "Lord Bors", "A1", 20, 50, spared, 7, 0},
      {"upkeep exactly affordable", "Lord Bors", "A1", 20, 50, spared, 6, 6},
      {"free city holds nothing", "", "A1", 20, 500, spared, 0, 0},
      {"one-letter owner counts as free", "X", "A1", 20, 500, spared, 0, 0},
      {"negative treasury starts from 0", "Lord Bors", "A1", 10, -40, spared, 0, 10},
      {"Camelot keeps its unpaid days", "King Arthur", "M5", 15, 3, 0, 99, 3},
      {"Camelot's negative count is cleared", "King Arthur", "M5", 15, -3, 0, 0, 0},
      {"over-full treasury shrinks", "Lord Bors", "A1", 10, 200, spared, 0, 190},
      {"rate 0 earns nothing but pays upkeep", "Lord Bors", "A1", 0, 55, spared, 2, 35},
      {"rate 0, no garrison", "Lord Bors", "A1", 0, 55, 0, 0, 55},
      {"16-bit wrap of the increase", "Lord Bors", "A1", 10000, 0, spared, -400, 893},
      {"16-bit wrap of the upkeep", "Lord Bors", "A1", 1, 32000, spared, -1000, -26735},
      {"the dragon's mark is paid no upkeep", "The Dragon", "A1", 20, 30, spared, -100, 48},
  };
  for (const Case& c : cases) {
    CityRecord city{c.owner, c.rate, c.on_hand, static_cast<uint16_t>(c.flags | kCityTributeTaken)};
    accrue_city_tax(city, c.square, c.garrison);
    EXPECT_EQ(city.tax_on_hand, c.want) << c.what;
    EXPECT_EQ(city.city_flags, c.flags) << c.what << ": tribute mark cleared, others kept";
  }
}

}  // namespace
}  // namespace vd

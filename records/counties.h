// The county map: square names, the county and city records and the counties file with
// the dragon's hoard. A county index is column * 10 + row (A0 = 0, M5 = 125 = Camelot);
// a city record follows its county in the file exactly when the county's terrain is city.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// A square name such as "M5": column letter A-Z, row digit 0-9.
using Coordinate = std::string;

inline constexpr int kColumnCount = 26;
inline constexpr int kRowCount = 10;
inline constexpr int kCountyCount = kColumnCount * kRowCount;
static_assert(kCountyCount == 260);
inline constexpr int kCamelotIndex = ('M' - 'A') * kRowCount + 5;
static_assert(kCamelotIndex == 125);
inline constexpr int16_t kDragonLairGarrison = -100;
// The owner of a city while the dragon sits on it, and of the city it held when slain.
inline constexpr std::string_view kDragonOwner = "The Dragon";
// A royal patrol out on a road square: the garrison value that marks it, and the knights
// it takes from the ruler's retinue (back to the retinue at an abdication; left on the
// square as its garrison when the ruler is overthrown).
inline constexpr int16_t kPatrolGarrison = -1;
inline constexpr int16_t kPatrolKnights = 100;

inline constexpr uint16_t kTerrainCity = 0;
inline constexpr uint16_t kTerrainDesert = 1;
inline constexpr uint16_t kTerrainSwamp = 2;
inline constexpr uint16_t kTerrainForest = 3;
inline constexpr uint16_t kTerrainPlain = 4;
inline constexpr uint16_t kTerrainMountains = 5;

inline constexpr uint16_t kCityTributeTaken = 0x1;
inline constexpr uint16_t kCityLeadersSpared = 0x2;
inline constexpr uint16_t kCityRefusesTribute = 0x4;

// County record on disk: name, own square, terrain, garrison.
inline constexpr std::size_t kCountyNameOffset = 0, kCountyNameSize = 21;
inline constexpr std::size_t kCountyLocationOffset = 21, kCountyLocationSize = 3;
inline constexpr std::size_t kCountyTerrainOffset = 24;
inline constexpr std::size_t kCountyGarrisonOffset = 26;
inline constexpr std::size_t kCountyRecordSize = 28;
static_assert(kCountyLocationOffset == kCountyNameOffset + kCountyNameSize);
static_assert(kCountyTerrainOffset == kCountyLocationOffset + kCountyLocationSize);
static_assert(kCountyGarrisonOffset == kCountyTerrainOffset + 2);
static_assert(kCountyRecordSize == kCountyGarrisonOffset + 2);

// City record on disk: owner's display name, tax rate, treasury, flags.
inline constexpr std::size_t kCityOwnerOffset = 0, kCityOwnerSize = 37;
inline constexpr std::size_t kCityTaxRateOffset = 37;
inline constexpr std::size_t kCityTaxOnHandOffset = 39;
inline constexpr std::size_t kCityFlagsOffset = 41;
inline constexpr std::size_t kCityRecordSize = 43;
static_assert(kCityTaxRateOffset == kCityOwnerOffset + kCityOwnerSize);
static_assert(kCityTaxOnHandOffset == kCityTaxRateOffset + 2);
static_assert(kCityFlagsOffset == kCityTaxOnHandOffset + 2);
static_assert(kCityRecordSize == kCityFlagsOffset + 2);

inline constexpr std::size_t kDragonHoardSize = 4;

struct CityRecord {
  std::string owner;  // owner's noble_display_name; empty for a free city
  int16_t tax_rate = 0;     // gold a day; for Camelot the crown's rate in percent
  int16_t tax_on_hand = 0;  // treasury; for Camelot the days of unpaid royal wages
  uint16_t city_flags = 0;
};

struct CountyRecord {
  std::string county_name;
  Coordinate location;
  uint16_t terrain = 0;
  int16_t garrison = 0;  // kDragonLairGarrison marks the dragon's lair, kPatrolGarrison a patrol
  std::optional<CityRecord> city;  // present exactly when terrain is kTerrainCity
};

// -1 unless `square` is exactly a column letter A-Z followed by a row digit 0-9.
int index_of(std::string_view square);
// The square of index 0..259; empty for any other index.
std::string square_of(int index);

// 'c','d','s','f','p','m' for terrains 0..5; 0 for any other code.
char terrain_letter(const CountyRecord& county);
char terrain_letter(uint16_t terrain);

void encode_county(const CountyRecord& county, uint8_t out[kCountyRecordSize]);
// Fills the county's own fields; `city` is left empty (it is a separate record).
CountyRecord decode_county(const uint8_t in[kCountyRecordSize]);
void encode_city(const CityRecord& city, uint8_t out[kCityRecordSize]);
CityRecord decode_city(const uint8_t in[kCityRecordSize]);

// Stream readers/writers: readers return 1 when the whole record was read, 0 otherwise
// (the target is then unchanged); writers return 1 when the write raised no error.
// read_county leaves `city` empty; the caller reads the city record when the terrain is city.
int write_county(const CountyRecord& county, std::FILE* file);
int read_county(CountyRecord& county, std::FILE* file);
int write_city(const CityRecord& city, std::FILE* file);
int read_city(CityRecord& city, std::FILE* file);

struct CountiesFile {
  std::array<CountyRecord, kCountyCount> counties;
  int32_t dragon_hoard = 0;  // 0 = the dragon is slain
};

enum class CountiesStatus { ok, short_file, bad_terrain };

struct CountiesDecode {
  CountiesStatus status = CountiesStatus::ok;
  int index = -1;             // county where decoding stopped; -1 when ok or when the hoard is missing
  uint16_t bad_terrain = 0;   // the offending code when status is bad_terrain
  std::size_t trailing_bytes = 0;  // bytes after the hoard (ignored by the game)
  CountiesFile file;          // complete only when status is ok
};

// Decodes the counties file in the game's load order. A county whose terrain has no
// letter stops decoding with bad_terrain at that index. A file that ends before every
// county, every city and the 4-byte hoard have been read is a short file; that includes
// a file ending right before the hoard (index -1 then), because guessing a hoard would
// silently slay or revive the dragon.
CountiesDecode decode_counties(const std::vector<uint8_t>& bytes);

// The file image: counties in index order, each city record behind a city county (an
// absent CityRecord on a city county is written as a free city so the result always
// decodes), then the hoard. City records on non-city counties are not written.
std::vector<uint8_t> encode_counties(const CountiesFile& file);
// The same image from the counties and the hoard where they are kept.
std::vector<uint8_t> encode_counties(const std::array<CountyRecord, kCountyCount>& counties, int32_t dragon_hoard);

// One day's tax for a city, in signed 16-bit arithmetic with truncating division.
// An owned city outside Camelot with tax rate 0 earns nothing (rate x anything = 0) but
// still pays its garrison's upkeep; the division by the rate is skipped.
void accrue_city_tax(CityRecord& city, std::string_view square, int16_t garrison);

}  // namespace vd

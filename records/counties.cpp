// Square names, county and city records, the counties file and the daily city tax.
// The decoder works on the whole file image so it can say exactly where a damaged file
// stops; the stream readers serve callers that read record by record.
#include "records/counties.h"

#include "records/codec.h"

namespace vd {

int index_of(std::string_view square) {
  if (square.size() != 2) return -1;
  char col = square[0], row = square[1];
  if (col < 'A' || col > 'Z' || row < '0' || row > '9') return -1;
  return (col - 'A') * kRowCount + (row - '0');
}

std::string square_of(int index) {
  if (index < 0 || index >= kCountyCount) return {};
  return {static_cast<char>('A' + index / kRowCount), static_cast<char>('0' + index % kRowCount)};
}

char terrain_letter(uint16_t terrain) {
  static constexpr char kLetters[] = {'c', 'd', 's', 'f', 'p', 'm'};
  return terrain < sizeof kLetters ? kLetters[terrain] : 0;
}

char terrain_letter(const CountyRecord& county) { return terrain_letter(county.terrain); }

void encode_county(const CountyRecord& county, uint8_t out[kCountyRecordSize]) {
  put_fixed_text(out + kCountyNameOffset, kCountyNameSize, county.county_name);
  put_fixed_text(out + kCountyLocationOffset, kCountyLocationSize, county.location);
  put_u16(out + kCountyTerrainOffset, county.terrain);
  put_i16(out + kCountyGarrisonOffset, county.garrison);
}

CountyRecord decode_county(const uint8_t in[kCountyRecordSize]) {
  CountyRecord county;
  county.county_name = get_fixed_text(in + kCountyNameOffset, kCountyNameSize);
  county.location = get_fixed_text(in + kCountyLocationOffset, kCountyLocationSize);
  county.terrain = get_u16(in + kCountyTerrainOffset);
  county.garrison = get_i16(in + kCountyGarrisonOffset);
  return county;
}

void encode_city(const CityRecord& city, uint8_t out[kCityRecordSize]) {
  put_fixed_text(out + kCityOwnerOffset, kCityOwnerSize, city.owner);
  put_i16(out + kCityTaxRateOffset, city.tax_rate);
  put_i16(out + kCityTaxOnHandOffset, city.tax_on_hand);
  put_u16(out + kCityFlagsOffset, city.city_flags);
}

CityRecord decode_city(const uint8_t in[kCityRecordSize]) {
  CityRecord city;
  city.owner = get_fixed_text(in + kCityOwnerOffset, kCityOwnerSize);
  city.tax_rate = get_i16(in + kCityTaxRateOffset);
  city.tax_on_hand = get_i16(in + kCityTaxOnHandOffset);
  city.city_flags = get_u16(in + kCityFlagsOffset);
  return city;
}

int write_county(const CountyRecord& county, std::FILE* file) {
  uint8_t buf[kCountyRecordSize];
  encode_county(county, buf);
  return std::fwrite(buf, 1, sizeof buf, file) == sizeof buf && !std::ferror(file) ? 1 : 0;
}

int read_county(CountyRecord& county, std::FILE* file) {
  uint8_t buf[kCountyRecordSize];
  if (std::fread(buf, 1, sizeof buf, file) != sizeof buf) return 0;
  county = decode_county(buf);
  return 1;
}

int write_city(const CityRecord& city, std::FILE* file) {
  uint8_t buf[kCityRecordSize];
  encode_city(city, buf);
  return std::fwrite(buf, 1, sizeof buf, file) == sizeof buf && !std::ferror(file) ? 1 : 0;
}

int read_city(CityRecord& city, std::FILE* file) {
  uint8_t buf[kCityRecordSize];
  if (std::fread(buf, 1, sizeof buf, file) != sizeof buf) return 0;
  city = decode_city(buf);
  return 1;
}

CountiesDecode decode_counties(const std::vector<uint8_t>& bytes) {
  CountiesDecode result;
  ByteReader reader(bytes);
  const uint8_t* p = nullptr;
  auto fail = [&](CountiesStatus status, int index) {
    result.status = status;
    result.index = index;
    return result;
  };
  for (int i = 0; i < kCountyCount; ++i) {
    if (!reader.take(kCountyRecordSize, p)) return fail(CountiesStatus::short_file, i);
    CountyRecord county = decode_county(p);
    if (terrain_letter(county) == 0) {
      result.bad_terrain = county.terrain;
      return fail(CountiesStatus::bad_terrain, i);
    }
    if (county.terrain == kTerrainCity) {
      if (!reader.take(kCityRecordSize, p)) return fail(CountiesStatus::short_file, i);
      county.city = decode_city(p);
    }
    result.file.counties[i] = std::move(county);
  }
  if (!reader.take(kDragonHoardSize, p)) return fail(CountiesStatus::short_file, -1);
  result.file.dragon_hoard = get_i32(p);
  result.trailing_bytes = reader.remaining();
  return result;
}

std::vector<uint8_t> encode_counties(const CountiesFile& file) {
  return encode_counties(file.counties, file.dragon_hoard);
}

std::vector<uint8_t> encode_counties(const std::array<CountyRecord, kCountyCount>& counties, int32_t dragon_hoard) {
  std::vector<uint8_t> out;
  out.reserve(kCountyCount * (kCountyRecordSize + kCityRecordSize) + kDragonHoardSize);
  for (const CountyRecord& county : counties) {
    uint8_t buf[kCityRecordSize];
    encode_county(county, buf);
    out.insert(out.end(), buf, buf + kCountyRecordSize);
    if (county.terrain == kTerrainCity) {
      encode_city(county.city ? *county.city : CityRecord{}, buf);
      out.insert(out.end(), buf, buf + kCityRecordSize);
    }
  }
  uint8_t hoard[kDragonHoardSize];
  put_i32(hoard, dragon_hoard);
  out.insert(out.end(), hoard, hoard + kDragonHoardSize);
  return out;
}

void accrue_city_tax(CityRecord& city, std::string_view square, int16_t garrison) {
  // Every intermediate is cut back to 16 bits, as the treasury has always been kept.
  auto s16 = [](int v) { return static_cast<int16_t>(v); };
  city.city_flags = static_cast<uint16_t>(city.city_flags & ~kCityTributeTaken);
  if (city.owner.size() < 2) {
    city.tax_on_hand = 0;
    return;
  }
  if (city.tax_on_hand < 0) city.tax_on_hand = 0;
  if (square == "M5") return;
  if (city.tax_rate != 0) {
    int16_t q = s16(city.tax_on_hand / city.tax_rate);
    int16_t increase = s16(city.tax_rate * s16(10 - q));
    if (!(city.city_flags & kCityLeadersSpared)) increase = s16(increase / 2);
    city.tax_on_hand = s16(city.tax_on_hand + increase / 10);
  }
  // The dragon's mark (-100) is no garrison: it is paid no upkeep, which would
  // otherwise add 1,000 gold a day to the coffers the dragon swallows.
  int16_t guards = garrison == kDragonLairGarrison ? int16_t{0} : garrison;
  if (city.tax_on_hand / 10 < guards)
    city.tax_on_hand = 0;
  else
    city.tax_on_hand = s16(city.tax_on_hand - s16(guards * 10));
}

}  // namespace vd

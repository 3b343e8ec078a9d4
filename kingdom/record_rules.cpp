// Kingdom validity rules. Each rule returns a message naming the item, so the builder
// can add a source line, the checker and the door's log a file name.
#include "kingdom/record_rules.h"

#include <set>

#include "records/kingdom.h"

namespace vd {

bool valid_mdyy(std::string_view date) {
  int parts[3] = {0, 0, 0};
  std::size_t digits[3] = {0, 0, 0};
  int part = 0;
  for (char c : date) {
    if (c == '/') {
      if (++part > 2) return false;
    } else if (c >= '0' && c <= '9') {
      if (++digits[part] > 2) return false;
      parts[part] = parts[part] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (part != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] != 2) return false;
  int month = parts[0], day = parts[1], year = parts[2] + (parts[2] < 70 ? 2000 : 1900);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

bool has_control_char(std::string_view text) {
  for (unsigned char c : text)
    if (c < 32 || c == 127) return true;
  return false;
}

std::string county_label(int index) {
  return "county " + std::to_string(index) + " (" + square_of(index) + ")";
}

std::vector<Problem> map_problems(const CountiesFile& map) {
  std::vector<Problem> out;
  std::vector<int> lairs;
  for (int i = 0; i < kCountyCount; ++i) {
    const CountyRecord& c = map.counties[i];
    auto report = [&](std::string msg) { out.push_back({i, county_label(i) + ": " + msg}); };
    if (c.location != square_of(i)) report("location field reads \"" + c.location + "\"");
    if (terrain_letter(c) == 0) report("bad terrain " + std::to_string(c.terrain));
    if (c.terrain == kTerrainCity && !c.city) report("city without a city record");
    if (c.terrain != kTerrainCity && c.city) report("city record on a county that is not a city");
    if (c.county_name.size() >= kCountyNameSize) report("name longer than 20 characters");
    if (has_control_char(c.county_name)) report("name holds control characters");
    if (c.city && c.city->owner.size() >= kCityOwnerSize) report("owner longer than 36 characters");
    if (c.city && has_control_char(c.city->owner)) report("owner holds control characters");
    if (c.garrison == kDragonLairGarrison) lairs.push_back(i);
  }
  const CountyRecord& camelot = map.counties[kCamelotIndex];
  if (camelot.terrain != kTerrainCity || !camelot.city) {
    out.push_back({kCamelotIndex, "Camelot (M5) is not a city"});
  } else if (camelot.city->tax_rate < 0 || camelot.city->tax_rate > 50) {
    out.push_back({kCamelotIndex, "Camelot (M5): crown tax rate " + std::to_string(camelot.city->tax_rate) +
                                      " is outside 0-50"});
  }
  if (lairs.size() > 1) {
    std::string where;
    for (int i : lairs) where += (where.empty() ? "" : ", ") + square_of(i);
    out.push_back({lairs[1], "more than one dragon's lair (garrison -100): " + where});
  }
  return out;
}

std::vector<Problem> roster_problems(std::span<const PlayerRecord> nobles) {
  std::vector<Problem> out;
  int rulers = 0;
  std::set<std::string> users, names;
  for (std::size_t n = 0; n < nobles.size(); ++n) {
    const PlayerRecord& r = nobles[n];
    int item = static_cast<int>(n);
    auto report = [&](std::string msg) {
      out.push_back({item, "noble " + std::to_string(n + 1) + " (\"" + r.user_name + "\"): " + msg});
    };
    if (r.flags & kFlagRuler) ++rulers;
    if (r.user_name.empty()) report("empty user_name");
    if (r.user_name.size() >= kUserNameSize) report("user_name longer than 30 characters");
    if (r.noble_name.size() < 3) report("noble_name shorter than 3 characters");
    if (r.noble_name.size() >= kNobleNameSize) report("noble_name longer than 30 characters");
    if (has_control_char(r.user_name) || has_control_char(r.noble_name))
      report("name holds control characters");
    if (!r.user_name.empty() && !users.insert(r.user_name).second) report("user_name used twice");
    if (!names.insert(r.noble_name).second) report("noble_name \"" + r.noble_name + "\" used twice");
    if (index_of(r.location) < 0) report("location \"" + r.location + "\" is not a square A0-Z9");
    if (!r.last_visit.empty() && !valid_mdyy(r.last_visit))
      report("last_visit \"" + r.last_visit + "\" is not a M/D/YY date");
    if (r.flags & kFlagsUnused) report("flags use bits 0x1000-0x8000, which the game never sets");
  }
  if (rulers != 1)
    out.push_back({-1, rulers == 0 ? std::string("no ruler (no noble has flag 0x0008)")
                                   : std::to_string(rulers) + " rulers (flag 0x0008); exactly one is allowed"});
  if (nobles.size() > static_cast<std::size_t>(kRosterCapacity))
    out.push_back({-1, std::to_string(nobles.size()) + " nobles; the kingdom holds at most " +
                           std::to_string(kRosterCapacity)});
  return out;
}

std::vector<Problem> counties_file_problems(const CountiesDecode& d) {
  if (d.status == CountiesStatus::bad_terrain)
    return {{d.index, county_label(d.index) + ": bad terrain " + std::to_string(d.bad_terrain)}};
  if (d.status == CountiesStatus::short_file)
    return {{d.index, "file ends " + (d.index < 0 ? std::string("before the dragon's hoard")
                                                  : "inside " + county_label(d.index))}};
  std::vector<Problem> out;
  if (d.trailing_bytes)
    out.push_back({-1, std::to_string(d.trailing_bytes) + " bytes after the dragon's hoard"});
  for (Problem& p : map_problems(d.file)) out.push_back(std::move(p));
  return out;
}

std::vector<Problem> roster_file_problems(const std::vector<std::uint8_t>& bytes,
                                          std::vector<PlayerRecord>* nobles) {
  if (bytes.size() % kPlayerRecordSize != 0)
    return {{-1, "size " + std::to_string(bytes.size()) + " is not a whole number of " +
                     std::to_string(kPlayerRecordSize) + "-byte records"}};
  std::vector<PlayerRecord> decoded;
  for (std::size_t at = 0; at < bytes.size(); at += kPlayerRecordSize) decoded.push_back(decode_player(&bytes[at]));
  std::vector<Problem> out = roster_problems(decoded);
  if (nobles != nullptr) *nobles = std::move(decoded);
  return out;
}

}  // namespace vd

// Source texts of the binary kingdom files. Lines starting with '#' are comments and
// blank lines are ignored; fields on one line are separated by '|' and trimmed. The
// validity rules themselves live in validate.cpp so built and checked files agree.
#include "tools/sysop/sources.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "tools/sysop/validate.h"

namespace vd::sysop {
namespace {

struct Line {
  int number;
  std::string_view text;  // trimmed
};

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The lines that carry data: trimmed, with comments and blank lines left out.
std::vector<Line> data_lines(std::string_view text) {
  std::vector<Line> out;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    std::string_view t = trim(raw);
    if (!t.empty() && t.front() != '#') out.push_back({number, t});
  }
  return out;
}

std::vector<std::string_view> split_fields(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    std::size_t bar = s.find('|');
    out.push_back(trim(s.substr(0, bar)));
    if (bar == std::string_view::npos) return out;
    s = s.substr(bar + 1);
  }
}

// A name in the roster source may be written in double quotes, which keep blanks at
// its ends (the placeholder King's user_name begins with one, so that no caller's
// name, always trimmed, can be his).
std::string_view unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}
std::string quoted_if_needed(const std::string& s) {
  bool edge_blank = !s.empty() && (trim(s).size() != s.size());
  bool looks_quoted = s.size() >= 2 && s.front() == '"' && s.back() == '"';
  return edge_blank || looks_quoted ? "\"" + s + "\"" : s;
}

// A whole number: decimal with an optional sign, or 0x hexadecimal; within [lo, hi].
bool parse_number(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc{} || end != s.data() + s.size() || v > (uint64_t{1} << 40)) return false;
  out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return out >= lo && out <= hi;
}

template <typename T>
bool parse_as(std::string_view s, T& out) {
  int64_t v = 0;
  if (!parse_number(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v)) return false;
  out = static_cast<T>(v);
  return true;
}

template <typename T>
std::string range_text() {
  return std::to_string(static_cast<int64_t>(std::numeric_limits<T>::min())) + ".." +
         std::to_string(static_cast<int64_t>(std::numeric_limits<T>::max()));
}

std::string at(std::string_view label, int line) {
  return std::string(label) + ":" + std::to_string(line) + ": ";
}

// Turns rule violations into messages at the source line of the item they concern.
void add_problems(const std::vector<Problem>& problems, std::string_view label,
                  const std::vector<int>& line_of_item, std::vector<std::string>& errors) {
  for (const Problem& p : problems) {
    if (p.item >= 0 && static_cast<std::size_t>(p.item) < line_of_item.size() && line_of_item[p.item] > 0)
      errors.push_back(at(label, line_of_item[p.item]) + p.message);
    else
      errors.push_back(std::string(label) + ": " + p.message);
  }
}

const char* const kTerrainWords[] = {"city", "desert", "swamp", "forest", "plain", "mountains"};

std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// Notes a text that would not read back as itself from a source line.
void check_text(std::string_view what, std::string_view value, bool bar_splits,
                std::vector<std::string>& warnings) {
  if (has_control_char(value))
    warnings.push_back(std::string(what) + " holds control characters");
  else if (trim(value) != value)
    warnings.push_back(std::string(what) + " has blanks at its start or end, which a rebuild drops");
  if (bar_splits && value.find('|') != std::string_view::npos)
    warnings.push_back(std::string(what) + " holds '|', which a rebuild reads as a field separator");
}

}  // namespace

bool parse_counties_source(std::string_view text, std::string_view label, CountiesFile& out,
                           std::vector<std::string>& errors) {
  std::size_t errors_before = errors.size();
  std::vector<int> line_of(kCountyCount, 0);
  int hoard_line = 0;
  out = CountiesFile{};
  for (const Line& line : data_lines(text)) {
    auto error = [&](std::string msg) { errors.push_back(at(label, line.number) + msg); };
    std::string_view t = line.text;
    if (t.substr(0, 5) == "hoard" && (t.size() == 5 || t[5] == ' ' || t[5] == '\t')) {
      if (hoard_line) {
        error("second hoard line (the first is line " + std::to_string(hoard_line) + ")");
      } else if (!parse_as(trim(t.substr(5)), out.dragon_hoard)) {
        error("hoard must be a whole number " + range_text<int32_t>());
      }
      hoard_line = line.number;
      continue;
    }
    std::vector<std::string_view> f = split_fields(t);
    int index = index_of(f[0]);
    if (index < 0) {
      error("\"" + std::string(f[0]) + "\" is not a square A0-Z9 (or a hoard line)");
      continue;
    }
    if (line_of[index]) {
      error("square " + std::string(f[0]) + " given twice (first at line " + std::to_string(line_of[index]) + ")");
      continue;
    }
    line_of[index] = line.number;
    CountyRecord& c = out.counties[index];
    c.location = square_of(index);
    if (f.size() < 2) {
      error("expected <square> | <terrain> | <garrison> | <name>");
      continue;
    }
    int terrain = -1;
    for (int k = 0; k < 6; ++k)
      if (f[1] == kTerrainWords[k]) terrain = k;
    if (terrain < 0) {
      error("unknown terrain \"" + std::string(f[1]) + "\" (city desert swamp forest plain mountains)");
      continue;
    }
    c.terrain = static_cast<uint16_t>(terrain);
    bool city = terrain == kTerrainCity;
    if (f.size() != (city ? 8u : 4u)) {
      error(city ? "a city line has 8 fields: <square> | city | <garrison> | <name> | <owner or -> | "
                   "<tax_rate> | <tax_on_hand> | <city_flags>"
                 : "expected 4 fields: <square> | <terrain> | <garrison> | <name>");
      continue;
    }
    if (!parse_as(f[2], c.garrison)) error("garrison must be a whole number " + range_text<int16_t>());
    c.county_name = f[3];
    if (city) {
      CityRecord r;
      r.owner = f[4] == "-" ? "" : std::string(f[4]);
      if (!parse_as(f[5], r.tax_rate)) error("tax_rate must be a whole number " + range_text<int16_t>());
      if (!parse_as(f[6], r.tax_on_hand)) error("tax_on_hand must be a whole number " + range_text<int16_t>());
      if (!parse_as(f[7], r.city_flags)) error("city_flags must be a whole number " + range_text<uint16_t>());
      c.city = std::move(r);
    }
  }
  if (!hoard_line) errors.push_back(std::string(label) + ": no \"hoard <gold>\" line");
  std::string missing;
  int missing_count = 0;
  for (int i = 0; i < kCountyCount; ++i)
    if (!line_of[i]) {
      if (++missing_count <= 20) missing += (missing.empty() ? "" : " ") + square_of(i);
    }
  if (missing_count)
    errors.push_back(std::string(label) + ": " + std::to_string(missing_count) + " of the 260 squares missing: " +
                     missing + (missing_count > 20 ? " ..." : ""));
  if (errors.size() == errors_before) add_problems(map_problems(out), label, line_of, errors);
  return errors.size() == errors_before;
}

bool set_noble_field(PlayerRecord& r, std::string_view key, std::string_view value, std::string& error) {
  value = trim(value);
  bool ok = true;
  auto number = [&](auto& field) {
    if (parse_as(value, field)) return;
    error = std::string(key) + " must be a whole number " + range_text<std::remove_reference_t<decltype(field)>>();
    ok = false;
  };
  if (key == "user_name") r.user_name = unquote(value);
  else if (key == "noble_name") r.noble_name = unquote(value);
  else if (key == "last_visit") r.last_visit = value;
  else if (key == "location") r.location = value;
  else if (key == "retinue") number(r.retinue);
  else if (key == "potions") number(r.potions);
  else if (key == "good_deeds") number(r.good_deeds);
  else if (key == "flags") number(r.flags);
  else if (key == "moves_used") number(r.moves_used);
  else if (key == "jousts_used") number(r.jousts_used);
  else if (key == "joust_losses") number(r.joust_losses);
  else if (key == "purse") number(r.purse);
  else if (key == "vault") number(r.vault);
  else if (key == "map_known") {
    std::array<uint32_t, kMapKnownRows> rows{};
    std::size_t row = 0;
    while (ok && !value.empty()) {
      std::size_t gap = value.find_first_of(" \t");
      std::string_view word = value.substr(0, gap);
      value = gap == std::string_view::npos ? std::string_view{} : trim(value.substr(gap));
      ok = row < kMapKnownRows && parse_as(word, rows[row]);
      ++row;
    }
    if (ok && row == kMapKnownRows) r.map_known = rows;
    else error = "map_known must be ten whole numbers 0..4294967295 (row 0 first)";
    return ok && row == kMapKnownRows;
  } else {
    error = "unknown key \"" + std::string(key) + "\"";
    return false;
  }
  return ok;
}

bool parse_users_source(std::string_view text, std::string_view label, std::vector<PlayerRecord>& out,
                        std::vector<std::string>& errors) {
  std::size_t errors_before = errors.size();
  out.clear();
  std::vector<int> block_line;
  std::vector<std::string> seen;
  for (const Line& line : data_lines(text)) {
    auto error = [&](std::string msg) { errors.push_back(at(label, line.number) + msg); };
    if (line.text == "[noble]") {
      out.emplace_back();
      block_line.push_back(line.number);
      seen.clear();
      continue;
    }
    std::size_t eq = line.text.find('=');
    if (eq == std::string_view::npos) {
      error("expected \"[noble]\" or \"<key> = <value>\"");
      continue;
    }
    if (out.empty()) {
      error("\"" + std::string(line.text) + "\" comes before the first [noble]");
      continue;
    }
    std::string key(trim(line.text.substr(0, eq)));
    std::string_view value = trim(line.text.substr(eq + 1));
    bool repeated = false;
    for (const std::string& k : seen) repeated |= k == key;
    if (repeated) {
      error(key + " given twice for this noble");
      continue;
    }
    seen.push_back(key);
    std::string problem;
    if (!set_noble_field(out.back(), key, value, problem)) error(problem);
  }
  if (errors.size() == errors_before) add_problems(roster_problems(out), label, block_line, errors);
  return errors.size() == errors_before;
}

bool parse_riddles_source(std::string_view text, std::string_view label,
                          std::vector<QuestionRecord>& out, std::vector<std::string>& errors) {
  std::size_t errors_before = errors.size();
  out.clear();
  std::vector<int> line_of;
  for (const Line& line : data_lines(text)) {
    // The answer is short and bar-free, so the last '|' separates it from the question.
    std::size_t bar = line.text.rfind('|');
    if (bar == std::string_view::npos) {
      errors.push_back(at(label, line.number) + "expected <question> | <ANSWER>");
      continue;
    }
    out.push_back({std::string(trim(line.text.substr(0, bar))), std::string(trim(line.text.substr(bar + 1)))});
    line_of.push_back(line.number);
  }
  if (errors.size() == errors_before) add_problems(riddle_problems(out), label, line_of, errors);
  return errors.size() == errors_before;
}

std::string format_counties_source(const CountiesFile& map, std::vector<std::string>& warnings) {
  std::string s =
      "# <square> | <terrain> | <garrison> | <name>\n"
      "# <square> | city | <garrison> | <name> | <owner or -> | <tax_rate> | <tax_on_hand> | <city_flags>\n";
  s += "hoard " + std::to_string(map.dragon_hoard) + "\n";
  for (int i = 0; i < kCountyCount; ++i) {
    const CountyRecord& c = map.counties[i];
    std::string label = county_label(i);
    if (c.location != square_of(i))
      warnings.push_back(label + ": location field \"" + c.location + "\" is rebuilt as " + square_of(i));
    check_text(label + " name", c.county_name, true, warnings);
    const char* terrain = c.terrain < 6 ? kTerrainWords[c.terrain] : "?";
    if (c.terrain >= 6) warnings.push_back(label + ": bad terrain " + std::to_string(c.terrain));
    s += square_of(i) + " | " + terrain + " | " + std::to_string(c.garrison) + " | " + c.county_name;
    if (c.terrain == kTerrainCity) {
      CityRecord city = c.city ? *c.city : CityRecord{};
      check_text(label + " owner", city.owner, true, warnings);
      if (city.owner == "-") warnings.push_back(label + ": owner \"-\" is rebuilt as a free city");
      s += " | " + (city.owner.empty() ? std::string("-") : city.owner) + " | " + std::to_string(city.tax_rate) +
           " | " + std::to_string(city.tax_on_hand) + " | " + hex(city.city_flags, 4);
    }
    s += "\n";
  }
  return s;
}

std::string format_users_source(const std::vector<PlayerRecord>& nobles, std::vector<std::string>& warnings) {
  std::string s;
  for (std::size_t n = 0; n < nobles.size(); ++n) {
    const PlayerRecord& r = nobles[n];
    std::string label = "noble " + std::to_string(n + 1);
    for (auto [what, name] : {std::pair{" user_name", &r.user_name}, std::pair{" noble_name", &r.noble_name}})
      if (has_control_char(*name)) warnings.push_back(label + what + " holds control characters");
    check_text(label + " last_visit", r.last_visit, false, warnings);
    check_text(label + " location", r.location, false, warnings);
    s += n ? "\n[noble]\n" : "[noble]\n";
    s += "user_name = " + quoted_if_needed(r.user_name) + "\n";
    s += "noble_name = " + quoted_if_needed(r.noble_name) + "\n";
    s += "last_visit = " + r.last_visit + "\n";
    s += "location = " + r.location + "\n";
    s += "retinue = " + std::to_string(r.retinue) + "\n";
    s += "potions = " + std::to_string(r.potions) + "\n";
    s += "good_deeds = " + std::to_string(r.good_deeds) + "\n";
    s += "flags = " + hex(r.flags, 4) + "\n";
    s += "moves_used = " + std::to_string(r.moves_used) + "\n";
    s += "jousts_used = " + std::to_string(r.jousts_used) + "\n";
    s += "joust_losses = " + std::to_string(r.joust_losses) + "\n";
    s += "purse = " + std::to_string(r.purse) + "\n";
    s += "vault = " + std::to_string(r.vault) + "\n";
    s += "map_known =";
    for (uint32_t row : r.map_known) s += " " + hex(row, 8);
    s += "\n";
  }
  return s;
}

std::string format_riddles_source(const std::vector<QuestionRecord>& riddles,
                                  std::vector<std::string>& warnings) {
  std::string s = "# <question> | <ANSWER>; records 0-7 first riddles, 8-13 second riddles\n";
  for (std::size_t n = 0; n < riddles.size(); ++n) {
    const QuestionRecord& r = riddles[n];
    std::string label = "riddle " + std::to_string(n);
    check_text(label + " question", r.question, false, warnings);
    check_text(label + " answer", r.answer, true, warnings);
    if (!r.question.empty() && r.question.front() == '#')
      warnings.push_back(label + ": a question starting with '#' is read back as a comment");
    if (r.question.empty()) warnings.push_back(label + ": empty question");
    s += r.question + " | " + r.answer + "\n";
  }
  return s;
}

}  // namespace vd::sysop

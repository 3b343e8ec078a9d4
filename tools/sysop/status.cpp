// valdremor-sysop status: reads the counties, roster, roll of rulers, the
// waiting-record files and, in a league, the league's files of a kingdom and
// prints them as tables. Every text from
// a file is shown with its control bytes made visible.
#include "tools/sysop/status.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "door/printable.h"
#include "justice/pigeons.h"
#include "kingdom/league.h"
#include "kingdom/rulers_roll.h"
#include "records/counties.h"
#include "records/player.h"
#include "tools/sysop/commands.h"
#include "tools/sysop/files.h"
#include "tools/sysop/kingdom_session.h"

namespace vd::sysop {
namespace fs = std::filesystem;

namespace {

// Columns padded to their widest cell; numeric columns aligned right.
class Table {
public:
  Table(std::vector<std::string> header, std::vector<bool> right) : right_(std::move(right)) {
    rows_.push_back(std::move(header));
  }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void print(std::ostream& out) const {
    std::vector<std::size_t> width(rows_[0].size(), 0);
    for (const auto& row : rows_)
      for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    for (const auto& row : rows_) {
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) {
        std::string pad(width[c] - row[c].size(), ' ');
        line += c == 0 ? "" : "  ";
        line += right_[c] ? pad + row[c] : row[c] + pad;
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out << "  " << line << "\n";
    }
  }

private:
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};


// Whole records in an optional file; stray bytes after the last are reported.
std::string waiting(const fs::path& vd2, const char* name, std::size_t size, const char* one, const char* many) {
  std::vector<uint8_t> bytes;
  std::error_code ec;
  if (fs::exists(vd2 / name, ec) && !read_whole_file(vd2 / name, bytes)) return std::string(name) + " unreadable";
  std::size_t n = bytes.size() / size;
  std::string text = std::to_string(n) + " " + (n == 1 ? one : many);
  if (bytes.size() % size) text += " (+" + std::to_string(bytes.size() % size) + " stray bytes)";
  return text;
}

// The league this kingdom is in, when it is in one: its name, this kingdom's
// place in it, and every kingdom heard of with what last came from it. False
// when the settings cannot be read.
bool print_league(const fs::path& vd2, std::ostream& out) {
  std::error_code ec;
  if (!fs::exists(vd2 / kLeagueSettingsFile, ec)) return true;
  std::string why;
  std::optional<LeagueSettings> league = load_league_settings(vd2, &why);
  if (!league) {
    out << "\nLeague\n  " << visible_text(why) << "; run valdremor-sysop check\n";
    return false;
  }
  const LeagueSettings& s = *league;
  out << "\nLeague " << visible_text(s.league) << "\n";
  out << "  This kingdom   : " << visible_text(s.kingdom) << " at " << ftn_text(s.address)
      << (s.is_hub() ? ", the hub" : ", a member (the hub is " + ftn_text(s.hub) + ")") << "\n";
  out << "  Last sent      : " << (s.sequence == 0 ? std::string("no packet yet") : "packet " + std::to_string(s.sequence))
      << "\n";
  std::vector<uint8_t> bytes;
  if (fs::exists(vd2 / kLeagueKingdomsFile, ec) && !read_whole_file(vd2 / kLeagueKingdomsFile, bytes)) {
    out << "\nKingdoms heard from: " << kLeagueKingdomsFile << " unreadable\n";
    return true;
  }
  std::size_t stray = bytes.size() % kStandingSize;
  Table table({"Kingdom", "Address", "Last packet", "Top noble", "Worth", "Reported"},
              {false, false, true, false, true, false});
  std::size_t count = 0;
  for (std::size_t at = 0; at + kStandingSize <= bytes.size(); at += kStandingSize, ++count) {
    KingdomStanding k = decode_standing(&bytes[at]);
    // A kingdom the hub only relays sends no packets of its own here.
    std::string last = k.direct ? std::to_string(k.last_sequence) : "relayed";
    bool top = !k.top[0].name.empty();
    table.add({visible_text(k.kingdom), ftn_text(k.address), last, top ? visible_text(k.top[0].name) : "-",
               top ? std::to_string(k.top[0].worth) : "", visible_text(k.reported)});
  }
  out << "\nKingdoms heard from (" << count << (stray ? ", and " + std::to_string(stray) + " stray bytes" : "")
      << ")\n";
  table.print(out);
  return true;
}

}  // namespace

int status_command(const fs::path& work_dir, std::ostream& out, std::ostream& err) {
  if (report_missing_kingdom(work_dir, err)) return kExitProblems;
  fs::path vd2 = work_dir / "vd2";
  std::vector<uint8_t> bytes;
  if (!read_whole_file(vd2 / "counties.vdl", bytes)) {
    err << (vd2 / "counties.vdl").string() << ": cannot be read\n";
    return kExitProblems;
  }
  CountiesDecode map = decode_counties(bytes);
  if (map.status != CountiesStatus::ok) {
    err << (vd2 / "counties.vdl").string() << ": damaged; run valdremor-sysop check for where\n";
    return kExitProblems;
  }
  if (!read_whole_file(vd2 / "users.vdl", bytes)) {
    err << (vd2 / "users.vdl").string() << ": cannot be read\n";
    return kExitProblems;
  }
  std::vector<PlayerRecord> nobles;
  for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize)
    nobles.push_back(decode_player(&bytes[at]));
  std::size_t stray = bytes.size() % kPlayerRecordSize;

  const PlayerRecord* ruler = nullptr;
  for (const PlayerRecord& r : nobles)
    if ((r.flags & kFlagRuler) && ruler == nullptr) ruler = &r;

  // The ruler's last visit is the kingdom's day: the turnover stamps it.
  std::string turnover = ruler ? ruler->last_visit : std::string();
  out << "Kingdom in " << visible_text(vd2.string()) << "\n\n";
  out << "  Last turnover  : " << (turnover.empty() ? std::string("never") : visible_text(turnover)) << "\n";
  std::string reign = "no ruler";
  if (ruler) {
    reign = visible_text(noble_display_name(*ruler));
    std::vector<RulerEntry> roll;
    std::vector<uint8_t> roll_bytes;
    std::error_code ec;
    if (fs::exists(vd2 / kRulersRollFile, ec) && read_whole_file(vd2 / kRulersRollFile, roll_bytes))
      for (std::size_t at = 0; at + kRulerEntrySize <= roll_bytes.size(); at += kRulerEntrySize)
        roll.push_back(decode_ruler(&roll_bytes[at]));
    if (roll.empty()) {
      reign += ", days of the reign unknown (no roll of rulers)";
    } else if (roll.back().name != noble_display_name(*ruler)) {
      reign += ", days of the reign unknown (the roll of rulers ends with " + visible_text(roll.back().name) + ")";
    } else {
      int days = turnover.empty() ? -1 : day_number(turnover) - day_number(roll.back().date);
      reign += days < 0 ? ", crowned " + visible_text(roll.back().date) + ", days of the reign unknown (no turnover since)"
                        : ", reigning " + std::to_string(days) + (days == 1 ? " day" : " days") + " (crowned " +
                              visible_text(roll.back().date) + ")";
    }
  }
  out << "  Ruler          : " << reign << "\n";
  int lair = -1;
  for (int i = 0; i < kCountyCount && lair < 0; ++i)
    if (map.file.counties[static_cast<std::size_t>(i)].garrison == kDragonLairGarrison) lair = i;
  out << "  Dragon         : ";
  if (map.file.dragon_hoard == 0)
    out << "slain\n";
  else
    out << (lair < 0 ? std::string("no lair yet") : "lair at " + square_of(lair)) << ", hoard "
        << map.file.dragon_hoard << " gold\n";
  out << "  Waiting        : " << waiting(vd2, "messages.vdl", kPigeonRecordSize, "pigeon", "pigeons") << ", "
      << waiting(vd2, "docket.vdl", kCourtCaseSize, "court case", "court cases") << ", "
      << waiting(vd2, "thugs.vdl", kThugContractSize, "contract", "contracts") << "\n\n";

  out << "Nobles (" << nobles.size() << (stray ? ", and " + std::to_string(stray) + " stray bytes" : "") << ")\n";
  Table table({"Title", "Noble", "User", "Square", "Knights", "Purse", "Vault", "Fiefs", "Last visit"},
              {false, false, false, false, true, true, true, true, false});
  for (const PlayerRecord& r : nobles) {
    std::string display = noble_display_name(r);
    int fiefs = 0;
    for (const CountyRecord& c : map.file.counties)
      if (c.city && c.city->owner == display) ++fiefs;
    table.add({noble_title(r), visible_text(r.noble_name), visible_text(r.user_name), visible_text(r.location),
               std::to_string(r.retinue), std::to_string(r.purse), std::to_string(r.vault), std::to_string(fiefs),
               visible_text(r.last_visit)});
  }
  table.print(out);

  Table cities({"Square", "City", "Owner", "Tax", "Treasury"}, {false, false, false, true, true});
  int count = 0;
  for (int i = 0; i < kCountyCount; ++i) {
    const CountyRecord& c = map.file.counties[static_cast<std::size_t>(i)];
    if (!c.city) continue;
    ++count;
    cities.add({square_of(i), visible_text(c.county_name), c.city->owner.empty() ? "(free)" : visible_text(c.city->owner),
                std::to_string(c.city->tax_rate), std::to_string(c.city->tax_on_hand)});
  }
  out << "\nCities (" << count << ")\n";
  cities.print(out);
  return print_league(vd2, out) ? kExitOk : kExitProblems;
}

}  // namespace vd::sysop

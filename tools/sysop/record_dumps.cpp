// One formatter a record type, each on the game's decoder of that record.
#include "tools/sysop/record_dumps.h"

#include "door/printable.h"
#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/league.h"
#include "kingdom/rulers_roll.h"
#include "records/player.h"
#include "tools/sysop/league.h"

namespace vd::sysop {
namespace {

std::string field(const char* key, std::string_view value) { return std::string(key) + " = " + visible_text(value) + "\n"; }
std::string field(const char* key, long value) { return std::string(key) + " = " + std::to_string(value) + "\n"; }

// A day number as the court keeps it (days since 1/1/70, in 16 bits), with
// its date.
std::string day_text(std::int16_t stored) {
  long days = static_cast<std::uint16_t>(stored);
  // Days to the civil date (proleptic Gregorian), from 1970-01-01.
  long z = days + 719468;
  long era = z / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return std::to_string(days) + " (" + mdyy(year, month, day) + ")";
}

std::string lines(const char* key, const CaseText& text) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) s += std::string(key) + std::to_string(i + 1) + " = " + visible_text(text[i]) + "\n";
  return s;
}

std::string case_fields(const CourtCase& c) {
  std::string s = field("filed", day_text(c.case_day));
  if (c.stage == -1) s += "stage = -1 (not yet seen by the ruler)\n";
  else if (c.stage == 0) s += "stage = 0 (prosecuted; the plea waits)\n";
  else s += "stage = " + day_text(c.stage) + " (defended; the voting day)\n";
  s += field("accused", c.accused) + field("plaintiff", c.plaintiff);
  s += lines("accusation", c.accusation) + lines("statement", c.statement) + lines("defence", c.defence);
  s += field("guilty_votes", c.guilty_votes) + field("innocent_votes", c.innocent_votes);
  return s;
}

std::string pigeon(const std::uint8_t* record, std::size_t n) {
  PigeonMessage m = decode_pigeon(record);
  std::string s = "[pigeon " + std::to_string(n) + "]\n" + field("to", m.recipient) + field("date", m.date);
  for (std::size_t i = 0; i < m.lines.size(); ++i) s += "line" + std::to_string(i + 1) + " = " + visible_text(m.lines[i]) + "\n";
  return s + field("from", m.sender);
}

std::string contract(const std::uint8_t* record, std::size_t n) {
  ThugContract c = decode_thug_contract(record);
  const char* kind = c.thug_kind == 't' ? " (highwaymen)" : c.thug_kind == 'c' ? " (a cutpurse)" : "";
  return "[contract " + std::to_string(n) + "]\n" + field("victim", c.victim) + "kind = " +
         visible_text(std::string(1, c.thug_kind)) + kind + "\n" + field("hired_on", c.hired_on) +
         field("band", c.band) + field("first_move", c.first_move) + field("second_move", c.second_move) +
         field("hirer", c.hirer) + field("taunt", c.taunt);
}

std::string court_case(const std::uint8_t* record, std::size_t n) {
  return "[case " + std::to_string(n) + "]\n" + case_fields(decode_case(record));
}

std::string judgment(const std::uint8_t* record, std::size_t n) {
  Judgment j = decode_judgment(record);
  std::string s = "[judgment " + std::to_string(n) + "]\n" + case_fields(j.court_case) + field("judged_on", j.judged_on);
  for (std::size_t i = 0; i < j.comment.size(); ++i) s += "comment" + std::to_string(i + 1) + " = " + visible_text(j.comment[i]) + "\n";
  return s + field("verdict", j.verdict);
}

std::string penalty(const std::uint8_t* record, std::size_t n) {
  PenaltyRecord p = decode_penalty(record);
  const char* kind = p.kind == kFine                   ? " (a fine: amount is the gold owed)"
                     : p.kind == kBanishedFromCamelot ? " (banished from Camelot: amount is days)"
                     : p.kind == kConfinedToCamelot   ? " (confined to Camelot: amount is days)"
                     : p.kind == kBanishedFromKingdom ? " (banished from the kingdom: amount is days)"
                                                      : " (unknown)";
  return "[penalty " + std::to_string(n) + "]\n" + field("name", p.name) + "kind = " +
         visible_text(std::string(1, p.kind)) + kind + "\n" + field("date", p.date) + field("amount", p.amount);
}

std::string ruler(const std::uint8_t* record, std::size_t) {
  RulerEntry e = decode_ruler(record);
  return visible_text(e.name) + " | " + visible_text(e.date) + "\n";
}

std::string settings(const std::uint8_t* record, std::size_t) {
  LeagueSettings l;
  if (!decode_league_settings({record, kLeagueSettingsSize}, l)) return "[settings]\n";
  return "[settings]\n" + field("league", l.league) + field("kingdom", l.kingdom) +
         field("address", ftn_text(l.address)) + "hub = " + ftn_text(l.hub) +
         (l.is_hub() ? " (this kingdom is the hub)" : "") + "\n" + field("last_sequence", l.sequence) +
         field("outbound", l.outbound) + field("inbound", l.inbound);
}

std::string settings_problem(const std::uint8_t* record, std::size_t) {
  LeagueSettings l;
  std::string why;
  decode_league_settings({record, kLeagueSettingsSize}, l, &why);
  return why.empty() ? why : "settings: " + why;
}

std::string standing(const std::uint8_t* record, std::size_t n) {
  KingdomStanding k = decode_standing(record);
  std::string s = "[kingdom " + std::to_string(n) + "]\n" + field("kingdom", k.kingdom) +
                  field("address", ftn_text(k.address)) + field("reported", k.reported) + field("ruler", k.ruler);
  for (std::size_t i = 0; i < k.top.size(); ++i) {
    std::string at = std::to_string(i + 1);
    s += "noble" + at + " = " + visible_text(k.top[i].name) + "\nworth" + at + " = " + std::to_string(k.top[i].worth) +
         "\n";
  }
  return s + field("nobles", k.nobles) + field("last_sequence", k.last_sequence) +
         (k.direct ? "direct = 1 (sends its own packets here)\n" : "direct = 0 (relayed by the hub)\n");
}

std::string standing_fault(const std::uint8_t* record, std::size_t n) {
  std::string why = sysop::standing_problem(decode_standing(record));
  return why.empty() ? why : "kingdom " + std::to_string(n) + ": " + why;
}

std::string league_pigeon(const std::uint8_t* record, std::size_t n) {
  LeaguePigeon p = decode_league_pigeon(record);
  std::string s = "[league pigeon " + std::to_string(n) + "]\n" + field("to_kingdom", p.to_kingdom) +
                  field("to", p.recipient) + field("from_kingdom", p.from_kingdom) + field("from", p.sender) +
                  field("date", p.date);
  for (std::size_t i = 0; i < p.lines.size(); ++i) s += "line" + std::to_string(i + 1) + " = " + visible_text(p.lines[i]) + "\n";
  return s + (p.returned ? "returned = 1 (a notice that a pigeon found nobody)\n" : "returned = 0\n");
}

std::string league_pigeon_fault(const std::uint8_t* record, std::size_t n) {
  std::string why = sysop::league_pigeon_problem(decode_league_pigeon(record));
  return why.empty() ? why : "league pigeon " + std::to_string(n) + ": " + why;
}

constexpr RecordDump kDumps[] = {
    {"messages", kPigeonRecordSize, "# carrier pigeons waiting, in the order posted", pigeon},
    {"thugs", kThugContractSize, "# thugs' contracts, in the order hired", contract},
    {"docket", kCourtCaseSize, "# cases pending before the court", court_case},
    {"judgment", kJudgmentSize, "# verdicts of the court", judgment},
    {"penaltys", kPenaltyRecordSize, "# fines and sentences, in the order passed", penalty},
    {"monarchs", kRulerEntrySize, "# <ruler> | <crowned M/D/YY>, oldest first", ruler},
    {"league", kLeagueSettingsSize, "# this kingdom's league settings", settings, settings_problem},
    {"kingdoms", kStandingSize, "# the league's kingdoms heard of, as each last reported", standing, standing_fault},
    {"leaguemsg", kLeaguePigeonSize, "# league pigeons waiting to fly, in the order written", league_pigeon,
     league_pigeon_fault},
};

}  // namespace

const RecordDump* record_dump_of(std::string_view type) {
  for (const RecordDump& d : kDumps)
    if (type == d.type) return &d;
  return nullptr;
}

std::string record_dump_types() {
  std::string s;
  for (const RecordDump& d : kDumps) s += (s.empty() ? "" : "|") + std::string(d.type);
  return s;
}

}  // namespace vd::sysop

// noble, remove, notice and maint: the game's own operations run on a visit
// with nobody calling, and the kingdom saved through the visit's save.
#include "tools/sysop/edit.h"

#include <algorithm>
#include <sstream>

#include "camelot/rankings.h"
#include "door/printable.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/crown.h"
#include "records/counties.h"
#include "records/player.h"
#include "tools/sysop/commands.h"
#include "tools/sysop/kingdom_session.h"
#include "tools/sysop/sources.h"
#include "tools/sysop/validate.h"
#include "visit/turnover.h"

namespace vd::sysop {
namespace fs = std::filesystem;

namespace {

// The sender of the sysop's notices, where a visit puts the sysop's noble.
constexpr const char* kSysopSender = "The Sysop";
constexpr std::size_t kNoticeLineLength = 40;

std::string shown_noble(const PlayerRecord& noble, std::size_t position, std::ostream& err) {
  std::vector<std::string> warnings;
  std::string text = format_users_source({noble}, warnings);
  // The form numbers the nobles it shows; this one has its place in the file.
  for (std::string& w : warnings) {
    if (w.starts_with("noble 1 ")) w = "noble " + std::to_string(position + 1) + w.substr(7);
    err << visible_text(w) << "\n";
  }
  return "# noble " + std::to_string(position + 1) + " of the roster\n" + visible_text(text, true);
}

std::vector<std::string> problem_messages(const std::vector<PlayerRecord>& nobles) {
  std::vector<std::string> out;
  for (const Problem& p : roster_problems(nobles)) out.push_back(p.message);
  return out;
}

// Cities held under `from` pass to `to` (Camelot too, for a ruler renamed).
int carry_fiefs(CountiesFile& map, const std::string& from, const std::string& to) {
  int carried = 0;
  for (CountyRecord& county : map.counties)
    if (county.city && county.city->owner == from) {
      county.city->owner = to;
      ++carried;
    }
  return carried;
}

}  // namespace

int noble_command(const fs::path& work_dir, const std::string& name, const std::vector<std::string>& assignments,
                  std::ostream& out, std::ostream& err) {
  if (report_missing_kingdom(work_dir, err)) return kExitProblems;
  fs::path vd2 = work_dir / "vd2";
  std::vector<std::pair<std::string, std::string>> fields;
  for (const std::string& a : assignments) {
    std::size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) {
      err << "\"" << visible_text(a) << "\" is not FIELD=VALUE (e.g. purse=500)\n";
      return kExitUsage;
    }
    std::string key = a.substr(0, eq);
    key.erase(key.find_last_not_of(" \t") + 1);
    key.erase(0, key.find_first_not_of(" \t"));
    fields.emplace_back(key, a.substr(eq + 1));
  }
  KingdomWriteLock lock;
  if (!fields.empty() && !lock.take(vd2, err)) return kExitProblems;
  KingdomFiles kingdom;
  if (!read_kingdom(vd2, RosterRules::whole_records, kingdom, err)) return kExitProblems;
  std::optional<std::size_t> at = find_noble(kingdom.nobles, name, vd2, err);
  if (!at) return kExitProblems;
  if (fields.empty()) {
    out << shown_noble(kingdom.nobles[*at], *at, err);
    return kExitOk;
  }

  PlayerRecord changed = kingdom.nobles[*at];
  std::vector<std::string> errors;
  for (const auto& [key, value] : fields) {
    std::string error;
    if (!set_noble_field(changed, key, value, error)) errors.push_back(error);
  }
  std::vector<PlayerRecord> after = kingdom.nobles;
  after[*at] = changed;
  if (errors.empty()) {
    // A rule the roster broke already is no reason to refuse a change (it
    // may be the mending of it); a rule the change would break is.
    std::vector<std::string> before = problem_messages(kingdom.nobles);
    for (const std::string& p : problem_messages(after))
      if (std::find(before.begin(), before.end(), p) == before.end()) errors.push_back(p);
  }
  if (!errors.empty()) {
    for (const std::string& e : errors) err << visible_text(e) << "\n";
    err << "nothing was changed\n";
    return kExitProblems;
  }
  std::string old_display = noble_display_name(kingdom.nobles[*at]);
  std::string new_display = noble_display_name(changed);
  int carried = old_display == new_display ? 0 : carry_fiefs(kingdom.map, old_display, new_display);
  kingdom.nobles = std::move(after);
  if (!write_kingdom(vd2, kingdom, err)) return kExitProblems;
  out << shown_noble(changed, *at, err);
  if (carried)
    out << "# " << carried << (carried == 1 ? " city" : " cities") << " held as " << visible_text(old_display)
        << " now held as " << visible_text(new_display) << "\n";
  return kExitOk;
}

int remove_command(const fs::path& work_dir, const std::string& name, std::ostream& out, std::ostream& err) {
  if (report_missing_kingdom(work_dir, err)) return kExitProblems;
  fs::path vd2 = work_dir / "vd2";
  KingdomWriteLock lock;
  if (!lock.take(vd2, err)) return kExitProblems;
  KingdomFiles kingdom;
  if (!read_kingdom(vd2, RosterRules::playable, kingdom, err)) return kExitProblems;
  std::optional<std::size_t> at = find_noble(kingdom.nobles, name, vd2, err);
  if (!at) return kExitProblems;
  const PlayerRecord gone = kingdom.nobles[*at];
  std::string display = noble_display_name(gone);
  if (is_ruler(gone)) {
    err << visible_text(display) << " is the ruler and cannot be taken off the roster; the crown must pass to "
        << "another noble first. Nothing was changed.\n";
    return kExitProblems;
  }

  LogEcho log(work_dir);
  CallerlessVisit cv = callerless_visit(work_dir, kingdom, today_text(std::nullopt));
  Visit& v = *cv.visit;
  std::string freed;
  for (int i = 0; i < kCountyCount; ++i) {
    const CountyRecord& county = v.k.counties[static_cast<std::size_t>(i)];
    if (i != kCamelotIndex && county.city && county.city->owner == display)
      freed += (freed.empty() ? "" : ", ") + square_of(i) + " " + visible_text(county.county_name);
  }
  release_fiefs(v, display);
  take_back(cv, kingdom);
  kingdom.nobles.erase(kingdom.nobles.begin() + static_cast<std::ptrdiff_t>(*at));
  if (!write_kingdom(vd2, kingdom, err)) return kExitProblems;
  out << "removed " << visible_text(display) << " (user " << visible_text(gone.user_name) << ") from the roster\n";
  out << "  cities freed     : " << (freed.empty() ? "none" : freed) << "\n";

  // The roster is saved: what still waits for the noble can harm nobody, so
  // a file that cannot be rewritten is reported and the rest go on.
  bool all = true;
  auto report = [&](const char* what, int dropped, const std::string& why) {
    out << "  " << what << ": ";
    if (dropped >= 0) {
      out << dropped << "\n";
      return;
    }
    out << "left in place\n";
    err << visible_text(why) << "\n";
    all = false;
  };
  std::string why;
  report("pigeons to it    ", forget_pigeons_to(v, gone, why), why);
  report("thugs' contracts ", forget_contracts_against(v, gone.noble_name, why), why);
  report("fines, sentences ", forget_penalties_of(v, display, why), why);
  log.report(err);
  return all ? kExitOk : kExitProblems;
}

int notice_command(const fs::path& work_dir, const std::vector<std::string>& lines, const std::string& today,
                   std::ostream& out, std::ostream& err) {
  if (report_missing_kingdom(work_dir, err)) return kExitProblems;
  PigeonMessage notice;
  notice.recipient = kPublicNotice;
  notice.date = today;
  notice.sender = kSysopSender;
  bool blank = true;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string line = printable_text(lines[n]);
    if (line.size() > kNoticeLineLength) {
      err << "line " << n + 1 << " has " << line.size() << " characters; a notice line holds at most "
          << kNoticeLineLength << ". Nothing was posted.\n";
      return kExitProblems;
    }
    blank = blank && line.find_first_not_of(' ') == std::string::npos;
    notice.lines[n] = line;
  }
  if (blank) {
    err << "the notice is blank; nothing was posted\n";
    return kExitProblems;
  }
  fs::path vd2 = work_dir / "vd2";
  KingdomWriteLock lock;
  if (!lock.take(vd2, err)) return kExitProblems;
  LogEcho log(work_dir);
  bool posted = post_pigeon(*empty_visit(work_dir, today), notice);
  log.report(err);
  if (!posted) return kExitProblems;
  out << "posted to every noble, to be read for 7 days:\n\n";
  out << "  " << notice.recipient << "  " << notice.date << "\n";
  for (const std::string& line : notice.lines) out << "  " << line << "\n";
  out << "            " << notice.sender << "\n";
  return kExitOk;
}

bool write_bulletins(const fs::path& work_dir, const std::string& today, std::ostream& err) {
  KingdomFiles kingdom;
  if (!read_kingdom(work_dir / "vd2", RosterRules::playable, kingdom, err)) return false;
  LogEcho log(work_dir);
  CallerlessVisit cv = callerless_visit(work_dir, kingdom, today);
  write_stats_files(*cv.visit);
  std::ostringstream logged;
  log.report(logged);
  err << logged.str();
  return logged.str().empty();
}

int maint_command(const fs::path& work_dir, const std::string& today, std::ostream& out, std::ostream& err) {
  if (report_missing_kingdom(work_dir, err)) return kExitProblems;
  fs::path vd2 = work_dir / "vd2";
  KingdomWriteLock lock;
  if (!lock.take(vd2, err)) return kExitProblems;
  KingdomFiles kingdom;
  if (!read_kingdom(vd2, RosterRules::playable, kingdom, err)) return kExitProblems;
  LogEcho log(work_dir);
  CallerlessVisit cv = callerless_visit(work_dir, kingdom, today);
  Visit& v = *cv.visit;
  if (v.st.ruler->last_visit == today) {
    out << today << ": the day's turnover was done already; the kingdom is unchanged\n";
  } else {
    // The same turnover the day's first visit makes, with the ruler in the
    // caller's place: every other noble's day is renewed at once, the
    // ruler's at the ruler's next visit.
    daily_turnover_check(v);
    take_back(cv, kingdom);
    if (!write_kingdom(vd2, kingdom, err)) {
      log.report(err);
      return kExitProblems;
    }
    out << today << ": the day's turnover is done: taxes gathered, the nobles' days renewed, the dragon "
        << (v.st.dragon_square.empty() ? std::string("gone") : "at " + v.st.dragon_square) << "\n";
  }
  write_stats_files(v);
  std::ostringstream logged;
  log.report(logged);
  err << logged.str();
  if (!logged.str().empty()) return kExitProblems;
  out << "bulletins written in " << visible_text(work_dir.string()) << "\n";
  return kExitOk;
}

}  // namespace vd::sysop

// The kingdom as the sysop's commands read, change and save it: through the
// lock and the save every visit uses, and through a visit of nobody for the
// game's own operations.
#include "tools/sysop/kingdom_session.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "door/printable.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/record_rules.h"
#include "platform/real_clock.h"
#include "records/kingdom.h"
#include "tools/sysop/files.h"

namespace vd::sysop {
namespace fs = std::filesystem;

namespace {

// The BBS log of a visit started from a DORINFOn.DEF, DOOR.SYS or DOOR32.SYS.
constexpr const char* kLogName = "sysmsgs.vd2";

}  // namespace

KingdomWriteLock::~KingdomWriteLock() { unlock_kingdom(fd_); }

bool KingdomWriteLock::take(const fs::path& vd2, std::ostream& err) {
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    bool elsewhere = false;
    fd_ = lock_kingdom(vd2, elsewhere);
    if (fd_ >= 0) break;
    if (!elsewhere) {
      err << vd2.string() << ": cannot take the kingdom lock: " << std::strerror(errno)
          << "; nothing was written\n";
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      err << vd2.string() << ": a caller is playing this kingdom (its lock is held by a running visit); "
          << "nothing was written. Try again when the visit has ended.\n";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string error;
  if (recover_kingdom_save(vd2, error) == SaveRecovery::failed) {
    err << vd2.string() << ": " << error << "; nothing was written\n";
    return false;
  }
  return true;
}

bool report_missing_kingdom(const fs::path& work_dir, std::ostream& err) {
  fs::path vd2 = work_dir / "vd2";
  std::error_code ec;
  if (fs::exists(vd2 / "counties.vdl", ec) || fs::exists(vd2 / "users.vdl", ec)) return false;
  std::string dir = visible_text(work_dir.string());
  err << dir << ": no kingdom here (" << (fs::is_directory(vd2, ec) ? "vd2/ holds no counties.vdl or users.vdl"
                                                                     : "no vd2/ directory")
      << "); `valdremor-sysop new-kingdom " << dir << "` makes one\n";
  return true;
}

namespace {

// The first of `problems` (and how many more), as the door's refusal words it.
void report_problems(const fs::path& file, const std::vector<Problem>& problems, std::ostream& err) {
  err << file.string() << ": " << problems.front().message;
  if (problems.size() > 1) err << " (and " << problems.size() - 1 << " more)";
  err << "; the door refuses it too, `valdremor-sysop check` lists every fault\n";
}

}  // namespace

bool read_kingdom(const fs::path& vd2, RosterRules rules, KingdomFiles& out, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  fs::path counties = vd2 / "counties.vdl", users = vd2 / "users.vdl";
  if (!read_whole_file(counties, bytes)) {
    err << counties.string() << ": cannot be read\n";
    return false;
  }
  CountiesDecode map = decode_counties(bytes);
  if (map.status != CountiesStatus::ok) {
    err << counties.string() << ": damaged; `valdremor-sysop check` tells where\n";
    return false;
  }
  if (rules == RosterRules::playable) {
    std::vector<Problem> problems = counties_file_problems(map);
    if (!problems.empty()) {
      report_problems(counties, problems, err);
      return false;
    }
  }
  out.map = std::move(map.file);
  if (!read_whole_file(users, bytes)) {
    err << users.string() << ": cannot be read\n";
    return false;
  }
  if (bytes.size() % kPlayerRecordSize != 0) {
    err << users.string() << ": ends inside a record (" << bytes.size() % kPlayerRecordSize
        << " stray bytes); the door refuses it too\n";
    return false;
  }
  out.nobles.clear();
  if (rules == RosterRules::whole_records) {
    for (std::size_t at = 0; at < bytes.size(); at += kPlayerRecordSize) out.nobles.push_back(decode_player(&bytes[at]));
    return true;
  }
  // Played as a visit loads it: by the same rules, so that nothing the door
  // would refuse is edited and saved into the backup.
  std::vector<Problem> problems = roster_file_problems(bytes, &out.nobles);
  if (!problems.empty()) {
    report_problems(users, problems, err);
    return false;
  }
  return true;
}

std::vector<std::uint8_t> roster_bytes(const std::vector<PlayerRecord>& nobles) {
  std::vector<std::uint8_t> bytes(nobles.size() * kPlayerRecordSize);
  for (std::size_t n = 0; n < nobles.size(); ++n) encode_player(nobles[n], &bytes[n * kPlayerRecordSize]);
  return bytes;
}

bool write_kingdom(const fs::path& vd2, const KingdomFiles& kingdom, std::ostream& err) {
  std::string error;
  bool decided = false;
  if (save_kingdom_files(vd2, encode_counties(kingdom.map), roster_bytes(kingdom.nobles), error, &decided)) return true;
  if (decided)
    err << vd2.string() << ": the kingdom was saved but not yet put in place (" << error
        << "); the next visit or command completes the save\n";
  else
    err << vd2.string() << ": the kingdom could not be saved (" << error << "); it is as it was\n";
  return false;
}

std::unique_ptr<Visit> empty_visit(const fs::path& work_dir, const std::string& today) {
  auto v = std::make_unique<Visit>();
  v->work_dir = work_dir;
  v->st.log_file = kLogName;
  v->st.today = today;
  // Nothing may write the kingdom behind the command's back: the command
  // saves it itself, through the same save.
  v->st.saving_off = true;
  seed_random(*v, RealClock().epoch_seconds());
  return v;
}

CallerlessVisit callerless_visit(const fs::path& work_dir, const KingdomFiles& kingdom, const std::string& today) {
  CallerlessVisit cv;
  cv.visit = empty_visit(work_dir, today);
  Visit& v = *cv.visit;
  std::copy(kingdom.map.counties.begin(), kingdom.map.counties.end(), v.k.counties.begin());
  v.st.dragon_hoard = kingdom.map.dragon_hoard;
  std::size_t others = 0;
  for (std::size_t n = 0; n < kingdom.nobles.size(); ++n) {
    if (is_ruler(kingdom.nobles[n]) && v.st.ruler == nullptr) {
      v.k.me = kingdom.nobles[n];
      v.st.ruler = &v.k.me;
      cv.ruler_at = n;
    } else {
      v.k.roster.at(others++) = kingdom.nobles[n];
    }
  }
  v.st.roster_count = static_cast<std::uint16_t>(others + 1);
  v.st.caller_name = v.k.me.user_name;
  name_ruler(v);
  v.st.caller_title = v.st.ruler_title;
  for (const CountyRecord& county : v.k.counties)
    if (county.garrison == kDragonLairGarrison) v.st.dragon_square = county.location;
  return cv;
}

void take_back(const CallerlessVisit& cv, KingdomFiles& kingdom) {
  const Visit& v = *cv.visit;
  std::copy(v.k.counties.begin(), v.k.counties.end(), kingdom.map.counties.begin());
  kingdom.map.dragon_hoard = v.st.dragon_hoard;
  std::size_t others = v.st.roster_count - 1u;
  kingdom.nobles.assign(v.k.roster.begin(), v.k.roster.begin() + static_cast<std::ptrdiff_t>(others));
  kingdom.nobles.insert(kingdom.nobles.begin() + static_cast<std::ptrdiff_t>(cv.ruler_at), v.k.me);
}

std::optional<std::size_t> find_noble(const std::vector<PlayerRecord>& nobles, std::string_view name,
                                      const fs::path& vd2, std::ostream& err) {
  std::vector<std::size_t> found;
  for (std::size_t n = 0; n < nobles.size(); ++n) {
    const PlayerRecord& r = nobles[n];
    if (same_name(r.user_name, name) || same_name(r.noble_name, name) || same_name(noble_display_name(r), name))
      found.push_back(n);
  }
  if (found.size() == 1) return found[0];
  if (found.empty()) {
    err << (vd2 / "users.vdl").string() << ": no noble has the user name or noble name \"" << visible_text(name)
        << "\"\n";
  } else {
    err << "\"" << visible_text(name) << "\" names " << found.size() << " nobles:";
    for (std::size_t n : found)
      err << " " << visible_text(noble_display_name(nobles[n])) << " (user " << visible_text(nobles[n].user_name)
          << ")";
    err << "; give the noble name or user name of one\n";
  }
  return std::nullopt;
}

std::string today_text(const std::optional<std::string>& date) {
  RealClock clock;
  if (date) {
    int year = 0, month = 0, day = 0;
    if (!parse_calendar_date(*date, year, month, day)) return {};
    clock.fix_date(year, month, day);
  }
  int year = 0, month = 0, day = 0;
  clock.date(year, month, day);
  return mdyy(year, month, day);
}

LogEcho::LogEcho(const fs::path& work_dir) : log_(work_dir / kLogName) {
  std::error_code ec;
  seen_ = fs::file_size(log_, ec);
  if (ec) seen_ = 0;
}

void LogEcho::report(std::ostream& err) {
  std::ifstream in(log_, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(seen_));
  std::string line;
  while (std::getline(in, line)) {
    seen_ += line.size() + 1;
    err << kLogName << ": " << visible_text(line) << "\n";
  }
}

}  // namespace vd::sysop

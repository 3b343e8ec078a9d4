// What every command that changes a kingdom shares: the kingdom's lock, the
// map and the roster read as a visit reads them and written back through the
// visit's own save, a visit without a caller for the game's operations, the
// noble a sysop names, and the BBS log lines those operations add.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "door/visit.h"
#include "records/counties.h"
#include "records/player.h"

namespace vd::sysop {

// How long a command that writes a kingdom waits for a visit to end.
inline constexpr auto kLockWait = std::chrono::seconds(3);

// Holds a kingdom's lock while a command writes it, so a visit in progress
// never saves its own copy over the sysop's work. Taking it also finishes or
// undoes a save a visit left interrupted, which would otherwise be completed
// over the new files at the next start-up.
class KingdomWriteLock {
 public:
  KingdomWriteLock() = default;
  KingdomWriteLock(const KingdomWriteLock&) = delete;
  KingdomWriteLock& operator=(const KingdomWriteLock&) = delete;
  ~KingdomWriteLock();

  // Waits up to kLockWait for a visit to end; false, with the reason in
  // `err`, when the lock cannot be had.
  bool take(const std::filesystem::path& vd2, std::ostream& err);

 private:
  int fd_ = -1;
};

// True when work_dir holds no kingdom (no vd2/, or neither its map nor its
// roster); `err` then names the directory looked in and the command that
// makes a kingdom there.
bool report_missing_kingdom(const std::filesystem::path& work_dir, std::ostream& err);

// The map and the roster as their files hold them, the nobles in file order.
struct KingdomFiles {
  CountiesFile map;
  std::vector<PlayerRecord> nobles;
};

enum class RosterRules {
  whole_records,  // only whole records: enough to mend a roster's fields
  playable,       // as a visit loads it: the map and the roster by the door's own rules
};
// Reads vd2's map and roster; false, with the reason in `err`, for a map
// that does not decode or a roster the rules refuse.
bool read_kingdom(const std::filesystem::path& vd2, RosterRules rules, KingdomFiles& out, std::ostream& err);

// Writes the map and the roster as one generation through the visit's save
// (the replaced files are kept as counties.bak and users.bak); false, with
// the reason in `err`.
bool write_kingdom(const std::filesystem::path& vd2, const KingdomFiles& kingdom, std::ostream& err);
std::vector<std::uint8_t> roster_bytes(const std::vector<PlayerRecord>& nobles);

// A visit with nobody calling and no kingdom loaded, dated `today` (M/D/YY):
// enough to post a pigeon. Nothing is shown; the BBS log is the working
// directory's sysmsgs.vd2.
std::unique_ptr<Visit> empty_visit(const std::filesystem::path& work_dir, const std::string& today);

// A visit with nobody calling, over a playable kingdom (read_kingdom's rules): the ruler stands in
// the caller's place and the other nobles fill the roster in file order, so
// the game's own operations (the day's turnover, the bulletins, fiefs given
// up) run on it as in a visit.
struct CallerlessVisit {
  std::unique_ptr<Visit> visit;
  std::size_t ruler_at = 0;  // the ruler's place in the roster file
};
CallerlessVisit callerless_visit(const std::filesystem::path& work_dir, const KingdomFiles& kingdom,
                                 const std::string& today);
// The visit's kingdom back in file order, the ruler in its old place.
void take_back(const CallerlessVisit& cv, KingdomFiles& kingdom);

// The one noble `name` names: its user name, noble name or display name
// ("Lady Elaine"), letter case ignored. Empty, with the reason in `err`, when
// no noble or more than one answers to it.
std::optional<std::size_t> find_noble(const std::vector<PlayerRecord>& nobles, std::string_view name,
                                      const std::filesystem::path& vd2, std::ostream& err);

// Today as the door would have it (M/D/YY): the local date from the door's
// clock, or `date` (YEAR-MONTH-DAY) when given; empty when `date` is not one.
std::string today_text(const std::optional<std::string>& date);

// Passes on to the sysop's terminal whatever the game's operations write to
// the BBS log while the command runs (a bulletin not written, a torn record
// dropped).
class LogEcho {
 public:
  explicit LogEcho(const std::filesystem::path& work_dir);
  // The lines added since construction (or the last call), made visible.
  void report(std::ostream& err);

 private:
  std::filesystem::path log_;
  std::uintmax_t seen_ = 0;
};

}  // namespace vd::sysop

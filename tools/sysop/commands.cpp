// Command implementations of valdremor-sysop: build, dump, check and new-kingdom.
// Every command validates everything before it writes anything.
#include "tools/sysop/commands.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "door/printable.h"
#include "door/visit.h"
#include "justice/pigeons.h"
#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/rulers_roll.h"
#include "records/counties.h"
#include "records/player.h"
#include "tools/sysop/check.h"
#include "tools/sysop/edit.h"
#include "tools/sysop/files.h"
#include "tools/sysop/kingdom_session.h"
#include "tools/sysop/league.h"
#include "tools/sysop/record_dumps.h"
#include "tools/sysop/sources.h"
#include "tools/sysop/status.h"

// Where the sample kingdom lies from the directory of the installed program
// (set by the build from the install layout, e.g. "../share/valdremor").
#ifndef VD_DATA_FROM_BIN
#define VD_DATA_FROM_BIN "../share/valdremor"
#endif

namespace vd::sysop {
namespace fs = std::filesystem;

namespace {

const char kHelp[] =
    "usage: valdremor-sysop <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  build SRC_DIR OUT_VD2_DIR   build counties.vdl, users.vdl and question.vdl from\n"
    "                              SRC_DIR's counties.txt, users.txt and riddles.txt; the\n"
    "                              map and roster replaced are kept as counties.bak and\n"
    "                              users.bak, as a visit's save keeps them\n"
    "  dump FILE [--type TYPE]     print a binary kingdom file as text (users, counties and\n"
    "                              question files in their source format); TYPE is users,\n"
    "                              counties, question, monarchs, messages, thugs, docket,\n"
    "                              judgment, penaltys, league, kingdoms or leaguemsg, else\n"
    "                              taken from the name\n"
    "  check WORK_DIR              report every problem in WORK_DIR/vd2 (WORK_DIR may\n"
    "                              also be the vd2 directory itself)\n"
    "  status WORK_DIR             the kingdom at a glance: the last turnover, the ruler,\n"
    "                              every noble, the cities, the dragon, what is waiting,\n"
    "                              and in a league the kingdoms heard from\n"
    "  noble WORK_DIR NAME [FIELD=VALUE...]\n"
    "                              show one noble as dump shows users.vdl; with FIELD=VALUE\n"
    "                              (fields as shown: purse=500 location=M5 ...) set them,\n"
    "                              each checked as build checks it\n"
    "  remove WORK_DIR NAME        take a noble (never the ruler) off the roster: its cities\n"
    "                              become free, the pigeons to it, the thugs' contracts\n"
    "                              against it and its fines and sentences go\n"
    "  notice WORK_DIR LINE...     post a PUBLIC NOTICE from the sysop: one to four lines of\n"
    "                              at most 40 characters; every noble reads it for 7 days\n"
    "  maint WORK_DIR [--date=Y-M-D]\n"
    "                              the nightly event: the day's turnover (once a day,\n"
    "                              whether maint or the day's first visit comes first) and\n"
    "                              both bulletins rewritten\n"
    "  new-kingdom DIR [--data PATH] [--force]\n"
    "                              make DIR/vd2 a fresh sample kingdom; --force moves an\n"
    "                              existing kingdom aside to DIR/vd2.old, with its bulletins\n"
    "  league init DIR --name=KINGDOM --address=ZONE:NET/NODE --outbound=DIR --inbound=DIR\n"
    "              [--hub=ZONE:NET/NODE] [--league=NAME]\n"
    "                              join DIR's kingdom to a league (without --hub it is\n"
    "                              the hub); the outbound is the mailer's for our zone\n"
    "  league send DIR [--date=Y-M-D]\n"
    "                              queue this kingdom's packet for the mailer\n"
    "  league receive DIR [--date=Y-M-D]\n"
    "                              apply the league packets the mailer brought\n"
    "  --help                      show this text\n"
    "  --version                   show the version\n"
    "\n"
    "NAME is a noble's user name, noble name or title and name (\"Lady Elaine\"), letter\n"
    "case ignored. --date=Y-M-D (maint, notice, league send and receive) acts as if\n"
    "today were that date, as the door's --date does. After -- every argument is a\n"
    "word, e.g. a notice line that starts with a dash.\n"
    "\n"
    "new-kingdom takes the sample kingdom from --data, else $VALDREMOR_DATA, else the\n"
    "one installed beside this program (PREFIX/share/valdremor) or built beside it.\n"
    "Names and texts from kingdom files are shown with control characters made\n"
    "visible (^[ for ESC).\n"
    "\n"
    "build, new-kingdom, noble with FIELD=VALUE, remove, notice and maint take the\n"
    "kingdom's lock (held on the vd2 directory): while a caller is playing they wait\n"
    "up to 3 seconds, then refuse and write nothing. What the game's own operations log while\n"
    "they run goes to the BBS log, sysmsgs.vd2, and is shown here as well.\n"
    "\n"
    "exit codes: 0 ok, 1 problems found, 2 usage error\n";

struct BuiltFiles {
  std::vector<uint8_t> counties, users, question;
};

// Parses the three sources of src_dir; false with every error printed when any fails.
bool build_images(const fs::path& src_dir, BuiltFiles& built, std::ostream& err) {
  std::vector<std::string> errors;
  auto source = [&](const char* name, std::string& text) {
    if (read_whole_file(src_dir / name, text)) return true;
    errors.push_back((src_dir / name).string() + ": cannot be read");
    return false;
  };
  std::string text;
  if (source("counties.txt", text)) {
    CountiesFile map;
    if (parse_counties_source(text, (src_dir / "counties.txt").string(), map, errors))
      built.counties = encode_counties(map);
  }
  if (source("users.txt", text)) {
    std::vector<PlayerRecord> nobles;
    if (parse_users_source(text, (src_dir / "users.txt").string(), nobles, errors)) {
      built.users.resize(nobles.size() * kPlayerRecordSize);
      for (std::size_t n = 0; n < nobles.size(); ++n) encode_player(nobles[n], &built.users[n * kPlayerRecordSize]);
    }
  }
  if (source("riddles.txt", text)) {
    std::vector<QuestionRecord> riddles;
    if (parse_riddles_source(text, (src_dir / "riddles.txt").string(), riddles, errors)) {
      built.question.resize(riddles.size() * kQuestionRecordSize);
      for (std::size_t n = 0; n < riddles.size(); ++n)
        encode_question(riddles[n], &built.question[n * kQuestionRecordSize]);
    }
  }
  for (const std::string& e : errors) err << e << "\n";
  return errors.empty();
}

// The bulletins a saved visit writes in the working directory (the page
// among them once the writer makes one).
constexpr const char* kBulletinFiles[] = {"vd2stats.txt", "vd2stats.ans", "vd2stats.html"};

bool make_directory(const fs::path& dir, std::ostream& err) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec) return true;
  err << dir.string() << ": " << ec.message() << "\n";
  return false;
}

// Writes the three built files into out_dir, whose lock the caller holds: the
// map and the roster as one generation through the visit's save, which keeps
// the ones they replace as counties.bak and users.bak; then the riddles.
bool write_images(const fs::path& out_dir, const BuiltFiles& built, std::ostream& err) {
  std::string error;
  bool decided = false;
  if (!save_kingdom_files(out_dir, built.counties, built.users, error, &decided)) {
    err << out_dir.string() << ": " << error
        << (decided ? "; the new map and roster are put in place by the next visit or command\n"
                    : "; nothing was written\n");
    return false;
  }
  if (!write_file_atomically(out_dir / "question.vdl", built.question, error)) {
    err << error << "\n";
    return false;
  }
  return true;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

void print_warnings(const fs::path& file, const std::vector<std::string>& warnings, std::ostream& err) {
  for (const std::string& w : warnings) err << file.string() << ": " << w << "\n";
}

}  // namespace

int build_command(const fs::path& src_dir, const fs::path& out_dir, std::ostream& out, std::ostream& err) {
  BuiltFiles built;
  if (!build_images(src_dir, built, err)) return kExitProblems;
  KingdomWriteLock lock;
  if (!make_directory(out_dir, err) || !lock.take(out_dir, err)) return kExitProblems;
  if (!write_images(out_dir, built, err)) return kExitProblems;
  out << "built counties.vdl, users.vdl and question.vdl in " << out_dir.string() << "\n";
  return kExitOk;
}

int dump_command(const fs::path& file, std::string type, std::ostream& out, std::ostream& err) {
  if (type.empty()) {
    type = lower(file.stem().string());
    // The scratch files of the court's and the thugs' rewrites have names of their own.
    for (auto [scratch, of] : {std::pair{"newdock", "docket"}, std::pair{"tempjudg", "judgment"},
                               std::pair{"newthugs", "thugs"}})
      if (type == scratch) type = of;
  }
  const RecordDump* records = record_dump_of(type);
  if (type != "users" && type != "counties" && type != "question" && records == nullptr) {
    err << file.string() << ": cannot tell the file type from its name; use --type users|counties|question|"
        << record_dump_types() << "\n";
    return kExitUsage;
  }
  std::vector<uint8_t> bytes;
  if (!read_whole_file(file, bytes)) {
    err << file.string() << ": cannot be read\n";
    return kExitProblems;
  }
  std::vector<std::string> warnings;
  if (type == "counties") {
    CountiesDecode d = decode_counties(bytes);
    if (d.status == CountiesStatus::bad_terrain) {
      err << file.string() << ": " << "county " << d.index << " (" << square_of(d.index) << "): bad terrain "
          << d.bad_terrain << "\n";
      return kExitProblems;
    }
    if (d.status == CountiesStatus::short_file) {
      err << file.string() << ": file ends "
          << (d.index < 0 ? std::string("before the dragon's hoard")
                          : "inside county " + std::to_string(d.index) + " (" + square_of(d.index) + ")")
          << "\n";
      return kExitProblems;
    }
    out << visible_text(format_counties_source(d.file, warnings), true);
    if (d.trailing_bytes) warnings.push_back(std::to_string(d.trailing_bytes) + " bytes after the dragon's hoard not shown");
  } else {
    std::size_t size = type == "users" ? kPlayerRecordSize : type == "question" ? kQuestionRecordSize : records->record_size;
    std::size_t whole = bytes.size() / size;
    if (type == "users") {
      std::vector<PlayerRecord> nobles;
      for (std::size_t n = 0; n < whole; ++n) nobles.push_back(decode_player(&bytes[n * size]));
      out << visible_text(format_users_source(nobles, warnings), true);
    } else if (type == "question") {
      std::vector<QuestionRecord> riddles;
      for (std::size_t n = 0; n < whole; ++n) riddles.push_back(decode_question(&bytes[n * size]));
      out << visible_text(format_riddles_source(riddles, warnings), true);
    } else {
      out << records->heading << "\n";
      for (std::size_t n = 0; n < whole; ++n) {
        out << (n && type != "monarchs" ? "\n" : "") << records->format(&bytes[n * size], n + 1);
        if (records->problem)
          if (std::string why = records->problem(&bytes[n * size], n + 1); !why.empty()) warnings.push_back(why);
      }
    }
    if (bytes.size() % size)
      warnings.push_back(std::to_string(bytes.size() % size) + " bytes after the last whole " + std::to_string(size) +
                         "-byte record not shown");
  }
  print_warnings(file, warnings, err);
  return warnings.empty() ? kExitOk : kExitProblems;
}

int check_command(const fs::path& given, std::ostream& out, std::ostream& err) {
  fs::path work_dir = working_directory_of(given);
  if (report_missing_kingdom(work_dir, err)) return kExitProblems;
  std::vector<std::string> problems = check_kingdom(work_dir);
  for (const std::string& p : problems) out << visible_text(p) << "\n";
  if (!problems.empty()) {
    out << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " found in "
        << visible_text((work_dir / "vd2").string()) << "\n";
    return kExitProblems;
  }
  out << visible_text((work_dir / "vd2").string()) << ": no problems found\n";
  return kExitOk;
}

fs::path working_directory_of(const fs::path& given) {
  fs::path dir = given.lexically_normal();
  if (dir.has_filename() == false && dir.has_parent_path()) dir = dir.parent_path();
  std::error_code ec;
  if (fs::is_directory(dir / "vd2", ec)) return dir;
  // The vd2 directory itself: it holds the kingdom's files, or bears the name.
  if (fs::is_directory(dir, ec) && (dir.filename() == "vd2" || fs::exists(dir / "users.vdl", ec) ||
                                    fs::exists(dir / "counties.vdl", ec)))
    return dir.has_parent_path() ? dir.parent_path() : fs::path(".");
  return dir;
}

int new_kingdom_command(const fs::path& work_dir, const fs::path& data_dir, bool force, std::ostream& out,
                        std::ostream& err) {
  std::error_code ec;
  fs::path texts = data_dir / "vd2";
  if (!fs::is_directory(texts, ec) || !fs::is_directory(data_dir / "source", ec)) {
    err << data_dir.string() << ": not a sample data directory (needs vd2/ and source/)\n";
    return kExitProblems;
  }
  fs::path vd2 = work_dir / "vd2";
  bool occupied = fs::exists(vd2 / "users.vdl", ec);
  if (occupied && !force) {
    err << vd2.string() << " already holds a kingdom (users.vdl); use --force to move it aside\n";
    return kExitProblems;
  }
  BuiltFiles built;
  if (!build_images(data_dir / "source", built, err)) return kExitProblems;

  // The old kingdom stays locked while it moves aside, the new one from the
  // moment it exists, so no visit starts on either half-way.
  KingdomWriteLock old_lock, new_lock;
  if (occupied && !old_lock.take(vd2, err)) return kExitProblems;
  if (occupied) {
    fs::path aside = work_dir / "vd2.old";
    for (int n = 2; fs::exists(aside, ec); ++n) aside = work_dir / ("vd2.old." + std::to_string(n));
    if (file_system().rename(vd2.c_str(), aside.c_str()) != 0) {
      err << vd2.string() << ": cannot move aside: " << std::strerror(errno) << "\n";
      return kExitProblems;
    }
    out << "moved the old kingdom to " << aside.string() << "\n";
    // Its bulletins go with it: a BBS must not show the old kingdom's top
    // ten over the new one's.
    for (const char* name : kBulletinFiles) {
      fs::path bulletin = work_dir / name;
      if (!fs::exists(bulletin, ec)) continue;
      if (file_system().rename(bulletin.c_str(), (aside / name).c_str()) != 0) {
        err << bulletin.string() << ": cannot move aside: " << std::strerror(errno) << "\n";
        return kExitProblems;
      }
      out << "moved " << name << " to " << (aside / name).string() << "\n";
    }
  }
  if (!make_directory(vd2, err) || !new_lock.take(vd2, err)) return kExitProblems;
  for (const fs::directory_entry& entry : fs::directory_iterator(texts, ec)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    std::vector<uint8_t> text;
    std::string error;
    if (!read_whole_file(entry.path(), text)) {
      err << entry.path().string() << ": cannot be read\n";
      return kExitProblems;
    }
    if (!write_file_atomically(vd2 / entry.path().filename(), text, error)) {
      err << entry.path().string() << ": cannot copy: " << error << "\n";
      return kExitProblems;
    }
  }
  if (ec) {
    err << texts.string() << ": " << ec.message() << "\n";
    return kExitProblems;
  }
  if (!write_images(vd2, built, err)) return kExitProblems;
  out << "new kingdom ready in " << vd2.string() << "\n";
  return write_bulletins(work_dir, today_text(std::nullopt), err) ? kExitOk : kExitProblems;
}

fs::path program_directory() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : self.parent_path();
}

fs::path find_data_dir(const std::optional<std::string>& data_option, const fs::path& program_dir) {
  if (data_option) return *data_option;
  if (const char* env = std::getenv("VALDREMOR_DATA"); env && *env) return env;
  // Installed: PREFIX/bin/valdremor-sysop with PREFIX/share/valdremor; built:
  // the build copies the sample into share/valdremor beside the programs.
  const fs::path candidates[] = {(program_dir / VD_DATA_FROM_BIN).lexically_normal(),
                                 program_dir / "share" / "valdremor"};
  std::error_code ec;
  for (const fs::path& dir : candidates)
    if (fs::is_directory(dir / "vd2", ec) && fs::is_directory(dir / "source", ec)) return dir;
  return candidates[0];
}

namespace {

int run_league(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> words;
  LeagueInitOptions init;
  std::pair<const char*, std::string*> options[] = {{"--name=", &init.name},         {"--address=", &init.address},
                                                    {"--outbound=", &init.outbound}, {"--inbound=", &init.inbound},
                                                    {"--hub=", &init.hub},           {"--league=", &init.league}};
  bool any_option = false;
  std::optional<std::string> date;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.starts_with("--date=")) {
      date = a.substr(7);
      continue;
    }
    if (a == "--date" && i + 1 < args.size()) {
      date = args[++i];
      continue;
    }
    bool matched = false;
    for (auto& [prefix, field] : options)
      if (a.starts_with(prefix)) {
        *field = a.substr(std::strlen(prefix));
        matched = any_option = true;
      }
    if (matched) continue;
    if (a.starts_with("-")) {
      err << "unknown option " << a << "\n" << kHelp;
      return kExitUsage;
    }
    words.push_back(a);
  }
  auto usage = [&](const char* msg) {
    err << msg << "\n" << kHelp;
    return kExitUsage;
  };
  if (words.size() != 2) return usage("league needs init, send or receive, and DIR");
  fs::path dir = working_directory_of(words[1]);
  if (words[0] == "init") {
    if (date) return usage("league init takes no --date");
    if (init.name.empty() || init.address.empty() || init.outbound.empty() || init.inbound.empty())
      return usage("league init needs --name, --address, --outbound and --inbound");
    return league_init_command(dir, init, out, err);
  }
  if (words[0] != "send" && words[0] != "receive") return usage(("unknown league command " + words[0]).c_str());
  if (any_option) return usage("league send and receive take no option but --date");
  std::string today = today_text(date);
  if (today.empty()) return usage("--date needs a calendar date as YEAR-MONTH-DAY, e.g. 2026-03-01");
  if (words[0] == "send") return league_send_command(dir, today, out, err);
  return league_receive_command(dir, today, out, err);
}

}  // namespace

int run_sysop(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && args[0] == "league") return run_league(args, out, err);
  std::vector<std::string> words;
  std::optional<std::string> type, data, date;
  bool force = false, options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_done) {
      words.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "--help" || a == "-h") {
      out << kHelp;
      return kExitOk;
    } else if (a == "--version") {
      out << "valdremor-sysop " << kVersionText << "\n";
      return kExitOk;
    } else if (a == "--force") {
      force = true;
    } else if ((a == "--type" || a == "--data" || a == "--date") && i + 1 < args.size()) {
      (a == "--type" ? type : a == "--data" ? data : date) = args[++i];
    } else if (a.starts_with("--type=")) {
      type = a.substr(7);
    } else if (a.starts_with("--data=")) {
      data = a.substr(7);
    } else if (a.starts_with("--date=")) {
      date = a.substr(7);
    } else if (a.starts_with("-") && a.size() > 1) {
      err << "unknown option " << a << "\n" << kHelp;
      return kExitUsage;
    } else {
      words.push_back(a);
    }
  }
  auto usage = [&](const std::string& msg) {
    err << msg << "\n" << kHelp;
    return kExitUsage;
  };
  if (words.empty()) return usage("no command given");
  const std::string& command = words[0];
  std::size_t operands = words.size() - 1;
  bool dated = command == "maint" || command == "notice";
  bool options_fit = (command == "dump" || !type) && (command == "new-kingdom" || (!data && !force)) &&
                     (dated || !date);
  if (!options_fit) return usage("option not valid for this command");
  std::string today;
  if (dated) {
    today = today_text(date);
    if (today.empty()) return usage("--date needs a calendar date as YEAR-MONTH-DAY, e.g. 2026-03-01");
  }
  if (command == "build") {
    if (operands != 2) return usage("build needs SRC_DIR and OUT_VD2_DIR");
    return build_command(words[1], words[2], out, err);
  }
  if (command == "dump") {
    if (operands != 1) return usage("dump needs one FILE");
    return dump_command(words[1], type.value_or(""), out, err);
  }
  if (command == "check") {
    if (operands != 1) return usage("check needs WORK_DIR");
    return check_command(words[1], out, err);
  }
  if (command == "status") {
    if (operands != 1) return usage("status needs WORK_DIR");
    return status_command(working_directory_of(words[1]), out, err);
  }
  if (command == "new-kingdom") {
    if (operands != 1) return usage("new-kingdom needs DIR");
    return new_kingdom_command(words[1], find_data_dir(data, program_directory()), force, out, err);
  }
  if (command == "noble") {
    if (operands < 2) return usage("noble needs WORK_DIR and NAME (then any FIELD=VALUE to set)");
    return noble_command(working_directory_of(words[1]), words[2],
                         std::vector<std::string>(words.begin() + 3, words.end()), out, err);
  }
  if (command == "remove") {
    if (operands != 2) return usage("remove needs WORK_DIR and NAME");
    return remove_command(working_directory_of(words[1]), words[2], out, err);
  }
  if (command == "notice") {
    if (operands < 2 || operands > 5) return usage("notice needs WORK_DIR and one to four LINEs");
    return notice_command(working_directory_of(words[1]), std::vector<std::string>(words.begin() + 2, words.end()),
                          today, out, err);
  }
  if (command == "maint") {
    if (operands != 1) return usage("maint needs WORK_DIR");
    return maint_command(working_directory_of(words[1]), today, out, err);
  }
  return usage("unknown command " + command);
}

}  // namespace vd::sysop

// Checks of a working kingdom. Binary files are decoded with the game's own record code
// and judged by the rules the builder enforces; text files are read the way the game
// reads them (first line holding the key, passage up to a line starting with '~').
#include "tools/sysop/check.h"

#include <algorithm>

#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/rulers_roll.h"
#include "records/codec.h"
#include "records/counties.h"
#include "records/player.h"
#include "tools/sysop/files.h"
#include "tools/sysop/league.h"
#include "tools/sysop/text_keys.h"
#include "tools/sysop/validate.h"

namespace vd::sysop {
namespace {

std::vector<std::string> split_text_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text = text.substr(end + 1);
  }
  return lines;
}

void add(std::vector<std::string>& out, std::string_view label, const std::vector<Problem>& problems) {
  for (const Problem& p : problems) out.push_back(std::string(label) + ": " + p.message);
}

// Reads a binary file of fixed records; false (with the problem noted) when it is
// missing and required, or when its size is not a whole number of records.
bool read_records(const std::filesystem::path& vd2, const char* name, std::size_t record_size, bool required,
                  std::vector<uint8_t>& bytes, std::vector<std::string>& out) {
  std::string label = std::string("vd2/") + name;
  std::error_code ec;
  if (!std::filesystem::exists(vd2 / name, ec)) {
    if (required) out.push_back(label + ": missing");
    return false;
  }
  if (!read_whole_file(vd2 / name, bytes)) {
    out.push_back(label + ": cannot be read");
    return false;
  }
  if (bytes.size() % record_size != 0) {
    out.push_back(label + ": size " + std::to_string(bytes.size()) + " is not a whole number of " +
                  std::to_string(record_size) + "-byte records");
    return false;
  }
  return true;
}

void check_counties(const std::filesystem::path& vd2, std::vector<std::string>& out) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(vd2 / "counties.vdl", bytes)) {
    out.push_back("vd2/counties.vdl: missing");
    return;
  }
  add(out, "vd2/counties.vdl", counties_file_problems(decode_counties(bytes)));
}

void check_users(const std::filesystem::path& vd2, std::vector<std::string>& out) {
  std::vector<uint8_t> bytes;
  if (!read_records(vd2, "users.vdl", kPlayerRecordSize, true, bytes, out)) return;
  add(out, "vd2/users.vdl", roster_file_problems(bytes));
}

void check_riddles(const std::filesystem::path& vd2, std::vector<std::string>& out) {
  std::vector<uint8_t> bytes;
  if (!read_records(vd2, "question.vdl", kQuestionRecordSize, true, bytes, out)) return;
  std::vector<QuestionRecord> riddles;
  for (std::size_t off = 0; off < bytes.size(); off += kQuestionRecordSize)
    riddles.push_back(decode_question(&bytes[off]));
  add(out, "vd2/question.vdl", riddle_problems(riddles));
}

void check_joust_file(const std::filesystem::path& vd2, std::vector<std::string>& out) {
  std::string text;
  if (!read_whole_file(vd2 / "joust.vdl", text)) {
    out.push_back("vd2/joust.vdl: missing");
    return;
  }
  std::vector<std::string> lines = split_text_lines(text);
  if (lines.size() < 50)
    out.push_back("vd2/joust.vdl: " + std::to_string(lines.size()) + " lines; 25 outcomes of two lines need 50");
  for (std::size_t i = 0; i < lines.size() && i < 50; ++i)
    if (lines[i].size() > 41)
      out.push_back("vd2/joust.vdl:" + std::to_string(i + 1) + ": line longer than 41 characters");
}

}  // namespace

std::vector<std::string> text_library_problems(std::string_view text, std::string_view label,
                                               const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  std::vector<std::string> lines = split_text_lines(text);
  auto at = [&](std::size_t line) { return std::string(label) + ":" + std::to_string(line + 1) + ": "; };
  auto holds_key = [&](const std::string& line) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return line.find(k) != std::string::npos; });
  };

  // Walk the file as passages: a line holding a key opens one, a line starting with '~'
  // closes it. header_of[i] is the header line of the passage that line i lies in.
  const std::size_t none = lines.size();
  std::vector<std::size_t> header_of(lines.size(), none);
  std::vector<bool> is_header(lines.size(), false);
  std::size_t open = none;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (open != none) {
      if (!lines[i].empty() && lines[i][0] == '~')
        open = none;
      else
        header_of[i] = open;
    } else if (holds_key(lines[i])) {
      is_header[i] = true;
      open = i;
    }
    if (lines[i].size() > 78) out.push_back(at(i) + "line longer than 78 characters");
  }

  for (const std::string& key : keys) {
    std::size_t first = none;
    for (std::size_t i = 0; i < lines.size() && first == none; ++i)
      if (lines[i].find(key) != std::string::npos) first = i;
    if (first == none) {
      out.push_back(std::string(label) + ": key " + key + " missing");
      continue;
    }
    if (!is_header[first]) {
      out.push_back(at(first) + "key " + key + " first occurs inside the passage headed at line " +
                    std::to_string(header_of[first] + 1) + ", so the game would print from there");
      continue;
    }
    // Every occurrence of the key on its header line may be part of a longer key
    // (THUGS inside HIRETHUGS): then this is that key's header, not its own.
    const std::string& h = lines[first];
    bool own = false;
    std::string shadow;
    for (std::size_t pos = h.find(key); pos != std::string::npos && !own; pos = h.find(key, pos + 1)) {
      own = true;
      for (const std::string& longer : keys) {
        if (longer.size() <= key.size()) continue;
        for (std::size_t p = h.find(longer); p != std::string::npos; p = h.find(longer, p + 1))
          if (p <= pos && pos + key.size() <= p + longer.size()) {
            own = false;
            shadow = longer;
          }
      }
    }
    if (!own) {
      out.push_back(at(first) + "key " + key + " first occurs in the header of " + shadow + "; head " + key +
                    " before it");
      continue;
    }
    bool closed = false;
    for (std::size_t i = first + 1; i < lines.size() && !closed; ++i) closed = !lines[i].empty() && lines[i][0] == '~';
    if (!closed) out.push_back(at(first) + "passage " + key + " is not closed by a line starting with '~'");
  }
  return out;
}

namespace {

bool kingdom_directory(const std::filesystem::path& vd2, std::vector<std::string>& out) {
  std::error_code ec;
  if (std::filesystem::is_directory(vd2, ec)) return true;
  out.push_back(vd2.string() + ": not a directory");
  return false;
}

void check_records(const std::filesystem::path& vd2, std::vector<std::string>& out) {
  // The map and roster below are not yet the kingdom's while a save waits.
  CommitState commit = commit_state(vd2);
  if (commit != CommitState::none) {
    // A record beside a running visit is that visit's save, under way. The
    // lock is only tried, and let go at once.
    bool visiting = false;
    unlock_kingdom(lock_kingdom(vd2, visiting));
    std::string label = std::string("vd2/") + kCommitRecordName + ": ";
    if (visiting)
      out.push_back(label + "a visit holds the kingdom and is saving it; check again when the visit has ended "
                            "(the map and roster checked below may be the generation before its save)");
    else if (commit == CommitState::pending)
      out.push_back(label + "a save was interrupted and is not yet completed; the next visit completes it "
                            "(the map and roster checked below may be the generation before it)");
    else
      out.push_back(label + "the commit record of an interrupted save is damaged (it fails its checksum), so "
                            "that save never completed; the next visit undoes it and plays the generation "
                            "before it (or finishes it, if its new files were already being put in place)");
  }
  check_counties(vd2, out);
  check_users(vd2, out);
  check_riddles(vd2, out);
  std::vector<uint8_t> bytes;
  read_records(vd2, "monarchs.vdl", kRulerEntrySize, false, bytes, out);
  read_records(vd2, "messages.vdl", kPigeonRecordSize, false, bytes, out);
  read_records(vd2, "docket.vdl", kCourtCaseSize, false, bytes, out);
  read_records(vd2, "judgment.vdl", kJudgmentSize, false, bytes, out);
  read_records(vd2, "penaltys.vdl", kPenaltyRecordSize, false, bytes, out);
  for (std::string& p : league_file_problems(vd2)) out.push_back(std::move(p));
}

void check_texts(const std::filesystem::path& vd2, std::vector<std::string>& out) {
  std::error_code ec;
  for (int library = 0; library < 2; ++library) {
    std::string name = text_library_file(library);
    std::string text;
    if (!read_whole_file(vd2 / name, text)) {
      out.push_back("vd2/" + name + ": missing");
      continue;
    }
    for (std::string& p : text_library_problems(text, "vd2/" + name, required_text_keys(library)))
      out.push_back(std::move(p));
  }
  for (const char* name : kDisplayFiles)
    if (!std::filesystem::is_regular_file(vd2 / name, ec)) out.push_back(std::string("vd2/") + name + ": missing");
  check_joust_file(vd2, out);
}

}  // namespace

std::vector<std::string> check_kingdom(const std::filesystem::path& work_dir) {
  std::vector<std::string> out;
  std::filesystem::path vd2 = work_dir / "vd2";
  if (!kingdom_directory(vd2, out)) return out;
  check_records(vd2, out);
  check_texts(vd2, out);
  return out;
}

std::vector<std::string> check_kingdom_records(const std::filesystem::path& work_dir) {
  std::vector<std::string> out;
  std::filesystem::path vd2 = work_dir / "vd2";
  if (kingdom_directory(vd2, out)) check_records(vd2, out);
  return out;
}

std::vector<std::string> check_kingdom_texts(const std::filesystem::path& work_dir) {
  std::vector<std::string> out;
  std::filesystem::path vd2 = work_dir / "vd2";
  if (kingdom_directory(vd2, out)) check_texts(vd2, out);
  return out;
}

}  // namespace vd::sysop

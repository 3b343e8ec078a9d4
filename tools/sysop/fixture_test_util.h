// A small valid kingdom for the sysop tool's tests, written into a fresh temporary
// directory: the three sources and every text file the checker asks for.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/counties.h"
#include "tools/sysop/commands.h"
#include "tools/sysop/text_keys.h"

namespace vd::sysop::testing {

inline std::string fixture_counties_source() {
  // Written last square first, to show that the file order does not matter.
  std::string s = "# a test map\nhoard 5000\n\n";
  for (int i = kCountyCount - 1; i >= 0; --i) {
    std::string sq = square_of(i);
    if (i == kCamelotIndex)
      s += sq + " | city | 40 | Camelot | King Arthur the Impotent | 10 | 0 | 0\n";
    else if (i == 0)
      s += sq + " | city | 5 | Northwatch | - | 15 | 0 | 0x2\n";
    else if (i == 31)
      s += sq + " | mountains | -100 | Wyrm's Den\n";
    else
      s += sq + " | plain | 0 | Field " + sq + "\n";
  }
  return s;
}

inline std::string fixture_users_source() {
  return "[noble]\n"
         "user_name = King Arthur\n"
         "noble_name = Arthur the Impotent\n"
         "last_visit = 1/1/70\n"
         "location = M5\n"
         "retinue = 50\n"
         "flags = 0x000D\n"
         "purse = 1000\n"
         "vault = 2000\n"
         "map_known = 0 0 0 0 0 0x1000 0 0 0 0\n"
         "\n"
         "[noble]\n"
         "user_name = Jane Caller\n"
         "noble_name = Gwendolyn\n"
         "last_visit = 2/29/00\n"
         "location = A0\n"
         "good_deeds = -3\n"
         "purse = -1\n";
}

inline std::string fixture_riddles_source() {
  std::string s = "# riddles\n";
  for (int i = 0; i < 14; ++i) s += "Riddle number " + std::to_string(i) + "? | " + std::to_string(i) + "\n";
  return s;
}

// Every key headed in list order, each passage one line and a closing '~'.
inline std::string fixture_library(int library) {
  std::string s;
  for (const std::string& key : required_text_keys(library)) s += key + "\nThe tale of the " + key + ".\n~\n";
  return s;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A temporary directory removed with the object.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vdsysop-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    path = ::mkdtemp(buf.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// src/ with the three sources, and the text files of a working vd2/ in texts/.
inline void write_fixture_sources(const std::filesystem::path& src) {
  write_text(src / "counties.txt", fixture_counties_source());
  write_text(src / "users.txt", fixture_users_source());
  write_text(src / "riddles.txt", fixture_riddles_source());
}

inline void write_fixture_texts(const std::filesystem::path& vd2) {
  write_text(vd2 / "textmsg.vdl", fixture_library(0));
  write_text(vd2 / "textmsg1.vdl", fixture_library(1));
  for (const char* name : {"intro.vdl", "mainmenu.vdl", "widemenu.vdl", "jousters.vdl"})
    write_text(vd2 / name, std::string("The file ") + name + "\n");
  write_text(vd2 / "instruct.vdl", "Help\n* 1 Topic\nText\n");
  write_text(vd2 / "questhlp.vdl", "Help\n* 1 Topic\nText\n");
  std::string joust;
  for (int i = 0; i < 50; ++i) joust += "Joust line " + std::to_string(i) + "\n";
  write_text(vd2 / "joust.vdl", joust);
}

// What one run of the tool printed and returned.
struct Outcome {
  int code;
  std::string out, err;
};

inline Outcome run(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = run_sysop(args, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace vd::sysop::testing

// The kingdom checker: everything the game will trip over in a working directory's
// vd2/ (the map, the roster, record sizes, text-library keys, display files), found
// before a caller meets it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vd::sysop {

// One message per problem found in work_dir/vd2, each starting with the file it is about.
std::vector<std::string> check_kingdom(const std::filesystem::path& work_dir);
// The same check in its two halves: the files a visit writes (the map, the
// roster, the riddles and the record files, the league's files in a league,
// and a save left pending), and
// the files only the sysop edits (the text libraries, the display files
// kDisplayFiles names and the joust file).
std::vector<std::string> check_kingdom_records(const std::filesystem::path& work_dir);
std::vector<std::string> check_kingdom_texts(const std::filesystem::path& work_dir);
inline constexpr const char* kDisplayFiles[] = {"intro.vdl",   "mainmenu.vdl", "widemenu.vdl",
                                                "jousters.vdl", "instruct.vdl", "questhlp.vdl"};

// Problems of one text library: a key no line holds, a key whose first occurrence is
// inside another passage or only inside a longer key's header (the game would print
// the wrong passage), a passage with no closing "~" line, a line over 78 characters.
std::vector<std::string> text_library_problems(std::string_view text, std::string_view label,
                                               const std::vector<std::string>& keys);

}  // namespace vd::sysop

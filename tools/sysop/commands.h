// The sysop tool's commands as plain functions, so tests run them without a process;
// main() only hands argv to run_sysop. Exit codes: 0 ok, 1 problems found, 2 usage.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vd::sysop {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;

// Parses the arguments (without the program name) and runs the command.
int run_sysop(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Builds counties.vdl, users.vdl and question.vdl in out_dir from src_dir's sources;
// writes nothing unless all three sources are valid.
int build_command(const std::filesystem::path& src_dir, const std::filesystem::path& out_dir,
                  std::ostream& out, std::ostream& err);

// Prints a binary kingdom file as text; `type` is users, counties, question or monarchs,
// or empty to tell it from the file name.
int dump_command(const std::filesystem::path& file, std::string type, std::ostream& out, std::ostream& err);

int check_command(const std::filesystem::path& work_dir, std::ostream& out, std::ostream& err);

// Makes work_dir/vd2 a fresh sample kingdom from data_dir (its vd2/ texts and its
// source/ files). An existing vd2 holding users.vdl is refused, or with `force` moved
// aside to vd2.old (vd2.old.2, ...) so nothing of the old kingdom is lost.
int new_kingdom_command(const std::filesystem::path& work_dir, const std::filesystem::path& data_dir, bool force,
                        std::ostream& out, std::ostream& err);

// The sample data directory: --data, else $VALDREMOR_DATA, else the one bundled with
// the source tree.
std::filesystem::path find_data_dir(const std::optional<std::string>& data_option);

}  // namespace vd::sysop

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

// Prints a binary kingdom file as text; `type` is users, counties, question or one of
// record_dump_types(), or empty to tell it from the file name.
int dump_command(const std::filesystem::path& file, std::string type, std::ostream& out, std::ostream& err);

// `work_dir` may also be the vd2 directory itself.
int check_command(const std::filesystem::path& work_dir, std::ostream& out, std::ostream& err);

// The working directory a sysop meant: `given` itself when it holds vd2/, its
// parent when `given` is the vd2 directory.
std::filesystem::path working_directory_of(const std::filesystem::path& given);

// Makes work_dir/vd2 a fresh sample kingdom from data_dir (its vd2/ texts and its
// source/ files). An existing vd2 holding users.vdl is refused, or with `force` moved
// aside to vd2.old (vd2.old.2, ...) so nothing of the old kingdom is lost.
int new_kingdom_command(const std::filesystem::path& work_dir, const std::filesystem::path& data_dir, bool force,
                        std::ostream& out, std::ostream& err);

// The sample data directory: --data, else $VALDREMOR_DATA, else the one installed
// (program_dir/../share/valdremor) or built (program_dir/share/valdremor) beside the
// program; never a path into the source tree.
std::filesystem::path find_data_dir(const std::optional<std::string>& data_option,
                                    const std::filesystem::path& program_dir);
// The directory of the running program.
std::filesystem::path program_directory();

}  // namespace vd::sysop

// The kingdom at a glance for the sysop: the day, the ruler, every noble,
// the cities, the dragon and what waits in the court, pigeon and contract
// files, as aligned tables. It only reads; a missing optional file counts 0.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "justice/court_files.h"
#include "justice/thugs.h"

namespace vd::sysop {

// Writes the status of work_dir/vd2 as of `today` (M/D/YY); kExitProblems when
// the counties or roster file cannot be read whole.
int status_command(const std::filesystem::path& work_dir, const std::string& today, std::ostream& out,
                   std::ostream& err);

// Today's local date as M/D/YY, as the door writes it.
std::string today_mdyy();

}  // namespace vd::sysop

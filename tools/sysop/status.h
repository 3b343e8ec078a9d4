// The kingdom at a glance for the sysop: the day, the ruler, every noble,
// the cities, the dragon and what waits in the court, pigeon and contract
// files, as aligned tables; in a league, the league and the kingdoms heard
// of. It only reads; a missing optional file counts 0.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "justice/court_files.h"
#include "justice/thugs.h"

namespace vd::sysop {

// Writes the status of work_dir/vd2. The reign is counted to the kingdom's
// own day, its last turnover, never the machine's. kExitProblems when there is
// no kingdom, its counties or roster file cannot be read whole, or its
// league settings are damaged.
int status_command(const std::filesystem::path& work_dir, std::ostream& out, std::ostream& err);

}  // namespace vd::sysop

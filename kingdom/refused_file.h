// The way out for a map or roster that breaks the kingdom's rules: the BBS
// log names the file and each fault, the caller gets the notice, and nothing
// is written, so the damage never replaces the good backup.
#pragma once

#include <string_view>
#include <vector>

#include "door/visit.h"
#include "kingdom/record_rules.h"

namespace vd {

// `file` as the log names it ("vd2/users.vdl"), `backup` as the operator's
// hint does ("vd2\\users.bak"). Faults of the whole file are logged first.
[[noreturn]] void refuse_kingdom_file(Visit& v, std::string_view file, std::vector<Problem> problems,
                                      std::string_view backup);

} // namespace vd

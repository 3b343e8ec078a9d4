#include "kingdom/refused_file.h"

#include <algorithm>
#include <string>

#include "door/output.h"

namespace vd {
namespace {

// Enough for the sysop to see what is wrong; a file shifted by one byte
// breaks a rule at nearly every record.
constexpr std::size_t kFaultsLogged = 10;

} // namespace

void refuse_kingdom_file(Visit& v, std::string_view file, std::vector<Problem> problems, std::string_view backup) {
    std::stable_partition(problems.begin(), problems.end(), [](const Problem& p) { return p.item < 0; });
    std::string name(file);
    if (!problems.empty()) log_line(v, name + ": " + problems[0].message + "; the kingdom is not loaded.");
    for (std::size_t i = 1; i < problems.size() && i < kFaultsLogged; ++i)
        log_line(v, name + ": " + problems[i].message);
    if (problems.size() > kFaultsLogged)
        log_line(v, format_line("%s: %zu more faults", name.c_str(), problems.size() - kFaultsLogged));
    log_line(v, "If corrupted, check backup " + std::string(backup));
    v.st.refusal = name + (problems.empty() ? std::string(" breaks the kingdom's rules") : ": " + problems[0].message);
    abort_visit(v);
}

} // namespace vd

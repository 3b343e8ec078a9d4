// Until grievances can be brought, the docket stays empty and there is
// nothing to hear; a docket left by an older kingdom is acknowledged only.
#include "justice/court.h"

#include <system_error>

#include "door/output.h"

namespace vd {
namespace {

bool docket_waiting(Visit& v) {
    std::error_code ec;
    auto size = std::filesystem::file_size(vd2_path(v, "docket.vdl"), ec);
    return !ec && size > 0;
}

} // namespace

void hold_hearings(Visit& v) {
    v.st.hearings_done = true;
    if (docket_waiting(v)) put_text(v, "The royal court is closed today.\n");
}

void hold_court_if_docket(Visit& v) {
    if (docket_waiting(v)) put_text(v, "The royal court is closed today.\n");
}

} // namespace vd

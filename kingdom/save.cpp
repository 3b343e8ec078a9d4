// The end-of-visit save. Both new generations are written and synced before
// either replaces its file, so a failure part-way leaves the previous
// kingdom whole; the failure is reported in the BBS log.
#include "kingdom/save.h"

#include "kingdom/county_map.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/roster.h"

namespace vd {

void save_kingdom(Visit& v) {
    auto counties = vd2_path(v, "counties.vdl");
    auto users = vd2_path(v, "users.vdl");
    std::string error;
    bool written = write_scratch(counties, counties_image(v), error) &&
                   write_scratch(users, roster_image(v), error);
    bool committed = written && commit_scratch(counties, vd2_path(v, "counties.bak"), error) &&
                     commit_scratch(users, vd2_path(v, "users.bak"), error);
    if (!committed) {
        discard_scratch(counties);
        discard_scratch(users);
        log_line(v, "The kingdom could not be saved: " + error);
    }
}

} // namespace vd

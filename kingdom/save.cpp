// The end-of-visit save: the map and the roster are one generation, written
// by save_kingdom_files so that a failure at any point leaves either the
// previous kingdom or the new one whole; the failure is reported in the BBS log.
#include "kingdom/save.h"

#include "kingdom/county_map.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/roster.h"

namespace vd {

void save_kingdom(Visit& v) {
    std::vector<std::uint8_t> counties = counties_image(v), users = roster_image(v);
    // A visit that left the map and the roster as it read them writes nothing.
    KingdomCopy& copy = v.copy;
    if (copy.map_read && copy.roster_read && counties == copy.counties_file && users == copy.users_file) return;
    if (!save_kingdom_images(v, counties, users)) return;
    copy.counties_file = std::move(counties);
    copy.users_file = std::move(users);
}

bool save_kingdom_images(Visit& v, const std::vector<std::uint8_t>& counties, const std::vector<std::uint8_t>& users,
                         bool* decided_out) {
    std::string error;
    bool decided = false;
    bool saved = save_kingdom_files(v.work_dir / "vd2", counties, users, error, &decided);
    if (decided_out != nullptr) *decided_out = decided;
    if (saved) return true;
    if (decided)
        log_line(v, "The kingdom was saved but not yet put in place (" + error +
                        "); the next visit completes the save.");
    else
        log_line(v, "The kingdom could not be saved: " + error);
    return false;
}

} // namespace vd

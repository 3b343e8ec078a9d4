// The per-command hold. The lock is the kingdom's one lock (lock_kingdom),
// waited for in the kernel in short slices while another visit holds it, so
// the wait ends the moment the lock is let go, and between the slices the
// caller's line is watched. The map and the roster are read again only when
// what identifies each file on disk (inode, size and times: every save gives
// its files a time later than the generation before) differs from what this
// visit last read or wrote; a file read again is compared byte for byte with
// what the visit knew.
#include "kingdom/transaction.h"

#include <algorithm>
#include <sys/stat.h>
#include <system_error>

#include "door/input.h"
#include "door/output.h"
#include "kingdom/county_map.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/roster.h"
#include "kingdom/save.h"
#include "platform/signals.h"

namespace vd {
namespace {

// How long one slice of the wait blocks: a caller who hangs up while
// waiting is seen within it.
constexpr double kLockWatch = 0.1;

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

void take_identity(FileMark& mark, const struct stat& info) {
    mark.known = true;
    mark.device = static_cast<std::uint64_t>(info.st_dev);
    mark.inode = static_cast<std::uint64_t>(info.st_ino);
    mark.size = static_cast<std::uint64_t>(info.st_size);
    mark.modified_ns = nanoseconds(info.st_mtim);
    mark.changed_ns = nanoseconds(info.st_ctim);
}

// True when `path` still names the file `mark` knows, unchanged.
bool still_marked(const std::filesystem::path& path, const FileMark& mark) {
    if (!mark.known) return false;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    return mark.device == static_cast<std::uint64_t>(info.st_dev) &&
           mark.inode == static_cast<std::uint64_t>(info.st_ino) &&
           mark.size == static_cast<std::uint64_t>(info.st_size) && mark.modified_ns == nanoseconds(info.st_mtim) &&
           mark.changed_ns == nanoseconds(info.st_ctim);
}

// The whole file, and `mark` moved to it; a file that cannot be read gives
// no bytes and leaves nothing marked. The identity is taken before the read,
// so a change during it shows at the next look.
std::vector<std::uint8_t> read_marked(const std::filesystem::path& path, FileMark& mark) {
    mark.known = false;
    std::vector<std::uint8_t> bytes;
    struct stat info;
    if (!read_whole_file(path, bytes, &info)) return bytes;
    take_identity(mark, info);
    if (bytes.size() != mark.size) mark.known = false;  // changed while read: read again next time
    return bytes;
}

// Marks the file at `path` as the one this visit just wrote there (under the
// lock, so nobody else has put another in its place).
void mark_written(const std::filesystem::path& path, FileMark& mark) {
    mark.known = false;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) take_identity(mark, info);
}

// The lock's descriptor, or -1 when it cannot be made (the command goes on
// without it, as a visit always has). `hung_up` when the caller left first.
int wait_for_lock(Visit& v, bool& hung_up, bool& busy, bool wait) {
    hung_up = false;
    busy = false;
    // A missing vd2/ cannot be locked; the loaders report it.
    std::filesystem::path vd2 = v.work_dir / "vd2";
    bool elsewhere = false;
    int fd = lock_kingdom(vd2, elsewhere);
    if (fd >= 0 || !elsewhere) return fd;
    if (!wait) {
        busy = true;
        return -1;
    }
    double start = elapsed(v);
    bool told = false;
    for (;;) {
        // A caller who hangs up, or whose time runs out, while waiting leaves.
        if (carrier_lost(v) || elapsed(v) >= static_cast<double>(v.st.time_allowance)) {
            hung_up = true;
            return -1;
        }
        if (!told && elapsed(v) - start >= kLockNoticeAfter) {
            put_text(v, kLockNotice);
            flush_output(v);
            told = true;
        }
        double slice = told ? kLockWatch : std::min(kLockWatch, start + kLockNoticeAfter - elapsed(v));
        slice = std::max(slice, 0.001);
        double before = elapsed(v);
        fd = lock_kingdom(vd2, elsewhere, slice);
        if (fd >= 0 || !elsewhere) return fd;
        // A clock that does not follow the kernel's timer (a test's) is
        // moved on by the slice.
        double passed = elapsed(v) - before;
        if (passed < slice && !hangup_requested()) v.dev.clock->sleep(slice - passed);
    }
}

void find_lair(Visit& v) {
    v.st.dragon_square.clear();
    for (const CountyRecord& county : v.k.counties)
        if (county.garrison == kDragonLairGarrison) v.st.dragon_square = county.location;
}

} // namespace

void settle_interrupted_save(Visit& v) {
    std::filesystem::path vd2 = v.work_dir / "vd2";
    if (v.kingdom_lock_fd < 0) {
        std::error_code ec;
        if (!std::filesystem::is_directory(vd2, ec) || !save_pending(vd2)) return;
        log_line(v, "The kingdom is not loaded: a save was interrupted and the kingdom's lock cannot be taken to "
                    "complete it.");
        v.st.refusal = "an interrupted save waits to be completed";
        abort_visit(v);
    }
    std::string error;
    switch (recover_kingdom_save(vd2, error)) {
    case SaveRecovery::clean: return;
    case SaveRecovery::rolled_back:
        log_line(v, "An unfinished save was undone; the kingdom is as the last saved visit left it.");
        return;
    case SaveRecovery::rolled_forward: log_line(v, "An interrupted save of the kingdom was completed."); return;
    case SaveRecovery::damaged_record_undone:
        log_line(v, "vd2/kingdom.cmt was damaged: the save it began never completed and was undone; the kingdom "
                    "is as the visit before it left it.");
        return;
    case SaveRecovery::damaged_record_completed:
        log_line(v, "vd2/kingdom.cmt was damaged, but its save had already put the new kingdom in place; the "
                    "save was completed.");
        return;
    case SaveRecovery::failed:
        log_line(v, "The kingdom is not loaded: " + error);
        v.st.refusal = "an interrupted save could not be settled";
        abort_visit(v);
    }
}

bool kingdom_held(const Visit& v) { return v.hold == KingdomHold::per_command && v.copy.held; }

KingdomTaken take_kingdom(Visit& v, bool wait) {
    if (v.hold != KingdomHold::per_command || v.copy.held) return KingdomTaken::same;
    bool hung_up = false, busy = false;
    int fd = wait_for_lock(v, hung_up, busy, wait);
    if (hung_up) return KingdomTaken::hung_up;
    if (busy) return KingdomTaken::busy;
    v.kingdom_lock_fd = fd;
    v.copy.held = true;
    KingdomCopy& copy = v.copy;
    // Once this visit has looked for every file an interrupted save leaves,
    // a commit record is what tells of one. Scratch files left by a save
    // stopped before its record are harmless to the next save, which writes
    // its own over them, and a new start-up clears them.
    if (fd < 0 || !copy.scratch_checked || save_pending(v.work_dir / "vd2")) {
        settle_interrupted_save(v);
        copy.scratch_checked = fd >= 0;
    }

    std::filesystem::path counties_path = vd2_path(v, "counties.vdl"), users_path = vd2_path(v, "users.vdl");
    bool map_moved = copy.map_read && !still_marked(counties_path, copy.counties_mark);
    bool roster_moved = copy.roster_read && !still_marked(users_path, copy.users_mark);
    if (!map_moved && !roster_moved) return KingdomTaken::same;

    // Changes this visit could not save (a full disk) give way to the files
    // another visit saved meanwhile; the log says so.
    bool unsaved = (copy.map_read && counties_image(v) != copy.counties_base) ||
                   (copy.roster_read && roster_image(v) != copy.users_base);
    bool changed = false;
    if (map_moved) {
        std::vector<std::uint8_t> bytes = read_marked(counties_path, copy.counties_mark);
        if (bytes != copy.counties_file) {
            read_counties(v);
            find_lair(v);
            copy.counties_file = std::move(bytes);
            copy.counties_base = counties_image(v);
            changed = true;
        }
    }
    if (roster_moved) {
        std::vector<std::uint8_t> bytes = read_marked(users_path, copy.users_mark);
        if (bytes != copy.users_file) {
            bool found = load_roster(v, v.st.caller_name);
            copy.users_file = std::move(bytes);
            if (!found) return KingdomTaken::noble_gone;
            name_ruler(v);
            const PlayerRecord& me = v.k.me;
            v.st.caller_title = noble_title(me);
            v.st.current_square = me.location;
            copy.users_base = roster_image(v);
            changed = true;
        }
    }
    if (changed && unsaved)
        log_line(v, v.st.caller_name + "'s changes that could not be saved are lost: another visit saved the kingdom "
                                       "first.");
    return changed ? KingdomTaken::changed : KingdomTaken::same;
}

namespace {

// Writes the visit's map and roster when they differ from what the command
// found (or, with `always`, from the files). False only when a save was
// tried and failed before its commit record was made.
bool write_changes(Visit& v, bool always) {
    KingdomCopy& copy = v.copy;
    if (v.st.saving_off || v.st.roster_count == 0 || !copy.map_read || !copy.roster_read) return true;
    std::vector<std::uint8_t> counties = counties_image(v);
    std::vector<std::uint8_t> users = roster_image(v);
    bool write = counties != copy.counties_base || users != copy.users_base ||
                 (always && (counties != copy.counties_file || users != copy.users_file));
    if (!write) {
        copy.unsaved = false;
        return true;
    }
    bool decided = false;
    // A save that failed after its commit record is the kingdom already: the
    // next taker's recovery puts it in place, so the files will be these
    // images; until then the files in place are not these, and the next
    // command reads them to see.
    bool saved = save_kingdom_images(v, counties, users, &decided);
    copy.unsaved = !saved && !decided;
    if (copy.unsaved) return false;
    if (saved) {
        mark_written(vd2_path(v, "counties.vdl"), copy.counties_mark);
        mark_written(vd2_path(v, "users.vdl"), copy.users_mark);
    } else {
        copy.counties_mark.known = false;
        copy.users_mark.known = false;
    }
    copy.counties_file = counties;
    copy.users_file = users;
    copy.counties_base = std::move(counties);
    copy.users_base = std::move(users);
    return true;
}

} // namespace

void commit_kingdom(Visit& v, bool always) {
    if (!kingdom_held(v)) return;
    write_changes(v, always);
    release_kingdom(v);
}

bool save_command_so_far(Visit& v) {
    if (!kingdom_held(v)) return true;
    return write_changes(v, false);
}

bool kingdom_as_left(const Visit& v) {
    const KingdomCopy& copy = v.copy;
    if (!copy.map_read || !copy.roster_read || !copy.scratch_checked || copy.unsaved) return false;
    return !save_pending(v.work_dir / "vd2") && still_marked(vd2_path(v, "counties.vdl"), copy.counties_mark) &&
           still_marked(vd2_path(v, "users.vdl"), copy.users_mark);
}

void release_kingdom(Visit& v) {
    if (!kingdom_held(v)) return;
    unlock_kingdom(v.kingdom_lock_fd);
    v.kingdom_lock_fd = -1;
    v.copy.held = false;
}

void note_map_read(Visit& v) {
    v.copy.counties_file = read_marked(vd2_path(v, "counties.vdl"), v.copy.counties_mark);
    v.copy.counties_base = counties_image(v);
    v.copy.map_read = true;
}

void note_roster_read(Visit& v) {
    v.copy.users_file = read_marked(vd2_path(v, "users.vdl"), v.copy.users_mark);
    v.copy.users_base = roster_image(v);
    v.copy.roster_read = true;
}

bool claim_noble(Visit& v, bool& held_elsewhere) {
    held_elsewhere = false;
    if (v.hold != KingdomHold::per_command) return true;
    std::error_code ec;
    if (!std::filesystem::is_directory(v.work_dir / "vd2", ec)) return true;
    v.noble_lock_fd = lock_noble(v.work_dir / "vd2", v.st.caller_name, held_elsewhere);
    return v.noble_lock_fd >= 0;
}

} // namespace vd

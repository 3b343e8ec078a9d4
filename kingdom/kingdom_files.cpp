// Scratch-file writes, the kingdom's two-file commit, rotation to .bak and the
// kingdom lock. Every write, sync, rename, link and removal goes through
// file_system(), so a test can stop any of them.
#include "kingdom/kingdom_files.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kingdom/file_system.h"
#include "kingdom/record_rules.h"
#include "platform/signals.h"
#include "records/codec.h"

namespace vd {
namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path out = path;
    out += suffix;
    return out;
}

std::filesystem::path scratch_of(const std::filesystem::path& path) { return with_suffix(path, ".new"); }
std::filesystem::path spare_of(const std::filesystem::path& path) { return with_suffix(path, ".spare"); }
std::filesystem::path reuse_of(const std::filesystem::path& path) { return with_suffix(path, ".reuse"); }

std::string describe(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool sync_directory_of(const std::filesystem::path& path, std::string& error) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    if (file_system().sync_directory(dir.c_str()) == 0) return true;
    error = describe("cannot flush the directory", dir);
    return false;
}

// Closes a descriptor that an interrupted operation leaves open.
struct OpenFile {
    int fd;
    explicit OpenFile(int f) : fd(f) {}
    OpenFile(OpenFile&& other) noexcept : fd(other.release()) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

bool remove_if_present(const std::filesystem::path& path, std::string& error) {
    if (file_system().unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    error = describe("cannot remove", path);
    return false;
}

bool file_present(const std::filesystem::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Takes the file at `spare` for `scratch`, when it is a plain file of its
// own (no other name shares it): it is renamed to `scratch` and returned open
// for writing, with its size in `size`. A spare that cannot be taken loses
// its name (another name keeps the data it shares) and -1 is returned.
int take_spare(const std::filesystem::path& spare, const std::filesystem::path& scratch, off_t& size) {
    FileSystem& fs = file_system();
    OpenFile file(fs.open(spare.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (file.fd < 0) return -1;
    struct stat info;
    if (fs.fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
        fs.rename(spare.c_str(), scratch.c_str()) == 0) {
        size = info.st_size;
        return file.release();
    }
    fs.close(file.release());
    fs.unlink(spare.c_str());
    return -1;
}

// Creates `scratch` holding `bytes`, its data on the way to the disk but not
// yet synced; the descriptor stays open for finish_synced. On failure no file
// is left and -1 is returned. With a `spare` (the space of a generation no
// longer kept, see apply_decided_save) its blocks are written over instead of
// new ones taken: on many disks freeing and taking blocks costs more than the
// write itself.
int write_file_unsynced(const std::filesystem::path& scratch, const std::vector<std::uint8_t>& bytes,
                        std::string& error, const std::filesystem::path* spare = nullptr) {
    FileSystem& fs = file_system();
    off_t old_size = 0;
    OpenFile file(spare != nullptr ? take_spare(*spare, scratch, old_size) : -1);
    if (file.fd < 0) file.fd = fs.open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        error = describe("cannot create", scratch);
        return -1;
    }
    auto fail = [&](const char* what) {
        error = describe(what, scratch);
        fs.close(file.release());
        fs.unlink(scratch.c_str());
        return -1;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = fs.pwrite(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (old_size > static_cast<off_t>(bytes.size()) && fs.ftruncate(file.fd, static_cast<off_t>(bytes.size())) != 0)
        return fail("cannot cut back");
    fs.start_writeback(file.fd);
    return file.release();
}

// Syncs and closes what write_file_unsynced made; on failure the file goes.
bool finish_synced(OpenFile& file, const std::filesystem::path& scratch, std::string& error) {
    FileSystem& fs = file_system();
    if (fs.fsync(file.fd) != 0) {
        error = describe("cannot flush", scratch);
        fs.close(file.release());
        fs.unlink(scratch.c_str());
        return false;
    }
    if (fs.close(file.release()) != 0) {
        error = describe("cannot flush", scratch);
        fs.unlink(scratch.c_str());
        return false;
    }
    return true;
}

// Creates `scratch` holding `bytes`, synced; on failure no file is left.
bool write_file_synced(const std::filesystem::path& scratch, const std::vector<std::uint8_t>& bytes,
                       std::string& error) {
    OpenFile file(write_file_unsynced(scratch, bytes, error));
    return file.fd >= 0 && finish_synced(file, scratch, error);
}

// Scratch files written together, then synced in the order given: the
// file system takes all of their data and their new names in one journal
// commit with the first sync, and the later syncs find little left to do.
// On failure every one of them is gone.
struct ScratchWrite {
    const std::filesystem::path* path;
    const std::vector<std::uint8_t>* bytes;
    const std::filesystem::path* spare;
    const struct timespec* modified = nullptr;  // the file's modification time, when set
};

bool write_all_synced(const std::vector<ScratchWrite>& files, std::string& error) {
    FileSystem& fs = file_system();
    std::vector<OpenFile> open;
    open.reserve(files.size());
    // Every file made so far goes, but the one `gone` (finish_synced removes
    // its own when it fails).
    auto discard = [&](std::size_t gone = SIZE_MAX) {
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (i == gone) continue;
            if (open[i].fd >= 0) fs.close(open[i].release());
            fs.unlink(files[i].path->c_str());
        }
    };
    for (const ScratchWrite& f : files) {
        open.emplace_back(write_file_unsynced(*f.path, *f.bytes, error, f.spare));
        if (open.back().fd < 0) {
            open.pop_back();
            discard();
            return false;
        }
        if (f.modified != nullptr && fs.set_modified(open.back().fd, *f.modified) != 0) {
            error = describe("cannot set the time of", *f.path);
            discard();
            return false;
        }
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (!finish_synced(open[i], *files[i].path, error)) {
            discard(i);
            return false;
        }
    }
    return true;
}

// Makes `backup_scratch` a durable copy of `path` (a hard link where the file
// system has them, else a synced copy), leaving `path` and any existing backup
// untouched. A missing `path` needs no backup.
bool stage_backup(const std::filesystem::path& path, const std::filesystem::path& backup_scratch, std::string& error) {
    int linked = file_system().link(path.c_str(), backup_scratch.c_str());
    if (linked != 0 && errno == EEXIST) {
        // Left by a save that was stopped: it goes, and the link is made again.
        if (!remove_if_present(backup_scratch, error)) return false;
        linked = file_system().link(path.c_str(), backup_scratch.c_str());
    }
    if (linked == 0) return true;
    if (errno == ENOENT) return true;
    if (!remove_if_present(backup_scratch, error)) return false;
    // No hard links here: copy the current generation instead.
    std::vector<std::uint8_t> old;
    if (!read_whole_file(path, old)) {
        if (errno == ENOENT) return true;
        error = describe("cannot read", path);
        return false;
    }
    return write_file_synced(backup_scratch, old, error);
}

// CRC-32 (the zip polynomial), to tie the commit record to the files it names.
std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The commit record: which new map and roster make the generation, by size
// and checksum, and a checksum of the record itself.
constexpr std::size_t kCommitMagicOffset = 0, kCommitMagicSize = 8;
constexpr std::size_t kCommitCountiesSizeOffset = 8;
constexpr std::size_t kCommitCountiesCrcOffset = 12;
constexpr std::size_t kCommitUsersSizeOffset = 16;
constexpr std::size_t kCommitUsersCrcOffset = 20;
constexpr std::size_t kCommitSelfCrcOffset = 24;
constexpr std::size_t kCommitRecordSize = 28;
static_assert(kCommitCountiesSizeOffset == kCommitMagicOffset + kCommitMagicSize);
static_assert(kCommitCountiesCrcOffset == kCommitCountiesSizeOffset + 4);
static_assert(kCommitUsersSizeOffset == kCommitCountiesCrcOffset + 4);
static_assert(kCommitUsersCrcOffset == kCommitUsersSizeOffset + 4);
static_assert(kCommitSelfCrcOffset == kCommitUsersCrcOffset + 4);
static_assert(kCommitRecordSize == kCommitSelfCrcOffset + 4);
constexpr char kCommitMagic[kCommitMagicSize + 1] = "VDSAVE01";

struct CommitRecord {
    std::uint32_t counties_size = 0, counties_crc = 0;
    std::uint32_t users_size = 0, users_crc = 0;
};

std::vector<std::uint8_t> encode_commit(const CommitRecord& r) {
    std::vector<std::uint8_t> out(kCommitRecordSize);
    std::memcpy(out.data() + kCommitMagicOffset, kCommitMagic, kCommitMagicSize);
    put_u32(out.data() + kCommitCountiesSizeOffset, r.counties_size);
    put_u32(out.data() + kCommitCountiesCrcOffset, r.counties_crc);
    put_u32(out.data() + kCommitUsersSizeOffset, r.users_size);
    put_u32(out.data() + kCommitUsersCrcOffset, r.users_crc);
    put_u32(out.data() + kCommitSelfCrcOffset, crc32_of(out.data(), kCommitSelfCrcOffset));
    return out;
}

bool decode_commit(const std::vector<std::uint8_t>& in, CommitRecord& r) {
    if (in.size() != kCommitRecordSize) return false;
    if (std::memcmp(in.data() + kCommitMagicOffset, kCommitMagic, kCommitMagicSize) != 0) return false;
    if (get_u32(in.data() + kCommitSelfCrcOffset) != crc32_of(in.data(), kCommitSelfCrcOffset)) return false;
    r.counties_size = get_u32(in.data() + kCommitCountiesSizeOffset);
    r.counties_crc = get_u32(in.data() + kCommitCountiesCrcOffset);
    r.users_size = get_u32(in.data() + kCommitUsersSizeOffset);
    r.users_crc = get_u32(in.data() + kCommitUsersCrcOffset);
    return true;
}

// The files of one kingdom save.
struct SavePaths {
    std::filesystem::path counties, users, counties_bak, users_bak;
    std::filesystem::path counties_new, users_new, counties_bak_new, users_bak_new;
    std::filesystem::path commit, commit_scratch;
    std::filesystem::path counties_spare, users_spare, commit_spare;
    std::filesystem::path counties_reuse, users_reuse, commit_reuse;
    explicit SavePaths(const std::filesystem::path& dir)
        : counties(dir / "counties.vdl"), users(dir / "users.vdl"), counties_bak(dir / "counties.bak"),
          users_bak(dir / "users.bak"), counties_new(scratch_of(counties)), users_new(scratch_of(users)),
          counties_bak_new(scratch_of(counties_bak)), users_bak_new(scratch_of(users_bak)),
          commit(dir / kCommitRecordName), commit_scratch(scratch_of(commit)), counties_spare(spare_of(counties)),
          users_spare(spare_of(users)), commit_spare(spare_of(commit)), counties_reuse(reuse_of(counties)),
          users_reuse(reuse_of(users)), commit_reuse(reuse_of(commit)) {}
};

// Removes the scratch files of a save that was not decided.
bool discard_save_scratch(const SavePaths& p, std::string& error) {
    bool ok = true;
    for (const auto* path : {&p.counties_new, &p.users_new, &p.counties_bak_new, &p.users_bak_new, &p.commit_scratch})
        ok = remove_if_present(*path, error) && ok;
    return ok;
}

// The renames of a decided save, backups first, each done only while its
// scratch file is still there, so a repeat after a kill picks up where the
// last one stopped. Then the record goes. A save that has just made its
// record durable leaves the renames and the removal to reach the disk with
// the directory's next sync: until then a power cut brings back the record
// with every file it names, and the next start-up finishes the save again.
// A recovery makes each step durable, since it may be settling a crash.
//
// The backup a rotation pushes out and the record a save has done with are
// not deleted but set aside as spares (counties.vdl.spare, users.vdl.spare,
// kingdom.cmt.spare), and the save after next writes over their space. A
// spare is named by a link before the rename that would otherwise free the
// old backup, so a kill between the two leaves that backup where it was.
// Until the directory's next sync a power cut may bring back the spare's old
// name (the backup, the record) with it, so a spare is only written over
// once a sync has seen it as nothing but a spare: the save whose own sync
// follows renames it to .reuse, for the save after it. A file sharing its
// data with another name is never written over.
enum class Finish { lazy, durable };

bool apply_decided_save(const SavePaths& p, std::string& error, Finish finish = Finish::durable) {
    struct Move {
        const std::filesystem::path *from, *to, *spare;
    };
    const Move moves[] = {
        {&p.counties_bak_new, &p.counties_bak, &p.counties_spare},
        {&p.users_bak_new, &p.users_bak, &p.users_spare},
        {&p.counties_new, &p.counties, nullptr},
        {&p.users_new, &p.users, nullptr},
    };
    FileSystem& fs = file_system();
    bool lazy = finish == Finish::lazy;
    // The directory has just been synced with the last save's spares in it:
    // they are ready to be written over. (Only an optimisation: whatever
    // fails here leaves a file freed instead of kept.)
    if (lazy)
        for (const auto& [spare, reuse] : {std::pair{&p.counties_spare, &p.counties_reuse},
                                           std::pair{&p.users_spare, &p.users_reuse},
                                           std::pair{&p.commit_spare, &p.commit_reuse}})
            if (!file_present(*reuse)) fs.rename(spare->c_str(), reuse->c_str());
    for (const Move& m : moves) {
        // The save itself knows its new files are there; only a backup that
        // was not staged may be missing.
        if ((!lazy || m.spare != nullptr) && !file_present(*m.from)) continue;
        if (lazy && m.spare != nullptr) fs.link(m.to->c_str(), m.spare->c_str());
        if (fs.rename(m.from->c_str(), m.to->c_str()) != 0) {
            error = describe("cannot rename", *m.from);
            return false;
        }
    }
    if (lazy) {
        if (fs.rename(p.commit.c_str(), p.commit_spare.c_str()) == 0) return true;
        return remove_if_present(p.commit, error);
    }
    if (!sync_directory_of(p.commit, error)) return false;
    if (!remove_if_present(p.commit, error)) return false;
    return sync_directory_of(p.commit, error);
}

// Whether the generation on disk would load: only then is it made the
// backup. A map or roster that breaks the kingdom's rules must not push the
// last good copy out, and the backups stay one generation, so either both
// current files are backed up or neither is.
bool current_generation_loads(const SavePaths& p) {
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(p.counties, bytes) || !counties_file_problems(decode_counties(bytes)).empty()) return false;
    return read_whole_file(p.users, bytes) && roster_file_problems(bytes).empty();
}

// The modification time of a new generation's files: now, but always later
// than the generation in place. A visit knows the files it read by their
// identity and times (kingdom/transaction), and the spares bring the same
// files back in turn: a time that only ever rises keeps a file written over
// from passing for the generation it held before, however close together
// the saves come (the kernel's clock for files moves in ticks).
timespec generation_time(const SavePaths& p) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto later = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    timespec latest = now;
    for (const auto* path : {&p.counties, &p.users}) {
        struct stat info;
        if (::stat(path->c_str(), &info) != 0) continue;
        timespec next = info.st_mtim;
        if (++next.tv_nsec == 1000000000) {
            next.tv_nsec = 0;
            ++next.tv_sec;
        }
        if (later(next, latest)) latest = next;
    }
    return latest;
}

bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::vector<std::uint8_t> x, y;
    return read_whole_file(a, x) && read_whole_file(b, y) && x == y;
}

// A commit record is made whole (a synced scratch file renamed into place)
// only after every file it names is synced, so one that fails its checksum
// was damaged afterwards, and what it decided cannot be read. While nothing
// of the save has moved, the previous generation and its backups are whole
// and stay the kingdom: the record goes first (a repeat after a kill then
// meets an undecided save and discards it), then the scratch files. Once a
// rename has happened (a backup rotated, the new map in place) the previous
// generation's backups are gone, and the save is finished instead, as a
// sound record would have it, provided its new files keep the kingdom's
// rules.
SaveRecovery settle_damaged_commit(const SavePaths& p, std::string& error) {
    // Backups are rotated first, the map's before the roster's; without
    // their scratch files they were either rotated or never staged (the
    // current files did not load), and only rotated ones equal the current.
    bool counties_bak_waits = file_present(p.counties_bak_new), users_bak_waits = file_present(p.users_bak_new);
    bool rotation_begun = (!counties_bak_waits && users_bak_waits) ||
                          (!counties_bak_waits && !users_bak_waits && same_contents(p.counties, p.counties_bak) &&
                           same_contents(p.users, p.users_bak));
    if (file_present(p.counties_new) && !rotation_begun) {
        bool undone = sync_directory_of(p.commit, error) && remove_if_present(p.commit, error) &&
                      sync_directory_of(p.commit, error) && discard_save_scratch(p, error) &&
                      sync_directory_of(p.commit, error);
        return undone ? SaveRecovery::damaged_record_undone : SaveRecovery::failed;
    }
    std::vector<std::uint8_t> bytes;
    if ((file_present(p.counties_new) &&
         (!read_whole_file(p.counties_new, bytes) || !counties_file_problems(decode_counties(bytes)).empty())) ||
        (file_present(p.users_new) && (!read_whole_file(p.users_new, bytes) || !roster_file_problems(bytes).empty()))) {
        error = p.commit.string() + " is damaged and the new files of its save do not load; the save cannot be completed";
        return SaveRecovery::failed;
    }
    return apply_decided_save(p, error) ? SaveRecovery::damaged_record_completed : SaveRecovery::failed;
}

bool scratch_matches(const std::filesystem::path& path, std::uint32_t size, std::uint32_t crc) {
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return false;
    return bytes.size() == size && crc32_of(bytes.data(), bytes.size()) == crc;
}

} // namespace

bool read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out, struct stat* seen) {
    out.clear();
    OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return false;
    struct stat info;
    if (::fstat(file.fd, &info) != 0) return false;
    // One byte beyond the size: a file that grew meanwhile is read to its end.
    out.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2);
        ssize_t n = ::read(file.fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.clear();
            return false;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    if (seen != nullptr) *seen = info;
    return true;
}

bool replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                  std::string& error) {
    return replace_file(path, scratch_of(path), bytes, error);
}

namespace {

// Puts a finished scratch file in place of `path`; on failure it goes.
bool rename_into_place(const std::filesystem::path& scratch, const std::filesystem::path& path, std::string& error) {
    if (file_system().rename(scratch.c_str(), path.c_str()) == 0) return true;
    error = describe("cannot rename", scratch);
    file_system().unlink(scratch.c_str());
    return false;
}

} // namespace

bool replace_file(const std::filesystem::path& path, const std::filesystem::path& scratch,
                  const std::vector<std::uint8_t>& bytes, std::string& error) {
    if (!write_file_synced(scratch, bytes, error) || !rename_into_place(scratch, path, error)) return false;
    // Renamed, the new bytes are the file: a directory that cannot be synced
    // leaves only the name's lasting through a power cut in doubt, and
    // reporting a failure would have the caller undo a deed whose record stands.
    std::string unsynced;
    sync_directory_of(path, unsynced);
    return true;
}

bool publish_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    std::filesystem::path scratch = scratch_of(path);
    FileSystem& fs = file_system();
    int fd = write_file_unsynced(scratch, bytes, error);
    if (fd < 0) return false;
    if (fs.close(fd) != 0) {
        error = describe("cannot write", scratch);
        fs.unlink(scratch.c_str());
        return false;
    }
    return rename_into_place(scratch, path, error);
}

bool save_kingdom_files(const std::filesystem::path& vd2_dir, const std::vector<std::uint8_t>& counties,
                        const std::vector<std::uint8_t>& users, std::string& error, bool* decided) {
    if (decided != nullptr) *decided = false;
    SavePaths p(vd2_dir);
    // The backups are links to files already on disk; the new files and the
    // record are written together and then synced, the record last, so the
    // file system puts all of them on the disk in one go. The record counts
    // only once it is named, which happens after every sync: one sync of the
    // directory then makes every name of the save durable at once. Before
    // it a power cut leaves the previous kingdom as it was, after it the
    // record decides.
    bool back_up = current_generation_loads(p);
    bool staged = !back_up ||
                  (stage_backup(p.counties, p.counties_bak_new, error) && stage_backup(p.users, p.users_bak_new, error));
    CommitRecord record;
    record.counties_size = static_cast<std::uint32_t>(counties.size());
    record.counties_crc = crc32_of(counties.data(), counties.size());
    record.users_size = static_cast<std::uint32_t>(users.size());
    record.users_crc = crc32_of(users.data(), users.size());
    std::vector<std::uint8_t> commit_bytes = encode_commit(record);
    timespec modified = generation_time(p);
    bool named = staged && write_all_synced({{&p.counties_new, &counties, &p.counties_reuse, &modified},
                                             {&p.users_new, &users, &p.users_reuse, &modified},
                                             {&p.commit_scratch, &commit_bytes, &p.commit_reuse}},
                                            error);
    if (named && file_system().rename(p.commit_scratch.c_str(), p.commit.c_str()) != 0) {
        error = describe("cannot rename", p.commit_scratch);
        named = false;
    }
    if (!named) {
        std::string ignored;
        discard_save_scratch(p, ignored);
        return false;
    }
    // A record that reached its name decides the save even when the
    // directory's sync fails: finish it rather than tear it.
    bool synced = sync_directory_of(p.commit, error);
    if (decided != nullptr) *decided = true;
    if (!synced) {
        error.clear();
        return apply_decided_save(p, error);
    }
    return apply_decided_save(p, error, Finish::lazy);
}

SaveRecovery recover_kingdom_save(const std::filesystem::path& vd2_dir, std::string& error) {
    SavePaths p(vd2_dir);
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(p.commit, bytes)) {
        if (errno != ENOENT) {
            error = describe("cannot read", p.commit);
            return SaveRecovery::failed;
        }
        bool any = false;
        for (const auto* path : {&p.counties_new, &p.users_new, &p.counties_bak_new, &p.users_bak_new, &p.commit_scratch})
            any = any || file_present(*path);
        if (!any) return SaveRecovery::clean;
        return discard_save_scratch(p, error) && sync_directory_of(p.commit, error) ? SaveRecovery::rolled_back
                                                                                      : SaveRecovery::failed;
    }
    CommitRecord record;
    if (!decode_commit(bytes, record)) return settle_damaged_commit(p, error);
    // A scratch file still waiting must be the one the record names.
    if ((file_present(p.counties_new) && !scratch_matches(p.counties_new, record.counties_size, record.counties_crc)) ||
        (file_present(p.users_new) && !scratch_matches(p.users_new, record.users_size, record.users_crc))) {
        error = "the new files of an interrupted save do not match " + p.commit.string() +
                "; the save cannot be completed";
        return SaveRecovery::failed;
    }
    return apply_decided_save(p, error) ? SaveRecovery::rolled_forward : SaveRecovery::failed;
}

bool save_pending(const std::filesystem::path& vd2_dir) { return file_present(vd2_dir / kCommitRecordName); }

CommitState commit_state(const std::filesystem::path& vd2_dir) {
    std::vector<std::uint8_t> bytes;
    if (!file_present(vd2_dir / kCommitRecordName)) return CommitState::none;
    CommitRecord record;
    return read_whole_file(vd2_dir / kCommitRecordName, bytes) && decode_commit(bytes, record) ? CommitState::pending
                                                                                              : CommitState::damaged;
}

bool append_record(const std::filesystem::path& path, const std::uint8_t* record,
                   std::size_t size, std::string& error, std::size_t* dropped) {
    FileSystem& fs = file_system();
    if (dropped != nullptr) *dropped = 0;
    OpenFile file(fs.open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (file.fd < 0) {
        error = describe("cannot open", path);
        return false;
    }
    struct stat info;
    if (fs.fstat(file.fd, &info) != 0) {
        error = describe("cannot examine", path);
        return false;
    }
    off_t end = info.st_size;
    off_t at = size == 0 ? end : end - end % static_cast<off_t>(size);
    if (dropped != nullptr) *dropped = static_cast<std::size_t>(end - at);
    std::size_t done = 0;
    bool ok = true;
    while (done < size) {
        ssize_t n = fs.pwrite(file.fd, record + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            error = describe("cannot write", path);
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && fs.fsync(file.fd) != 0) {
        error = describe("cannot flush", path);
        ok = false;
    }
    // The first record may have made the file: its name must last as well.
    if (ok && end == 0 && !sync_directory_of(path, error)) ok = false;
    if (!ok) {
        // Leave no piece of this record behind for a reader to stumble on.
        if (fs.ftruncate(file.fd, end) != 0) error += "; the file could not be cut back";
        return false;
    }
    // The record is on disk once synced: a failed close changes nothing, and
    // reporting it as a failed append would have the caller undo a deed whose
    // record stands.
    fs.close(file.release());
    return true;
}

bool remove_kingdom_file(const std::filesystem::path& path, std::string& error) {
    if (file_system().unlink(path.c_str()) == 0 || errno == ENOENT) return sync_directory_of(path, error);
    error = describe("cannot delete", path);
    return false;
}

namespace {

enum class LockResult { taken, busy, moved, unsupported, failed };

// An exclusive kernel lock on what `path` names, opened with `flags`; kept
// only while the locked file is still the one at `path`, since a lock on a
// file that was removed or replaced meanwhile keeps nobody out.
// With `wait` above zero the lock is waited for in the kernel, which hands
// it over the moment it is let go, for about that many seconds at most.
LockResult lock_file_at(const std::filesystem::path& path, int flags, int& out_fd, double wait) {
    out_fd = -1;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return LockResult::failed;
    int taken;
    if (wait > 0) {
        arm_wait_alarm(wait);
        taken = ::flock(fd, LOCK_EX);
        int error = errno;
        disarm_wait_alarm();
        errno = error;
    } else {
        taken = ::flock(fd, LOCK_EX | LOCK_NB);
    }
    if (taken != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        if (error == EWOULDBLOCK || error == EINTR) return LockResult::busy;
        if (error == EBADF || error == EINVAL || error == EOPNOTSUPP) return LockResult::unsupported;
        return LockResult::failed;
    }
    struct stat held, named;
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        ::close(fd);
        return LockResult::moved;
    }
    out_fd = fd;
    return LockResult::taken;
}

// Takes a lock on `path`, again while what it locked has moved away.
LockResult lock_path(const std::filesystem::path& path, int flags, int& fd, double wait) {
    LockResult result = LockResult::moved;
    for (int attempt = 0; attempt < 16 && result == LockResult::moved; ++attempt)
        result = lock_file_at(path, flags, fd, wait);
    if (result == LockResult::moved) errno = EAGAIN;
    return result;
}

} // namespace

int lock_kingdom(const std::filesystem::path& vd2_dir, bool& held_elsewhere, double wait) {
    held_elsewhere = false;
    // The lock is the vd2 directory itself: a clean-up job can delete the
    // files in it, but not the directory while the kingdom is in it, so the
    // lock stays whatever becomes of the files. Only a file system that
    // cannot lock a directory (a network mount) uses the lock file instead.
    int fd = -1;
    LockResult result = lock_path(vd2_dir, O_RDONLY | O_DIRECTORY, fd, wait);
    if (result == LockResult::unsupported) result = lock_path(vd2_dir / kLockFileName, O_RDWR | O_CREAT, fd, wait);
    held_elsewhere = result == LockResult::busy;
    return result == LockResult::taken ? fd : -1;
}

void unlock_kingdom(int fd) {
    if (fd >= 0) ::close(fd);
}

int lock_noble(const std::filesystem::path& vd2_dir, std::string_view user_name, bool& held_elsewhere) {
    held_elsewhere = false;
    // FNV-1a of the name picks the byte; two names meeting on one byte out
    // of 2^31 would only keep their owners from playing at the same moment.
    std::uint32_t hash = 2166136261u;
    for (char c : user_name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    std::filesystem::path marks = vd2_dir / "nobles.lck";
    int fd = ::open(marks.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct flock mark {};
    mark.l_type = F_WRLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = static_cast<off_t>(hash & 0x7FFFFFFFu);
    mark.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &mark) != 0) {
        held_elsewhere = errno == EAGAIN || errno == EACCES;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace vd

// The fault-injecting file system behind the seam.
#include "tests/fault_fs.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vd::test {
namespace {

// Keeps just the last path component, so a trace entry reads the same whichever directory a test
// works in: "a/vd2/users.vdl" becomes "users.vdl".
std::string base(const char* path) { return std::filesystem::path(path).filename().string(); }

// Asks the /proc link for the file behind the descriptor, so it must run while fd is open. It sees
// the name the file has now, after any rename, and falls back to "fd" when the link can't be read.
std::string fd_name(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code ec;
    auto target = std::filesystem::read_symlink(link, ec);
    return ec ? "fd" : target.filename().string();
}

} // namespace

const char* fault_name(Fault fault) {
    switch (fault) {
    case Fault::none: return "none";
    case Fault::kill: return "kill";
    case Fault::power_cut: return "power cut";
    case Fault::no_space: return "ENOSPC";
    case Fault::io_error: return "EIO";
    }
    return "?";
}

// Callers ask here before they touch the disk, so a stopped operation leaves the real files alone;
// false means go ahead.
bool FaultyFileSystem::stop_here(const std::string& what, bool takes_space) {
    // Counted and traced before any return, so trace[n] names operation n even when that operation
    // fails.
    int number = operations++;
    trace.push_back(what);
    // Comes before the fail_at test: once the disk is full, later operations that need space fail
    // too, whatever their number.
    if (disk_full && takes_space) {
        errno = ENOSPC;
        return true;
    }
    if (number != fail_at || fault == Fault::none) return false;
    fired = true;
    switch (fault) {
    case Fault::kill: throw SimulatedKill{};
    case Fault::power_cut:
        // The rollback has to precede the throw, so the caller that catches the kill finds the
        // files as the power cut left them.
        cut_power();
        throw SimulatedKill{};
    case Fault::no_space:
        // A full disk stays full for everything that needs space.
        disk_full = true;
        errno = ENOSPC;
        return true;
    // disk_full stays unset, so the next operation goes through as usual.
    case Fault::io_error: errno = EIO; return true;
    case Fault::none: break;
    }
    return false;
}

int FaultyFileSystem::open(const char* path, int flags, mode_t mode) {
    // O_CREAT counts as needing space even if the file exists. Opens without it still work on a
    // full disk.
    if (stop_here("open " + base(path), (flags & O_CREAT) != 0)) return -1;
    bool existed = names_.count(path) != 0;
    int fd = real_.open(path, flags, mode);
    // Without a watched directory nothing is tracked. An existing name keeps its inode and durable
    // data even if this open truncates it, so a power cut can bring the old bytes back.
    if (fd >= 0 && !watched_.empty()) {
        if (!existed) {
            // A new file: nothing of it is durable yet.
            inodes_.push_back({});
            names_[path] = static_cast<int>(inodes_.size()) - 1;
        }
        open_files_[fd] = names_[path];
    }
    return fd;
}

ssize_t FaultyFileSystem::write(int fd, const void* data, size_t size) {
    int number = operations;
    // Half of a single byte would be nothing, so size must exceed 1; a 5-byte write leaves 2. I/O
    // errors and power cuts go through stop_here and write nothing.
    bool partial = number == fail_at && size > 1 && (fault == Fault::kill || fault == Fault::no_space);
    if (partial) {
        // Half the bytes reach the file before the kill or the full disk.
        ssize_t n = real_.write(fd, data, size / 2);
        (void)n;
        // This path bypasses stop_here and must do its own counting and tracing, or later numbers
        // would shift.
        ++operations;
        trace.push_back("write " + fd_name(fd) + " (half)");
        fired = true;
        if (fault == Fault::kill) throw SimulatedKill{};
        disk_full = true;
        // A short count, not an error: of 10 bytes it reports 5, and a caller that writes the rest
        // then gets ENOSPC.
        return static_cast<ssize_t>(size / 2);
    }
    if (stop_here("write " + fd_name(fd), true)) return -1;
    return real_.write(fd, data, size);
}

ssize_t FaultyFileSystem::pwrite(int fd, const void* data, size_t size, off_t at) {
    int number = operations;
    bool partial = number == fail_at && size > 1 && (fault == Fault::kill || fault == Fault::no_space);
    if (partial) {
        ssize_t n = real_.pwrite(fd, data, size / 2, at);
        (void)n;
        ++operations;
        trace.push_back("pwrite " + fd_name(fd) + " (half)");
        fired = true;
        if (fault == Fault::kill) throw SimulatedKill{};
        disk_full = true;
        return static_cast<ssize_t>(size / 2);
    }
    if (stop_here("pwrite " + fd_name(fd), true)) return -1;
    return real_.pwrite(fd, data, size, at);
}

int FaultyFileSystem::fsync(int fd) {
    if (stop_here("fsync " + fd_name(fd), false)) return -1;
    // Durable data changes only after the real sync succeeds. It belongs to the inode, so names
    // joined by a hard link share it.
    int r = real_.fsync(fd);
    auto open = open_files_.find(fd);
    if (r == 0 && open != open_files_.end()) {
        // The descriptor may be write-only: read the file through another.
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        std::ifstream in(link, std::ios::binary);
        std::stringstream data;
        data << in.rdbuf();
        inodes_[static_cast<std::size_t>(open->second)].durable = data.str();
    }
    return r;
}

int FaultyFileSystem::ftruncate(int fd, off_t size) {
    // Needs no space, so a file can still be cut back on a full disk.
    if (stop_here("ftruncate " + fd_name(fd), false)) return -1;
    return real_.ftruncate(fd, size);
}

// Neither numbered nor traced, so it can't be stopped and doesn't shift the numbers of other
// operations.
int FaultyFileSystem::fstat(int fd, struct stat* info) { return real_.fstat(fd, info); }

int FaultyFileSystem::close(int fd) {
    if (stop_here("close " + fd_name(fd), false)) {
        // The real close may overwrite the errno that stop_here set.
        int saved = errno;
        real_.close(fd);  // a failed close still releases the descriptor
        open_files_.erase(fd);
        errno = saved;
        return -1;
    }
    open_files_.erase(fd);
    return real_.close(fd);
}

int FaultyFileSystem::rename(const char* from, const char* to) {
    if (stop_here("rename " + base(from) + " " + base(to), false)) return -1;
    int r = real_.rename(from, to);
    // The inode moves with the name, but durable_names_ is untouched: until the directory is
    // synced, a power cut restores whatever `to` held before.
    if (r == 0 && names_.count(from)) {
        names_[to] = names_[from];
        names_.erase(from);
    }
    return r;
}

int FaultyFileSystem::link(const char* from, const char* to) {
    if (stop_here("link " + base(from) + " " + base(to), true)) return -1;
    // Checked after stop_here, so a refused link still takes a number.
    if (!hard_links) {
        errno = EPERM;
        return -1;
    }
    int r = real_.link(from, to);
    if (r == 0 && names_.count(from)) names_[to] = names_[from];
    return r;
}

int FaultyFileSystem::unlink(const char* path) {
    if (stop_here("unlink " + base(path), false)) return -1;
    int r = real_.unlink(path);
    // The durable name remains, so the file returns after a power cut unless its directory was
    // synced first.
    if (r == 0) names_.erase(path);
    return r;
}

int FaultyFileSystem::sync_directory(const char* dir) {
    if (stop_here("sync-dir", false)) return -1;
    int r = real_.sync_directory(dir);
    if (r == 0) {
        // The names in this directory are durable as they stand.
        std::filesystem::path synced = std::filesystem::path(dir).lexically_normal();
        auto in_dir = [&](const std::string& p) { return std::filesystem::path(p).parent_path().lexically_normal() == synced; };
        // Old entries are dropped before the current ones are copied, so removed and renamed names
        // don't linger. Names in subdirectories are left alone.
        for (auto it = durable_names_.begin(); it != durable_names_.end();)
            it = in_dir(it->first) ? durable_names_.erase(it) : std::next(it);
        for (const auto& [name, inode] : names_)
            if (in_dir(name)) durable_names_[name] = inode;
    }
    return r;
}

// Not recursive: a subdirectory needs its own call. Names are stored as `dir` spells them, and
// open looks them up by exact string.
void FaultyFileSystem::watch_directory(const std::filesystem::path& dir) {
    watched_.push_back(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        inodes_.push_back({ss.str()});
        names_[entry.path().string()] = durable_names_[entry.path().string()] = static_cast<int>(inodes_.size()) - 1;
    }
}

void FaultyFileSystem::cut_power() {
    // Both sets are needed: files made since the last directory sync must go, and files removed
    // since then must return.
    std::map<std::string, int> all = names_;
    all.insert(durable_names_.begin(), durable_names_.end());
    // Read every durable content first: two names may share an inode.
    std::map<std::string, std::string> keep;
    for (const auto& [name, inode] : durable_names_)
        keep[name] = inodes_[static_cast<std::size_t>(inode)].durable.value_or("");
    for (const auto& [name, inode] : all) {
        (void)inode;
        ::unlink(name.c_str());
        auto kept = keep.find(name);
        // A durable name whose data was never synced returns as an empty file; a name that isn't
        // durable stays gone.
        if (kept != keep.end()) std::ofstream(name, std::ios::binary) << kept->second;
    }
}

} // namespace vd::test

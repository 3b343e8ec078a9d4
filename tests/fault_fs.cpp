// The fault-injecting file system behind the seam.
#include "tests/fault_fs.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace vd::test {
namespace {

std::string base(const char* path) { return std::filesystem::path(path).filename().string(); }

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
    case Fault::no_space: return "ENOSPC";
    case Fault::io_error: return "EIO";
    }
    return "?";
}

bool FaultyFileSystem::stop_here(const std::string& what, bool takes_space) {
    int number = operations++;
    trace.push_back(what);
    if (disk_full && takes_space) {
        errno = ENOSPC;
        return true;
    }
    if (number != fail_at || fault == Fault::none) return false;
    fired = true;
    switch (fault) {
    case Fault::kill: throw SimulatedKill{};
    case Fault::no_space:
        // A full disk stays full for everything that needs space.
        disk_full = true;
        errno = ENOSPC;
        return true;
    case Fault::io_error: errno = EIO; return true;
    case Fault::none: break;
    }
    return false;
}

int FaultyFileSystem::open(const char* path, int flags, mode_t mode) {
    if (stop_here("open " + base(path), (flags & O_CREAT) != 0)) return -1;
    return real_.open(path, flags, mode);
}

ssize_t FaultyFileSystem::write(int fd, const void* data, size_t size) {
    int number = operations;
    bool partial = number == fail_at && size > 1 && (fault == Fault::kill || fault == Fault::no_space);
    if (partial) {
        // Half the bytes reach the file before the kill or the full disk.
        ssize_t n = real_.write(fd, data, size / 2);
        (void)n;
        ++operations;
        trace.push_back("write " + fd_name(fd) + " (half)");
        fired = true;
        if (fault == Fault::kill) throw SimulatedKill{};
        disk_full = true;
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
    return real_.fsync(fd);
}

int FaultyFileSystem::ftruncate(int fd, off_t size) {
    if (stop_here("ftruncate " + fd_name(fd), false)) return -1;
    return real_.ftruncate(fd, size);
}

int FaultyFileSystem::fstat(int fd, struct stat* info) { return real_.fstat(fd, info); }

int FaultyFileSystem::close(int fd) {
    if (stop_here("close " + fd_name(fd), false)) {
        int saved = errno;
        real_.close(fd);  // a failed close still releases the descriptor
        errno = saved;
        return -1;
    }
    return real_.close(fd);
}

int FaultyFileSystem::rename(const char* from, const char* to) {
    if (stop_here("rename " + base(from) + " " + base(to), false)) return -1;
    return real_.rename(from, to);
}

int FaultyFileSystem::link(const char* from, const char* to) {
    if (stop_here("link " + base(from) + " " + base(to), true)) return -1;
    if (!hard_links) {
        errno = EPERM;
        return -1;
    }
    return real_.link(from, to);
}

int FaultyFileSystem::unlink(const char* path) {
    if (stop_here("unlink " + base(path), false)) return -1;
    return real_.unlink(path);
}

int FaultyFileSystem::sync_directory(const char* dir) {
    if (stop_here("sync-dir", false)) return -1;
    return real_.sync_directory(dir);
}

} // namespace vd::test

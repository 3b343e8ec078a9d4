// Scratch-file writes, rotation to .bak and the kingdom lock.
#include "kingdom/kingdom_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {
namespace {

std::filesystem::path scratch_of(const std::filesystem::path& path) {
    std::filesystem::path scratch = path;
    scratch += ".new";
    return scratch;
}

void sync_directory(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string describe(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Creates `scratch` holding `bytes`, synced; on failure no file is left.
bool write_file_synced(const std::filesystem::path& scratch, const std::vector<std::uint8_t>& bytes,
                       std::string& error) {
    int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = describe("cannot create", scratch);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = describe("cannot write", scratch);
            ::close(fd);
            ::unlink(scratch.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = describe("cannot flush", scratch);
        ::unlink(scratch.c_str());
        return false;
    }
    return true;
}


} // namespace

bool read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
    out.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool write_scratch(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                   std::string& error) {
    return write_file_synced(scratch_of(path), bytes, error);
}


bool commit_scratch(const std::filesystem::path& path, const std::filesystem::path& backup,
                    std::string& error) {
    std::filesystem::path scratch = scratch_of(path);
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
        error = describe("cannot remove", backup);
        return false;
    }
    // Keep the old generation as the backup while `path` still holds it.
    if (::link(path.c_str(), backup.c_str()) != 0 && errno != ENOENT) {
        // No hard links here: copy the old generation instead.
        std::vector<std::uint8_t> old;
        if (!read_whole_file(path, old) || !write_scratch(backup, old, error)) {
            if (error.empty()) error = describe("cannot read", path);
            return false;
        }
        std::filesystem::path backup_scratch = scratch_of(backup);
        if (::rename(backup_scratch.c_str(), backup.c_str()) != 0) {
            error = describe("cannot rename", backup_scratch);
            ::unlink(backup_scratch.c_str());
            return false;
        }
    }
    if (::rename(scratch.c_str(), path.c_str()) != 0) {
        error = describe("cannot rename", scratch);
        return false;
    }
    sync_directory(path);
    return true;
}

bool replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                  std::string& error) {
    return replace_file(path, scratch_of(path), bytes, error);
}

bool replace_file(const std::filesystem::path& path, const std::filesystem::path& scratch,
                  const std::vector<std::uint8_t>& bytes, std::string& error) {
    if (!write_file_synced(scratch, bytes, error)) return false;
    if (::rename(scratch.c_str(), path.c_str()) != 0) {
        error = describe("cannot rename", scratch);
        ::unlink(scratch.c_str());
        return false;
    }
    sync_directory(path);
    return true;
}

void discard_scratch(const std::filesystem::path& path) { ::unlink(scratch_of(path).c_str()); }

bool append_record(const std::filesystem::path& path, const std::uint8_t* record,
                   std::size_t size, std::string& error, std::size_t* dropped) {
    if (dropped != nullptr) *dropped = 0;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = describe("cannot open", path);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        error = describe("cannot examine", path);
        ::close(fd);
        return false;
    }
    off_t end = info.st_size;
    off_t at = size == 0 ? end : end - end % static_cast<off_t>(size);
    if (dropped != nullptr) *dropped = static_cast<std::size_t>(end - at);
    std::size_t done = 0;
    bool ok = true;
    while (done < size) {
        ssize_t n = ::pwrite(fd, record + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            error = describe("cannot write", path);
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) {
        error = describe("cannot flush", path);
        ok = false;
    }
    if (!ok) {
        // Leave no piece of this record behind for a reader to stumble on.
        if (::ftruncate(fd, end) != 0) error += "; the file could not be cut back";
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = describe("cannot close", path);
        return false;
    }
    return true;
}

bool remove_kingdom_file(const std::filesystem::path& path, std::string& error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
        sync_directory(path);
        return true;
    }
    error = describe("cannot delete", path);
    return false;
}

int lock_kingdom(const std::filesystem::path& vd2_dir, bool& held_elsewhere) {
    held_elsewhere = false;
    std::filesystem::path lock = vd2_dir / "valdremor.lck";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        held_elsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

void unlock_kingdom(int fd) {
    if (fd >= 0) ::close(fd);
}

} // namespace vd

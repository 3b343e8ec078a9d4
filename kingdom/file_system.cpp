// The real file system behind the seam.
#include "kingdom/file_system.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vd {
namespace {

RealFileSystem& real_file_system() {
    static RealFileSystem real;
    return real;
}

FileSystem* current = nullptr;

} // namespace

int RealFileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t RealFileSystem::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
ssize_t RealFileSystem::pwrite(int fd, const void* data, size_t size, off_t at) {
    return ::pwrite(fd, data, size, at);
}
int RealFileSystem::fsync(int fd) { return ::fsync(fd); }
int RealFileSystem::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int RealFileSystem::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int RealFileSystem::close(int fd) { return ::close(fd); }
int RealFileSystem::rename(const char* from, const char* to) { return ::rename(from, to); }
int RealFileSystem::link(const char* from, const char* to) { return ::link(from, to); }
int RealFileSystem::unlink(const char* path) { return ::unlink(path); }

int RealFileSystem::start_writeback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

int FileSystem::set_modified(int fd, const struct timespec& when) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    return ::futimens(fd, times);
}

int RealFileSystem::set_modified(int fd, const struct timespec& when) { return FileSystem::set_modified(fd, when); }

int RealFileSystem::sync_directory(const char* dir) {
    int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r = ::fsync(fd);
    ::close(fd);
    return r;
}

FileSystem& file_system() { return current != nullptr ? *current : real_file_system(); }

UseFileSystem::UseFileSystem(FileSystem& fs) : previous_(current) { current = &fs; }
UseFileSystem::~UseFileSystem() { current = previous_; }

} // namespace vd

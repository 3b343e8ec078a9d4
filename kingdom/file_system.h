// The one seam every write to a kingdom file passes: creating, writing,
// syncing, cutting back, renaming, linking and deleting. The real file system
// is the default; a test puts a fault-injecting one in its place to stop a save
// at any single operation (a kill, a full disk, an I/O error) and then checks
// what a fresh start-up finds on disk. Reads do not pass here.
//
// The seam is process-wide rather than part of the visit because the file
// helpers are shared by the door, the sysop tool and every activity, none of
// which should carry it; only tests ever replace it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace vd {

// POSIX-shaped: each call returns what the system call returns and sets errno
// the same way.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t write(int fd, const void* data, size_t size) = 0;
    virtual ssize_t pwrite(int fd, const void* data, size_t size, off_t at) = 0;
    virtual int fsync(int fd) = 0;
    virtual int ftruncate(int fd, off_t size) = 0;
    virtual int fstat(int fd, struct stat* info) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int link(const char* from, const char* to) = 0;
    virtual int unlink(const char* path) = 0;
    // Makes the entries of directory `dir` (created, renamed, removed) durable.
    virtual int sync_directory(const char* dir) = 0;
    // Starts writing the file's data out without waiting for it: a hint that
    // lets the syncs of several files share the disk's work. It makes nothing
    // durable (only fsync does), so a fault-injecting file system ignores it.
    virtual int start_writeback(int fd) {
        (void)fd;
        return 0;
    }
    // Sets the file's modification time (futimens): a mark for readers, not
    // something a power cut is modelled for, so it is the kernel's call here
    // too unless a test says otherwise.
    virtual int set_modified(int fd, const struct timespec& when);
};

// The calls straight to the kernel.
class RealFileSystem : public FileSystem {
public:
    int open(const char* path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    ssize_t pwrite(int fd, const void* data, size_t size, off_t at) override;
    int fsync(int fd) override;
    int ftruncate(int fd, off_t size) override;
    int fstat(int fd, struct stat* info) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int link(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int sync_directory(const char* dir) override;
    int start_writeback(int fd) override;
    int set_modified(int fd, const struct timespec& when) override;
};

// The file system in use: the real one unless a UseFileSystem is alive.
FileSystem& file_system();

// Puts `fs` in place for its lifetime, then restores the previous one.
class UseFileSystem {
public:
    explicit UseFileSystem(FileSystem& fs);
    ~UseFileSystem();
    UseFileSystem(const UseFileSystem&) = delete;
    UseFileSystem& operator=(const UseFileSystem&) = delete;

private:
    FileSystem* previous_;
};

} // namespace vd

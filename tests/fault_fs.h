// A file system for tests that stops one chosen operation: the process is
// "killed" there (SimulatedKill is thrown before the operation, or half-way
// through a write, and nothing after it runs), or the disk is full from there
// on, or that one operation reports an I/O error, or the power is cut there:
// the watched directories go back to what was durable (file data as of its
// last fsync, names as of their directory's last sync) before the kill. It
// can also refuse hard links, as some file systems do. Every operation that
// changes the disk is numbered from 0 and recorded, so a test can first count
// a whole save and then stop it at each step in turn.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kingdom/file_system.h"

namespace vd::test {

struct SimulatedKill {};

enum class Fault { none, kill, no_space, io_error, power_cut };

const char* fault_name(Fault fault);

class FaultyFileSystem : public FileSystem {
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

    // The operation to stop (its number) and how; -1 stops none.
    int fail_at = -1;
    Fault fault = Fault::none;
    bool hard_links = true;
    int operations = 0;             // operations seen so far
    std::vector<std::string> trace; // "write users.vdl.new", ...
    bool fired = false;
    bool disk_full = false;

    // Takes the files of `dir` as durable as they stand; a power cut restores
    // the watched directories. Call before the operations to be cut.
    void watch_directory(const std::filesystem::path& dir);

private:
    // What a power cut keeps: each file's data at its last fsync (none for a
    // file never synced), each name as its directory last synced it.
    struct Inode {
        std::optional<std::string> durable;
    };
    int inode_of(const std::string& path);
    void cut_power();
    std::vector<Inode> inodes_;
    std::map<std::string, int> names_, durable_names_;
    std::map<int, int> open_files_;  // descriptor -> inode
    std::vector<std::filesystem::path> watched_;

    // Numbers the operation; true when it must fail (errno set), throws for a kill.
    bool stop_here(const std::string& what, bool takes_space);
    RealFileSystem real_;
};

} // namespace vd::test

// Safe handling of the kingdom's files. A new generation is written to a
// scratch file and synced before it replaces the old one, and the old one is
// kept as the .bak, so a crash, a kill or a full disk at any moment leaves a
// kingdom that loads. One visit at a time holds the kingdom through a kernel
// lock that dies with its process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vd {

// Whole file into memory; false when it cannot be opened or read.
bool read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out);

// Writes `bytes` to `path`.new, flushed to disk. False (and no scratch file
// left behind) when anything fails.
bool write_scratch(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                   std::string& error);
// Moves the scratch file into place: the old file becomes `backup` (the
// previous backup is dropped) and the scratch file becomes `path`. At every
// moment `path` holds either the old or the new generation.
bool commit_scratch(const std::filesystem::path& path, const std::filesystem::path& backup,
                    std::string& error);
// Replaces `path` by `bytes` through a scratch file, without a backup.
bool replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                  std::string& error);
void discard_scratch(const std::filesystem::path& path);

// Takes the kingdom's lock (vd2/valdremor.lck) without waiting. Returns the
// descriptor, or -1 when another visit holds it (or the lock cannot be made).
int lock_kingdom(const std::filesystem::path& vd2_dir, bool& held_elsewhere);
void unlock_kingdom(int fd);

} // namespace vd

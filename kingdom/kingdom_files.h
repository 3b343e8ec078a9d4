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
// Replaces `path` by `bytes` through a scratch file, without a backup:
// written, synced, renamed over `path`, directory synced. When anything fails
// `path` is exactly as it was and the scratch file is gone. The scratch file
// is `path`.new unless one is named (the court and thug files have their own).
bool replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                  std::string& error);
bool replace_file(const std::filesystem::path& path, const std::filesystem::path& scratch,
                  const std::vector<std::uint8_t>& bytes, std::string& error);
void discard_scratch(const std::filesystem::path& path);

// Appends one fixed-size record to `path` (created when missing) and syncs
// it. A torn record left by an earlier crash is written over, so the file
// stays a whole number of records; `dropped` is the size of that torn piece.
// A failed write cuts the file back to what it was.
bool append_record(const std::filesystem::path& path, const std::uint8_t* record,
                   std::size_t size, std::string& error, std::size_t* dropped = nullptr);

// Deletes a kingdom file; a file already missing is no error.
bool remove_kingdom_file(const std::filesystem::path& path, std::string& error);

// Takes the kingdom's lock (vd2/valdremor.lck) without waiting. Returns the
// descriptor, or -1 when another visit holds it (or the lock cannot be made).
int lock_kingdom(const std::filesystem::path& vd2_dir, bool& held_elsewhere);
void unlock_kingdom(int fd);

} // namespace vd

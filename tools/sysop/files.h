// Whole-file reads and crash-safe writes for the sysop tool. A kingdom file is written to
// a scratch file beside it, synced and renamed over the old one, so an interrupted build
// never leaves a half-written file in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vd::sysop {

bool read_whole_file(const std::filesystem::path& path, std::vector<uint8_t>& out);
bool read_whole_file(const std::filesystem::path& path, std::string& out);

// Replaces `path` with `bytes`; on failure returns false with a message in `error` and
// leaves any previous file untouched.
bool write_file_atomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                           std::string& error);

}  // namespace vd::sysop

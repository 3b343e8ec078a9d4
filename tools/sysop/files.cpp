// File helpers of the sysop tool; writes take the kingdom's one save path.
#include "tools/sysop/files.h"

#include "kingdom/kingdom_files.h"

namespace vd::sysop {

// Only regular files: a FIFO or a device given in place of a kingdom file
// would block the tool or read as an empty file.
bool read_whole_file(const std::filesystem::path& path, std::vector<uint8_t>& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  return vd::read_whole_file(path, out);
}

bool read_whole_file(const std::filesystem::path& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool write_file_atomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                           std::string& error) {
  std::filesystem::path scratch = path;
  scratch += ".tmp";
  return vd::replace_file(path, scratch, bytes, error);
}

}  // namespace vd::sysop

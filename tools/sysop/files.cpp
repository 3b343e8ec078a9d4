// File helpers of the sysop tool; writes take the kingdom's one save path.
#include "tools/sysop/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kingdom/kingdom_files.h"

namespace vd::sysop {

namespace {
template <typename Container>
bool read_into(const std::filesystem::path& path, Container& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
}  // namespace

bool read_whole_file(const std::filesystem::path& path, std::vector<uint8_t>& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  return read_into(path, out);
}

bool read_whole_file(const std::filesystem::path& path, std::string& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  return read_into(path, out);
}

bool write_file_atomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                           std::string& error) {
  std::filesystem::path scratch = path;
  scratch += ".tmp";
  return vd::replace_file(path, scratch, bytes, error);
}

}  // namespace vd::sysop

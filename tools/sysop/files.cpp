// File helpers of the sysop tool (POSIX: the scratch file is fsync'ed before the rename).
#include "tools/sysop/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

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
  int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    error = scratch.string() + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(scratch.c_str(), path.c_str()) == 0) return true;
  error = path.string() + ": " + std::strerror(ok ? errno : saved);
  ::unlink(scratch.c_str());
  return false;
}

}  // namespace vd::sysop

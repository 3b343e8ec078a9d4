// Little-endian field helpers shared by every binary record of the kingdom.
// Records are encoded field by field through these, never by copying structs, so the
// files are the same on any host; fixed-width texts are NUL-padded and always keep a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace vd {

inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void put_i16(uint8_t* p, int16_t v) { put_u16(p, static_cast<uint16_t>(v)); }
inline int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }

inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put_i32(uint8_t* p, int32_t v) { put_u32(p, static_cast<uint32_t>(v)); }
inline int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }

// Writes s into a field of `width` bytes: at most width - 1 characters, the rest zeros,
// so a reader always finds a NUL inside the field.
inline void put_fixed_text(uint8_t* p, std::size_t width, std::string_view s) {
  if (width == 0) return;
  std::size_t n = s.size() < width - 1 ? s.size() : width - 1;
  std::memcpy(p, s.data(), n);
  std::memset(p + n, 0, width - n);
}

// Reads a fixed-width text: everything up to the first NUL, or the whole field when it
// holds none. Bytes after the NUL carry no meaning and are ignored.
inline std::string get_fixed_text(const uint8_t* p, std::size_t width) {
  std::size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Walks a byte buffer record by record; take() refuses to hand out a piece that would
// run past the end, so a cut-short file is reported instead of read beyond.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Points `out` at the next n bytes and advances; false (nothing consumed) when fewer remain.
  bool take(std::size_t n, const uint8_t*& out) {
    if (bytes_.size() - pos_ < n) return false;
    out = bytes_.data() + pos_;
    pos_ += n;
    return true;
  }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace vd

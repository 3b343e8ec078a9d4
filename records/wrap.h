// The kingdom's 32-bit gold sums and 16-bit counts wrap at their width, on
// every build, the way the stored fields have always behaved, instead of
// overflowing (which is undefined for signed types). Each step wraps, so a
// chain of them gives the same result as the program's arithmetic always has.
#pragma once

#include <cstdint>

namespace vd {

inline std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t sub32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// A sum worked out wider, brought back to the stored field's width: the low
// 32 (or 16) bits, read as signed.
inline std::int32_t wrap32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
inline std::int16_t wrap16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

} // namespace vd

// The kingdom's 32-bit gold sums wrap at their width, on every build, the way
// the stored fields have always behaved, instead of overflowing (which is
// undefined for signed types). Each step wraps, so a chain of them gives the
// same 32-bit result as the program's 32-bit arithmetic always has.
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

} // namespace vd

// The one rule for text that came from outside (a caller's typing, a drop
// file, a data file) before it reaches anybody's terminal or a stored name.
// It lives in the door runtime so that every subsystem and the sysop tool
// share it.
#pragma once

#include <string>
#include <string_view>

namespace vd {

// Text that one caller typed, made fit for another caller's terminal: only the
// printable characters 32 to 126 remain, and an escape sequence goes whole,
// not just its ESC. Used on what a caller types and again on what is read
// back from a file, since an old or damaged file may carry anything.
std::string printable_text(std::string_view text);

} // namespace vd

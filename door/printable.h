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

// `text` in capitals (ASCII letters only): how names, squares and answers
// typed by a caller are compared.
std::string upper_case(std::string_view text);
// Whether two names are the same in capitals, as upper_case compares them.
bool same_name(std::string_view a, std::string_view b);

// Text shown to the sysop as it is, but with every control byte made visible
// in the caret notation of `cat -v` (ESC is "^[", DEL "^?", 0x9B "M-^["), so a
// name or a line from outside can neither hide nor drive the sysop's terminal.
// Line feeds stay when `keep_line_feeds` is set; bytes 160-255 (the PC
// character set's letters and box drawing) pass unchanged.
std::string visible_text(std::string_view text, bool keep_line_feeds = false);

} // namespace vd

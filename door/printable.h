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
// not just its ESC. A character from beyond them, in UTF-8 or (a byte that
// begins no UTF-8 character) in the PC character set, goes whole too: an accented Latin
// letter becomes its base letter (the AE ligature two), anything else nothing.
// Used on what a caller types and again on what is read back from a file,
// since an old or damaged file may carry anything.
std::string printable_text(std::string_view text);

// The parts of that rule the line reader takes one key at a time: the ASCII
// a character stands for ("" when none), by its code point or as a byte of
// the PC character set; the length of the UTF-8 sequence a byte begins (0
// for none); and the code point at the start of `bytes` with its length, or
// 0 when they do not begin a whole, well-formed character.
std::string fold_letter(char32_t code);
std::string fold_pc_character(unsigned char c);
std::size_t utf8_length(unsigned char lead);
std::size_t decode_utf8(std::string_view bytes, char32_t& code);
// When `bytes` begin with a UTF-8 lead byte and at least one byte to go on
// with it, but no whole character (cut short, overlong, a surrogate): the
// length of that broken piece, which goes as one. 0 otherwise.
std::size_t broken_utf8(std::string_view bytes);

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

// Text from outside made fit for a web page: the printable rule first, then
// the five characters HTML gives a meaning (& < > " ') written as character
// references, so a name can close neither an element nor an attribute value.
std::string html_text(std::string_view text);

} // namespace vd

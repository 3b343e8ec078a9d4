// Reading the game's text files the way a DOS text-mode reader would: in
// pieces of a bounded length, a CR LF line end read as LF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vd {

// Reads at most `max_chars` characters, stopping after a line end (which is
// kept, as LF). Returns false at end of file with nothing read.
bool read_piece(std::FILE* file, std::size_t max_chars, std::string& out);

// Text already in memory, read in the same pieces from `at` on.
struct TextCursor {
    std::string_view bytes;
    std::size_t at = 0;
};
bool read_piece(TextCursor& text, std::size_t max_chars, std::string& out);

std::string trim_right(std::string_view text);
std::string trim_both(std::string_view text);
// Removes a trailing LF (and a CR before it).
std::string chomp(std::string_view text);
// The text up to its first NUL, as C string functions would see it.
std::string c_string(std::string_view text);

} // namespace vd

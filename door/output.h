// The one output path: everything the caller sees goes to the local console
// and, for a remote caller, to the line. Text is expanded to CR LF, cut to
// seven bits when ANSI is off, and queued; queued output is pushed to the
// wire before every wait for input, so a screen leaves in a few large writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/visit.h"

namespace vd {

void put_text(Visit& v, std::string_view text);
void put_formatted(Visit& v, const char* format, ...) __attribute__((format(printf, 2, 3)));
void center(Visit& v, std::string_view text);
void set_color(Visit& v, int attribute);
void clear_screen(Visit& v);
void press_a_key(Visit& v);
// `path` is relative to the working directory, e.g. "vd2/intro.vdl".
void show_file(Visit& v, std::string_view path);
void send_char(Visit& v, unsigned char c);
// Bytes for the caller alone, as send_char sends each of them.
void send_text(Visit& v, std::string_view bytes);

// Every page of output fits the screen's rows: where a page would run
// longer, the output path itself asks for a key before the next row. These
// tell it what the screen does besides the text put out: the caller is asked
// for a key (the page ends), the caller's keys are echoed, and the visit ends
// (nothing waits any more).
void screen_waits(Visit& v);
void note_echo(Visit& v, std::string_view bytes);
void release_screen(Visit& v);

// `text` in lines of at most `width` characters, broken at blanks; a word
// longer than a line is cut. The blanks at a break are dropped.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// Text for the sysop's screen only (CR LF expanded), never sent to the caller.
void put_local(Visit& v, std::string_view text);
// Formats like put_formatted into the 82-byte buffer (at most 81 characters).
std::string format_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Pushes queued output to the console and the line; a line that will not take
// it within the stall limit ends the visit (unless it is already ending).
void flush_output(Visit& v);

} // namespace vd

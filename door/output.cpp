// Terminal output: the string printer, the character sender with its stall
// time-outs, colours, centring, clearing, the key prompt and file display.
// The printer also keeps the caller's screen readable: at 40 columns it
// breaks lines at word boundaries, and it never lets a page scroll away
// before the caller has been asked for a key (see emit).
#include "door/output.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "door/input.h"
#include "door/text_cache.h"
#include "door/textfile.h"
#include "platform/ansi.h"

namespace vd {
namespace {

// Queued output beyond this is pushed to the line at once.
constexpr std::size_t kLineHighWater = 16384;
// How long a line that stopped draining may hold up the farewell and save.
constexpr double kLeavingStallLimit = 2.0;

long whole_seconds(Visit& v) { return static_cast<long>(std::floor(elapsed(v))); }

// Without ANSI the caller gets seven-bit characters only.
void strip_high_bits(std::string& text) {
    for (char& ch : text) ch = static_cast<char>(static_cast<unsigned char>(ch) & 0x7F);
}

// Each LF gets the CR before it unless it has one; the text between line
// ends is copied whole.
std::string expand(Visit& v, std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, end - at));
        if (out.empty() || out.back() != '\r') out.push_back('\r');
        out.push_back('\n');
        at = end + 1;
    }
    if (!v.st.ansi) strip_high_bits(out);
    return out;
}

// Once the way out has begun, a line that stops taking characters gets one
// short wait; after that the rest of the farewell goes to the local screen
// only, so the save is not held up again.
void give_up_remote(Visit& v) { v.st.carrier_gone = true; }

// A line that stops taking output ends the visit as a hang-up would.
[[noreturn]] void leave_stalled(Visit& v) {
    note_ending(v, "hung up: the line stopped taking output");
    leave_door(v);
}

void drain_line(Visit& v, double limit) {
    Line* line = v.dev.line;
    FlushResult r = line->flush(v.st.leaving ? kLeavingStallLimit : limit);
    if (r == FlushResult::drained) return;
    if (r == FlushResult::stalled && !v.st.leaving) leave_stalled(v);
    // A hung-up line, or one that stalls during the farewell: drop what is queued.
    line->discard_output();
    if (v.st.leaving) give_up_remote(v);
}

// The built-in driver's port once start-up has opened it, else none.
SerialPort* open_serial(Visit& v) { return v.port_open ? v.dev.serial : nullptr; }

// While output waits for the ring (the caller may have paused it with XOFF),
// the carrier is watched: a hang-up ends the visit, or during the farewell
// ends the remote output, instead of waiting out the stall limits.
bool hung_up_while_waiting(Visit& v) {
    SerialPort* port = open_serial(v);
    if (port == nullptr || (port->port_modem_status() & 0x80)) {
        if (!v.dev.waiter->hangup_signalled()) return false;
    }
    if (v.st.leaving) {
        give_up_remote(v);
        return true;
    }
    if (carrier_lost(v)) leave_door(v);
    return false;
}

// One character of the clear-screen sequence on the built-in driver, with the
// shorter time-outs that apply there.
void send_clear_char(Visit& v, unsigned char c) {
    SerialPort* port = open_serial(v);
    if (port == nullptr) return;
    long start = whole_seconds(v);
    long now = start;
    long limit = v.st.leaving ? static_cast<long>(kLeavingStallLimit) : 6;
    if (port->port_output_count() > 100) {
        while (port->port_output_count() >= 80 && now - start < limit) {
            line_pause(v, 0.05);
            if (hung_up_while_waiting(v)) return;
            now = whole_seconds(v);
        }
    }
    if (now - start > 5 && !v.st.leaving) leave_stalled(v);
    if (v.st.leaving && now - start >= limit) {
        give_up_remote(v);
        return;
    }
    while (port->port_put(c) == -1) {
        now = whole_seconds(v);
        if (now - start > 6 && !v.st.leaving) leave_stalled(v);
        if (v.st.leaving && now - start > kLeavingStallLimit) {
            give_up_remote(v);
            return;
        }
        line_pause(v, 0.05);
        if (hung_up_while_waiting(v)) return;
    }
}


// Bytes that go to both screens as they are: the console, and the line while
// the caller is still on it. A line served FOSSIL-style is not asked for its
// carrier here, line by line: the flush that sends the screen and the wait
// after it report a hang-up, and one that any path has noticed already stops
// the output at once. The built-in driver reads its modem status each time.
void write_out(Visit& v, std::string_view copy) {
    v.dev.console->write(copy);
    if (v.st.remote && !v.st.carrier_gone) {
        v.st.carrier_gone = hang_up_known(v);
        if (!v.st.carrier_gone) send_text(v, copy);
    }
}

void colour_out(Visit& v, int attribute) {
    v.dev.console->set_color(attribute);
    if (v.st.remote && !v.st.carrier_gone) send_text(v, ansi_sequence(attribute));
}

// Length of the escape sequence at `at` (ESC [ parameters final, or ESC and
// one character), so that it takes no column.
std::size_t escape_length(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '[') {
        ++i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x3F) ++i;
    }
    return std::min(i + 1, text.size()) - at;
}

bool is_word_byte(unsigned char c) { return c > ' ' && c != 0x7F; }

// The text as the caller's screen is to show it. At 80 columns it is left as
// it is. At 40 a line that would run past the edge is broken at the blank
// before the word that does not fit (the blanks at the break are dropped);
// only a word longer than a whole line is cut. The column carries over from
// one call to the next, so a line put out in pieces is broken the same way.
std::string lay_out(Visit& v, std::string&& copy) {
    ScreenState& scr = v.st.screen;
    const int width = v.st.line_width;
    if (width > 40) return std::move(copy);
    std::string out;
    out.reserve(copy.size() + 8);
    int gap = 0;  // blanks not yet put out: those past the edge are dropped
    auto put_gap = [&] {
        int n = std::min(gap, std::max(0, width - scr.column));
        out.append(static_cast<std::size_t>(n), ' ');
        scr.column += n;
        gap = 0;
    };
    std::size_t i = 0;
    while (i < copy.size()) {
        unsigned char c = static_cast<unsigned char>(copy[i]);
        if (c == ' ' || c == '\t') {
            gap += c == ' ' ? 1 : 8 - (scr.column + gap) % 8;
            ++i;
        } else if (is_word_byte(c)) {
            std::size_t end = i;
            while (end < copy.size() && is_word_byte(static_cast<unsigned char>(copy[end]))) ++end;
            std::string_view word(copy.data() + i, end - i);
            i = end;
            if (scr.column > 0 && scr.column + gap + static_cast<int>(word.size()) > width) {
                gap = 0;
                out += "\r\n";
                scr.column = 0;
            }
            put_gap();
            while (static_cast<int>(word.size()) > width - scr.column) {
                std::size_t room = static_cast<std::size_t>(width - scr.column);
                out += word.substr(0, room);
                out += "\r\n";
                word.remove_prefix(room);
                scr.column = 0;
            }
            out += word;
            scr.column += static_cast<int>(word.size());
        } else if (c == 0x1B) {
            std::size_t n = escape_length(copy, i);
            put_gap();
            out.append(copy, i, n);
            i += n;
        } else {
            put_gap();
            out.push_back(static_cast<char>(c));
            ++i;
            if (c == '\r') scr.column = 0;
            if (c == '\b' && scr.column > 0) --scr.column;
        }
    }
    put_gap();
    return out;
}

// Follows the cursor through `bytes` as the terminal draws them: the rows
// begun and, past the line's edge, the terminal's own wrap.
void count_rows(Visit& v, std::string_view bytes) {
    ScreenState& scr = v.st.screen;
    int& column = scr.drawn_column;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            ++scr.rows;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\b') {
            if (column > 0) --column;
        } else if (c == 0x1B) {
            i += escape_length(bytes, i) - 1;
        } else if (c >= 32 && c != 0x7F) {
            if (column >= v.st.line_width) {
                ++scr.rows;
                column = 0;
            }
            ++column;
        }
    }
}

void draw(Visit& v, std::string_view bytes) {
    if (bytes.empty()) return;
    count_rows(v, bytes);
    write_out(v, bytes);
}

// What waited for the last row is drawn now.
void release_held(Visit& v) {
    ScreenState& scr = v.st.screen;
    std::vector<HeldOutput> held;
    held.swap(scr.held);
    scr.holding = false;
    for (const HeldOutput& h : held) {
        if (h.text.empty()) colour_out(v, h.attribute);
        else draw(v, h.text);
    }
}

// The page is full and more is to come: the caller reads it and presses a
// key, and the text goes on on the last row, the first of the next page.
void page_break(Visit& v) {
    ScreenState& scr = v.st.screen;
    ++v.st.page_breaks;
    scr.pausing = true;
    int column = scr.column;  // the held row is not drawn yet: the prompt starts the row
    int colour = scr.colour;
    scr.column = 0;
    press_a_key(v);
    if (colour >= 0) set_color(v, colour);
    scr.pausing = false;
    scr.column = column;
    scr.rows = 1;
    release_held(v);
}

// Draws laid-out text, keeping every page within the screen's rows: once
// the cursor reaches the last row of the page, what is drawn there waits.
// When the caller is asked for a key next, it is drawn and the page ends
// there; when a further row follows, the page breaks with a key prompt.
void emit(Visit& v, const std::string& out) {
    ScreenState& scr = v.st.screen;
    if (scr.pausing || v.st.leaving) {
        if (v.st.leaving && !scr.held.empty()) release_held(v);
        draw(v, out);
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\n') continue;
        if (scr.holding) {
            if (i > start) scr.held.push_back({out.substr(start, i - start), -1});
            start = i;
            page_break(v);
        }
        draw(v, std::string_view(out).substr(start, i + 1 - start));
        start = i + 1;
        if (scr.rows >= kScreenRows) scr.holding = true;
    }
    if (start == out.size()) return;
    if (scr.holding) scr.held.push_back({out.substr(start), -1});
    else draw(v, std::string_view(out).substr(start));
}

} // namespace

std::string format_line(const char* format, ...) {
    char buffer[82];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return {};
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

void put_formatted(Visit& v, const char* format, ...) {
    char buffer[82];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    put_text(v, std::string_view(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1)));
}

void put_local(Visit& v, std::string_view text) {
    v.dev.console->write(expand(v, text));
}

void put_text(Visit& v, std::string_view text) {
    emit(v, lay_out(v, expand(v, text)));
}

void send_text(Visit& v, std::string_view bytes) {
    if (!v.st.fossil) {
        for (char ch : bytes) send_char(v, static_cast<unsigned char>(ch));
        return;
    }
    std::string seven_bit;
    if (!v.st.ansi) {
        seven_bit.assign(bytes);
        strip_high_bits(seven_bit);
        bytes = seven_bit;
    }
    // As send_char would queue them one by one, pushed out each time the
    // queue reaches the high-water mark, in as few pieces as that allows.
    while (!bytes.empty() && !v.st.carrier_gone) {
        std::size_t queued = v.dev.line->pending_output();
        std::size_t piece = std::min(bytes.size(), queued < kLineHighWater ? kLineHighWater - queued : 1);
        v.dev.line->transmit(bytes.data(), piece);
        bytes.remove_prefix(piece);
        if (v.dev.line->pending_output() >= kLineHighWater) drain_line(v, 10.0);
    }
}

void send_char(Visit& v, unsigned char c) {
    if (v.st.carrier_gone) return;  // remote output has stopped for this visit
    if (!v.st.ansi) c &= 0x7F;
    if (v.st.fossil) {
        char ch = static_cast<char>(c);
        v.dev.line->transmit(&ch, 1);
        if (v.dev.line->pending_output() >= kLineHighWater) drain_line(v, 10.0);
        return;
    }
    SerialPort* port = open_serial(v);
    if (port == nullptr) return;
    long start = whole_seconds(v);
    long now = start;
    // During the farewell the ring wait is cut short (see give_up_remote).
    long limit = v.st.leaving ? static_cast<long>(kLeavingStallLimit) : 10;
    if (port->port_output_count() > 100) {
        for (;;) {
            now = whole_seconds(v);
            line_pause(v, 0.2);
            if (hung_up_while_waiting(v)) return;
            if (port->port_output_count() < 80 || now - start >= limit) break;
        }
    }
    if (now - start >= limit) {
        if (!v.st.leaving) leave_stalled(v);
        give_up_remote(v);
        return;
    }
    while (port->port_put(c) == -1) {
        now = whole_seconds(v);
        if (now - start > 15 && !v.st.leaving) leave_stalled(v);
        if (v.st.leaving && now - start > kLeavingStallLimit) {
            give_up_remote(v);
            return;
        }
        line_pause(v, 0.05);
        if (hung_up_while_waiting(v)) return;
    }
}

void flush_output(Visit& v) {
    v.dev.console->flush();
    if (v.st.remote && v.st.fossil && v.dev.line != nullptr && v.dev.line->pending_output() > 0)
        drain_line(v, 10.0);
}

void set_color(Visit& v, int attribute) {
    if (!v.st.ansi) return;
    ScreenState& scr = v.st.screen;
    scr.colour = attribute;
    if (scr.holding && !scr.pausing && !v.st.leaving) {
        scr.held.push_back({std::string(), attribute});
        return;
    }
    colour_out(v, attribute);
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t gap = 0;  // the blanks before the word, kept between words on a line
        while (i < text.size() && text[i] == ' ') ++i, ++gap;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(i, end - i);
        i = end;
        if (word.empty()) break;
        if (!line.empty() && line.size() + gap + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        while (line.empty() && word.size() > width) {
            lines.emplace_back(word.substr(0, width));
            word.remove_prefix(width);
        }
        if (!line.empty()) line.append(gap, ' ');
        line += word;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

void center(Visit& v, std::string_view text) {
    int width = v.st.line_width;
    int length = static_cast<int>(text.size());
    if (width <= 40 && length > width) {
        // Too long for a 40-column line: each piece of it centred on its own.
        std::size_t body = text.find_last_not_of('\n') + 1;
        for (const std::string& piece : wrap_words(text.substr(0, body), static_cast<std::size_t>(width - 2)))
            center(v, piece);
        for (std::size_t i = body; i < text.size(); ++i) put_text(v, "\n");
        return;
    }
    if (length + 2 >= width) {
        std::string t(text);
        put_formatted(v, "%s\r\n", t.c_str());
        return;
    }
    std::string line(static_cast<std::size_t>((width - length) / 2), ' ');
    line += text;
    if (static_cast<int>(line.size()) < width - 2) line.append(static_cast<std::size_t>(width - 2) - line.size(), ' ');
    line += "\r\n";
    put_text(v, line);
}

void clear_screen(Visit& v) {
    ScreenState& scr = v.st.screen;
    if (!scr.held.empty()) release_held(v);
    int colour = scr.colour;
    scr = ScreenState{};
    scr.colour = colour;
    v.dev.console->clear();
    if (!v.st.remote) return;
    if (!v.st.leaving && hang_up_known(v)) leave_door(v);
    std::string local_name = "(" + v.k.me.user_name + ")\n";
    if (v.st.ansi) {
        put_local(v, local_name);
        if (v.st.carrier_gone) return;
        // Clear, then home the cursor: xterm-like clients leave it where it was.
        static const char kClear[] = "\x1b[2J\x1b[H";
        constexpr int kClearLength = sizeof kClear - 1;
        if (v.st.fossil) {
            v.dev.line->transmit(kClear, kClearLength);
        } else {
            for (int i = 0; i < kClearLength && !v.st.carrier_gone; ++i)
                send_clear_char(v, static_cast<unsigned char>(kClear[i]));
        }
    } else {
        // The blank rows scroll the old page away; the new one starts below them.
        for (int i = 0; i < 24; ++i) write_out(v, "\r\n");
        put_local(v, local_name);
    }
}

void press_a_key(Visit& v) {
    set_color(v, 11);
    std::size_t column = static_cast<std::size_t>((v.st.line_width - 23) / 2);
    std::string line(column, ' ');
    line += "<<*>> Press a Key <<*>>";
    if (line.size() < 40) line.append(40 - line.size(), ' ');
    put_text(v, line);
    get_key(v);
    std::string blank(column, ' ');
    blank.append(24, ' ');
    if (blank.size() < line.size()) blank.append(line.size() - blank.size(), ' ');
    put_text(v, "\r" + blank + "\r");
}

void screen_waits(Visit& v) {
    ScreenState& scr = v.st.screen;
    if (scr.pausing) return;
    if (!scr.held.empty() || scr.holding) release_held(v);
    scr.rows = 1;
}

void note_echo(Visit& v, std::string_view bytes) {
    ScreenState& scr = v.st.screen;
    count_rows(v, bytes);
    for (char ch : bytes) {
        if (ch == '\r') scr.column = 0;
        else if (ch == '\b') scr.column = std::max(0, scr.column - 1);
        else if (static_cast<unsigned char>(ch) >= 32) ++scr.column;
    }
}

void release_screen(Visit& v) {
    if (!v.st.screen.held.empty() || v.st.screen.holding) release_held(v);
}

void show_file(Visit& v, std::string_view path) {
    if (v.st.remote && !v.st.fossil && open_serial(v) != nullptr) open_serial(v)->port_flush_input();
    CachedText* text = cached_text(v, path);
    if (text == nullptr) {
        failed_to_open(v, path);
        abort_visit(v);
    }
    if (!(v.st.remote && remote_key_waiting(v))) {
        TextCursor file{text->bytes};
        std::string piece;
        while (read_piece(file, 79, piece)) {
            if (piece.back() != '\n') piece += "\r\n";
            put_text(v, piece);
        }
    }
}

} // namespace vd

// Terminal output: the string printer, the character sender with its stall
// time-outs, colours, centring, clearing, the key prompt and file display.
#include "door/output.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "door/input.h"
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

std::string expand(Visit& v, std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        if (ch == '\n' && (out.empty() || out.back() != '\r')) out.push_back('\r');
        out.push_back(ch);
    }
    if (!v.st.ansi) strip_high_bits(out);
    return out;
}

// Once the way out has begun, a line that stops taking characters gets one
// short wait; after that the rest of the farewell goes to the local screen
// only, so the save is not held up again.
void give_up_remote(Visit& v) { v.st.carrier_gone = true; }

void drain_line(Visit& v, double limit) {
    Line* line = v.dev.line;
    FlushResult r = line->flush(v.st.leaving ? kLeavingStallLimit : limit);
    if (r == FlushResult::drained) return;
    if (r == FlushResult::stalled && !v.st.leaving) leave_door(v);
    // A hung-up line, or one that stalls during the farewell: drop what is queued.
    line->discard_output();
    if (v.st.leaving) give_up_remote(v);
}

// The built-in driver's port once start-up has opened it, else none.
SerialPort* open_serial(Visit& v) { return v.port_open ? v.dev.serial : nullptr; }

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
            v.dev.clock->sleep(0.05);
            now = whole_seconds(v);
        }
    }
    if (now - start > 5 && !v.st.leaving) leave_door(v);
    if (v.st.leaving && now - start >= limit) {
        give_up_remote(v);
        return;
    }
    while (port->port_put(c) == -1) {
        now = whole_seconds(v);
        if (now - start > 6 && !v.st.leaving) leave_door(v);
        if (v.st.leaving && now - start > kLeavingStallLimit) {
            give_up_remote(v);
            return;
        }
        v.dev.clock->sleep(0.05);
    }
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
    std::string copy = expand(v, text);
    v.dev.console->write(copy);
    if (v.st.remote && !v.st.carrier_gone) {
        v.st.carrier_gone = carrier_lost(v);
        if (!v.st.carrier_gone) send_text(v, copy);
    }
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
            v.dev.clock->sleep(0.2);
            if (port->port_output_count() < 80 || now - start >= limit) break;
        }
    }
    if (now - start >= limit) {
        if (!v.st.leaving) leave_door(v);
        give_up_remote(v);
        return;
    }
    while (port->port_put(c) == -1) {
        now = whole_seconds(v);
        if (now - start > 15 && !v.st.leaving) leave_door(v);
        if (v.st.leaving && now - start > kLeavingStallLimit) {
            give_up_remote(v);
            return;
        }
        v.dev.clock->sleep(0.05);
    }
}

void flush_output(Visit& v) {
    v.dev.console->flush();
    if (v.st.remote && v.st.fossil && v.dev.line != nullptr && v.dev.line->pending_output() > 0)
        drain_line(v, 10.0);
}

void set_color(Visit& v, int attribute) {
    if (!v.st.ansi) return;
    v.dev.console->set_color(attribute);
    if (v.st.remote && !v.st.carrier_gone) send_text(v, ansi_sequence(attribute));
}

void center(Visit& v, std::string_view text) {
    int width = v.st.line_width;
    int length = static_cast<int>(text.size());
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
    v.dev.console->clear();
    if (!v.st.remote) return;
    if (!v.st.leaving && carrier_lost(v)) leave_door(v);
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
        for (int i = 0; i < 24; ++i) put_text(v, "\n");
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

void show_file(Visit& v, std::string_view path) {
    if (v.st.remote && !v.st.fossil && open_serial(v) != nullptr) open_serial(v)->port_flush_input();
    std::FILE* file = std::fopen((v.work_dir / std::filesystem::path(std::string(path))).c_str(), "rb");
    if (file == nullptr) {
        failed_to_open(v, path);
        abort_visit(v);
    }
    if (!(v.st.remote && remote_key_waiting(v))) {
        std::string piece;
        while (read_piece(file, 79, piece)) {
            if (piece.back() != '\n') piece += "\r\n";
            put_text(v, piece);
        }
    }
    std::fclose(file);
}

} // namespace vd

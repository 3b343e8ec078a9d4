// Input: the merged key reader with its inactivity and carrier watches, the
// three ways of asking, the carrier check, and the time allowance.
#include "door/input.h"

#include <algorithm>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "door/output.h"
#include "door/printable.h"

namespace vd {
namespace {

// The caller's screen follows the remote echo (or, locally, the console's).
void echo_local(Visit& v, std::string_view bytes) {
    if (!v.st.remote) note_echo(v, bytes);
    v.dev.console->write(bytes);
}

void echo_remote(Visit& v, std::string_view bytes) {
    if (!v.st.remote) return;
    note_echo(v, bytes);
    if (v.st.carrier_gone) return;
    send_text(v, bytes);
}

void echo(Visit& v, std::string_view bytes) {
    echo_remote(v, bytes);
    echo_local(v, bytes);
}

int remote_peek(Visit& v) {
    // A look that found the line open and empty a moment ago stands for one
    // now: the wait that follows wakes at once for anything that came since.
    if (v.st.fossil) return v.dev.line->looked_just_now() ? -1 : v.dev.line->peek();
    return (v.port_open && v.dev.serial != nullptr) ? v.dev.serial->port_peek() : -1;
}

int remote_take(Visit& v) {
    if (v.st.fossil) return v.dev.line->receive();
    return v.dev.serial->port_get();
}

// The next key of the local keyboard with an Enter's LF or NUL dropped; the
// key behind that one is looked for at once, since the keyboard may already
// have handed it over. kNoKey or kKeyboardGone when there is none.
int console_key(Visit& v) {
    for (;;) {
        int key = v.dev.console->poll_key();
        if (key < 0) return key;
        key = fold_enter(v.st.console_after_cr, key);
        if (key >= 0) return key;
    }
}

int local_key(Visit& v) {
    for (;;) {
        flush_output(v);
        if (v.dev.waiter->hangup_signalled() && !v.st.leaving) leave_door(v);
        int key = console_key(v);
        if (key >= 0) return key;
        if (key == kKeyboardGone) {
            note_ending(v, "hung up: the keyboard closed");
            if (!v.st.leaving) leave_door(v);
            return '\r';
        }
        v.dev.waiter->wait(-1.0);
    }
}

} // namespace

int fold_enter(bool& after_cr, int key) {
    if (after_cr && (key == '\n' || key == 0)) {
        after_cr = false;
        return -1;
    }
    after_cr = key == '\r';
    return key == '\n' ? '\r' : key;
}

bool remote_key_waiting(Visit& v) {
    for (;;) {
        int key = remote_peek(v);
        if (key < 0) return false;
        int seen = key & 0x7F;
        if (!(v.st.line_after_cr && (seen == '\n' || seen == 0))) return true;
        remote_take(v);
        v.st.line_after_cr = false;
    }
}

int get_key(Visit& v) {
    screen_waits(v);
    if (!v.st.remote) return local_key(v);
    // The line is asked for its carrier once the screen is complete, before
    // the key is looked for, and again after every wait; the screen's lines
    // themselves go out unchecked (see write_out).
    if (carrier_lost(v)) {
        if (!v.st.leaving) leave_door(v);
        return '\r';
    }
    bool looked = true;
    double start = elapsed(v);
    long start_whole = static_cast<long>(std::floor(start));
    double last_beep = 0.0;
    for (;;) {
        // A key typed ahead is taken at once; what is queued for the caller
        // (its echo, say) goes out before the wait below, so a line typed in
        // one go is echoed in one write rather than one per key.
        if (remote_key_waiting(v)) break;

        double now = elapsed(v);
        if (now - start < 120.0) {
            last_beep = 0.0;
        } else if (now >= last_beep + 10.0) {
            if (static_cast<long>(std::floor(now)) - start_whole > 180 && !v.st.leaving) {
                note_ending(v, "idle: three minutes without a key");
                leave_door(v);
            }
            echo_remote(v, "\a\a");
            v.dev.console->beep();
            v.dev.console->beep();
            last_beep = std::floor(now) + 1.0;
        }
        if (looked ? hang_up_known(v) : carrier_lost(v)) {
            if (!v.st.leaving) leave_door(v);
            return '\r';  // during the farewell nobody is left to answer
        }
        looked = false;
        int key = console_key(v);
        if (key >= 0) return key;

        now = elapsed(v);
        double until = now - start < 120.0 ? start + 120.0 : std::max(last_beep + 10.0, now);
        flush_output(v);
        v.dev.waiter->wait(until);
    }
    // All eight bits: a character from beyond ASCII comes as several bytes,
    // which the line reader takes together.
    return fold_enter(v.st.line_after_cr, remote_take(v));  // never -1: the waiting check took those
}

bool key_within(Visit& v, double seconds) {
    double until = elapsed(v) + seconds;
    for (;;) {
        flush_output(v);
        if (v.st.remote) {
            if (remote_key_waiting(v)) {
                fold_enter(v.st.line_after_cr, remote_take(v));
                return true;
            }
            if (carrier_lost(v)) return false;
        } else if (v.dev.waiter->hangup_signalled()) {
            return false;
        }
        int key = console_key(v);
        if (key >= 0) return true;
        if (key == kKeyboardGone && !v.st.remote) return false;
        if (elapsed(v) >= until) return false;
        v.dev.waiter->wait(until);
    }
}

int get_key_echo(Visit& v) {
    int key = get_key(v);
    std::string ch(1, static_cast<char>(key));
    echo_remote(v, key == '\r' ? std::string("\r\n") : ch);
    echo_local(v, key == '\r' ? std::string("\r\n") : visible_text(ch));
    return key;
}

char ask_choice(Visit& v, std::string_view allowed, char default_choice) {
    for (;;) {
        int key = get_key(v);
        char chosen;
        if (key == '\r' && default_choice != 0) {
            chosen = default_choice;
        } else {
            char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
            if (key == 0 || allowed.find(lower) == std::string_view::npos) continue;
            chosen = static_cast<char>(key);
        }
        echo(v, std::string(1, chosen));
        put_text(v, "\n");
        return static_cast<char>(std::tolower(static_cast<unsigned char>(chosen)));
    }
}

namespace {

// The next key of a typed line with a character from beyond ASCII taken
// whole: the bytes of a UTF-8 sequence are read together, and what the
// character folds to (one or two letters, or nothing) is handed out one key
// at a time. A byte that begins no sequence, or a sequence cut short by a
// key that cannot continue it, is one of the PC character set; that key is
// then the next one.
struct LineKeys {
    std::string ready;  // keys folded from the last character, still to hand out
    int next = -1;      // a key already read that did not continue a sequence

    int take(Visit& v) {
        for (;;) {
            if (!ready.empty()) {
                int key = static_cast<unsigned char>(ready.front());
                ready.erase(0, 1);
                return key;
            }
            int key = next >= 0 ? next : get_key(v);
            next = -1;
            if (key < 0x80) return key;
            std::string sequence(1, static_cast<char>(key));
            std::size_t length = utf8_length(static_cast<unsigned char>(key));
            while (sequence.size() < length) {
                int more = get_key(v);
                if ((more & 0xC0) != 0x80) {
                    next = more;
                    break;
                }
                sequence.push_back(static_cast<char>(more));
            }
            char32_t code = 0;
            if (length > 0 && decode_utf8(sequence, code) == sequence.size()) {
                ready = fold_letter(code);
            } else if (sequence.size() == 1) {
                ready = fold_pc_character(static_cast<unsigned char>(key));
            }  // else a broken sequence, which goes whole
        }
    }
};

enum class Entry { text, field, number };

// Whether a number field holds a number: a sign and digits, blanks after.
bool holds_number(const std::string& typed) {
    std::size_t i = typed.find_first_not_of(' ');
    if (i == std::string::npos) return true;  // nothing typed reads as 0
    if (typed[i] == '+' || typed[i] == '-') ++i;
    std::size_t digits = i;
    while (i < typed.size() && std::isdigit(static_cast<unsigned char>(typed[i]))) ++i;
    return i > digits && typed.find_first_not_of(' ', i) == std::string::npos;
}

void rub_out(Visit& v, std::string& buffer) {
    for (; !buffer.empty(); buffer.pop_back()) echo(v, "\b \b");
}

void read_entry(Visit& v, std::string& buffer, std::size_t max, Entry kind) {
    buffer.clear();
    LineKeys keys;
    for (;;) {
        int key = keys.take(v);
        if (key == 0x7F) key = 8;  // DEL erases, as BS does
        if (key < 8 || key > 126) continue;
        if (key == ' ' && buffer.empty() && kind != Entry::text) continue;
        if (key == '\r') {
            // A number field that holds no number is asked again: the entry
            // is rubbed out and the prompt waits as before.
            if (kind == Entry::number && !holds_number(buffer)) {
                rub_out(v, buffer);
                continue;
            }
            put_text(v, "\n");
            return;
        }
        if (key == 8) {
            if (buffer.empty()) continue;
            echo(v, "\b");
            echo_local(v, " \b");
            echo_remote(v, " \b");
            buffer.pop_back();
            continue;
        }
        // The caller's own terminal gets the key back as typed; the sysop's
        // view shows a control key visibly, so it cannot drive that screen.
        echo_remote(v, std::string(1, static_cast<char>(key)));
        echo_local(v, visible_text(std::string(1, static_cast<char>(key))));
        if (buffer.size() < max) {
            buffer.push_back(static_cast<char>(key));
        } else {
            echo_local(v, "\b \b");
            echo_remote(v, "\b \b");
        }
    }
}

} // namespace

void read_line(Visit& v, std::string& buffer, std::size_t max) { read_entry(v, buffer, max, Entry::text); }

void read_field(Visit& v, std::string& buffer, std::size_t max) { read_entry(v, buffer, max, Entry::field); }

long read_amount(Visit& v, std::size_t max) {
    std::string text;
    read_entry(v, text, max, Entry::number);
    return std::strtol(text.c_str(), nullptr, 10);
}

bool carrier_lost(Visit& v) {
    if (!v.st.remote) return false;
    if (v.dev.waiter->hangup_signalled()) return true;
    if (v.st.fossil) return !v.dev.line->looked_just_now() && !v.dev.line->carrier();
    SerialPort* port = v.port_open ? v.dev.serial : nullptr;
    if (port == nullptr) return true;  // no port is open: nothing reaches the caller
    if (port->port_modem_status() & 0x80) return false;
    line_pause(v, 2.0);
    return (port->port_modem_status() & 0x80) == 0;
}

void line_pause(Visit& v, double seconds) {
    Clock& clock = *v.dev.clock;
    if (v.st.fossil || !v.port_open || v.dev.waiter == nullptr) {
        clock.sleep(seconds);
        return;
    }
    const double until = clock.now() + seconds;
    for (double now = clock.now(); now < until; now = clock.now()) {
        v.dev.waiter->wait(until);
        // A wait that ends at once (a key the door is not reading now, a
        // signal already seen) must not spin: the rest goes in short sleeps,
        // the wire served between them.
        double left = until - clock.now();
        if (clock.now() - now < 0.005 && left > 0) clock.sleep(std::min(0.02, left));
    }
}

bool hang_up_known(Visit& v) {
    if (!v.st.remote) return false;
    if (!v.st.fossil) return carrier_lost(v);
    return v.dev.waiter->hangup_signalled() || v.dev.line->hung_up_noticed();
}

void check_time_left(Visit& v) {
    // Fractional seconds first, then truncated: 300 s allowed and 0.5 s gone leaves 299.
    long remaining = static_cast<long>(static_cast<double>(v.st.time_allowance) - elapsed(v));
    if (remaining < 1) {
        put_text(v, "Times Up!");
        note_ending(v, "time up");
        leave_door(v);
    }
    if (remaining < 300) show_time_left(v, static_cast<int>(remaining));
}

void show_time_left(Visit& v, int seconds) {
    center(v, format_line("You have %d minutes and %d seconds left.", seconds / 60, seconds % 60));
}

void rebuke_jester(Visit& v) {
    set_color(v, 6);
    if (v.k.me.flags & kFlagRuler)
        put_text(v, "Your Majesty, this low humour doth not become thee!\n");
    else
        put_text(v, "Thy wit draws thee ever closer to the headsman's axe!\n");
    press_a_key(v);
}

} // namespace vd

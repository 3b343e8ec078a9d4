// The visit context's own services: the data directory, the clock, the random
// draw, the BBS log and the three ways out. The save that a visit makes on
// its way out belongs to the visit's flow above, which installs it as
// Visit::save_at_leaving. Every line of the log carries the date, the time
// and the node, and every visit closes with one line saying who it was and
// how it ended, so that a log several nodes share reads visit by visit.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "door/visit.h"
#include "door/output.h"
#include "door/printable.h"
#include "platform/real_clock.h"

namespace vd {

std::filesystem::path vd2_path(const Visit& v, std::string_view name) {
    return v.work_dir / "vd2" / std::string(name);
}

double elapsed(Visit& v) { return v.dev.clock->now(); }

void seed_random(Visit& v, std::uint32_t seed) { v.rng_state = seed; }

int random_below(Visit& v, int n) {
    v.rng_state = v.rng_state * 1103515245u + 12345u;
    std::int32_t r = static_cast<std::int32_t>((v.rng_state >> 16) & 0x7FFF);
    return static_cast<int>(static_cast<std::int32_t>(n) * r / 32768);
}

int set_port_hardware(Visit& v, int port, std::uint16_t base, std::uint8_t mask, std::uint8_t vector) {
    if (port != 3 && port != 4) return -1;
    // A line carried FOSSIL-style has no driver table to change.
    return v.dev.serial != nullptr ? v.dev.serial->set_port_hardware(port, base, mask, vector) : 0;
}

namespace {

// The line is gone, as far as can be told without waiting.
bool line_gone(Visit& v) {
    if (!v.st.remote) return false;
    if (v.st.carrier_gone || (v.dev.waiter != nullptr && v.dev.waiter->hangup_signalled())) return true;
    if (v.st.fossil) return v.dev.line == nullptr || !v.dev.line->carrier();
    SerialPort* port = v.port_open ? v.dev.serial : nullptr;
    return port == nullptr || (port->port_modem_status() & 0x80) == 0;
}

// The visit's last line in the log: the caller (and the noble, once known),
// how the visit ended and how long it lasted.
void log_visit_end(Visit& v, int exit_code) {
    std::string how = v.st.ending;
    if (how.empty()) how = v.st.refusal.empty() ? (exit_code == 0 ? "ended" : "failed") : "ended: " + v.st.refusal;
    std::string who = printable_text(v.st.caller_name);
    if (who.empty()) who = "(no caller named)";
    std::string noble = printable_text(v.k.me.noble_name);
    if (!noble.empty() && noble != who) who += " as " + printable_text(noble_title(v)) + noble;
    long seconds = std::lround(std::max(0.0, elapsed(v)));
    log_line(v, "Visit ended: " + who + ": " + how + " (" + std::to_string(seconds / 60) + ":" +
                    (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60) + " on the line)");
}

} // namespace

std::string noble_title(const Visit& v) {
    return v.st.caller_title.empty() ? std::string() : v.st.caller_title + " ";
}

void end_program(Visit& v, int exit_code) {
    release_screen(v);
    flush_output(v);
    log_visit_end(v, exit_code);
    throw VisitEnd{exit_code};
}

void exit_door(Visit& v) {
    if (v.st.remote) {
        if (v.st.fossil) {
            flush_output(v);
            v.dev.line->release();
        } else if (v.dev.serial != nullptr && v.port_open) {
            v.dev.serial->close_port(true);
            v.port_open = false;
        }
    }
    end_program(v, 0);
}

void abort_visit(Visit& v) {
    // Whatever the line does from here (a stall, a hang-up), the way out is
    // this one: no farewell and no save of a half-loaded or half-done kingdom.
    v.st.saving_off = true;
    v.st.leaving = true;
    note_ending(v, v.st.refusal.empty() ? std::string("refused, not operational")
                                        : "refused, not operational: " + v.st.refusal);
    put_text(v, kNotOperational);
    put_text(v, "\n");
    exit_door(v);
}

std::string log_stamp(Clock& clock, int node, bool remote) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    clock.date(year, month, day);
    clock.time_of_day(hour, minute, second);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", year, month, day, hour, minute, second);
    std::string out = stamp;
    if (node > 0) out += "node " + std::to_string(node) + " ";
    else out += remote ? "node ? " : "local ";
    return out;
}

bool append_log(const std::filesystem::path& path, std::string_view stamp, std::string_view text) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return false;
    // The sysop reads the log on a terminal: a name or path from outside
    // shows its control bytes, never sends them.
    std::string shown = std::string(stamp) + visible_text(text, true);
    shown.push_back('\n');
    std::fwrite(shown.data(), 1, shown.size(), file);
    std::fclose(file);
    return true;
}

void log_line(Visit& v, std::string_view text) {
    if (v.st.log_file == "NULL") return;
    std::filesystem::path path(v.st.log_file);
    if (path.is_relative()) path = v.work_dir / path;
    // A visit with no clock of its own (the sysop tool's, with nobody
    // calling) stamps its lines with the machine's.
    if (v.dev.clock == nullptr) {
        RealClock clock;
        append_log(path, log_stamp(clock, v.st.node, v.st.remote), text);
        return;
    }
    append_log(path, log_stamp(*v.dev.clock, v.st.node, v.st.remote), text);
}

void failed_to_open(Visit& v, std::string_view name) {
    std::string line = "Failed to open ";
    line += name;
    if (line.size() > 79) line.resize(79);
    log_line(v, line);
    v.st.refusal = "cannot open " + std::string(name);
}

void note_ending(Visit& v, std::string_view how) {
    if (v.st.ending.empty()) v.st.ending = how;
}

void tell_sysop(Visit& v, std::string_view text) {
    log_line(v, text);
    v.sysop_notes.emplace_back(text);
}

void leave_door(Visit& v) {
    // Set before the farewell: a line that stalls or drops while the farewell
    // goes out must not start the way out a second time.
    v.st.leaving = true;
    bool saving = !v.st.saving_off && v.st.roster_count != 0 && v.save_at_leaving != nullptr;
    note_ending(v, std::string(line_gone(v) ? "hung up" : "quit") + (saving ? "" : ", nothing saved"));
    put_text(v, "\n\n\nReturning you to your BBS...\n\n");
    if (saving) v.save_at_leaving(v);
    clear_screen(v);
    exit_door(v);
}

} // namespace vd

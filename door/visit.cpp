// The visit context's own services: the data directory, the clock, the random
// draw, the BBS log and the three ways out. The save that a visit makes on
// its way out belongs to the visit's flow above, which installs it as
// Visit::save_at_leaving.
#include <cmath>
#include <cstdio>

#include "door/visit.h"
#include "door/output.h"
#include "door/printable.h"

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

void end_program(Visit& v, int exit_code) {
    release_screen(v);
    flush_output(v);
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
    put_text(v, kNotOperational);
    put_text(v, "\n");
    exit_door(v);
}

void log_line(Visit& v, std::string_view text) {
    if (v.st.log_file == "NULL") return;
    std::filesystem::path path(v.st.log_file);
    if (path.is_relative()) path = v.work_dir / path;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return;
    // The sysop reads the log on a terminal: a name or path from outside
    // shows its control bytes, never sends them.
    std::string shown = visible_text(text, true);
    std::fwrite(shown.data(), 1, shown.size(), file);
    std::fputc('\n', file);
    std::fclose(file);
}

void failed_to_open(Visit& v, std::string_view name) {
    std::string line = "Failed to open ";
    line += name;
    if (line.size() > 79) line.resize(79);
    log_line(v, line);
}

void leave_door(Visit& v) {
    // Set before the farewell: a line that stalls or drops while the farewell
    // goes out must not start the way out a second time.
    v.st.leaving = true;
    put_text(v, "\n\n\nReturning you to your BBS...\n\n");
    if (!v.st.saving_off && v.st.roster_count != 0 && v.save_at_leaving != nullptr) v.save_at_leaving(v);
    clear_screen(v);
    exit_door(v);
}

} // namespace vd

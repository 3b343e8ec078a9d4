// The visit context: everything one caller's session shares, passed by
// reference to every operation of the game. A visit ends only through the
// three never-returning exits below, which unwind to run_visit().
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"
#include "records/kingdom.h"

namespace vd {

inline constexpr const char* kVersionText = "3.7";
inline constexpr const char* kNotOperational =
    "Sorry, Valdremor! is not operational at this time.  Please try later\n";

// The caller's screen as the output path has drawn it (see door/output.cpp):
// where the cursor stands, how many rows have been drawn since the caller
// last pressed a key, and what waits to be drawn on the last row.
inline constexpr int kScreenRows = 24;
struct HeldOutput {
    std::string text;    // already laid out, or empty for a colour change
    int attribute = -1;  // the colour, when `text` is empty
};
struct ScreenState {
    int column = 0;       // characters on the cursor's line so far, what is held included
    int drawn_column = 0; // the same, as drawn (the terminal wraps a line past its edge)
    int rows = 1;         // rows drawn since the last key or clear, the cursor's row included
    int colour = -1;      // the last colour set, -1 for none yet
    bool holding = false; // the cursor is on the last row: what is drawn there waits
    bool pausing = false; // the output path's own key prompt is on the screen
    std::vector<HeldOutput> held;
};

// Visit-wide settings and flags, all zero at start unless stated.
struct VisitState {
    std::string today;                  // M/D/YY
    bool first_visit_today = false;
    bool hearings_done = false;
    bool rival_met = false;
    std::string caller_name;            // at most 30 characters
    // "RBBS" (DORINFOn.DEF), "WWIV" (chain.txt), "DOOR32" (DOOR32.SYS),
    // "DOORSYS" (DOOR.SYS) or "LOCAL" (no drop file: --local)
    std::string drop_kind = "RBBS";
    int node = 0;                       // the BBS node, when the drop file tells it
    std::string version = kVersionText;
    std::int32_t time_allowance = 0;    // whole seconds from program start
    std::int32_t dragon_hoard = 0;      // 0: the dragon is slain
    std::string caller_title;           // Lord, Lady, King, Queen
    std::string ruler_title;            // King or Queen
    std::string log_file = "NULL";      // at most 39 characters; "NULL" = no log
    std::string wizard_square;
    bool ansi = false;
    std::string dragon_square;
    int line_width = 80;
    bool carrier_gone = false;
    bool sysop = false;
    bool remote = false;
    int com_port = 0;
    std::uint16_t roster_count = 0;
    std::int32_t baud_rate = 0;
    std::string ruler_display;          // ruler_title, a blank, the ruler's noble name
    std::string current_square;
    PlayerRecord* ruler = nullptr;
    bool leaving = false;
    bool saving_off = true;
    bool fossil = false;
    int parity_code = 0;
    int word_length_code = 3;
    int stop_bit_code = 0;

    // How the visit ended, for the BBS log's last line of the visit ("quit",
    // "hung up", "time up", ...): named by the way out that ends it, the
    // first one named holding. `refusal` is why the visit could not run,
    // for a visit that ends "not operational".
    std::string ending;
    std::string refusal;

    // Small flags kept by the activities.
    bool beggar_rest = false;
    int desert_streak = 0;
    bool duel_fought = false;
    int thug_mark = 0;
    // Strike moves of the caller's armed thug contract (meaningful while
    // thug_mark is 1): the moves_used values at which the villains act.
    int thug_first_move = 0;
    int thug_second_move = 0;
    // The rest of the armed contract as hired: band -1 once it is finished.
    int thug_band = 0;
    std::string thug_hirer, thug_taunt;
    bool thugs_checked = false;         // the caller's contracts were looked up this visit
    bool old_man_told = false;          // the old man has warned the caller this visit
    bool quest_at_camelot = false;
    bool penalties_reviewed = false;    // the penalty review has run this visit
    bool arena_short_listing = false;

    // The last key from the line / the local keyboard was a CR: an LF or NUL
    // right after it completes that Enter and is not a key of its own.
    bool line_after_cr = false;
    bool console_after_cr = false;

    ScreenState screen;
    int page_breaks = 0;                // key prompts the output path added itself
};

// The devices a visit talks through. `line` is set when the caller's channel
// is served FOSSIL-style; `serial` is the built-in driver, when there is one.
struct Devices {
    Clock* clock = nullptr;
    Console* console = nullptr;
    Line* line = nullptr;
    SerialPort* serial = nullptr;
    HardwarePorts* hw = nullptr;
    Waiter* waiter = nullptr;
};

// The drop file as the program read it, once: main reads it to choose the
// caller's channel before the visit starts, and start-up parses the same
// bytes instead of opening the file again. With --local there is no file:
// it holds the login name, which stands in for one.
struct DropFileText {
    bool read = false;          // set once the file was tried
    bool found = false;         // it could be opened
    std::string bytes;          // its contents (drop files are small; a bounded read)
    std::string problem;        // why it cannot be used whatever it holds (not a regular file)
    bool local_login = false;   // --local: no drop file, `login_name` is the caller
    std::string login_name;
};

// How a visit holds the kingdom's lock. A visit run by run_visit holds it
// per command (many callers play side by side) or for the whole visit
// (--one-at-a-time); a Visit made for a test of one operation holds none.
enum class KingdomHold { none, whole_visit, per_command };

// One of the kingdom's files as it was when the visit last read or wrote it: what
// identifies it on disk. Every save gives its files a modification time
// later than the generation in place, so a file that still shows this
// identity holds what the visit knows, even when a save has written a new
// generation over the very same file.
struct FileMark {
    bool known = false;                 // false: nothing known, read the file
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0, changed_ns = 0;
};

// The files of the kingdom as this visit last read or wrote them, and the
// images of its own map and roster at that moment: a command that leaves
// the images as they were writes nothing, and files still as they were need
// no reading.
struct KingdomCopy {
    bool map_read = false;
    bool roster_read = false;
    std::vector<std::uint8_t> counties_file, users_file;
    std::vector<std::uint8_t> counties_base, users_base;
    FileMark counties_mark, users_mark;
    bool held = false;                  // a command holds the kingdom now
    // A full look for an interrupted save (its commit record and every
    // scratch file) was made under the lock this visit; later commands look
    // for the commit record alone.
    bool scratch_checked = false;
    // A command's changes wait to be written: their save failed.
    bool unsaved = false;
};

// A text file of the game (passages, menus, help) as this visit last read
// it, known by what identifies its contents on disk, so that it is read
// again only once it changes (a sysop may edit it while callers play).
struct CachedText {
    std::string path;                   // as asked for, relative to the work directory
    bool readable = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0, changed_ns = 0;
    std::string bytes;
    // Where the passage under each header already looked for begins: the
    // offset just past the header's line, or -1 when no line holds the key.
    std::vector<std::pair<std::string, long>> passages;
};

struct Visit {
    VisitState st;
    DropFileText drop;
    Devices dev;
    Kingdom k;
    std::filesystem::path work_dir = ".";  // holds vd2/, the BBS log and the bulletins
    std::uint32_t rng_state = 1;
    bool seed_fixed = false;               // keep rng_state instead of seeding from the clock
    int kingdom_lock_fd = -1;              // the kingdom's lock while it is held
    bool one_at_a_time = false;            // --one-at-a-time: the whole visit holds the kingdom
    KingdomHold hold = KingdomHold::none;
    KingdomCopy copy;
    int noble_lock_fd = -1;                // marks the caller's noble as in play (per-command holds)
    // The built-in driver's port has been opened by start-up. Until then (and
    // after exit_door closes it) nothing is sent to or read from it: a visit
    // that ends before the port opens must not wait on a port that is not there.
    bool port_open = false;
    // The save a visit makes on its way out (the bulletins, the kingdom, the
    // thugs' contracts), installed by the visit's flow; leave_door calls it
    // unless saving is off.
    void (*save_at_leaving)(Visit& v) = nullptr;
    // The text files read so far (see door/text_cache.h). A deque, so that a
    // file first read while another is being shown never moves the one shown.
    std::deque<CachedText> texts;
    // Why the caller's channel could not be had, for the BBS log when the
    // port then cannot be opened; empty when nothing was wrong with it.
    std::string line_problem;
    // Lines for the sysop's standard error, which the program prints once
    // the visit is over (the caller's channel may be standard I/O until then).
    std::vector<std::string> sysop_notes;
};

// Changes the settable hardware of port 3 or 4 in the built-in driver's
// table (each value only when not 0); -1 for any other port.
int set_port_hardware(Visit& v, int port, std::uint16_t base, std::uint8_t mask, std::uint8_t vector);

// Thrown only by end_program(); caught only by run_visit().
struct VisitEnd {
    int exit_code;
};

// Path of a file in the data directory, e.g. vd2_path(v, "users.vdl").
std::filesystem::path vd2_path(const Visit& v, std::string_view name);

// Seconds since program start, whole and fractional.
double elapsed(Visit& v);

// n * r / 32768 with r a fresh draw 0..32767: 0 .. n-1.
int random_below(Visit& v, int n);
void seed_random(Visit& v, std::uint32_t seed);

[[noreturn]] void leave_door(Visit& v);
[[noreturn]] void abort_visit(Visit& v);
[[noreturn]] void exit_door(Visit& v);
[[noreturn]] void end_program(Visit& v, int exit_code);
// Appends `text` to the BBS log behind the stamp of this visit (the date,
// the time and the node); control bytes are shown in caret notation.
void log_line(Visit& v, std::string_view text);
void failed_to_open(Visit& v, std::string_view name);
// Names how the visit ends (see VisitState::ending); a later name does not
// replace the first.
void note_ending(Visit& v, std::string_view how);
// "Lord ", "Lady ", "King " or "Queen " as the caller is called, once known.
std::string noble_title(const Visit& v);
// Logs `text` and keeps it for the sysop's standard error as well.
void tell_sysop(Visit& v, std::string_view text);

// The stamp that begins every line of the BBS log: "2026-03-01 14:05:33
// node 2 " (the node as the drop file tells it; "local" for a local visit
// that names none, "node ?" for a remote one).
std::string log_stamp(Clock& clock, int node, bool remote);
// Appends one line to the log file at `path`, shown visibly as log_line
// shows it. False when the file cannot be opened.
bool append_log(const std::filesystem::path& path, std::string_view stamp, std::string_view text);

} // namespace vd

// Command-line port options and the four drop-file layouts. The file is read
// once into memory and parsed into DropSettings before anything of the visit
// changes, so a file that cannot be used is refused whole, with what was read
// in the log, instead of leaving a visit half set up. DORINFO and chain.txt
// give each line a field of bounded length; a line too long for its field
// is refused rather than read on as the lines after it, which would shift
// every later field. DOOR32.SYS and DOOR.SYS are read line by line.
#include "door/dropfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/output.h"
#include "door/printable.h"
#include "door/serial_driver.h"
#include "door/textfile.h"

namespace vd {
namespace {

constexpr std::uint16_t kDefaultBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::size_t kCallerNameMax = 30;
constexpr std::size_t kLogNameMax = 39;
// Drop files are a few hundred bytes; a bigger file is read this far only.
constexpr std::size_t kDropFileMax = 64 * 1024;
constexpr std::size_t kLoggedLinesMax = 60;
constexpr std::int32_t kAllowanceMax = 86400 * 7;
constexpr std::int32_t kLocalAllowance = 60 * 60;

bool starts_with_slash(const char* arg) { return arg != nullptr && arg[0] == '/'; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

std::string base_name(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string remove_line_ends(std::string_view text) {
    std::string out;
    for (char ch : text)
        if (ch != '\n' && ch != '\r') out.push_back(ch);
    return out;
}

// One line of the drop file into a field of `max_chars` characters, its
// line end included, as a C string (a NUL in junk ends it); every line read
// is kept for the log. A line that does not fit is refused (false, with the
// problem set) unless `may_run_on`, when the caller deals with the rest.
bool next_line(std::FILE* file, std::size_t max_chars, std::string& out, DropSettings& s,
               bool may_run_on = false) {
    if (!read_piece(file, max_chars, out)) return false;
    bool cut = out.size() == max_chars && out.back() != '\n';
    out = c_string(out);
    s.lines_read.push_back(chomp(out));
    if (cut && !may_run_on) {
        int next = std::fgetc(file);
        if (next != EOF) {
            s.problem = "line " + std::to_string(s.lines_read.size()) + " is longer than the " +
                        std::to_string(max_chars - 1) + " characters it can hold";
            return false;
        }
    }
    return true;
}

// The WWIV log: the data directory and the log's name, one separator between.
std::string join_log_path(std::string_view directory, std::string_view name) {
    std::string path = trim_right(remove_line_ends(directory));
    std::string file = trim_right(remove_line_ends(name));
    if (!path.empty() && !file.empty() && path.back() != '/' && file.front() != '/') path += '/';
    return path + file;
}

long leading_number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// A line that is a whole number and nothing else (blanks around it allowed).
bool whole_number(std::string_view text, long& out) {
    std::string t = trim_both(text);
    if (t.empty() || t.size() > 12) return false;
    char* end = nullptr;
    out = std::strtol(t.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

std::int32_t clamp_seconds(long seconds) {
    if (seconds < 0) return 0;
    if (seconds > kAllowanceMax) return kAllowanceMax;
    return static_cast<std::int32_t>(seconds);
}

std::int32_t minutes_to_seconds(long minutes) {
    if (minutes < 0) return 0;
    if (minutes > kAllowanceMax / 60) return kAllowanceMax;
    return static_cast<std::int32_t>(minutes * 60);
}

// The caller's name as stored: printable characters only, at most 30.
std::string stored_name(std::string_view name) {
    std::string out = printable_text(name);
    if (out.size() > kCallerNameMax) out.resize(kCallerNameMax);
    return trim_both(out);
}

// Consumes the rest of a line whatever its length.
void skip_line(std::FILE* file) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
}

// The port option's number, read as decimal; a huge one is held at the 16-bit
// limit so that it still fails the check against the drop file.
int port_number(const char* text) {
    long n = std::strtol(text, nullptr, 10);
    if (n > 32767) n = 32767;
    if (n < -32768) n = -32768;
    return static_cast<int>(n);
}

std::string short_file(const DropSettings& s, int lines_needed, const char* label, bool at_least) {
    return "it ends after line " + std::to_string(s.lines_read.size()) + ", but a " + label + " has " +
           (at_least ? "at least " : "") + std::to_string(lines_needed) + " lines";
}

void read_dorinfo(std::FILE* file, DropSettings& s) {
    std::string line, sysop_first, sysop_last, sysop_full;
    auto ends = [&] {
        if (s.problem.empty()) s.problem = short_file(s, 12, "DORINFO1.DEF", false);
    };
    if (!next_line(file, 78, line, s)) return ends();            // 1: BBS name
    if (!next_line(file, 78, line, s)) return ends();            // 2: sysop's first name
    sysop_first = trim_right(line);
    if (!next_line(file, 78, line, s)) return ends();            // 3: sysop's last name
    sysop_last = trim_right(line);
    sysop_full = remove_line_ends(sysop_first + " " + sysop_last);

    if (!next_line(file, 78, line, s)) return ends();            // 4: COMn
    std::string port = remove_line_ends(trim_both(line));
    s.com_port = (!port.empty() && std::isdigit(static_cast<unsigned char>(port.back())))
                     ? port.back() - '0'
                     : 0;
    if (s.com_port == 0) s.remote = false;

    if (!next_line(file, 78, line, s, true)) return ends();      // 5: speed, not used
    if (line.empty() || line.back() != '\n') skip_line(file);     // the rest of line 5 is skipped
    if (!next_line(file, 78, line, s)) return ends();            // 6: network flag
    if (!next_line(file, 38, line, s)) return ends();            // 7: caller's first name
    std::string first = trim_right(line);
    if (first == "SYSOP") s.sysop = true;
    if (!next_line(file, 39, line, s)) return ends();            // 8: caller's last name
    std::string name = remove_line_ends(first + " " + trim_right(line));
    if (!s.sysop && name == sysop_full) s.sysop = true;
    if (s.sysop) name = sysop_full;
    s.caller_name = stored_name(name);
    if (s.caller_name.empty()) {
        s.problem = "it names no caller (lines 7 and 8 are blank)";
        return;
    }

    for (int i = 9; i <= 11; ++i)
        if (!next_line(file, 78, line, s)) return ends();
    if (!next_line(file, 78, line, s)) return ends();            // 12: minutes remaining
    s.time_allowance = minutes_to_seconds(leading_number(line));
}

void read_chain(std::FILE* file, DropSettings& s) {
    std::string line;
    auto ends = [&] {
        if (s.problem.empty()) s.problem = short_file(s, 21, "chain.txt", true);
    };
    if (!next_line(file, 78, line, s)) return ends();            // 1: user number
    if (!next_line(file, 78, line, s)) return ends();            // 2: handle
    s.caller_name = stored_name(remove_line_ends(line));
    if (s.caller_name.empty()) {
        s.problem = "it names no caller (line 2 is blank)";
        return;
    }
    for (int i = 3; i <= 5; ++i)
        if (!next_line(file, 78, line, s)) return ends();
    if (!next_line(file, 6, line, s)) return ends();             // 6: sex
    for (int i = 7; i <= 12; ++i)
        if (!next_line(file, 78, line, s)) return ends();
    if (!next_line(file, 78, line, s)) return ends();            // 13: sysop flag
    s.sysop = !line.empty() && line[0] == '1';
    if (!next_line(file, 78, line, s)) return ends();            // 14: ANSI
    s.ansi = leading_number(line) != 0;
    if (!next_line(file, 78, line, s)) return ends();            // 15: remote
    s.remote = leading_number(line) != 0;
    if (!next_line(file, 78, line, s)) return ends();            // 16: seconds remaining
    s.time_allowance = clamp_seconds(leading_number(line));
    if (!next_line(file, 78, line, s)) return ends();            // 17: system data directory
    std::string directory = line;
    if (!next_line(file, 78, line, s)) return ends();            // 18: gfiles directory
    if (!next_line(file, 78, line, s)) return ends();            // 19: sysop log file name
    std::string log = join_log_path(directory, line);
    if (log.size() > kLogNameMax) log.resize(kLogNameMax);
    s.log_file = log;
    if (!next_line(file, 78, line, s)) return ends();            // 20: speed, not used
    if (!next_line(file, 78, line, s)) return ends();            // 21: port
    long port = leading_number(line);
    s.com_port = (port >= 0 && port <= 99) ? static_cast<int>(port) : 0;
    if (s.com_port == 0) s.remote = false;
}

// DOOR32.SYS and DOOR.SYS: whole lines, CR LF or LF, blanks trimmed.
std::vector<std::string> whole_lines(const std::string& bytes, DropSettings& s) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = chomp(bytes.substr(at, end - at));
        s.lines_read.push_back(line);
        lines.push_back(trim_both(c_string(line)));
        at = end + 1;
    }
    return lines;
}

void read_door32(const std::string& bytes, DropSettings& s) {
    std::vector<std::string> line = whole_lines(bytes, s);
    if (line.size() < 11) {
        s.problem = short_file(s, 11, "DOOR32.SYS", false);
        return;
    }
    long number = 0;
    if (!whole_number(line[0], number) || number < 0 || number > 2) {
        s.problem = "line 1 (comm type) is \"" + line[0] + "\", not 0 (local), 1 (serial) or 2 (telnet)";
        return;
    }
    s.comm_type = static_cast<int>(number);
    if (s.comm_type == 0) {
        s.remote = false;
    } else {
        // The handle matters only when it chooses the channel; a BBS that
        // runs the door on standard I/O may write anything here.
        if (whole_number(line[1], number) && number >= 0 && number <= (1 << 20)) s.handle = static_cast<int>(number);
        s.com_port = 1;  // a remote caller; the handle, not a port number, says where
    }
    if (whole_number(line[2], number) && number > 0 && number <= 0x7FFFFFFF)
        s.baud_rate = static_cast<std::int32_t>(number);
    s.caller_name = stored_name(line[6]);                       // the handle (alias)
    if (s.caller_name.empty()) s.caller_name = stored_name(line[5]);  // else the real name
    if (s.caller_name.empty()) {
        s.problem = "it names no caller (lines 6 and 7 are blank)";
        return;
    }
    if (!whole_number(line[8], number)) {
        s.problem = "line 9 (minutes left) is \"" + line[8] + "\", not a number";
        return;
    }
    s.time_allowance = minutes_to_seconds(number);
    s.ansi = whole_number(line[9], number) && number >= 1;
    if (whole_number(line[10], number) && number > 0 && number < 100000) s.node = static_cast<int>(number);
}

void read_door_sys(const std::string& bytes, DropSettings& s) {
    std::vector<std::string> line = whole_lines(bytes, s);
    if (line.size() < 20) {
        s.problem = short_file(s, 20, "DOOR.SYS", true);
        return;
    }
    // Line 1: COMn: (the colon may be missing); COM0: is a local caller.
    std::string port = lower(line[0]);
    if (!port.empty() && port.back() == ':') port.pop_back();
    long number = 0;
    if (port.size() < 4 || port.compare(0, 3, "com") != 0 || !whole_number(port.substr(3), number) ||
        number < 0 || number > 99) {
        s.problem = "line 1 is \"" + line[0] + "\", not a port such as COM1: (COM0: for a local caller)";
        return;
    }
    s.com_port = static_cast<int>(number);
    if (s.com_port == 0) s.remote = false;
    if (whole_number(line[1], number) && number > 0 && number <= 0x7FFFFFFF)
        s.baud_rate = static_cast<std::int32_t>(number);
    if (whole_number(line[3], number) && number > 0 && number < 100000) s.node = static_cast<int>(number);
    std::string name = line[9];
    if (line.size() >= 35 && !line[34].empty() && name == line[34]) s.sysop = true;
    s.caller_name = stored_name(name);
    if (s.caller_name.empty()) {
        s.problem = "it names no caller (line 10 is blank)";
        return;
    }
    if (whole_number(line[17], number) && number > 0) {
        s.time_allowance = clamp_seconds(number);               // seconds remaining
    } else if (whole_number(line[18], number)) {
        s.time_allowance = minutes_to_seconds(number);
    } else {
        s.problem = "lines 18 and 19 (seconds and minutes left) are \"" + line[17] + "\" and \"" + line[18] +
                    "\", not numbers";
        return;
    }
    s.ansi = lower(line[19]) == "gr";
}

// The node a DORINFOn.DEF's name tells: 1-9, or A... for nodes above 9.
int dorinfo_node(std::string_view path) {
    std::string name = lower(base_name(path));
    if (name.size() != 12 || name.compare(0, 7, "dorinfo") != 0 || name.compare(8, 4, ".def") != 0) return 0;
    char n = name[7];
    if (n >= '1' && n <= '9') return n - '0';
    if (n >= 'a' && n <= 'z') return n - 'a' + 10;
    return 0;
}

void log_drop_problem(Visit& v, const std::string& path, const DropSettings& s) {
    if (v.st.drop_kind == "LOCAL") {  // --local reads no drop file: the login name stands in for one
        log_line(v, "The local login cannot play: " + s.problem);
        v.st.refusal = "the local login cannot play";
        return;
    }
    log_line(v, "Drop file " + drop_problem_text(path, v.st.drop_kind, s));
    v.st.refusal = "drop file " + path + " cannot be used";
    for (std::size_t i = 0; i < s.lines_read.size() && i < kLoggedLinesMax; ++i)
        log_line(v, format_line("    line %d: ", static_cast<int>(i + 1)) + s.lines_read[i]);
    if (s.lines_read.size() > kLoggedLinesMax)
        log_line(v, format_line("    (%d more lines)", static_cast<int>(s.lines_read.size() - kLoggedLinesMax)));
}

} // namespace

bool is_port_option(std::string_view arg) {
    if (arg.empty() || arg[0] != '/') return false;
    for (char ch : arg.substr(1))
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

std::string drop_file_argument(int argc, const char* const* argv) {
    if (argc > 1 && !is_port_option(argv[1])) return argv[1];
    return "dorinfo1.def";
}

std::string drop_kind_of(std::string_view path) {
    std::string name = lower(base_name(path));
    if (name == "door32.sys") return "DOOR32";
    if (name == "door.sys") return "DOORSYS";
    if (names_chain_file(path)) return "WWIV";
    return "RBBS";
}

const char* drop_kind_label(std::string_view kind) {
    if (kind == "WWIV") return "chain.txt";
    if (kind == "DOOR32") return "DOOR32.SYS";
    if (kind == "DOORSYS") return "DOOR.SYS";
    return "DORINFO1.DEF";
}

std::string drop_problem_text(std::string_view path, std::string_view kind, const DropSettings& s) {
    return std::string(path) + " cannot be read as a " + drop_kind_label(kind) + ": " + s.problem;
}

DropFileText load_drop_file(const std::filesystem::path& work_dir, const std::string& path) {
    DropFileText text;
    text.read = true;
    std::filesystem::path full(path);
    if (full.is_relative()) full = work_dir / full;
    // Without blocking: a named pipe in the drop file's place must not hold
    // the door in open() until something writes to it.
    int fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return text;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // A directory opens but cannot be read: that is a drop file not found.
        int saved = errno;
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : saved;
        return text;
    }
    text.found = true;
    if (!S_ISREG(info.st_mode)) {
        text.problem = std::string("it is ") +
                       (S_ISFIFO(info.st_mode)   ? "a named pipe"
                        : S_ISSOCK(info.st_mode) ? "a socket"
                                                 : "a device") +
                       ", not a regular file";
        ::close(fd);
        return text;
    }
    char buffer[4096];
    while (text.bytes.size() < kDropFileMax) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) text.problem = std::string("it cannot be read: ") + std::strerror(errno);
        if (n <= 0) break;
        text.bytes.append(buffer, std::min(static_cast<std::size_t>(n), kDropFileMax - text.bytes.size()));
    }
    ::close(fd);
    return text;
}

DropSettings parse_drop_file(std::string_view kind, const DropFileText& text, std::string_view path) {
    DropSettings s;
    if (text.local_login) {
        s.remote = false;
        s.caller_name = stored_name(text.login_name);
        s.time_allowance = kLocalAllowance;
        if (s.caller_name.empty()) s.problem = "the login name holds no printable character";
        return s;
    }
    if (!text.problem.empty()) {
        s.problem = text.problem;
        return s;
    }
    const std::string& bytes = text.bytes;
    if (bytes.empty()) {
        s.problem = "it is empty";
        return s;
    }
    if (bytes.find('\n') == std::string::npos && bytes.find('\r') != std::string::npos) {
        s.problem = "its lines end in CR alone; it must have LF or CR LF line ends";
        s.lines_read.push_back(bytes.substr(0, 78));
        return s;
    }
    if (kind == "DOOR32") {
        read_door32(bytes, s);
    } else if (kind == "DOORSYS") {
        read_door_sys(bytes, s);
    } else {
        std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        if (file == nullptr) {
            s.problem = std::string("it cannot be read: ") + std::strerror(errno);
            return s;
        }
        if (kind == "WWIV")
            read_chain(file, s);
        else
            read_dorinfo(file, s);
        std::fclose(file);
        if (kind != "WWIV") s.node = dorinfo_node(path);
    }
    return s;
}

bool names_chain_file(std::string_view path) { return lower(base_name(path)).find(".txt") != std::string::npos; }

std::uint16_t fossil_initialise(Visit& v, int /*port_index*/) {
    return v.dev.line != nullptr ? 0x1954 : 0;
}

std::uint16_t parse_hex_option(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    static const char kDigits[] = " 0123456789ABCDEFabcdef";
    std::size_t run = 0;
    while (run < text.size() && text[run] != '\0' && std::strchr(kDigits, text[run]) != nullptr) ++run;
    if (run == 0 || run > 4) return 0;
    // The run is read as a hexadecimal number would be scanned: leading blanks
    // skipped, digits up to the first blank.
    std::size_t i = 0;
    while (i < run && text[i] == ' ') ++i;
    std::uint16_t value = 0;
    for (; i < run && text[i] != ' '; ++i) {
        char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        int digit = ch <= '9' ? ch - '0' : ch - 'A' + 10;
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

// The speed the UART is set to now, read back from its divisor latch (0 when
// the latch holds 0); `lcr` gets the line-control register.
std::int32_t uart_speed(HardwarePorts& hw, std::uint16_t base, std::uint8_t& lcr) {
    lcr = hw.in(static_cast<std::uint16_t>(base + 3));
    hw.out(static_cast<std::uint16_t>(base + 3), 0x80);
    unsigned divisor = hw.in(base) | (static_cast<unsigned>(hw.in(static_cast<std::uint16_t>(base + 1))) << 8);
    hw.out(static_cast<std::uint16_t>(base + 3), lcr);
    return divisor != 0 ? static_cast<std::int32_t>(115200 / divisor) : 0;
}

std::uint16_t uart_base(int port, std::uint16_t base_override) {
    if ((port == 3 || port == 4) && base_override != 0) return base_override;
    return kDefaultBase[port - 1];
}

void read_uart_settings(Visit& v, int port, std::uint16_t base_override) {
    if (port < 1 || port > 4 || v.dev.hw == nullptr) return;
    std::uint8_t lcr = 0;
    v.st.baud_rate = uart_speed(*v.dev.hw, uart_base(port, base_override), lcr);
    v.st.word_length_code = (lcr & 0x03) == 2 ? 2 : 3;
    int parity = lcr & 0x18;
    v.st.parity_code = (parity == 0x18 || parity == 0x08) ? parity : 0;
    v.st.stop_bit_code = (lcr & 0x04) ? 4 : 0;
}

// A DOOR32.SYS speed the built-in driver cannot set (0, or above what the
// UART's divisor reaches) gives way to the speed the UART is set to now, as
// the other layouts take it; the log says so.
void settle_door32_speed(Visit& v, int port, std::uint16_t base_override) {
    if (driver_takes_speed(v.st.baud_rate) || port < 1 || port > 4 || v.dev.hw == nullptr) return;
    std::uint8_t lcr = 0;
    std::int32_t speed = uart_speed(*v.dev.hw, uart_base(port, base_override), lcr);
    log_line(v, "DOOR32.SYS line 3: the speed " + std::to_string(v.st.baud_rate) +
                    " cannot be set on the serial port; keeping the port's " + std::to_string(speed));
    v.st.baud_rate = speed;
}

void read_drop_file(Visit& v, const std::string& path, std::uint16_t base_override) {
    if (!v.drop.read) v.drop = load_drop_file(v.work_dir, path);
    if (!v.drop.found && !v.drop.local_login) {
        // No drop file means no log named by it yet; the sysop still has to
        // learn why the door did not run.
        if (v.st.log_file == "NULL") v.st.log_file = "sysmsgs.vd2";
        failed_to_open(v, path);
        abort_visit(v);
    }
    DropSettings s = parse_drop_file(v.st.drop_kind, v.drop, path);
    if (!s.problem.empty()) {
        if (v.st.log_file == "NULL") v.st.log_file = "sysmsgs.vd2";
        log_drop_problem(v, path, s);
        abort_visit(v);
    }
    VisitState& st = v.st;
    st.ansi = s.ansi;
    st.remote = s.remote;
    st.com_port = s.com_port;
    st.caller_name = s.caller_name;
    st.sysop = s.sysop;
    st.time_allowance = s.time_allowance;
    st.log_file = s.log_file;
    st.node = s.node;
    if (s.baud_rate != 0) st.baud_rate = s.baud_rate;
    if (!st.remote) {
        st.baud_rate = 0;
    } else if (fossil_initialise(v, st.com_port - 1) == 0x1954) {
        // On this system the BBS hands the caller over as a channel the OS
        // owns; when one is configured it carries every layout's caller.
        st.fossil = true;
    } else if (v.st.drop_kind != "DOOR32") {
        read_uart_settings(v, st.com_port, base_override);
    } else {
        settle_door32_speed(v, st.com_port, base_override);
    }
    st.line_width = 80;
}

int first_port_option(int argc, const char* const* argv) {
    return argc > 1 && !is_port_option(argv[1]) ? 2 : 1;
}

PortOptions read_port_options(int argc, const char* const* argv, int first_option) {
    PortOptions o;
    if (first_option < argc && argv[first_option][0] != '\0') {
        o.given = true;
        o.port = port_number(argv[first_option] + 1);
        if (o.port != 0) {
            for (int i = 0; i < 3; ++i) {
                int at = first_option + 1 + i;
                if (at >= argc || !starts_with_slash(argv[at]) || std::strlen(argv[at]) <= 1) break;
                o.values[i] = parse_hex_option(argv[at] + 1);
            }
        }
    }
    return o;
}

void parse_command_line(Visit& v, int argc, const char* const* argv) {
    const bool local = v.drop.local_login;
    // --local names no drop file (main takes no path with it): the drop-file
    // path is the default one and any first argument counts as a port option.
    const int path_argc = local ? 1 : argc;
    const std::string path = drop_file_argument(path_argc, argv);
    v.st.drop_kind = local ? "LOCAL" : drop_kind_of(path);
    const PortOptions given = read_port_options(argc, argv, first_port_option(path_argc, argv));
    read_drop_file(v, path, given.values[0]);
    if (given.given && given.port != 0) {
        if (given.port != v.st.com_port) {
            log_line(v, "Command line Port not the same as Port in user file!\n");
            v.st.refusal = "the command line's port is not the drop file's";
            abort_visit(v);
        }
        if (set_port_hardware(v, given.port, given.values[0], static_cast<std::uint8_t>(given.values[1]),
                              static_cast<std::uint8_t>(given.values[2])) != 0) {
            log_line(v, "Command line comm port data error.\n");
            v.st.refusal = "the command line's port options cannot be used";
            abort_visit(v);
        }
    }
}

} // namespace vd

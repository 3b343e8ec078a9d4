// Command-line port options and the two drop-file layouts. A drop file that
// is short simply leaves the remaining fields as they were; an overlong line
// spills into the next read, as a bounded line reader does.
#include "door/dropfile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/textfile.h"

namespace vd {
namespace {

constexpr std::uint16_t kDefaultBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::size_t kCallerNameMax = 30;
constexpr std::size_t kLogNameMax = 39;

bool starts_with_slash(const char* arg) { return arg != nullptr && arg[0] == '/'; }


// One line of the drop file as a C string (a NUL in junk ends it).
bool next_line(std::FILE* file, std::size_t max_chars, std::string& out) {
    if (!read_piece(file, max_chars, out)) return false;
    out = c_string(out);
    return true;
}

std::string remove_line_ends(std::string_view text) {
    std::string out;
    for (char ch : text)
        if (ch != '\n' && ch != '\r') out.push_back(ch);
    return out;
}

long leading_number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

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

void read_dorinfo(Visit& v, std::FILE* file, std::uint16_t base_override) {
    std::string line, sysop_first, sysop_last, sysop_full;
    VisitState& st = v.st;
    if (!next_line(file, 78, line)) return;                 // 1: BBS name
    if (!next_line(file, 78, line)) return;                 // 2: sysop's first name
    sysop_first = trim_right(line);
    if (!next_line(file, 78, line)) return;                 // 3: sysop's last name
    sysop_last = trim_right(line);
    sysop_full = remove_line_ends(sysop_first + " " + sysop_last);

    if (!next_line(file, 78, line)) return;                 // 4: COMn
    std::string port = remove_line_ends(trim_both(line));
    st.com_port = (!port.empty() && std::isdigit(static_cast<unsigned char>(port.back())))
                      ? port.back() - '0'
                      : 0;
    if (st.com_port == 0) {
        st.remote = false;
    } else if (fossil_initialise(v, st.com_port - 1) == 0x1954) {
        st.fossil = true;
    } else {
        read_uart_settings(v, st.com_port, base_override);
    }

    if (!next_line(file, 78, line)) return;                 // 5: speed, not used
    if (line.empty() || line.back() != '\n') skip_line(file);  // the rest of line 5 is skipped
    if (!next_line(file, 78, line)) return;                 // 6: network flag
    if (!next_line(file, 38, line)) return;                 // 7: caller's first name
    std::string first = trim_right(line);
    if (first == "SYSOP") st.sysop = true;
    if (!next_line(file, 39, line)) return;                 // 8: caller's last name
    std::string name = remove_line_ends(first + " " + trim_right(line));
    if (!st.sysop && name == sysop_full) st.sysop = true;
    if (st.sysop) name = sysop_full;
    if (name.size() > kCallerNameMax) name.resize(kCallerNameMax);
    st.caller_name = trim_right(name);

    for (int i = 9; i <= 11; ++i)
        if (!next_line(file, 78, line)) return;
    if (!next_line(file, 78, line)) return;                 // 12: minutes remaining
    long minutes = leading_number(line);
    if (minutes < 0) minutes = 0;
    if (minutes > 24L * 60 * 7) minutes = 24L * 60 * 7;
    st.time_allowance = static_cast<std::int32_t>(minutes * 60);
}

void read_chain(Visit& v, std::FILE* file, std::uint16_t base_override) {
    std::string line;
    VisitState& st = v.st;
    if (!next_line(file, 78, line)) return;                 // 1: user number
    if (!next_line(file, 78, line)) return;                 // 2: handle
    std::string handle = remove_line_ends(line);
    if (handle.size() > kCallerNameMax) handle.resize(kCallerNameMax);
    st.caller_name = handle;
    for (int i = 3; i <= 5; ++i)
        if (!next_line(file, 78, line)) return;
    if (!next_line(file, 6, line)) return;                  // 6: sex
    for (int i = 7; i <= 12; ++i)
        if (!next_line(file, 78, line)) return;
    if (!next_line(file, 78, line)) return;                 // 13: sysop flag
    st.sysop = !line.empty() && line[0] == '1';
    if (!next_line(file, 78, line)) return;                 // 14: ANSI
    st.ansi = leading_number(line) != 0;
    if (!next_line(file, 78, line)) return;                 // 15: remote
    st.remote = leading_number(line) != 0;
    if (!next_line(file, 78, line)) return;                 // 16: seconds remaining
    long seconds = leading_number(line);
    if (seconds < 0) seconds = 0;
    if (seconds > 86400L * 7) seconds = 86400L * 7;
    st.time_allowance = static_cast<std::int32_t>(seconds);
    if (!next_line(file, 78, line)) return;                 // 17: system data directory
    std::string log = remove_line_ends(line);
    if (log.size() > kLogNameMax) log.resize(kLogNameMax);
    st.log_file = log;
    if (!next_line(file, 78, line)) return;                 // 18: gfiles directory
    if (!next_line(file, 78, line)) return;                 // 19: sysop log file name
    log += remove_line_ends(line);
    if (log.size() > kLogNameMax) log.resize(kLogNameMax);
    st.log_file = log;
    if (!next_line(file, 78, line)) return;                 // 20: speed
    if (!st.remote) st.baud_rate = 0;
    if (!next_line(file, 78, line)) return;                 // 21: port
    long port = leading_number(line);
    st.com_port = (port >= 0 && port <= 99) ? static_cast<int>(port) : 0;
    // On this system the BBS hands the caller over as a channel the OS owns;
    // when one is configured it carries a WWIV caller too.
    if (st.com_port == 0)
        st.remote = false;
    else if (fossil_initialise(v, st.com_port - 1) == 0x1954)
        st.fossil = true;
    else
        read_uart_settings(v, st.com_port, base_override);
}

} // namespace

bool names_chain_file(std::string_view path) {
    for (std::size_t i = 0; i + 4 <= path.size(); ++i)
        if (path[i] == '.' && std::tolower(static_cast<unsigned char>(path[i + 1])) == 't' &&
            std::tolower(static_cast<unsigned char>(path[i + 2])) == 'x' &&
            std::tolower(static_cast<unsigned char>(path[i + 3])) == 't')
            return true;
    return false;
}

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

void read_uart_settings(Visit& v, int port, std::uint16_t base_override) {
    if (port < 1 || port > 4 || v.dev.hw == nullptr) return;
    std::uint16_t base = kDefaultBase[port - 1];
    if ((port == 3 || port == 4) && base_override != 0) base = base_override;
    HardwarePorts& hw = *v.dev.hw;
    std::uint8_t lcr = hw.in(static_cast<std::uint16_t>(base + 3));
    hw.out(static_cast<std::uint16_t>(base + 3), 0x80);
    unsigned divisor = hw.in(base) | (static_cast<unsigned>(hw.in(static_cast<std::uint16_t>(base + 1))) << 8);
    v.st.baud_rate = divisor != 0 ? static_cast<std::int32_t>(115200 / divisor) : 0;
    v.st.word_length_code = (lcr & 0x03) == 2 ? 2 : 3;
    int parity = lcr & 0x18;
    v.st.parity_code = (parity == 0x18 || parity == 0x08) ? parity : 0;
    v.st.stop_bit_code = (lcr & 0x04) ? 4 : 0;
    hw.out(static_cast<std::uint16_t>(base + 3), lcr);
}

void read_drop_file(Visit& v, const std::string& path, std::uint16_t base_override) {
    std::filesystem::path full(path);
    if (full.is_relative()) full = v.work_dir / full;
    std::FILE* file = std::fopen(full.c_str(), "rb");
    if (file == nullptr) {
        // No drop file means no log named by it yet; the sysop still has to
        // learn why the door did not run.
        if (v.st.log_file == "NULL") v.st.log_file = "sysmsgs.vd2";
        failed_to_open(v, path);
        abort_visit(v);
    }
    v.st.ansi = false;
    v.st.remote = true;
    if (v.st.drop_kind == "WWIV") {
        read_chain(v, file, base_override);
    } else {
        read_dorinfo(v, file, base_override);
        v.st.log_file = "sysmsgs.vd2";
    }
    v.st.line_width = 80;
    std::fclose(file);
}

void parse_command_line(Visit& v, int argc, const char* const* argv) {
    std::string path = "dorinfo1.def";
    v.st.drop_kind = "RBBS";
    int first_option = 1;
    if (argc > 1 && !starts_with_slash(argv[1])) {
        path = argv[1];
        v.st.drop_kind = names_chain_file(path) ? "WWIV" : "RBBS";
        first_option = 2;
    }
    int port = 0;
    std::uint16_t options[3] = {0, 0, 0};
    bool port_given = false;
    if (first_option < argc && argv[first_option][0] != '\0') {
        port_given = true;
        port = port_number(argv[first_option] + 1);
        if (port != 0) {
            for (int i = 0; i < 3; ++i) {
                int at = first_option + 1 + i;
                if (at >= argc || !starts_with_slash(argv[at]) || std::strlen(argv[at]) <= 1) break;
                options[i] = parse_hex_option(argv[at] + 1);
            }
        }
    }
    read_drop_file(v, path, options[0]);
    if (port_given && port != 0) {
        if (port != v.st.com_port) {
            log_line(v, "Command line Port not the same as Port in user file!\n");
            abort_visit(v);
        }
        if (set_port_hardware(v, port, options[0], static_cast<std::uint8_t>(options[1]),
                              static_cast<std::uint8_t>(options[2])) != 0) {
            log_line(v, "Command line comm port data error.\n");
            abort_visit(v);
        }
    }
}

} // namespace vd

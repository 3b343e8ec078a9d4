// The program entry on Linux: takes our own "--" options off the command
// line, learns from the drop file whether the caller is local or remote,
// wires the real devices for that case (the caller's channel, the local
// console, the clock, the emulated PC with its UARTs and the waiter), and
// runs the visit. With --no-fossil the caller's channel is bridged to the
// emulated UART of the port, and the door's own serial driver carries it.
// The DOS-style arguments go to the visit untouched.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "door/dropfile.h"
#include "door/printable.h"
#include "door/serial_driver.h"
#include "door/visit.h"
#include "platform/consoles.h"
#include "platform/descriptor.h"
#include "platform/emulated_pc.h"
#include "platform/fd_line.h"
#include "platform/login.h"
#include "platform/poll_waiter.h"
#include "platform/real_clock.h"
#include "platform/signals.h"
#include "platform/uart_wire.h"
#include "visit/lifecycle.h"

namespace {

constexpr int kExitBadOption = 2;
// Seconds a stalled sysop screen beside a remote caller may hold the visit.
constexpr double kSysopViewStall = 2.0;

const char kUsage[] =
    "Usage: valdremor [options] [dropfile] [/port [/base [/mask [/vector]]]]\n"
    "\n"
    "The BBS starts the door once per caller in the directory that holds vd2/.\n"
    "dropfile is a DORINFOn.DEF (the default is dorinfo1.def), a chain.txt, a\n"
    "DOOR32.SYS or a DOOR.SYS, told apart by the file's name; an absolute path\n"
    "is fine. Its port line says where the caller is: COM0 (DOOR32.SYS comm\n"
    "type 0) plays at the local terminal, any other port means a remote caller\n"
    "on the channel chosen below; a DOOR32.SYS of comm type 1 or 2 names the\n"
    "caller's descriptor itself.\n"
    "/port, /base, /mask and /vector describe a non-standard third or fourth\n"
    "serial port, in hexadecimal.\n"
    "\n"
    "The caller's channel (remote callers):\n"
    "  --stdio         standard input and output, as most Linux BBSes run doors\n"
    "                  (the default); a terminal there is put in raw mode and\n"
    "                  restored at exit; the local view goes nowhere\n"
    "  --socket=N      the connected socket on descriptor N (Synchronet %H,\n"
    "                  DOOR32.SYS line 2)\n"
    "  --tty=PATH      a terminal device such as /dev/ttyS0 or a pty slave;\n"
    "                  on a serial port without CLOCAL, carrier is DCD\n"
    "  --connect=PORT  connect to the BBS listening on 127.0.0.1:PORT and play\n"
    "                  over that socket (ENiGMA's socket mode)\n"
    "  --telnet        the socket is a raw telnet connection the BBS has not\n"
    "                  stripped: negotiate character mode and escape 255 on\n"
    "                  output (telnet commands in input are always dropped)\n"
    "  --no-fossil     drive the port with the door's built-in UART driver: the\n"
    "                  channel above is wired to an emulated 8250, and every\n"
    "                  byte passes the driver's rings, interrupts and XON/XOFF\n"
    "\n"
    "Other options:\n"
    "  --local-view=FILE  append what the sysop's screen would show to FILE\n"
    "                  (remote callers; otherwise the sysop's terminal, when\n"
    "                  standard input is one, shows it)\n"
    "  --seed=N        fixed random seed, to replay a visit\n"
    "  --stats=FILE    append the channel's write counts to FILE at exit\n"
    "  --date=Y-M-D    play as if today were that date (e.g. 2026-03-01), to\n"
    "                  replay or test a run of days without moving the clock\n"
    "  --local         a local visit without a drop file: the login name is\n"
    "                  the caller (for starting the door by hand)\n"
    "  --one-at-a-time one visit holds the kingdom from arrival to farewell and\n"
    "                  callers on other nodes are turned away meanwhile (by\n"
    "                  default callers play side by side, each command holding\n"
    "                  the kingdom only while it runs)\n"
    "  --version       the door's version\n"
    "  --help          this text\n"
    "\n"
    "Local play uses standard input/output when both are a terminal, else the\n"
    "controlling terminal; with neither, keys come from standard input unless\n"
    "it is closed or /dev/null, and the visit ends at the first prompt.\n"
    "SIGHUP and SIGTERM count as a hang-up: the door says farewell, saves and\n"
    "exits 0.\n"
    "\n"
    "Exit codes: 0 the visit ended (also after a hang-up or a data error shown\n"
    "to the caller), 1 the port could not be opened (or the door failed\n"
    "unexpectedly), 2 a bad option of ours.\n";

enum class ChannelKind { stdio, socket, tty, connect };

const char kOneChannel[] = "choose one of --stdio, --socket, --tty and --connect";

struct DoorOptions {
    ChannelKind channel = ChannelKind::stdio;
    bool channel_given = false;
    int socket_fd = -1;
    bool socket_from_drop_file = false;  // DOOR32.SYS line 2 named it, not --socket
    std::string tty_path;
    int connect_port = 0;
    bool telnet = false;
    std::string local_view;
    bool seed_given = false;
    std::uint32_t seed = 0;
    bool no_fossil = false;
    bool help = false;
    bool version = false;
    bool local = false;
    bool one_at_a_time = false;
    std::string stats_path;
    int date_year = 0, date_month = 0, date_day = 0;  // year 0: today
    std::vector<const char*> dos_args;  // argv[0] and every argument not ours
};

bool parse_number(std::string_view text, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text.size() > 20) return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > max) return false;
    }
    out = value;
    return true;
}

bool option_value(std::string_view arg, std::string_view name, std::string_view& value) {
    if (arg.substr(0, name.size()) != name) return false;
    value = arg.substr(name.size());
    return true;
}

// Returns an error text, or an empty string when the options are good.
std::string parse_options(int argc, char** argv, DoorOptions& o) {
    o.dos_args.push_back(argc > 0 ? argv[0] : "valdremor");
    auto set_channel = [&](ChannelKind kind) -> bool {
        if (o.channel_given && o.channel != kind) return false;
        o.channel = kind;
        o.channel_given = true;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.substr(0, 2) != "--") {
            o.dos_args.push_back(argv[i]);
            continue;
        }
        std::string_view value;
        unsigned long long number = 0;
        if (arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--local") {
            o.local = true;
        } else if (arg == "--stdio") {
            if (!set_channel(ChannelKind::stdio)) return kOneChannel;
        } else if (option_value(arg, "--socket=", value)) {
            if (!parse_number(value, 1 << 20, number)) return "--socket needs a descriptor number";
            if (!set_channel(ChannelKind::socket)) return kOneChannel;
            o.socket_fd = static_cast<int>(number);
        } else if (option_value(arg, "--tty=", value)) {
            if (value.empty()) return "--tty needs a device path";
            if (!set_channel(ChannelKind::tty)) return kOneChannel;
            o.tty_path = std::string(value);
        } else if (option_value(arg, "--connect=", value)) {
            if (!parse_number(value, 65535, number) || number == 0) return "--connect needs a port number from 1 to 65535";
            if (!set_channel(ChannelKind::connect)) return kOneChannel;
            o.connect_port = static_cast<int>(number);
        } else if (arg == "--telnet") {
            o.telnet = true;
        } else if (option_value(arg, "--local-view=", value)) {
            if (value.empty()) return "--local-view needs a file name";
            o.local_view = std::string(value);
        } else if (option_value(arg, "--seed=", value)) {
            if (!parse_number(value, 0xFFFFFFFFull, number)) return "--seed needs a number from 0 to 4294967295";
            o.seed_given = true;
            o.seed = static_cast<std::uint32_t>(number);
        } else if (option_value(arg, "--stats=", value)) {
            if (value.empty()) return "--stats needs a file name";
            o.stats_path = std::string(value);
        } else if (option_value(arg, "--date=", value)) {
            if (!vd::parse_calendar_date(value, o.date_year, o.date_month, o.date_day))
                return "--date needs a calendar date as YEAR-MONTH-DAY, e.g. 2026-03-01";
        } else if (arg == "--one-at-a-time") {
            o.one_at_a_time = true;
        } else if (arg == "--no-fossil") {
            o.no_fossil = true;
        } else {
            return "unknown option " + std::string(arg);
        }
    }
    if (o.local && o.dos_args.size() > 1) return "--local plays without a drop file or port options";
    return {};
}

// A note for the sysop on standard error, unless standard error is the very
// channel the caller reads (a BBS may hand a door one pty for all three).
void sysop_note(const DoorOptions& o, const std::string& text) {
    struct stat err {}, out {};
    if (o.channel == ChannelKind::stdio && fstat(2, &err) == 0 && fstat(1, &out) == 0 &&
        ((err.st_dev == out.st_dev && err.st_ino == out.st_ino) ||
         (S_ISCHR(err.st_mode) && S_ISCHR(out.st_mode) && err.st_rdev == out.st_rdev)))
        return;
    std::fprintf(stderr, "valdremor: %s\n", text.c_str());
}

// Learns who the caller is before the visit starts, since the channel and the
// console must be chosen first. Loads the drop file into `text` (with --local,
// the login name in its place), which the visit parses again from the same
// bytes, reporting any fault in the BBS log; the sysop's console hears of it
// here. Sets `com_port` from the file, and when a DOOR32.SYS names the
// caller's descriptor switches the channel to it unless one was chosen.
// Returns true for a remote caller.
bool learn_the_caller(DoorOptions& o, vd::DropFileText& text, int& com_port) {
    if (o.local) {
        text.read = true;
        text.local_login = true;
        text.login_name = vd::login_name();
        if (text.login_name.empty()) text.login_name = "Newcomer";
        return false;
    }
    int argc = static_cast<int>(o.dos_args.size());
    std::string path = vd::drop_file_argument(argc, o.dos_args.data());
    text = vd::load_drop_file(".", path);
    if (!text.found) {
        sysop_note(o, "cannot read the drop file " + path + ": " + std::strerror(errno));
        return false;
    }
    std::string kind = vd::drop_kind_of(path);
    vd::DropSettings drop = vd::parse_drop_file(kind, text, path);
    if (!drop.problem.empty()) {
        sysop_note(o, "drop file " + vd::visible_text(vd::drop_problem_text(path, kind, drop)) +
                          " (what was read is in the BBS log)");
        return false;
    }
    // DOOR32.SYS names the caller's line itself: its handle is the inherited
    // descriptor, unless the sysop chose a channel on the command line.
    if (drop.comm_type > 0 && !o.channel_given) {
        if (drop.handle >= 0) {
            o.channel = ChannelKind::socket;
            o.socket_fd = drop.handle;
            o.socket_from_drop_file = true;
        } else {
            sysop_note(o, "DOOR32.SYS line 2 holds no descriptor number; the caller is taken on standard I/O "
                          "(give --stdio or --socket=N to choose)");
        }
    }
    com_port = drop.com_port;
    return drop.remote && drop.com_port != 0;
}

// The hardware of the caller's port as the built-in driver's table will
// hold it once the visit has read the port options; base 0 for a port the
// table does not have. (A port option that does not match the drop file
// ends the visit, which reports it.)
vd::PortHardware caller_port_hardware(vd::HardwarePorts& hw, const DoorOptions& o, int com_port) {
    if (com_port < 1 || com_port > 4) return {0, 0, 0};
    vd::BuiltinSerialPort table(hw);
    int argc = static_cast<int>(o.dos_args.size());
    vd::PortOptions given = vd::read_port_options(argc, o.dos_args.data(), vd::first_port_option(argc, o.dos_args.data()));
    if (given.port == com_port)
        table.set_port_hardware(com_port, given.values[0], static_cast<std::uint8_t>(given.values[1]),
                                static_cast<std::uint8_t>(given.values[2]));
    return table.driver().ports[com_port - 1];
}

// The emulated card's jumpers: the UART at the port's base drives the
// interrupt line whose bit the port's mask names.
void wire_card(vd::EmulatedPc& pc, const vd::PortHardware& hardware) {
    for (int irq = 0; irq < 8; ++irq)
        if (hardware.irq_mask & (1u << irq)) {
            pc.wire_irq(hardware.base, irq);
            return;
        }
}

std::unique_ptr<vd::Console> local_console(bool utf8) {
    if (vd::is_terminal(0) && vd::is_terminal(1)) return std::make_unique<vd::TerminalConsole>(0, 1, utf8);
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty >= 0) return std::make_unique<vd::TerminalConsole>(tty, tty, utf8, true);
    return std::make_unique<vd::TerminalConsole>(0, 1, utf8);
}

std::unique_ptr<vd::Console> remote_console(const DoorOptions& o, bool utf8) {
    if (!o.local_view.empty()) {
        int fd = open(o.local_view.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) sysop_note(o, "cannot open " + o.local_view + " for the local view: " + std::strerror(errno));
        return std::make_unique<vd::NullConsole>(fd);
    }
    // On standard I/O the only terminal is the caller's.
    if (o.channel != ChannelKind::stdio && vd::is_terminal(0))
        return std::make_unique<vd::TerminalConsole>(0, vd::is_terminal(1) ? 1 : 0, utf8, false, kSysopViewStall);
    return std::make_unique<vd::NullConsole>();
}

// Why the inherited descriptor named for the caller cannot be the caller's
// line, or an empty string. Asked before the door opens anything of its
// own: a descriptor the BBS did not pass is closed, and the first file or
// pipe the door made would take its number and be played as the caller.
std::string inherited_line_problem(const DoorOptions& o) {
    if (o.channel != ChannelKind::socket) return {};
    std::string why = vd::caller_line_problem(o.socket_fd);
    if (why.empty()) return {};
    std::string source = o.socket_from_drop_file ? "DOOR32.SYS line 2" : "--socket=" + std::to_string(o.socket_fd);
    return "The caller's descriptor " + std::to_string(o.socket_fd) + " (" + source + ") " + why +
           "; the caller's line must be a socket or a terminal, so the visit is refused.";
}

// The caller's channel, or null with `problem` saying why (for the BBS log).
std::unique_ptr<vd::FdLine> caller_line(vd::Clock& clock, const DoorOptions& o, std::string& problem) {
    std::unique_ptr<vd::FdLine> line;
    switch (o.channel) {
    case ChannelKind::stdio: return std::make_unique<vd::FdLine>(clock, 0, 1);
    case ChannelKind::socket:  // judged by inherited_line_problem already
        line = std::make_unique<vd::FdLine>(clock, o.socket_fd, o.socket_fd);
        break;
    case ChannelKind::tty:
        line = vd::FdLine::open_tty(clock, o.tty_path);
        if (!line) problem = "Cannot open the caller's line " + o.tty_path + ": " + std::strerror(errno);
        break;
    case ChannelKind::connect:
        line = vd::FdLine::connect_loopback(clock, o.connect_port);
        if (!line)
            problem = "Cannot connect to the BBS at 127.0.0.1:" + std::to_string(o.connect_port) + ": " +
                      std::strerror(errno);
        break;
    }
    if (!line) sysop_note(o, problem);
    return line;
}

// A bad option stops the door before any drop file names a log: it goes to
// the BBS log of the working directory when that directory holds a kingdom
// (elsewhere, say in a sysop's home, standard error alone has it).
void log_bad_option(const std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_directory("vd2", ec)) return;
    vd::RealClock clock;
    vd::append_log("sysmsgs.vd2", vd::log_stamp(clock, 0, true),
                   "Bad option: " + error + "; the door did not run (valdremor --help lists the options)");
}

void write_stats(const std::string& path, const vd::FdLine* line, const vd::Console* console) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return;
    vd::IoCounters none;
    const vd::IoCounters& l = line != nullptr ? line->counters() : none;
    std::fprintf(file, "line writes=%ld bytes=%ld flushes=%ld max_writes_per_flush=%ld dropped_input=%ld\n",
                 l.writes, l.bytes, l.flushes, l.max_writes_per_flush, l.dropped_input);
    if (auto* terminal = dynamic_cast<const vd::TerminalConsole*>(console)) {
        const vd::IoCounters& c = terminal->counters();
        std::fprintf(file, "console writes=%ld bytes=%ld flushes=%ld max_writes_per_flush=%ld\n", c.writes,
                     c.bytes, c.flushes, c.max_writes_per_flush);
    }
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv) {
    DoorOptions options;
    std::string error = parse_options(argc, argv, options);
    if (!error.empty()) {
        std::fprintf(stderr, "valdremor: %s (see --help)\n", vd::visible_text(error).c_str());
        log_bad_option(error);
        return kExitBadOption;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("valdremor %s\n", vd::kVersionText);
        return 0;
    }
    try {
        // Nothing of the door's own is open until the caller's descriptor has
        // been judged (reading the drop file opens and closes it again).
        vd::DropFileText drop;
        int com_port = 0;
        bool remote = learn_the_caller(options, drop, com_port);
        std::string line_problem = remote ? inherited_line_problem(options) : std::string();

        vd::install_signal_layer();
        vd::RealClock clock;
        if (options.date_year != 0) clock.fix_date(options.date_year, options.date_month, options.date_day);
        vd::EmulatedPc pc;
        bool utf8 = vd::locale_is_utf8();

        std::unique_ptr<vd::FdLine> line;
        std::unique_ptr<vd::UartWire> wire;
        std::unique_ptr<vd::BuiltinSerialPort> serial;
        if (!line_problem.empty()) sysop_note(options, line_problem);
        else if (remote && !options.no_fossil) line = caller_line(clock, options, line_problem);
        if (line && options.telnet) line->run_telnet();
        vd::PortHardware hardware = caller_port_hardware(pc, options, com_port);
        if (remote && options.no_fossil && hardware.base != 0 && line_problem.empty()) {
            // Without a channel there is no cable on the UART: the driver is
            // left out and the port cannot be opened.
            if (auto channel = caller_line(clock, options, line_problem)) {
                if (options.telnet) channel->run_telnet();
                wire_card(pc, hardware);
                wire = std::make_unique<vd::UartWire>(pc, hardware.base, std::move(channel));
                serial = std::make_unique<vd::BuiltinSerialPort>(pc);
            }
        }
        std::unique_ptr<vd::Console> console = remote ? remote_console(options, utf8) : local_console(utf8);
        vd::PollWaiter waiter(clock, console.get(), line.get(), wire.get());

        auto visit = std::make_unique<vd::Visit>();
        visit->drop = std::move(drop);
        visit->line_problem = line_problem;
        visit->dev.clock = &clock;
        visit->dev.console = console.get();
        visit->dev.line = line.get();
        visit->dev.serial = serial.get();
        visit->dev.hw = &pc;
        visit->dev.waiter = &waiter;
        visit->one_at_a_time = options.one_at_a_time;
        if (options.seed_given) {
            visit->seed_fixed = true;
            vd::seed_random(*visit, options.seed);
        }
        int code = vd::run_visit(*visit, static_cast<int>(options.dos_args.size()), options.dos_args.data());
        console->flush();
        if (wire) wire->finish(2.0);
        if (!options.stats_path.empty())
            write_stats(options.stats_path, wire ? &wire->line() : line.get(), console.get());
        // What the visit had for the sysop, once the terminal is itself again;
        // at a local visit the sysop is the caller and reads it there.
        console.reset();
        for (const std::string& note : visit->sysop_notes) {
            if (remote) sysop_note(options, vd::visible_text(note));
            else std::fprintf(stderr, "valdremor: %s\n", vd::visible_text(note).c_str());
        }
        return code;
    } catch (const std::exception& e) {
        sysop_note(options, e.what());
        return 1;
    }
}

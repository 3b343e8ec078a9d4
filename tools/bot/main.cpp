// valdremor-bot: a seeded caller population that plays the real door the way
// a BBS runs it, one separate process per visit over a socket pair, day after
// day, and checks the kingdom's rules on disk after every visit. It stops at
// the first broken rule (or a visit that hangs or exits with a code other
// than 0), naming the visit and the seed that replays it.
//
// Usage: valdremor-bot [--days=N] [--visits=N] [--nobles=N] [--seed=N]
//                      [--dir=DIR] [--keep] [--door=PATH] [--start=Y-M-D]
//                      [--max-file-bytes=N] [--quiet] [--transcript=FILE]
//                      [--cpu=N|any] [--callers=N]
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kingdom/kingdom_files.h"
#include "records/player.h"
#include "tools/bot/kingdom_rules.h"
#include "tools/sysop/commands.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// splitmix64: small, seedable, the same on every build.
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T> const T& pick(const std::vector<T>& items) { return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))]; }
};

struct Options {
    int days = 365;
    int visits = 30;
    int nobles = 55;
    std::uint64_t seed = 1;
    std::string dir;
    bool keep = false;
    std::string door = VD_DOOR_BINARY;
    int start_year = 2026, start_month = 1, start_day = 1;
    std::uintmax_t max_file_bytes = 256 * 1024;
    bool quiet = false;
    double visit_timeout = 30.0;
    std::string transcript;  // every visit's screens and replies appended here
    // The CPU the bot and every door it starts run on; -1 leaves them to the
    // scheduler. On one CPU each hand-over between the two is a plain switch
    // rather than a wake-up sent to another processor, and the bot runs only
    // while the door waits.
    int cpu = -2;  // -2: the CPU the bot starts on
    int callers = 1;  // visits played at the same time, each by another noble
};

const char* const kFirstNames[] = {
    "Gawain",   "Percival", "Lancelot", "Tristan",  "Galahad",  "Bedivere", "Kay",      "Gareth",   "Bors",
    "Lamorak",  "Gaheris",  "Agravain", "Mordred",  "Ector",    "Lionel",   "Dagonet",  "Pelleas",  "Yvain",
    "Erec",     "Geraint",  "Safir",    "Palamedes", "Dinadan", "Elaine",   "Enid",     "Lynette",  "Lyonesse",
    "Isolde",   "Morgause", "Nimue",    "Vivian",   "Ragnell",  "Laudine",  "Blanchefleur", "Orgeluse", "Condwiramurs",
    "Igraine",  "Clarissant", "Soredamor", "Florete", "Guinevak", "Sebile",  "Brangaine", "Lunete",  "Esclarmonde",
    "Aglovale", "Tor",      "Pellinore", "Uriens",  "Caradoc",  "Sagramore", "Griflet", "Lucan",    "Bagdemagus",
    "Meliant"};
const char* const kLastNames[] = {"of Orkney", "de Ganis", "le Fay", "of Gaul", "the Bold", "Longshanks",
                                  "of Lothian", "Brisen", "du Lac", "the Fair"};
constexpr int kNamePool = static_cast<int>(sizeof kFirstNames / sizeof kFirstNames[0]);

// A calendar day: the start date moved on by whole days, in UTC arithmetic.
std::string date_after(const Options& o, int days, int* month = nullptr, int* day = nullptr) {
    std::tm t{};
    t.tm_year = o.start_year - 1900;
    t.tm_mon = o.start_month - 1;
    t.tm_mday = o.start_day + days;
    t.tm_hour = 12;
    std::time_t when = timegm(&t);
    std::tm out{};
    gmtime_r(&when, &out);
    if (month) *month = out.tm_mon + 1;
    if (day) *day = out.tm_mday;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", out.tm_year + 1900, out.tm_mon + 1, out.tm_mday);
    return text;
}

// Text as a terminal would show it, enough to read prompts: ANSI sequences
// and the backspace of an erased echo dropped, bytes kept otherwise.
std::string plain(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !std::isalpha(static_cast<unsigned char>(raw[i]))) ++i;
            continue;
        }
        if (c == '\b') {
            if (!out.empty()) out.pop_back();
            continue;
        }
        if (c == '\r') continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The single-key commands a screen offers: "(K)" in a list, the comma lists
// of the short menus ("Commands: S,F,G" and "Enter Choice : M,X,D"), and
// "X   Expert mode" lines of a centred list.
std::string offered_keys(const std::string& screen) {
    std::string keys;
    auto add = [&](char c) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::isprint(static_cast<unsigned char>(c)) && keys.find(c) == std::string::npos) keys += c;
    };
    for (std::size_t i = 0; i + 2 < screen.size(); ++i)
        if (screen[i] == '(' && screen[i + 2] == ')' && screen[i + 1] != ' ') add(screen[i + 1]);
    for (const char* head : {"Commands: ", "Enter Choice : "}) {
        std::size_t at = screen.rfind(head);
        if (at == std::string::npos) continue;
        for (std::size_t i = at + std::strlen(head); i < screen.size() && screen[i] != '\n' && screen[i] != '('; ++i)
            if (std::isalnum(static_cast<unsigned char>(screen[i])) || screen[i] == '+' || screen[i] == '?') add(screen[i]);
    }
    std::istringstream lines(screen);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || first + 4 > line.size()) continue;
        if (std::isupper(static_cast<unsigned char>(line[first])) && line.compare(first + 1, 3, "   ") == 0 &&
            line[first + 4] != ' ')
            add(line[first]);
    }
    return keys;
}

// Input a caller might send by mistake or in malice.
std::string junk(Rng& rng) {
    switch (rng.below(6)) {
    case 0: {  // an over-long line
        std::string s;
        int n = 80 + rng.below(400);
        for (int i = 0; i < n; ++i) s += static_cast<char>(' ' + rng.below(95));
        return s + "\r";
    }
    case 1: return std::string("\x01\x02\x07\x08\x0c\x7f\x00\x1a", 8) + "\r";
    case 2: return "\x1b[2J\x1b[A\x1b[1;31m\x1bOP";
    case 3: return "\x9b" "31m\xff\xfe\x80";
    case 4: return "\r\r\r\n\n";
    default: return std::string(1, static_cast<char>(rng.below(256)));
    }
}

// What the caller types at a line prompt that offers no single keys.
std::string line_answer(Rng& rng, const std::string& tail) {
    std::string t = lower(tail);
    if (t.find("lord") != std::string::npos && t.find("lady") != std::string::npos)
        return rng.chance(50) ? "lord\r" : "lady\r";
    switch (rng.below(8)) {
    case 0: return "\r";
    case 1: return std::to_string(rng.below(10)) + "\r";
    case 2: return std::to_string(rng.below(1000)) + "\r";
    case 3: return std::to_string(rng.below(100000)) + "\r";
    case 4: return "-" + std::to_string(rng.below(100)) + "\r";
    case 5: return std::string(kFirstNames[rng.below(kNamePool)]) + "\r";
    case 6: return std::string(1, static_cast<char>('A' + rng.below(26))) + std::to_string(rng.below(10)) + "\r";
    default: return "Hail and well met, my liege\r";
    }
}

// One visit: the door started on a socket pair with the noble's own drop file.
class DoorVisit {
public:
    DoorVisit(const Options& o, const fs::path& work, const fs::path& drop, std::uint32_t door_seed,
              const std::string& date) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) fail("socketpair");
        // Both ends above the standard descriptors, the caller's end private.
        caller_ = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
        int door_end = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
        close(fds[0]);
        close(fds[1]);
        fcntl(caller_, F_SETFL, O_NONBLOCK);
        std::vector<std::string> args{o.door, "--socket=3", "--seed=" + std::to_string(door_seed),
                                      "--date=" + date, drop.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        posix_spawn_file_actions_adddup2(&actions, door_end, 3);
        posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // The door runs as an ordinary process even when the bot does not.
        sched_param normal{};
        posix_spawnattr_setschedpolicy(&attr, SCHED_OTHER);
        posix_spawnattr_setschedparam(&attr, &normal);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | (o.cpu >= 0 ? POSIX_SPAWN_SETSCHEDULER : 0));
        int rc = posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        close(door_end);
        if (rc != 0) fail("cannot start " + o.door + ": " + std::strerror(rc));
        std::string proc = "/proc/" + std::to_string(pid_) + "/syscall";
        syscall_fd_ = open(proc.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~DoorVisit() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (caller_ >= 0) close(caller_);
        if (syscall_fd_ >= 0) close(syscall_fd_);
    }

    enum class Wait { prompt, closed, timeout };

    // Reads what the door sends until it blocks waiting for the caller (in
    // poll) with everything it wrote read, or until it closes the line.
    Wait until_prompt(double timeout, std::string& screen) {
        double end = monotonic() + timeout;
        int quiet_rounds = 0;
        for (;;) {
            int got = drain(screen);
            if (got < 0) return Wait::closed;
            if (got > 0) {
                quiet_rounds = 0;
                continue;
            }
            DoorState state = door_state();
            if (input_unread() == 0 && state == DoorState::waiting_for_input) {
                // It may have written just before it blocked.
                got = drain(screen);
                if (got < 0) return Wait::closed;
                if (got == 0) return Wait::prompt;
                continue;
            }
            if (monotonic() > end) return Wait::timeout;
            ++quiet_rounds;
            // Short waits while the door is busy; longer ones while it sleeps.
            timespec pause{0, quiet_rounds < 200 ? 20000 : 1000000};
            pollfd p{caller_, POLLIN, 0};
            ppoll(&p, 1, &pause, nullptr);
        }
    }

    void send(const std::string& keys) {
        std::size_t off = 0;
        while (off < keys.size()) {
            ssize_t n = ::send(caller_, keys.data() + off, keys.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;  // the door has gone; the next wait sees the close
            off += static_cast<std::size_t>(n);
        }
    }
    void hang_up() {
        if (caller_ >= 0) close(caller_);
        caller_ = -1;
    }
    void signal(int sig) { kill(pid_, sig); }

    // The exit code, -1 after a signal, -2 when it did not end in time. The
    // bot sleeps until the door exits or writes (its goodbye is read and
    // dropped, so a door blocked on a full line can still end); polling is
    // the fallback where the kernel has no pidfd_open.
    int finish(double timeout) {
        double end = monotonic() + timeout;
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd < 0) return finish_polling(end);
        bool line_open = caller_ >= 0;
        std::string ignored;
        for (int code = 0;;) {
            if (reaped(code)) {
                close(pidfd);
                return code;
            }
            double left = end - monotonic();
            if (left < 0) {
                close(pidfd);
                return -2;
            }
            pollfd p[2] = {{pidfd, POLLIN, 0}, {line_open ? caller_ : -1, POLLIN, 0}};
            if (poll(p, 2, static_cast<int>(left * 1000) + 1) > 0 && p[1].revents != 0) {
                // Readable with nothing to read: the door closed the line or
                // it broke; either way there is no more to wait for on it.
                if (drain(ignored) <= 0) line_open = false;
                ignored.clear();
            }
        }
    }

private:
    // True with the exit code (or -1 after a signal) once the door has ended.
    bool reaped(int& code) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    int finish_polling(double end) {
        std::string ignored;
        for (int code = 0;;) {
            if (reaped(code)) return code;
            if (monotonic() > end) return -2;
            if (caller_ >= 0 && drain(ignored) > 0) continue;
            timespec pause{0, 50000};
            nanosleep(&pause, nullptr);
        }
    }
    [[noreturn]] static void fail(const std::string& what) {
        std::fprintf(stderr, "valdremor-bot: %s\n", what.c_str());
        std::exit(2);
    }
    // Bytes read, 0 when none are waiting, -1 when the door closed the line.
    int drain(std::string& screen) {
        int total = 0;
        char buffer[16384];
        for (;;) {
            ssize_t n = read(caller_, buffer, sizeof buffer);
            if (n > 0) {
                screen.append(buffer, static_cast<std::size_t>(n));
                total += static_cast<int>(n);
                continue;
            }
            if (n == 0) return total > 0 ? total : -1;
            return total;
        }
    }
    // Bytes sent that the door has not read yet (the socket's send queue).
    int input_unread() const {
        int queued = 0;
        if (caller_ < 0 || ioctl(caller_, SIOCOUTQ, &queued) != 0) return 0;
        return queued;
    }
    // The kernel's view of the door: running (or ready to), blocked in a
    // poll() that waits (a zero time-out is a carrier check, not a wait),
    // or blocked in another call (a pause, a lock, a disk write).
    enum class DoorState { running, waiting_for_input, blocked_elsewhere };
    DoorState door_state() {
        if (syscall_fd_ < 0) return DoorState::blocked_elsewhere;
        char text[256];
        ssize_t n = pread(syscall_fd_, text, sizeof text - 1, 0);
        if (n <= 0) return DoorState::blocked_elsewhere;
        text[n] = '\0';
        if (text[0] < '0' || text[0] > '9') return text[0] == 'r' ? DoorState::running : DoorState::blocked_elsewhere;
        char* rest = nullptr;
        long nr = std::strtol(text, &rest, 10);
        if (nr == SYS_ppoll) return DoorState::waiting_for_input;
        if (nr != SYS_poll) return DoorState::blocked_elsewhere;
        // "nr fds count timeout ...", the arguments in hex.
        unsigned long args[3] = {0, 0, 0};
        for (unsigned long& a : args) a = std::strtoul(rest, &rest, 16);
        return args[2] != 0 ? DoorState::waiting_for_input : DoorState::running;
    }

    pid_t pid_ = -1;
    int caller_ = -1;
    int syscall_fd_ = -1;
};

struct Caller {
    std::string first, last;
    fs::path drop;
};

void write_drop_file(const Caller& c, int node) {
    std::ofstream out(c.drop, std::ios::binary | std::ios::trunc);
    out << "Camelot BBS\r\nMerlin\r\nAmbrosius\r\nCOM1\r\n38400 BAUD,N,8,1\r\n" << node << "\r\n"
        << c.first << "\r\n" << c.last << "\r\nTintagel\r\n1\r\n100\r\n60\r\n";
}

struct Totals {
    long visits = 0, screens = 0, junk = 0, hangups = 0, signals = 0;
};

// One visit played screen by screen: advance() reads what the door sent and,
// once it waits for the caller, answers. Several of them may be advanced in
// turn, each a caller on its own node playing the same kingdom.
class BotVisit {
public:
    BotVisit(const Options& o, const fs::path& work, const Caller& caller, std::uint32_t door_seed,
             const std::string& date, Rng& rng)
        : o_(o), caller_(caller), door_(o, work, caller.drop, door_seed, date), seed_(door_seed),
          deadline_(monotonic() + o.visit_timeout) {
        // Commands before the caller heads for the exit: most visits are short,
        // a few long.
        budget_ = 1 + rng.below(rng.chance(15) ? 40 : 8);
    }

    enum class State { busy, answered, held, done };

    // Waits up to `timeout` for the door to ask something and answers it;
    // `done` once the visit is over (then fault() tells what went wrong).
    // With `hold_for_check`, a questing screen showing a new purse is not
    // answered yet (`held`): the door waits, between commands, while the bot
    // compares it with the roster; answer_held() then answers it.
    State advance(double timeout, Rng& rng, Totals& totals, bool hold_for_check = false) {
        if (done_) return State::done;
        std::string raw;
        DoorVisit::Wait w = door_.until_prompt(timeout, raw);
        pending_ += raw;
        transcript += raw;
        if (w == DoorVisit::Wait::closed) return finish();
        if (w == DoorVisit::Wait::timeout) {
            if (monotonic() < deadline_) return State::busy;
            fault_ = "the door sent nothing and waited for nothing for " +
                     std::to_string(static_cast<int>(o_.visit_timeout)) + " s";
            done_ = true;
            return State::done;
        }
        deadline_ = monotonic() + o_.visit_timeout;
        std::string shown = std::move(pending_);
        pending_.clear();
        if (hold_for_check) {
            std::string screen = plain(shown);
            note_purse(screen);
            // Held at every menu, where the door has finished a command and
            // holds nothing, and at a questing screen showing a new purse.
            if (purse_fresh || at_menu(screen)) {
                held_ = std::move(shown);
                holding_ = true;
                return State::held;
            }
        }
        if (!answer(shown, rng, totals)) return finish();
        return State::answered;
    }

    // True when a held door has sent more since (keys typed ahead took it on):
    // the held screen is dropped unanswered and play goes on from what came.
    bool moved_on() {
        std::string raw;
        DoorVisit::Wait w = door_.until_prompt(0.0, raw);
        pending_ += raw;
        transcript += raw;
        if (raw.empty() && w != DoorVisit::Wait::closed) return false;
        held_.clear();
        holding_ = false;
        purse_fresh = false;
        return true;
    }

    State answer_held(Rng& rng, Totals& totals) {
        std::string shown = std::move(held_);
        held_.clear();
        holding_ = false;
        if (!answer(shown, rng, totals)) return finish();
        return State::answered;
    }

    // True while a screen is held unanswered for the checks.
    bool holding() const { return holding_; }
    const std::string& fault() const { return fault_; }
    std::uint32_t seed() const { return seed_; }
    const Caller& caller() const { return caller_; }
    // The purse the questing menu showed at its last screen and the one
    // before it (-1 until shown).
    long purse_shown = -1, purse_before = -1;
    bool purse_fresh = false;  // a new one was shown since the last look
    std::string transcript;

private:
    State finish() {
        int code = door_.finish(o_.visit_timeout);
        if (code == -2) fault_ = "the door did not exit within " + std::to_string(static_cast<int>(o_.visit_timeout)) + " s";
        else if (code != 0) fault_ = "the door exited with " + (code < 0 ? std::string("a signal") : "code " + std::to_string(code));
        done_ = true;
        return State::done;
    }

    // The screen ends at a menu's question: the Camelot menu's, or the
    // questing menu's with only its own lines after it.
    static bool at_menu(const std::string& screen) {
        static const char kCamelot[] = "Enter your selection : ";
        std::size_t at = screen.rfind(kCamelot);
        if (at != std::string::npos && screen.find_first_not_of(" \r\n", at + std::strlen(kCamelot)) == std::string::npos)
            return true;
        return questing_menu_at_end(screen);
    }

    static bool questing_menu_at_end(const std::string& screen) {
        static const char kAsk[] = "What wouldst thou do now?";
        std::size_t ask = screen.rfind(kAsk);
        if (ask == std::string::npos) return false;
        std::istringstream rest(screen.substr(ask + std::strlen(kAsk)));
        for (std::string line; std::getline(rest, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty() && line.rfind("    (", 0) != 0 && line.rfind("Enter Choice", 0) != 0) return false;
        }
        return true;
    }

    void note_purse(const std::string& screen) {
        static const char kPurse[] = "In thy purse are ";
        static const char kAsk[] = "What wouldst thou do now?";
        std::size_t at = screen.rfind(kPurse);
        std::size_t ask = at == std::string::npos ? at : screen.find(kAsk, at);
        if (ask == std::string::npos) return;
        // Only the menu's own lines may follow: keys typed ahead may have taken
        // the door past the menu into a command, whose screen then follows.
        if (!questing_menu_at_end(screen.substr(ask))) return;
        purse_before = purse_shown;
        purse_shown = std::strtol(screen.c_str() + at + std::strlen(kPurse), nullptr, 10);
        purse_fresh = true;
    }

    // False when the caller hangs up instead of answering.
    bool answer(const std::string& raw, Rng& rng, Totals& totals) {
        ++totals.screens;
        std::string screen = plain(raw);
        if (!purse_fresh) note_purse(screen);
        purse_fresh = false;
        std::string tail = screen.substr(screen.size() > 600 ? screen.size() - 600 : 0);
        std::string reply;
        bool leaving = actions_ >= budget_;
        if (screen_no_++ > 150) {
            door_.hang_up();  // a caller who gave up
            ++totals.hangups;
            return false;
        }
        if (rng.below(1000) < 8) {  // hang-up or signal mid-prompt
            int how = rng.below(4);
            if (how < 2) {
                door_.hang_up();
                ++totals.hangups;
                transcript += "\n<<bot: hang-up>>\n";
                return false;
            }
            door_.signal(how == 2 ? SIGHUP : SIGTERM);
            ++totals.signals;
            transcript += "\n<<bot: signal>>\n";
            return true;
        }
        if (rng.chance(3)) {
            reply = junk(rng);
            ++totals.junk;
        } else if (tail.find("Press a Key") != std::string::npos && tail.rfind("Press a Key") + 40 > tail.size()) {
            static const char kAny[] = " \ryq1x";
            reply = std::string(1, kAny[rng.below(6)]);
        } else {
            std::string t = lower(tail);
            std::string keys;
            if (t.find("(y/n)") != std::string::npos || t.find("y/n") != std::string::npos) keys = "yn";
            if (keys.empty()) keys = offered_keys(tail.substr(tail.size() > 2000 ? tail.size() - 2000 : 0));
            if (t.find("lord") != std::string::npos && t.find("lady") != std::string::npos &&
                t.rfind("lady") + 30 > t.size())
                keys.clear();
            if (t.find("become a citizen") != std::string::npos) keys = rng.chance(95) ? "y" : "n";
            if (!keys.empty()) {
                ++actions_;
                if (leaving) {
                    for (char want : std::string("xqr"))
                        if (keys.find(want) != std::string::npos) {
                            reply = std::string(1, want);
                            break;
                        }
                    if (reply.empty() && keys == "yn") reply = rng.chance(70) ? "y" : "n";
                }
                if (reply.empty()) {
                    // Leaving early is rarer than any other command.
                    std::string choice = keys;
                    if (!leaving && choice.size() > 2) choice.erase(std::remove(choice.begin(), choice.end(), 'x'), choice.end());
                    reply = std::string(1, choice[static_cast<std::size_t>(rng.below(static_cast<int>(choice.size())))]);
                }
            } else {
                reply = leaving && rng.chance(50) ? "\r" : line_answer(rng, tail);
            }
        }
        transcript += "<<bot: ";
        for (unsigned char c : reply) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            transcript += std::isprint(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        transcript += ">>";
        door_.send(reply);
        return true;
    }

    const Options& o_;
    Caller caller_;
    DoorVisit door_;
    std::uint32_t seed_;
    double deadline_;
    int budget_ = 0, actions_ = 0, screen_no_ = 0;
    bool done_ = false;
    std::string pending_, held_, fault_;
    bool holding_ = false;
};

// Plays one visit alone; returns an empty string or what went wrong.
std::string play_visit(const Options& o, const fs::path& work, const Caller& caller, std::uint32_t door_seed,
                       const std::string& date, Rng& rng, Totals& totals, std::string& transcript) {
    BotVisit visit(o, work, caller, door_seed, date, rng);
    while (visit.advance(o.visit_timeout, rng, totals) != BotVisit::State::done) {
    }
    transcript = visit.transcript;
    return visit.fault();
}

// The kingdom's lock, taken by the bot to read the files of a kingdom that
// several doors are playing, so that it never reads a save half made. It is
// only tried: a door may hold it through a prompt that the bot has yet to
// answer, so the bot serves the others meanwhile and tries again.
class KingdomHeld {
public:
    explicit KingdomHeld(const fs::path& work) {
        bool elsewhere = false;
        fd_ = vd::lock_kingdom(work / "vd2", elsewhere);
        held_ = fd_ >= 0 || !elsewhere;
    }
    ~KingdomHeld() { vd::unlock_kingdom(fd_); }
    KingdomHeld(const KingdomHeld&) = delete;
    KingdomHeld& operator=(const KingdomHeld&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A lost update: the roster holds the purse this caller's screen showed
// before the last one, as if a later command of the caller had been written
// over by a stale copy. (A purse changed by another caller's deed, a duel
// say, holds a new amount instead.)
std::string lost_update(const fs::path& work, BotVisit& visit) {
    if (visit.purse_before < 0 || visit.purse_before == visit.purse_shown) return {};
    std::vector<std::uint8_t> bytes;
    if (!vd::read_whole_file(work / "vd2" / "users.vdl", bytes)) return {};
    std::string user = visit.caller().first + " " + visit.caller().last;
    for (std::size_t at = 0; at + vd::kPlayerRecordSize <= bytes.size(); at += vd::kPlayerRecordSize) {
        vd::PlayerRecord r = vd::decode_player(bytes.data() + at);
        if (r.user_name != user) continue;
        if (r.purse == visit.purse_before)
            return "lost update: " + user + "'s screen showed " + std::to_string(visit.purse_shown) +
                   " gold, the roster holds the " + std::to_string(visit.purse_before) + " shown before it";
        return {};
    }
    return {};
}

bool parse_value(const std::string& arg, const char* name, std::string& value) {
    std::size_t n = std::strlen(name);
    if (arg.compare(0, n, name) != 0) return false;
    value = arg.substr(n);
    return true;
}

const char kUsage[] =
    "Usage: valdremor-bot [--days=N] [--visits=N] [--nobles=N] [--seed=N] [--dir=DIR] [--keep]\n"
    "                     [--door=PATH] [--start=Y-M-D] [--max-file-bytes=N] [--quiet]\n"
    "                     [--transcript=FILE] [--cpu=N|any] [--callers=N]\n"
    "Plays N days (365) of N visits a day (30) by up to N nobles (55) through the door,\n"
    "each visit its own process on a socket pair, and checks the kingdom after every\n"
    "visit. With --callers=N, N visits (of different nobles) play at the same time,\n"
    "their screens answered in turn, and the kingdom is checked, under its lock,\n"
    "after every command as well (a purse the questing menu showed must never be\n"
    "written over by an older one: no lost update). DIR (default: a temporary directory under $TMPDIR or /tmp, removed after\n"
    "a clean run) must not\n"
    "hold a kingdom yet. The bot and its doors keep to one CPU (N, or the one the bot\n"
    "starts on); --cpu=any leaves them to the scheduler. Exit codes: 0 every rule held, 1 a rule broke (the visit and\n"
    "the seed are named), 2 bad usage or set-up.\n";

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        try {
            if (parse_value(arg, "--days=", value)) o.days = std::stoi(value);
            else if (parse_value(arg, "--visits=", value)) o.visits = std::stoi(value);
            else if (parse_value(arg, "--nobles=", value)) o.nobles = std::clamp(std::stoi(value), 1, kNamePool);
            else if (parse_value(arg, "--seed=", value)) o.seed = std::stoull(value);
            else if (parse_value(arg, "--dir=", value)) o.dir = value;
            else if (parse_value(arg, "--door=", value)) o.door = value;
            else if (parse_value(arg, "--transcript=", value)) o.transcript = value;
            else if (parse_value(arg, "--cpu=", value)) o.cpu = value == "any" ? -1 : std::stoi(value);
            else if (parse_value(arg, "--callers=", value)) o.callers = std::clamp(std::stoi(value), 1, kNamePool);
            else if (parse_value(arg, "--max-file-bytes=", value)) o.max_file_bytes = std::stoull(value);
            else if (parse_value(arg, "--start=", value)) {
                if (std::sscanf(value.c_str(), "%d-%d-%d", &o.start_year, &o.start_month, &o.start_day) != 3)
                    throw std::invalid_argument("date");
            } else if (arg == "--keep") o.keep = true;
            else if (arg == "--quiet") o.quiet = true;
            else if (arg == "--help") {
                std::fputs(kUsage, stdout);
                return 0;
            } else throw std::invalid_argument(arg);
        } catch (const std::exception&) {
            std::fprintf(stderr, "valdremor-bot: bad argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    if (o.cpu == -2) o.cpu = sched_getcpu();
    if (o.cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(o.cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) {
            std::fprintf(stderr, "valdremor-bot: cannot keep to CPU %d: %s\n", o.cpu, std::strerror(errno));
            return 2;
        }
        // As a batch process the bot never cuts in when a door's screen wakes
        // it: the door goes on until it waits for the caller, and the bot
        // then reads the whole screen and finds the door waiting at once.
        sched_param batch{};
        sched_setscheduler(0, SCHED_BATCH, &batch);
    }
    bool temporary = o.dir.empty();
    if (temporary) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vdbot-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("valdremor-bot: mkdtemp");
            return 2;
        }
        o.dir = pattern;
    }
    fs::path work = fs::absolute(o.dir);
    {
        std::ostringstream out, err;
        if (vd::sysop::new_kingdom_command(work, vd::sysop::find_data_dir(std::nullopt, vd::sysop::program_directory()), false, out, err) != 0) {
            std::fprintf(stderr, "valdremor-bot: cannot make a kingdom in %s: %s", work.c_str(), err.str().c_str());
            return 2;
        }
    }
    // One drop file per noble, each in the noble's own node directory.
    std::vector<Caller> callers;
    for (int i = 0; i < o.nobles; ++i) {
        Caller c{kFirstNames[i], kLastNames[i % 10], work / "nodes" / std::to_string(i + 1) / "DORINFO1.DEF"};
        fs::create_directories(c.drop.parent_path());
        write_drop_file(c, i + 1);
        callers.push_back(c);
    }

    vd::bot::KingdomRules rules(work, {o.max_file_bytes});
    if (auto f = rules.faults(); !f.empty()) {
        std::fprintf(stderr, "valdremor-bot: the new kingdom already breaks a rule: %s\n", f.front().c_str());
        return 2;
    }
    Rng rng{o.seed};
    Totals totals;
    std::string transcript;
    double start = monotonic();
    double checking = 0;
    auto report = [&](long visit_no, int day, const std::string& date, int n, const Caller& caller,
                      std::uint32_t door_seed, const std::string& fault, const std::string& screens) {
        fs::path kept = work / "bot-last-visit.txt";
        std::ofstream(kept, std::ios::binary) << screens;
        std::fprintf(stderr,
                     "valdremor-bot: visit %ld (day %d %s, visit %d of the day, %s %s, door --seed=%u), "
                     "bot --seed=%llu: %s\nThe kingdom is kept in %s; the visit's screens in %s\n",
                     visit_no, day + 1, date.c_str(), n + 1, caller.first.c_str(), caller.last.c_str(), door_seed,
                     static_cast<unsigned long long>(o.seed), fault.c_str(), work.c_str(), kept.c_str());
    };
    auto first_fault = [&]() -> std::string {
        double before = monotonic();
        std::vector<std::string> broken = rules.faults();
        checking += monotonic() - before;
        if (broken.empty()) return {};
        return broken.front() + (broken.size() > 1 ? " (and " + std::to_string(broken.size() - 1) + " more)" : "");
    };
    auto log_visit = [&](const std::string& date, const Caller& caller, std::uint32_t door_seed, const std::string& screens) {
        if (!o.transcript.empty())
            std::ofstream(o.transcript, std::ios::binary | std::ios::app)
                << "\n===== visit " << totals.visits << " " << date << " " << caller.first << " seed " << door_seed
                << "\n" << screens;
    };
    long lost_updates_checked = 0;
    long checks_between_commands = 0;
    for (int day = 0; day < o.days; ++day) {
        std::string date = date_after(o, day);
        // Newcomers join over the first weeks until every noble has come.
        int known = std::min(o.nobles, 3 + day * 2);
        if (o.callers <= 1) {
            for (int n = 0; n < o.visits; ++n) {
                const Caller& caller = callers[static_cast<std::size_t>(rng.below(known))];
                auto door_seed = static_cast<std::uint32_t>(rng.next());
                std::string fault = play_visit(o, work, caller, door_seed, date, rng, totals, transcript);
                ++totals.visits;
                log_visit(date, caller, door_seed, transcript);
                if (fault.empty()) fault = first_fault();
                if (!fault.empty()) {
                    report(totals.visits, day, date, n, caller, door_seed, fault, transcript);
                    return 1;
                }
            }
            continue;
        }
        // Several callers at once: each a different noble, their screens
        // answered in turn; a visit that ends makes room for the next.
        std::vector<std::pair<int, std::unique_ptr<BotVisit>>> playing;  // visit of the day, the visit
        std::vector<bool> busy(callers.size());
        std::map<const BotVisit*, bool> checks_due;  // held at a questing screen, or ended
        int started = 0;
        while (started < o.visits || !playing.empty()) {
            while (static_cast<int>(playing.size()) < o.callers && started < o.visits) {
                int pick = rng.below(known);
                if (busy[static_cast<std::size_t>(pick)]) {
                    int free = -1;
                    for (int i = 0; i < known; ++i)
                        if (!busy[static_cast<std::size_t>(i)]) free = i;
                    if (free < 0) break;
                    pick = free;
                }
                busy[static_cast<std::size_t>(pick)] = true;
                auto door_seed = static_cast<std::uint32_t>(rng.next());
                playing.emplace_back(started++, std::make_unique<BotVisit>(o, work, callers[static_cast<std::size_t>(pick)],
                                                                          door_seed, date, rng));
            }
            for (std::size_t i = 0; i < playing.size();) {
                auto& [number, visit] = playing[i];
                if (!checks_due[visit.get()]) {
                    BotVisit::State state = visit->advance(0.002, rng, totals, true);
                    if (state == BotVisit::State::held || state == BotVisit::State::done) checks_due[visit.get()] = true;
                    if (!checks_due[visit.get()]) {
                        ++i;
                        continue;
                    }
                }
                // The checks wait for the kingdom's lock, the door (at its prompt or
                // gone) for the checks.
                std::string fault = visit->fault();
                bool finished = !fault.empty() || !visit->holding();
                if (fault.empty()) {
                    KingdomHeld held(work);
                    if (!held.held()) {
                        // Another door holds the kingdom: the checks wait, unless keys
                        // typed ahead have taken this door on into a command of its own.
                        if (finished) {
                            ++i;
                            continue;
                        }
                        if (visit->moved_on()) checks_due[visit.get()] = false;
                        ++i;
                        continue;
                    }
                    if (visit->purse_fresh) {
                        ++lost_updates_checked;
                        fault = lost_update(work, *visit);
                    }
                    if (fault.empty()) fault = first_fault();
                    if (!finished) ++checks_between_commands;
                }
                checks_due[visit.get()] = false;
                if (finished) {
                    ++totals.visits;
                    log_visit(date, visit->caller(), visit->seed(), visit->transcript);
                }
                if (!fault.empty()) {
                    report(totals.visits, day, date, number, visit->caller(), visit->seed(), fault, visit->transcript);
                    return 1;
                }
                if (!finished && visit->answer_held(rng, totals) != BotVisit::State::done) {
                    ++i;
                    continue;
                }
                if (!finished) {
                    checks_due[visit.get()] = true;  // ended while answering: its last checks come next
                    ++i;
                    continue;
                }
                for (std::size_t c = 0; c < callers.size(); ++c)
                    if (callers[c].drop == visit->caller().drop) busy[c] = false;
                checks_due.erase(visit.get());
                playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    double wall = monotonic() - start;
    rusage children{}, self{};
    getrusage(RUSAGE_CHILDREN, &children);
    getrusage(RUSAGE_SELF, &self);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    double door_cpu = seconds(children.ru_utime) + seconds(children.ru_stime);
    double bot_cpu = seconds(self.ru_utime) + seconds(self.ru_stime);
    double visits = static_cast<double>(std::max(1L, totals.visits));
    std::printf("kingdom year: %d days x %d visits by up to %d nobles, seed %llu, %s: %ld visits in %.2f s wall "
                "(%.0f visits/s), door CPU %.3f ms per visit, door peak RSS %ld KiB, bot CPU %.3f ms per visit "
                "(%.3f ms checking), %ld screens, %ld junk inputs, %ld hang-ups, %ld signals\n",
                o.days, o.visits, o.nobles, static_cast<unsigned long long>(o.seed),
                o.cpu >= 0 ? ("on CPU " + std::to_string(o.cpu)).c_str() : "on any CPU", totals.visits, wall,
                visits / wall, 1000 * door_cpu / visits, children.ru_maxrss, 1000 * bot_cpu / visits,
                1000 * checking / visits, totals.screens, totals.junk, totals.hangups, totals.signals);
    if (o.callers > 1)
        std::printf("%d callers at once: the kingdom checked between commands %ld times, %ld purses checked "
                    "against the roster, 0 lost updates\n",
                    o.callers, checks_between_commands, lost_updates_checked);
    if (!o.quiet) {
        std::printf("files at the end:");
        for (const auto& [name, size] : rules.sizes()) std::printf(" %s=%ju", name.c_str(), size);
        std::printf("\n");
    }
    if (temporary && !o.keep) {
        std::error_code ec;
        fs::remove_all(work, ec);
    } else {
        std::printf("kingdom kept in %s\n", work.c_str());
    }
    return 0;
}

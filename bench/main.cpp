// Measurements of the built door as a BBS runs it, over a socket pair: the
// CPU an idle caller costs while the door waits at a prompt (on the channel
// served FOSSIL-style, and again on the built-in driver), the number of
// write() calls per screen on the caller's channel (counted by the channel
// itself and reported through --stats), the start-up time to the first byte
// of the first screen beside that of `cat` sending the same files, and a
// kingdom year played by the seeded bot. Each prints its figure, its floor
// or bar, and their ratio; any figure that misses its bar fails the run.
//
// Usage: valdremor-bench [idle [SECONDS]] [writes [SCREEN_PAIRS]] [startup [RUNS]] [year [DAYS]]
//        (no arguments: all, idle for 10 s, 10 pairs of screens, 31 runs, 365 days)
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "kingdom/kingdom_files.h"
#include "kingdom/player.h"

namespace {

namespace fs = std::filesystem;

double monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A fresh sample kingdom made by the sysop tool built beside the door.
class Kingdom {
public:
    Kingdom() {
        char pattern[] = "/tmp/vdbench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir = pattern;
        std::string sysop = (fs::path(VD_DOOR_BINARY).parent_path() / "valdremor-sysop").string();
        std::string command = "'" + sysop + "' new-kingdom '" + dir.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench: new-kingdom failed\n");
        // The bench's caller "King Arthur" plays the sample's placeholder King.
        std::vector<std::uint8_t> roster;
        if (vd::read_whole_file(dir / "vd2/users.vdl", roster) && roster.size() >= vd::kPlayerRecordSize) {
            vd::PlayerRecord king = vd::decode_player(roster.data());
            king.user_name = "King Arthur";
            vd::encode_player(king, roster.data());
            std::string error;
            vd::replace_file(dir / "vd2/users.vdl", roster, error);
        }
        std::ofstream out(dir / "dorinfo1.def", std::ios::binary);
        out << "Bench BBS\r\nMerlin\r\nAmbrosius\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
            << "King\r\nArthur\r\nTintagel\r\n1\r\n100\r\n60\r\n";
    }
    ~Kingdom() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// How the caller reaches the door: an inherited socket, a BBS's pty on
// standard I/O, or a pty slave named with --tty.
enum class LineKind { socket, stdio_pty, tty };

class Visit {
public:
    Visit(const Kingdom& kingdom, std::vector<std::string> extra, LineKind kind = LineKind::socket) : kind_(kind) {
        int fds[2] = {-1, -1};
        std::string slave;
        if (kind == LineKind::socket) {
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::exit(1);
            caller_ = fds[0];
        } else {
            caller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (caller_ < 0 || grantpt(caller_) != 0 || unlockpt(caller_) != 0) std::exit(1);
            slave = ptsname(caller_);
        }
        std::vector<std::string> args{VD_DOOR_BINARY, kind == LineKind::socket ? "--socket=3"
                                                      : kind == LineKind::tty    ? "--tty=" + slave
                                                                                 : "--stdio"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string work = kingdom.dir.string();
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            if (chdir(work.c_str()) != 0) _exit(126);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            if (kind == LineKind::stdio_pty) {
                int tty = open(slave.c_str(), O_RDWR);  // the controlling terminal, as a BBS's pty
                dup2(tty, 0);
                dup2(tty, 1);
            }
            if (fds[1] >= 0) dup2(fds[1], 3);
            close_range(kind == LineKind::socket ? 4 : 3, ~0U, 0);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (fds[1] >= 0) close(fds[1]);
        fcntl(caller_, F_SETFL, O_NONBLOCK);
    }
    ~Visit() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(caller_);
    }

    bool wait_for(const std::string& text, double timeout = 30.0) {
        double end = monotonic() + timeout;
        while (monotonic() < end) {
            std::size_t at = seen_.find(text, mark_);
            if (at != std::string::npos) {
                mark_ = at + text.size();
                return true;
            }
            // The beggar may stop any Camelot menu pass: turn him away.
            std::size_t plea = seen_.find("Do you give him a piece of gold?  ", beggar_);
            if (plea != std::string::npos) {
                beggar_ = plea + 1;
                send("n");
                continue;
            }
            std::size_t prompt = seen_.find("Press a Key <<*>>", answered_);
            if (prompt != std::string::npos && answer_prompts_) {
                answered_ = prompt + 1;
                send("\r");
                continue;
            }
            read_some(20);
        }
        return false;
    }
    void send(const std::string& keys) {
        if (kind_ == LineKind::socket) ::send(caller_, keys.data(), keys.size(), MSG_NOSIGNAL);
        else if (write(caller_, keys.data(), keys.size()) < 0) std::perror("write");
    }
    void read_some(int ms) {
        pollfd p{caller_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buffer[8192];
        ssize_t n;
        while ((n = read(caller_, buffer, sizeof buffer)) > 0) seen_.append(buffer, static_cast<std::size_t>(n));
    }
    // CPU time used so far, in seconds: the scheduler's nanosecond count when
    // the kernel keeps one, else user + system ticks.
    double cpu() const {
        std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
        double ns = 0;
        if (sched >> ns) return ns / 1e9;
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string f;
        long ticks = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i)
            if (i == 14 || i == 15) ticks += std::stol(f);
        return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    int finish(double timeout = 20.0) {
        double end = monotonic() + timeout;
        int status = 0;
        while (monotonic() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            read_some(10);
        }
        return -1;
    }
    const std::string& seen() const { return seen_; }
    bool answer_prompts_ = true;

private:
    LineKind kind_;
    pid_t pid_ = -1;
    int caller_ = -1;
    std::string seen_;
    std::size_t mark_ = 0, answered_ = 0, beggar_ = 0;
};

// `label` names the path: the channel served FOSSIL-style, or the built-in
// driver on the emulated UART (--no-fossil).
bool bench_idle(double seconds, const char* label, std::vector<std::string> extra, LineKind kind = LineKind::socket) {
    Kingdom kingdom;
    Visit visit(kingdom, std::move(extra), kind);
    if (!visit.wait_for("Enter your selection : ")) {
        std::printf("idle%s: the door never reached the menu; it sent:\n%s\n", label, visit.seen().c_str());
        return false;
    }
    visit.answer_prompts_ = false;
    double before = visit.cpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double used = visit.cpu() - before;
    visit.send("x");
    int code = visit.finish();
    bool pass = used < 0.01 && code == 0;
    std::printf("idle%s: %.1f s at the Camelot prompt cost %.6f s of CPU (bar: < 0.01 s) -> %s\n", label, seconds,
                used, pass ? "PASS" : "FAIL");
    return pass;
}

bool bench_writes(int pairs) {
    Kingdom kingdom;
    fs::path stats = kingdom.dir / "stats.txt";
    Visit visit(kingdom, {"--stats=" + stats.string()});
    if (!visit.wait_for("Enter your selection : ")) {
        std::printf("writes: the door never reached the menu; it sent:\n%s\n", visit.seen().c_str());
        return false;
    }
    for (int i = 0; i < pairs; ++i) {
        visit.send("e");
        if (!visit.wait_for("Enter selection : ")) return false;
        visit.send("q");
        if (!visit.wait_for("Enter your selection : ")) return false;
    }
    visit.send("x");
    if (visit.finish() != 0) {
        std::printf("writes: the visit did not end with code 0\n");
        return false;
    }
    std::ifstream in(stats);
    std::string line;
    long writes = 0, bytes = 0, flushes = 0, max_per_flush = 0, dropped = 0;
    while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "line writes=%ld bytes=%ld flushes=%ld max_writes_per_flush=%ld dropped_input=%ld",
                        &writes, &bytes, &flushes, &max_per_flush, &dropped) == 5)
            break;
    if (flushes == 0) {
        std::printf("writes: no statistics were written\n");
        return false;
    }
    // Every screen ends at a prompt, and the door flushes once before it
    // waits: one flush with data is one screen.
    bool pass = max_per_flush == 1;
    std::printf("writes: %ld screens (flushes with data), %ld write() calls, %ld bytes; %.2f writes per screen, "
                "at most %ld in one screen, %.0f bytes per screen -> %s\n",
                flushes, writes, bytes, static_cast<double>(writes) / static_cast<double>(flushes), max_per_flush,
                static_cast<double>(bytes) / static_cast<double>(flushes), pass ? "PASS" : "FAIL");
    return pass;
}

// Seconds from fork() to the first byte the caller's socket receives, for a
// program started in `dir` with descriptor `fd_in_child` on the socket.
double first_byte_after_exec(const fs::path& dir, const std::vector<std::string>& args, int fd_in_child) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::exit(1);
    std::vector<std::string> text = args;
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string work = dir.string();
    double start = monotonic();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(work.c_str()) != 0) _exit(126);
        int null_fd = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
        dup2(fds[1], fd_in_child);
        close_range(static_cast<unsigned>(std::max(fd_in_child, 2) + 1), ~0U, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    double took = poll(&p, 1, 10000) == 1 ? monotonic() - start : -1;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    return took;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Start-up: exec to the first byte of the first screen on a socket, beside
// `cat` of the drop file and the kingdom's files to the same kind of socket.
bool bench_startup(int runs) {
    Kingdom kingdom;
    std::vector<std::string> cat{"/bin/cat", "dorinfo1.def"};
    for (const auto& entry : fs::directory_iterator(kingdom.dir / "vd2"))
        if (entry.is_regular_file()) cat.push_back("vd2/" + entry.path().filename().string());
    std::vector<double> door, floor;
    for (int i = 0; i < runs; ++i) {
        door.push_back(first_byte_after_exec(kingdom.dir, {VD_DOOR_BINARY, "--socket=3"}, 3));
        floor.push_back(first_byte_after_exec(kingdom.dir, cat, 1));
    }
    if (std::find(door.begin(), door.end(), -1.0) != door.end()) {
        std::printf("startup: the door sent nothing within 10 s\n");
        return false;
    }
    double figure = median(door), base = median(floor), ratio = figure / base;
    bool pass = ratio < 1.5;
    std::printf("startup: first byte of the first screen %.3f ms (median of %d), floor %.3f ms (cat of the drop file "
                "and %zu kingdom files), ratio %.2f (bar: < 1.5) -> %s\n",
                1000 * figure, runs, 1000 * base, cat.size() - 2, ratio, pass ? "PASS" : "FAIL");
    return pass;
}

// A kingdom year: the bot beside the door plays DAYS days of 30 visits by up
// to 55 nobles, each visit its own door process over a socket, checking the
// kingdom's rules after every visit. Bar: a whole year in 60 s (scaled for
// fewer days).
bool bench_year(int days) {
    std::string bot = (fs::path(VD_DOOR_BINARY).parent_path() / "valdremor-bot").string();
    std::string command = "'" + bot + "' --days=" + std::to_string(days) + " --visits=30 --nobles=55 --seed=1";
    double start = monotonic();
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        std::printf("year: cannot start %s\n", bot.c_str());
        return false;
    }
    std::string out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    int status = pclose(pipe);
    double wall = monotonic() - start;
    double bar = 60.0 * days / 365.0;
    bool pass = status == 0 && wall < bar;
    std::printf("%s", out.c_str());
    std::printf("year: %d days in %.1f s wall, bar %.1f s, ratio %.2f (bar: < 1) -> %s\n", days, wall, bar, wall / bar,
                status != 0 ? "FAIL (the bot found a broken rule or a failed visit)" : pass ? "PASS" : "FAIL");
    return pass;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    bool run_idle = argc == 1, run_writes = argc == 1, run_startup = argc == 1, run_year = argc == 1;
    double idle_seconds = 10.0;
    int pairs = 10, runs = 31, days = 365;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_number = i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0]));
        if (arg == "idle") {
            run_idle = true;
            if (has_number) idle_seconds = std::atof(argv[++i]);
        } else if (arg == "writes") {
            run_writes = true;
            if (has_number) pairs = std::atoi(argv[++i]);
        } else if (arg == "startup") {
            run_startup = true;
            if (has_number) runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "year") {
            run_year = true;
            if (has_number) days = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: valdremor-bench [idle [SECONDS]] [writes [SCREEN_PAIRS]] [startup [RUNS]] "
                                 "[year [DAYS]]\n");
            return 2;
        }
    }
    bool ok = true;
    if (run_writes) ok = bench_writes(pairs) && ok;
    if (run_idle) ok = bench_idle(idle_seconds, "", {}) && ok;
    if (run_idle) ok = bench_idle(idle_seconds, " (built-in driver)", {"--no-fossil"}) && ok;
    if (run_idle) ok = bench_idle(idle_seconds, " (stdio pty)", {}, LineKind::stdio_pty) && ok;
    if (run_idle) ok = bench_idle(idle_seconds, " (tty)", {}, LineKind::tty) && ok;
    if (run_startup) ok = bench_startup(runs) && ok;
    if (run_year) ok = bench_year(days) && ok;
    return ok ? 0 : 1;
}

// The door's costs as a sysop pays them, each beside a floor measured in the
// same run, as a ratio, so that a regression shows at a glance. Every line is
// "name: figure, floor, ratio (bar) -> PASS/FAIL"; the program exits 1 when
// any figure misses its bar.
//
//   startup [RUNS]     exec to the first byte of the first screen on a socket
//                      (median), beside cat of the files the door reads first
//   save [RUNS]        the end-of-visit kingdom save (wall time, bytes, fsyncs),
//                      beside a plain copy of the same files with fsync
//   writes [PAIRS]     write() calls per screen, on a socket and on a pty
//   idle [SECONDS]     CPU and system calls at a prompt on every channel
//   year [DAYS VISITS] the kingdom-year bot (valdremor-bot beside the door)
//   lock [CALLERS]     the wait for the kingdom's lock with CALLERS processes
//                      committing commands at once (median and worst), beside
//                      one command's commit
//   keys [ROUNDS]      a key to the first byte of its screen, and the system
//                      calls a key, on a socket and a pty, beside a C echo
//   look               the syncs of a visit that arrives and leaves
//   commit [RUNS]      a command's commit on the disk, beside a plain copy
//   visit [RUNS]       the door's CPU for a 42-command visit (one fixed seed),
//                      beside a static program reading and writing back the
//                      kingdom; also, outside the bar, beside a static program
//                      writing the same screens and waiting for their answers
//   disk [DAYS VISITS] the bot's days with the kingdom on a disk, beside the
//                      same on a RAM disk
//
// No arguments: all of them (startup 201, save 51, writes 10, idle 10 s,
// year 365 x 30, lock 10, keys 201, commit 51, visit 5, disk 30 x 30).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "door/visit.h"
#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/transaction.h"
#include "platform/consoles.h"
#include "platform/real_clock.h"
#include "records/player.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A fresh sample kingdom made by the sysop tool built beside the door, in
// /tmp or in VD_BENCH_DIR (to compare a RAM disk with a disk, say).
class Kingdom {
public:
    Kingdom() {
        std::string base = std::getenv("VD_BENCH_DIR") ? std::getenv("VD_BENCH_DIR") : "/tmp";
        std::string templ = base + "/vdbench-XXXXXX";
        std::vector<char> pattern(templ.begin(), templ.end());
        pattern.push_back(0);
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir = pattern.data();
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

// How the caller reaches the door.
enum class Channel { socket, stdio_pty, stdio_pipe, tty };
const char* channel_name(Channel c) {
    switch (c) {
    case Channel::socket: return "socket";
    case Channel::stdio_pty: return "stdio pty";
    case Channel::stdio_pipe: return "stdio pipes";
    case Channel::tty: return "tty";
    }
    return "?";
}

class Visit {
public:
    // `runner`, when given, starts the door (strace, say): its words come first.
    Visit(const Kingdom& kingdom, std::vector<std::string> extra, Channel channel = Channel::socket,
          std::vector<std::string> runner = {}) {
        std::vector<std::string> args = runner;
        args.push_back(VD_DOOR_BINARY);
        int door_in = -1, door_out = -1, door_3 = -1;
        int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        int master = -1, slave = -1;
        switch (channel) {
        case Channel::socket: {
            int fds[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::exit(1);
            caller_in_ = caller_out_ = fds[0];
            door_in = door_out = null_fd;
            door_3 = fds[1];
            args.push_back("--socket=3");
            break;
        }
        case Channel::stdio_pty:
        case Channel::tty: {
            if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::exit(1);
            fcntl(master, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
            caller_in_ = caller_out_ = master;
            if (channel == Channel::stdio_pty) {
                door_in = door_out = slave;
                args.push_back("--stdio");
            } else {
                door_in = door_out = null_fd;
                args.push_back(std::string("--tty=") + ttyname(slave));
            }
            break;
        }
        case Channel::stdio_pipe: {
            int to_door[2], from_door[2];
            if (pipe2(to_door, O_CLOEXEC) != 0 || pipe2(from_door, O_CLOEXEC) != 0) std::exit(1);
            caller_out_ = to_door[1];
            caller_in_ = from_door[0];
            door_in = to_door[0];
            door_out = from_door[1];
            args.push_back("--stdio");
            break;
        }
        }
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string work = kingdom.dir.string();
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            if (channel == Channel::stdio_pty) ioctl(slave, TIOCSCTTY, 0);
            if (chdir(work.c_str()) != 0) _exit(126);
            dup2(door_in, 0);
            dup2(door_out, 1);
            dup2(null_fd, 2);
            if (door_3 >= 0) dup2(door_3, 3);
            close_range(door_3 >= 0 ? 4 : 3, ~0U, 0);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        // The pty's slave stays open here too, so the line does not hang up
        // when the door reopens it as a tty.
        if (channel == Channel::tty) keep_slave_ = slave;
        else if (slave >= 0) close(slave);
        if (door_3 >= 0) close(door_3);
        if (channel == Channel::stdio_pipe) {
            close(door_in);
            close(door_out);
        }
        close(null_fd);
        fcntl(caller_in_, F_SETFL, O_NONBLOCK);
    }
    ~Visit() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(caller_in_);
        if (caller_out_ != caller_in_) close(caller_out_);
        if (keep_slave_ >= 0) close(keep_slave_);
    }
    pid_t pid() const { return pid_; }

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
                ++pleas_;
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
        ++sends_;
        if (write(caller_out_, keys.data(), keys.size()) < 0) return;  // the door has gone
    }
    // How often the caller has answered so far (a key or a line each time).
    int sends() const { return sends_; }
    void read_some(int ms) {
        pollfd p{caller_in_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buffer[8192];
        ssize_t n;
        while ((n = read(caller_in_, buffer, sizeof buffer)) > 0) seen_.append(buffer, static_cast<std::size_t>(n));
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
            if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            read_some(10);
        }
        return -1;
    }
    const std::string& seen() const { return seen_; }
    // How often the beggar stopped the caller (each turned away).
    int beggar_pleas() const { return pleas_; }
    // The door's user and system CPU, once finish() has seen it exit.
    double cpu_used() const {
        return static_cast<double>(usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) +
               static_cast<double>(usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
    }
    // Sends `key` once everything before it has been read, and returns the
    // seconds until the first byte of the answer is there to read; then
    // reads on until `until` has come.
    double key_to_first_byte(const std::string& key, const std::string& until) {
        read_some(0);
        mark_ = seen_.size();
        double start = monotonic();
        send(key);
        pollfd p{caller_in_, POLLIN, 0};
        poll(&p, 1, 5000);
        double took = monotonic() - start;
        if (!wait_for(until)) return -1;
        return took;
    }
    bool answer_prompts_ = true;

private:
    pid_t pid_ = -1;
    int caller_in_ = -1, caller_out_ = -1, keep_slave_ = -1;
    std::string seen_;
    std::size_t mark_ = 0, answered_ = 0, beggar_ = 0;
    int pleas_ = 0, sends_ = 0;
    rusage usage_{};
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const char* mark(bool pass) { return pass ? "PASS" : "FAIL"; }

// Calls the process makes in `seconds`, counted by strace attached to it
// (the wait it is blocked in, resumed after the attach as restart_syscall,
// is strace's doing and not counted); -1 when strace is not on the machine
// or cannot attach.
long system_calls(pid_t pid, double seconds) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
    char out_path[] = "/tmp/vdbench-strace-XXXXXX";
    char err_path[] = "/tmp/vdbench-strace-err-XXXXXX";
    int fd = mkstemp(out_path), err_fd = mkstemp(err_path);
    if (fd < 0 || err_fd < 0) return -1;
    close(fd);
    std::string pid_text = std::to_string(pid);
    pid_t tracer = fork();
    if (tracer == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 1);
        dup2(err_fd, 2);
        execlp("strace", "strace", "-c", "-f", "-o", out_path, "-p", pid_text.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err_fd);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    kill(tracer, SIGINT);
    int status = 0;
    waitpid(tracer, &status, 0);
    std::ifstream err(err_path);
    std::string err_text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // An empty summary after a good attach is no call at all.
    long calls = err_text.find("attached") != std::string::npos ? 0 : -1;
    std::ifstream in(out_path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        if (f.size() < 5 || f.back() == "total" || f.back() == "restart_syscall" || f[0].find('-') != std::string::npos ||
            !std::isdigit(static_cast<unsigned char>(f[3][0])))
            continue;
        calls = std::max(calls, 0L) + std::stol(f[3]);
    }
    unlink(out_path);
    unlink(err_path);
    return calls;
}

struct IdleResult {
    std::string line;
    bool pass = false;
};

// The door at the Camelot prompt on `channel`: CPU over `seconds`, then the
// system calls over another `seconds` (strace attached).
IdleResult bench_idle(double seconds, Channel channel, bool builtin_driver) {
    std::string label = std::string(channel_name(channel)) + (builtin_driver ? ", --no-fossil" : "");
    Kingdom kingdom;
    std::vector<std::string> extra;
    if (builtin_driver) extra.push_back("--no-fossil");
    Visit visit(kingdom, extra, channel);
    IdleResult r;
    if (!visit.wait_for("Enter your selection : ")) {
        r.line = "idle (" + label + "): the door never reached the menu; it sent:\n" + visit.seen();
        return r;
    }
    visit.answer_prompts_ = false;
    double before = visit.cpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double used = visit.cpu() - before;
    long calls = system_calls(visit.pid(), seconds);
    visit.send("x");
    int code = visit.finish();
    r.pass = used < 0.01 && code == 0 && calls <= 0;  // -1: strace could not count
    char text[512];
    std::snprintf(text, sizeof text,
                  "idle (%s): %.1f s at the Camelot prompt: %.6f s CPU, %ld system calls in %.1f s; floor 0 s, 0 calls; "
                  "ratio -- (bar: CPU < 0.01 s, 0 calls) -> %s",
                  label.c_str(), seconds, used, calls, seconds, mark(r.pass));
    r.line = text;
    return r;
}

bool bench_idle_all(double seconds) {
    struct Case {
        Channel channel;
        bool builtin;
    };
    const Case cases[] = {{Channel::socket, false}, {Channel::stdio_pty, false}, {Channel::stdio_pipe, false},
                          {Channel::tty, false},    {Channel::socket, true}};
    std::vector<IdleResult> results(std::size(cases));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        threads.emplace_back([&, i] { results[i] = bench_idle(seconds, cases[i].channel, cases[i].builtin); });
    for (auto& t : threads) t.join();
    bool ok = true;
    for (const IdleResult& r : results) {
        std::printf("%s\n", r.line.c_str());
        ok = ok && r.pass;
    }
    return ok;
}

bool bench_writes(int pairs, Channel channel) {
    Kingdom kingdom;
    fs::path stats = kingdom.dir / "stats.txt";
    Visit visit(kingdom, {"--stats=" + stats.string()}, channel);
    const char* label = channel_name(channel);
    if (!visit.wait_for("Enter your selection : ")) {
        std::printf("writes (%s): the door never reached the menu; it sent:\n%s\n", label, visit.seen().c_str());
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
        std::printf("writes (%s): the visit did not end with code 0\n", label);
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
        std::printf("writes (%s): no statistics were written\n", label);
        return false;
    }
    // Every screen ends at a prompt, and the door flushes once before it
    // waits: one flush with data is one screen. The floor is one write.
    double per_screen = static_cast<double>(writes) / static_cast<double>(flushes);
    bool pass = max_per_flush == 1;
    std::printf("writes (%s): %.2f write() calls per screen (%ld screens, %ld calls, %.0f bytes per screen, at most "
                "%ld in one); floor 1; ratio %.2f (bar: never more than 1 in a screen) -> %s\n",
                label, per_screen, flushes, writes, static_cast<double>(bytes) / static_cast<double>(flushes),
                max_per_flush, per_screen, mark(pass));
    return pass;
}

// Seconds from the exec to the first byte on the caller's end of a socket
// pair; the process is killed once the byte is in.
double first_byte(const fs::path& work, std::vector<std::string> args, bool socket_on_stdout) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::exit(1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, socket_on_stdout ? fds[1] : 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    if (!socket_on_stdout) posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    pid_t pid = -1;
    double start = monotonic();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    poll(&p, 1, 10000);
    double took = monotonic() - start;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    return took;
}

bool bench_startup(int runs) {
    Kingdom kingdom;
    std::vector<double> door, floor;
    std::vector<std::string> cat{"/bin/cat", "dorinfo1.def"};
    for (const auto& entry : fs::directory_iterator(kingdom.dir / "vd2"))
        if (entry.is_regular_file()) cat.push_back("vd2/" + entry.path().filename().string());
    for (int i = 0; i < runs; ++i) {
        // The lock and the log are the door's; each start finds them as a BBS would.
        door.push_back(first_byte(kingdom.dir, {VD_DOOR_BINARY, "--socket=3"}, false));
        floor.push_back(first_byte(kingdom.dir, cat, true));
    }
    double d = median(door) * 1000, f = median(floor) * 1000;
    bool pass = d < 1.5 * f;
    std::printf("startup: %.3f ms from exec to the first byte on a socket (median of %d); floor %.3f ms (cat of the "
                "drop file and the kingdom's files); ratio %.2f (bar: < 1.5) -> %s\n",
                d, runs, f, d / f, mark(pass));
    return pass;
}

// Counts what passes the kingdom's file-system seam, on to the real one.
class CountingFileSystem : public vd::RealFileSystem {
public:
    ssize_t write(int fd, const void* data, size_t size) override {
        ssize_t n = RealFileSystem::write(fd, data, size);
        if (n > 0) bytes += n;
        return n;
    }
    ssize_t pwrite(int fd, const void* data, size_t size, off_t at) override {
        ssize_t n = RealFileSystem::pwrite(fd, data, size, at);
        if (n > 0) bytes += n;
        return n;
    }
    int fsync(int fd) override {
        ++fsyncs;
        return RealFileSystem::fsync(fd);
    }
    int sync_directory(const char* dir) override {
        ++fsyncs;
        return RealFileSystem::sync_directory(dir);
    }
    int rename(const char* from, const char* to) override {
        ++renames;
        return RealFileSystem::rename(from, to);
    }
    long bytes = 0, fsyncs = 0, renames = 0;
};

// The floor of a save: the same bytes copied into two plain files, each
// synced; its seconds, or -1 when a copy fails.
double plain_copy_seconds(const fs::path& vd2, const std::vector<std::uint8_t>& counties,
                          const std::vector<std::uint8_t>& users) {
    double start = monotonic();
    for (const auto* image : {&counties, &users}) {
        fs::path copy = vd2 / (image == &counties ? "copy-counties" : "copy-users");
        int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && write(fd, image->data(), image->size()) == static_cast<ssize_t>(image->size()) &&
                  fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (!ok) return -1;
    }
    return monotonic() - start;
}

bool bench_save(int runs) {
    Kingdom kingdom;
    fs::path vd2 = kingdom.dir / "vd2";
    std::vector<std::uint8_t> counties, users;
    vd::read_whole_file(vd2 / "counties.vdl", counties);
    vd::read_whole_file(vd2 / "users.vdl", users);
    std::vector<double> save_times, copy_times;
    CountingFileSystem counting;
    long bytes = 0, fsyncs = 0, renames = 0;
    for (int i = 0; i < runs; ++i) {
        {
            vd::UseFileSystem use(counting);
            counting.bytes = counting.fsyncs = counting.renames = 0;
            std::string error;
            double start = monotonic();
            if (!vd::save_kingdom_files(vd2, counties, users, error)) {
                std::printf("save: the kingdom could not be saved: %s\n", error.c_str());
                return false;
            }
            save_times.push_back(monotonic() - start);
            bytes = counting.bytes;
            fsyncs = counting.fsyncs;
            renames = counting.renames;
        }
        double copy = plain_copy_seconds(vd2, counties, users);
        if (copy < 0) {
            std::printf("save: the plain copy failed\n");
            return false;
        }
        copy_times.push_back(copy);
    }
    double s = median(save_times) * 1000, c = median(copy_times) * 1000;
    long floor_bytes = static_cast<long>(counties.size() + users.size());
    // Both new files synced, the backups linked, the commit record synced and
    // the directory once: the price of a save no kill or power cut can tear.
    bool pass = s <= 2 * c && fsyncs <= 4;
    std::printf("save: %.3f ms for the kingdom save a changing command commits (median of %d), %ld bytes written, %ld fsyncs, %ld "
                "renames; floor %.3f ms, %ld bytes, 2 fsyncs (a plain copy with fsync); ratio %.2f (bar: <= 2, <= 4 fsyncs) -> %s\n",
                s, runs, bytes, fsyncs, renames, c, floor_bytes, s / c, mark(pass));
    return pass;
}

// The floor for a key: a C program that reads a byte and writes it back, on
// the same kind of channel; the seconds from the byte sent to its echo there.
double echo_floor(Channel channel, int rounds) {
    int caller = -1, far = -1;
    if (channel == Channel::socket) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
        caller = fds[0];
        far = fds[1];
    } else {
        if (openpty(&caller, &far, nullptr, nullptr, nullptr) != 0) return -1;
        termios raw{};
        tcgetattr(far, &raw);
        cfmakeraw(&raw);
        tcsetattr(far, TCSANOW, &raw);
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(caller);
        char c;
        while (read(far, &c, 1) == 1)
            if (write(far, &c, 1) != 1) break;
        _exit(0);
    }
    close(far);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        char c = 'x';
        double start = monotonic();
        if (write(caller, &c, 1) != 1) break;
        pollfd p{caller, POLLIN, 0};
        poll(&p, 1, 5000);
        times.push_back(monotonic() - start);
        if (read(caller, &c, 1) != 1) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(caller);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return median(times);
}

// What the line alone costs a door in CPU for a visit of `answers` screens
// of `bytes` in all, each answered by the caller: a static program started
// as the door is, writing each screen to its socket, waiting in poll() for
// the answer and reading it, beside a caller as quick as the bench's.
double line_cpu_floor(int answers, std::size_t bytes) {
    if (answers <= 0) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    std::size_t screen = std::max<std::size_t>(1, bytes / static_cast<std::size_t>(answers));
    std::string count = std::to_string(answers), size = std::to_string(screen);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 3);
        close_range(4, ~0U, 0);
        execl(VD_LINE_BINARY, VD_LINE_BINARY, count.c_str(), size.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::vector<char> in(std::max<std::size_t>(screen, 8192));
    for (int i = 0; i < answers; ++i) {
        std::size_t got = 0;
        while (got < screen) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) break;
            ssize_t n = read(fds[0], in.data(), in.size());
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (write(fds[0], "\r", 1) != 1) break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A key answered by a screen, inside a command (the options screen redrawn
// for its expert-mode key), on `channel`: the seconds to the answer's first
// byte beside the echo floor, and the system calls a key (strace attached).
bool bench_keys(int rounds, Channel channel) {
    const char* label = channel_name(channel);
    Kingdom kingdom;
    Visit visit(kingdom, {}, channel);
    if (!visit.wait_for("Enter your selection : ")) {
        std::printf("keys (%s): the door never reached the menu; it sent:\n%s\n", label, visit.seen().c_str());
        return false;
    }
    visit.send("e");
    if (!visit.wait_for("Enter selection : ")) return false;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        double t = visit.key_to_first_byte("x", "Enter selection : ");
        if (t < 0) return false;
        times.push_back(t);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The calls of as many keys again, counted by strace meanwhile.
    constexpr int kTracedKeys = 40;
    long calls = -1;
    std::thread tracer([&] { calls = system_calls(visit.pid(), 3.0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // strace attaches
    int traced = 0;
    for (; traced < kTracedKeys && visit.key_to_first_byte("x", "Enter selection : ") >= 0; ++traced) {
    }
    tracer.join();
    visit.send("q");
    visit.wait_for("Enter your selection : ");
    visit.send("x");
    visit.finish();
    double door = median(times) * 1e6, floor = echo_floor(channel, rounds) * 1e6;
    double per_key = calls >= 0 && traced > 0 ? static_cast<double>(calls) / traced : -1;
    bool pass = door <= 1.5 * floor && per_key >= 0 && per_key <= 6.0;
    std::printf("keys (%s): %.1f us from a key to the first byte of its screen (median of %d), %.1f system calls a "
                "key (%d keys); floor %.1f us (a C echo), 2 calls; ratio %.2f (bar: <= 1.5, <= 6 calls) -> %s\n",
                label, door, rounds, per_key, traced, floor, door / floor, mark(pass));
    return pass;
}

// Counts the syncs of a whole visit to the menu and out: strace follows the
// door from its exec. -1 when the visit did not go through. A beggar turned
// away at the menu is a change (a kick costs good deeds): `beggar` says so.
long visit_syncs(const Kingdom& kingdom, const std::vector<std::string>& extra, bool& beggar) {
    char out_path[] = "/tmp/vdbench-syncs-XXXXXX";
    int fd = mkstemp(out_path);
    if (fd < 0) return -1;
    close(fd);
    long syncs = -1;
    {
        Visit visit(kingdom, extra, Channel::socket,
                    {"strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,sync,syncfs,msync", "-o", out_path});
        if (visit.wait_for("Enter your selection : ")) {
            visit.send("x");
            if (visit.finish() == 0) syncs = 0;
        }
        beggar = visit.seen().find("Do you give him a piece of gold?") != std::string::npos;
    }
    std::ifstream in(out_path);
    for (std::string line; syncs >= 0 && std::getline(in, line);)
        if (line.find("sync") != std::string::npos) ++syncs;
    unlink(out_path);
    return syncs;
}

// A visit that only looks (arrives on a day already turned over, leaves at
// the menu) writes nothing: no sync at all, per command and whole-visit.
bool bench_look() {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        std::printf("look: strace is not on this machine\n");
        return false;
    }
    Kingdom kingdom;
    {
        // The day's first visit turns the day over and saves.
        Visit first(kingdom, {});
        if (!first.wait_for("Enter your selection : ")) return false;
        first.send("x");
        first.finish();
    }
    // A visit the beggar stopped changed something: it is made again.
    auto look = [&](const std::vector<std::string>& extra) {
        long syncs = -1;
        bool beggar = true;
        for (int tries = 0; beggar && tries < 20; ++tries) syncs = visit_syncs(kingdom, extra, beggar);
        return syncs;
    };
    long per_command = look({});
    long whole = look({"--one-at-a-time"});
    bool pass = per_command == 0 && whole == 0;
    std::printf("look: a visit that arrives and leaves: %ld syncs (%ld with --one-at-a-time); floor 0 (nothing "
                "changed); ratio -- (bar: 0 syncs) -> %s\n",
                per_command, whole, mark(pass));
    return pass;
}

// A command's commit as a door makes it on this disk: the kingdom taken,
// the roster changed by one noble's purse, saved and let go; beside the
// plain copy of the same two files with fsync.
bool bench_commit(int runs) {
    Kingdom kingdom;
    fs::path vd2 = kingdom.dir / "vd2";
    std::vector<double> commits, copies;
    vd::RealClock clock;
    vd::NullConsole console;
    for (int i = 0; i < runs; ++i) {
        std::vector<std::uint8_t> counties, users;
        vd::read_whole_file(vd2 / "counties.vdl", counties);
        vd::read_whole_file(vd2 / "users.vdl", users);
        vd::Visit v;
        v.dev.clock = &clock;
        v.dev.console = &console;
        v.work_dir = kingdom.dir;
        v.hold = vd::KingdomHold::per_command;
        v.st.time_allowance = 1 << 30;
        users[vd::kPlayerRecordSize - 1] ^= 1;  // a byte of the last field: some change to save
        double start = monotonic();
        if (vd::take_kingdom(v) != vd::KingdomTaken::same) return false;
        std::string error;
        bool saved = vd::save_kingdom_files(vd2, counties, users, error);
        vd::release_kingdom(v);
        commits.push_back(monotonic() - start);
        if (!saved) {
            std::printf("commit: the kingdom could not be saved: %s\n", error.c_str());
            return false;
        }
        double copy = plain_copy_seconds(vd2, counties, users);
        if (copy < 0) return false;
        copies.push_back(copy);
    }
    double c = median(commits) * 1000, f = median(copies) * 1000;
    bool pass = c <= 2.0 * f;
    std::printf("commit: %.3f ms for a command's commit on %s (lock, save, release; median of %d); floor %.3f ms (a "
                "plain copy with fsync); ratio %.2f (bar: <= 2) -> %s\n",
                c, kingdom.dir.parent_path().c_str(), runs, f, c / f, mark(pass));
    return pass;
}

// A whole visit of 42 commands (status, rankings, the options screen and
// back, fourteen times) on a socket: the door's CPU from exec to exit,
// beside a static program that reads the kingdom and writes it back.
bool bench_visit_cpu(int runs) {
    // One fixed seed, so that every run meets the same beggars and saves as often.
    const std::vector<std::string> seeded = {"--seed=1"};
    std::vector<double> door, floor, line;
    int pleas = 0, answers = 0;
    std::size_t screen_bytes = 0;
    for (int run = 0; run < runs; ++run) {
        Kingdom kingdom;
        {
            Visit first(kingdom, seeded);  // the day's turnover, done before the visit measured
            if (!first.wait_for("Enter your selection : ")) return false;
            first.send("x");
            first.finish();
        }
        Visit visit(kingdom, seeded);
        if (!visit.wait_for("Enter your selection : ")) {
            std::printf("visit: the door never reached the menu; it sent:\n%s\n", visit.seen().c_str());
            return false;
        }
        for (int i = 0; i < 14; ++i) {
            for (const char* step : {"s", "r"}) {
                visit.send(step);
                if (!visit.wait_for("Enter your selection : ")) return false;
            }
            visit.send("e");
            if (!visit.wait_for("Enter selection : ")) return false;
            visit.send("q");
            if (!visit.wait_for("Enter your selection : ")) return false;
        }
        visit.send("x");
        if (visit.finish() != 0) return false;
        door.push_back(visit.cpu_used());
        answers = visit.sends();
        screen_bytes = visit.seen().size();
        pleas = visit.beggar_pleas();
        for (int i = 0; i < 5; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                if (chdir(kingdom.dir.c_str()) != 0) _exit(126);
                execl(VD_FLOOR_BINARY, VD_FLOOR_BINARY, static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            rusage usage{};
            wait4(pid, &status, 0, &usage);
            floor.push_back(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
        }
    }
    for (int i = 0; i < 5; ++i) line.push_back(line_cpu_floor(answers, screen_bytes));
    double d = median(door) * 1000, f = median(floor) * 1000, l = median(line) * 1000;
    // Rusage counts in microseconds; a floor below that reads as one.
    f = std::max(f, 0.001);
    bool pass = d <= 3.0 * f;
    std::printf("visit: %.3f ms of door CPU for a 42-command visit (median of %d, --seed=1, the beggar turned away "
                "%d times); floor %.3f ms (a static program reading and writing back the kingdom); ratio %.2f (bar: <= "
                "3) -> %s\n",
                d, runs, pleas, f, d / f, mark(pass));
    // Not part of the bar: what the visit's screens and answers cost on this
    // machine's line alone, to read the figure above by.
    std::printf("  beside the line alone: a static program writing the visit's %d screens (%zu bytes) and waiting for "
                "each answer takes %.3f ms of CPU, start-up included (median of 5); the door %.3f ms more, ratio %.2f\n",
                answers, screen_bytes, l, d - l, d / std::max(l, 0.001));
    return pass;
}

// The kingdom-year bot built beside the door, its figures passed on. The
// floor: as many bare process starts (the start-up floor, one per visit).
bool bench_year(int days, int visits) {
    fs::path bot = fs::path(VD_DOOR_BINARY).parent_path() / "valdremor-bot";
    // The kingdom lives on a RAM disk when there is one: this figure is the
    // door's cost per visit; what the disk's fsyncs cost is the save's figure.
    std::error_code ec;
    std::string where = fs::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    std::string command = "TMPDIR=" + where + " '" + bot.string() + "' --days=" + std::to_string(days) + " --visits=" + std::to_string(visits);
    double start = monotonic();
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    int status = pclose(pipe);
    double wall = monotonic() - start;
    if (status != 0) {
        std::printf("year: the bot stopped (exit %d):\n%s", WEXITSTATUS(status), out.c_str());
        return false;
    }
    Kingdom kingdom;
    std::vector<double> floor;
    for (int i = 0; i < 51; ++i)
        floor.push_back(first_byte(kingdom.dir, {"/bin/cat", "dorinfo1.def", "vd2/counties.vdl", "vd2/intro.vdl"}, true));
    double total = static_cast<double>(days) * visits;
    double floor_wall = median(floor) * total;
    // The goal is the whole year in a minute; fewer days or visits scale it.
    double bar = 60.0 * total / (365.0 * 30.0);
    bool pass = wall < bar;
    std::printf("year: %.2f s for %d days x %d visits (%.0f visits/s, kingdom in %s); floor %.2f s (a bare process start per "
                "visit); ratio %.2f (bar: < %.1f s) -> %s\n  %s",
                wall, days, visits, total / wall, where.c_str(), floor_wall, wall / floor_wall, bar, mark(pass), out.c_str());
    return pass;
}


// The kingdom-year bot's wall time for DAYS x VISITS with its kingdom under `where`.
double bot_wall(const std::string& where, int days, int visits, std::string& out) {
    fs::path bot = fs::path(VD_DOOR_BINARY).parent_path() / "valdremor-bot";
    std::string command = "TMPDIR=" + where + " '" + bot.string() + "' --days=" + std::to_string(days) +
                          " --visits=" + std::to_string(visits) + " --quiet";
    double start = monotonic();
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    int status = pclose(pipe);
    return status == 0 ? monotonic() - start : -1;
}

// The same days of the kingdom year with the kingdom on a disk (/var/tmp)
// and on a RAM disk (/dev/shm): what the saves' syncs add to a year.
bool bench_disk(int days, int visits) {
    std::error_code ec;
    if (!fs::is_directory("/dev/shm", ec)) {
        std::printf("disk: no RAM disk (/dev/shm) on this machine\n");
        return false;
    }
    std::string out;
    double ram = bot_wall("/dev/shm", days, visits, out);
    double disk = bot_wall("/var/tmp", days, visits, out);
    if (ram < 0 || disk < 0) {
        std::printf("disk: the bot stopped:\n%s", out.c_str());
        return false;
    }
    bool pass = disk <= 1.2 * ram;
    std::printf("disk: %.2f s for %d days x %d visits with the kingdom on a disk (/var/tmp); floor %.2f s (the same "
                "on a RAM disk); ratio %.2f (bar: <= 1.2) -> %s\n",
                disk, days, visits, ram, disk / ram, mark(pass));
    return pass;
}

// CALLERS processes play commands at once, none idling inside one (a
// millisecond between two, for the screen and the next key): each takes
// the kingdom as a door's command does (take_kingdom, waiting while another
// holds it), reads the map and the roster, commits them through the kingdom
// save on this disk and lets go. The figure is the wait for the lock, median
// and worst; the floor is one command's commit alone. The bar: 10 ms at the
// median (with every command saving, the callers ahead's commits are most
// of it).
constexpr double kLockBenchGap = 0.001;

bool bench_lock(int callers, int commands) {
    Kingdom kingdom;
    fs::path vd2 = kingdom.dir / "vd2";
    std::vector<std::uint8_t> counties, users;
    vd::read_whole_file(vd2 / "counties.vdl", counties);
    vd::read_whole_file(vd2 / "users.vdl", users);
    std::vector<double> alone;
    for (int i = 0; i < 21; ++i) {
        std::string error;
        double start = monotonic();
        if (!vd::save_kingdom_files(vd2, counties, users, error)) {
            std::printf("lock: the kingdom could not be saved: %s\n", error.c_str());
            return false;
        }
        alone.push_back(monotonic() - start);
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    double go = monotonic() + 0.2;
    std::vector<pid_t> children;
    for (int c = 0; c < callers; ++c) {
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            vd::RealClock clock;
            vd::NullConsole console;
            vd::Visit v;
            v.dev.clock = &clock;
            v.dev.console = &console;
            v.work_dir = kingdom.dir;
            v.hold = vd::KingdomHold::per_command;
            v.st.time_allowance = 1 << 30;
            while (monotonic() < go) {
            }
            for (int i = 0; i < commands; ++i) {
                double start = monotonic();
                if (vd::take_kingdom(v) != vd::KingdomTaken::same) _exit(1);
                double waited = monotonic() - start;
                std::vector<std::uint8_t> map, roster;
                std::string error;
                bool saved = vd::read_whole_file(vd2 / "counties.vdl", map) &&
                             vd::read_whole_file(vd2 / "users.vdl", roster) &&
                             vd::save_kingdom_files(vd2, map, roster, error);
                vd::release_kingdom(v);
                if (!saved || write(fds[1], &waited, sizeof waited) != static_cast<ssize_t>(sizeof waited)) _exit(1);
                // The next screen goes out and the next key comes in.
                clock.sleep(kLockBenchGap);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(fds[1]);
    std::vector<double> waits;
    double waited = 0;
    while (read(fds[0], &waited, sizeof waited) == static_cast<ssize_t>(sizeof waited)) waits.push_back(waited);
    close(fds[0]);
    bool all_done = true;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        all_done = all_done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!all_done || waits.size() != static_cast<std::size_t>(callers * commands)) {
        std::printf("lock: a caller's command failed\n");
        return false;
    }
    double commit = median(alone) * 1000;
    double mid = median(waits) * 1000, worst = *std::max_element(waits.begin(), waits.end()) * 1000;
    // The bar: 10 ms at the median, whatever the number of callers.
    double bar = 10.0;
    bool pass = mid <= bar;
    std::printf("lock: %.3f ms median wait for the kingdom, %.3f ms worst, with %d callers committing %d commands each "
                "on %s; floor %.3f ms (one command's commit alone: the save's syncs on this disk); ratio %.2f (bar: "
                "median < %.1f ms) -> %s\n",
                mid, worst, callers, commands, kingdom.dir.parent_path().c_str(), commit, mid / commit, bar, mark(pass));
    return pass;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    bool all = argc == 1;
    bool run_startup = all, run_save = all, run_writes = all, run_idle = all, run_year = all, run_lock = all;
    bool run_keys = all, run_look = all, run_commit = all, run_visit = all, run_disk = all;
    int disk_days = 30, disk_visits = 30;
    int startup_runs = 201, save_runs = 51, pairs = 10, days = 365, visits = 30, lock_callers = 10;
    int key_rounds = 201, commit_runs = 51, visit_runs = 5;
    double idle_seconds = 10.0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto number = [&](auto& into) {
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0])))
                into = static_cast<std::remove_reference_t<decltype(into)>>(std::atof(argv[++i]));
        };
        if (arg == "startup") {
            run_startup = true;
            number(startup_runs);
        } else if (arg == "save") {
            run_save = true;
            number(save_runs);
        } else if (arg == "idle") {
            run_idle = true;
            number(idle_seconds);
        } else if (arg == "writes") {
            run_writes = true;
            number(pairs);
        } else if (arg == "keys") {
            run_keys = true;
            number(key_rounds);
        } else if (arg == "disk") {
            run_disk = true;
            number(disk_days);
            number(disk_visits);
        } else if (arg == "visit") {
            run_visit = true;
            number(visit_runs);
        } else if (arg == "look") {
            run_look = true;
        } else if (arg == "commit") {
            run_commit = true;
            number(commit_runs);
        } else if (arg == "lock") {
            run_lock = true;
            number(lock_callers);
        } else if (arg == "year") {
            run_year = true;
            number(days);
            number(visits);
        } else {
            std::fprintf(stderr, "usage: valdremor-bench [startup [RUNS]] [save [RUNS]] [writes [SCREEN_PAIRS]] "
                                 "[idle [SECONDS]] [year [DAYS [VISITS]]] [lock [CALLERS]] [keys [ROUNDS]] [look] "
                                 "[commit [RUNS]] [visit [RUNS]] [disk [DAYS [VISITS]]]\n");
            return 2;
        }
    }
    bool ok = true;
    if (run_startup) ok = bench_startup(startup_runs) && ok;
    if (run_save) ok = bench_save(save_runs) && ok;
    if (run_writes) ok = bench_writes(pairs, Channel::socket) && ok;
    if (run_writes) ok = bench_writes(pairs, Channel::stdio_pty) && ok;
    if (run_keys) ok = bench_keys(key_rounds, Channel::socket) && ok;
    if (run_keys) ok = bench_keys(key_rounds, Channel::stdio_pty) && ok;
    if (run_look) ok = bench_look() && ok;
    if (run_commit) ok = bench_commit(commit_runs) && ok;
    if (run_visit) ok = bench_visit_cpu(visit_runs) && ok;
    if (run_idle) ok = bench_idle_all(idle_seconds) && ok;
    if (run_year) ok = bench_year(days, visits) && ok;
    if (run_disk) ok = bench_disk(disk_days, disk_visits) && ok;
    if (run_lock) ok = bench_lock(std::max(1, lock_callers), 40) && ok;
    std::fflush(stdout);
    return ok ? 0 : 1;
}

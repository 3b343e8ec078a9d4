// The caller's side of an end-to-end visit: spawning the door with the
// descriptors a BBS would give it, and reading and typing on its channel
// without ever blocking.
#include "tests/e2e/door_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kingdom/kingdom_files.h"
#include "records/player.h"

namespace vd::e2e {
namespace {

double monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Reads what is there now; false once the descriptor reached its end.
bool read_into(int fd, std::string& out) {
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

int run_quietly(const std::vector<std::string>& args) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

KingdomDir::KingdomDir() {
    char pattern[] = "/tmp/vde2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    dir = pattern;
    run_quietly({VD_SYSOP_BINARY, "new-kingdom", dir.string()});
    // The sample's placeholder King belongs to no caller; here the test's caller
    // "King Arthur" plays him, so that a visit goes straight to the menus.
    std::vector<std::uint8_t> roster;
    if (read_whole_file(dir / "vd2/users.vdl", roster) && roster.size() >= kPlayerRecordSize) {
        PlayerRecord king = decode_player(roster.data());
        king.user_name = "King Arthur";
        encode_player(king, roster.data());
        std::string error;
        replace_file(dir / "vd2/users.vdl", roster, error);
    }
    // Without the sysop tool's kingdom the visit still runs (it reports the
    // missing files to the caller and ends with code 0).
    std::filesystem::create_directories(dir / "vd2");
}

KingdomDir::~KingdomDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void KingdomDir::write_dorinfo(int port) const {
    std::ofstream out(dir / "dorinfo1.def", std::ios::binary);
    out << "Avalon BBS\r\nMerlin\r\nAmbrosius\r\nCOM" << port << "\r\n19200 BAUD,N,8,1\r\n0\r\n"
        << "King\r\nArthur\r\nTintagel\r\n1\r\n100\r\n60\r\n";
}

std::string KingdomDir::read(const std::string& relative) const {
    std::ifstream in(dir / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char* setup_name(Setup setup) {
    switch (setup) {
    case Setup::local_pty: return "local_pty";
    case Setup::stdio_pty: return "stdio_pty";
    case Setup::socket: return "socket";
    case Setup::socket_by_drop_file: return "socket_by_drop_file";
    case Setup::tty: return "tty";
    case Setup::null_stdin: return "null_stdin";
    case Setup::connect: return "connect";
    case Setup::telnet_client: return "telnet_client";
    }
    return "?";
}

std::string telnet_client_path() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/telnet";
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

namespace {

// A listening socket on 127.0.0.1 with a port of the system's choosing.
int listen_loopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port = ntohs(address.sin_port);
    return fd;
}

// The first connection within `seconds`, or -1; the listener is closed.
int accept_within(int listener, double seconds) {
    pollfd p{listener, POLLIN, 0};
    int fd = poll(&p, 1, static_cast<int>(seconds * 1000)) == 1 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    close(listener);
    return fd;
}

} // namespace

Door::Door(const KingdomDir& kingdom, Setup setup_kind, std::vector<std::string> args,
           std::vector<std::string> env, std::string binary)
    : setup(setup_kind) {
    int door_socket = -1;
    bool on_socket = setup == Setup::socket || setup == Setup::socket_by_drop_file;
    bool pty = !on_socket && setup != Setup::null_stdin && setup != Setup::connect;
    if (pty) {
        master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_fd_ < 0 || grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_path = ptsname(master_fd_);
        slave_fd = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        caller_fd_ = master_fd_;
    }
    if (on_socket) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("no socket pair");
        caller_fd_ = fds[0];
        door_socket = fds[1];
        if (setup == Setup::socket) args.insert(args.begin(), "--socket=3");
    }
    if (setup == Setup::tty) args.insert(args.begin(), "--tty=" + slave_path);
    int listener = -1;
    if (setup == Setup::connect || setup == Setup::telnet_client) {
        int port = 0;
        listener = listen_loopback(port);
        if (setup == Setup::connect) args.insert(args.begin(), "--connect=" + std::to_string(port));
        else args.insert(args.begin(), {"--socket=3", "--telnet"});
        if (setup == Setup::telnet_client) {
            winsize size{24, 80, 0, 0};
            ioctl(master_fd_, TIOCSWINSZ, &size);
            std::string client = telnet_client_path(), port_text = std::to_string(port);
            client_pid_ = fork();
            if (client_pid_ < 0) throw std::runtime_error("fork failed");
            if (client_pid_ == 0) {
                setsid();
                int tty = open(slave_path.c_str(), O_RDWR);  // the caller's terminal
                ioctl(tty, TIOCSCTTY, 0);
                for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
                close_range(3, ~0U, 0);
                setenv("TERM", "xterm", 1);
                execl(client.c_str(), "telnet", "127.0.0.1", port_text.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            door_socket = accept_within(listener, 10.0);
            listener = -1;
            if (door_socket < 0) throw std::runtime_error("the telnet client did not connect");
        }
    }

    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");

    std::vector<std::string> argv_text{binary};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string work = kingdom.dir.string();

    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // no controlling terminal from the test runner
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (chdir(work.c_str()) != 0) _exit(126);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        int null_fd = open("/dev/null", O_RDWR);
        if (setup == Setup::local_pty || setup == Setup::stdio_pty) {
            int tty = open(slave_path.c_str(), O_RDWR);  // becomes the controlling terminal
            ioctl(tty, TIOCSCTTY, 0);
            dup2(tty, 0);
            dup2(tty, 1);
        } else {
            dup2(null_fd, 0);
            dup2(out_pipe[1], 1);
        }
        dup2(err_pipe[1], 2);
        if (door_socket >= 0) {
            dup2(door_socket, 3);
            close_range(4, ~0U, 0);
        } else {
            close_range(3, ~0U, 0);
        }
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (door_socket >= 0) close(door_socket);
    if (listener >= 0) caller_fd_ = accept_within(listener, 10.0);  // the door calls back
    close(out_pipe[1]);
    close(err_pipe[1]);
    stdout_fd_ = out_pipe[0];
    stderr_fd_ = err_pipe[0];
    if (setup == Setup::null_stdin) caller_fd_ = stdout_fd_;
    for (int fd : {caller_fd_, stdout_fd_, stderr_fd_}) set_nonblocking(fd);
}

Door::~Door() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (client_pid_ > 0) {
        kill(client_pid_, SIGKILL);
        waitpid(client_pid_, nullptr, 0);
    }
    if (caller_open_ && caller_fd_ >= 0 && setup != Setup::null_stdin) close(caller_fd_);
    for (int fd : {stdout_fd_, stderr_fd_, slave_fd})
        if (fd >= 0) close(fd);
}

void Door::pump(int ms) {
    pollfd fds[3];
    int count = 0;
    if (caller_open_ && !caller_ended_ && setup != Setup::null_stdin) fds[count++] = {caller_fd_, POLLIN, 0};
    if (stdout_fd_ >= 0) fds[count++] = {stdout_fd_, POLLIN, 0};
    if (stderr_fd_ >= 0) fds[count++] = {stderr_fd_, POLLIN, 0};
    if (count == 0 || poll(fds, static_cast<nfds_t>(count), ms) <= 0) return;
    for (int i = 0; i < count; ++i) {
        if (!fds[i].revents) continue;
        int fd = fds[i].fd;
        std::string& into = fd == stderr_fd_ ? stderr_text : (fd == caller_fd_ ? transcript : stdout_text);
        if (read_into(fd, into)) continue;
        // The far end is done with this descriptor: stop watching it.
        if (fd == caller_fd_) {
            caller_ended_ = true;
            if (fd != stdout_fd_) continue;
        }
        close(fd);
        if (fd == stdout_fd_) stdout_fd_ = -1;
        if (fd == stderr_fd_) stderr_fd_ = -1;
    }
}

void Door::refuse_beggar() {
    static constexpr std::string_view kPlea = "Do you give him a piece of gold?  ";
    std::size_t at = transcript.find(kPlea, beggar_mark_);
    if (at == std::string::npos) return;
    beggar_mark_ = at + kPlea.size();
    send("n\r");
}

bool Door::wait_for(std::string_view text, double timeout) {
    double end = monotonic() + timeout;
    for (;;) {
        refuse_beggar();
        std::size_t at = transcript.find(text, mark_);
        if (at != std::string::npos) {
            mark_ = at + text.size();
            return true;
        }
        if (monotonic() >= end) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            pump(50);
            at = transcript.find(text, mark_);
            if (at != std::string::npos) mark_ = at + text.size();
            exited_status_ = status;
            return at != std::string::npos;
        }
        pump(20);
    }
}

bool Door::reach_menu(double timeout) {
    double end = monotonic() + timeout;
    std::size_t answered = mark_;
    while (monotonic() < end) {
        refuse_beggar();
        std::size_t menu = transcript.find("Enter your selection : ", mark_);
        if (menu != std::string::npos) {
            mark_ = menu + std::strlen("Enter your selection : ");
            return true;
        }
        std::size_t prompt = transcript.find("Press a Key <<*>>", answered);
        if (prompt != std::string::npos) {
            answered = prompt + 1;
            send("\r");
            continue;
        }
        if (pid < 0) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exited_status_ = status;
            return false;
        }
        pump(20);
    }
    return false;
}

std::size_t Door::send(std::string_view bytes, bool read_meanwhile, double timeout) {
    double end = monotonic() + timeout;
    std::size_t done = 0;
    while (done < bytes.size() && caller_open_ && monotonic() < end) {
        ssize_t n = (setup == Setup::socket || setup == Setup::socket_by_drop_file || setup == Setup::connect)
                        ? ::send(caller_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                        : write(caller_fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        if (read_meanwhile) {
            pump(10);
        } else {
            pollfd p{caller_fd_, POLLOUT, 0};
            if (poll(&p, 1, 500) == 0) break;  // the door stopped taking input
        }
    }
    if (read_meanwhile) pump(0);
    return done;
}

void Door::hang_up() {
    if (caller_open_ && caller_fd_ >= 0 && setup != Setup::null_stdin) close(caller_fd_);
    caller_open_ = false;
    master_fd_ = -1;
}

ExitStatus Door::wait_exit(double timeout) {
    ExitStatus result;
    double start = monotonic();
    double end = start + timeout;
    int status = 0;
    if (pid < 0 && exited_status_.has_value()) status = *exited_status_;
    while (pid > 0) {
        rusage usage{};
        pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) {
            pid = -1;
            result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            break;
        }
        if (monotonic() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            result.seconds = monotonic() - start;
            return result;
        }
        pump(10);
    }
    for (int i = 0; i < 5; ++i) pump(10);
    result.finished = true;
    result.seconds = monotonic() - start;
    if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

double Door::cpu_seconds() const {
    if (pid <= 0) return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::istringstream fields(line.substr(close_paren + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

termios terminal_modes(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return t;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
           a.c_cc[VERASE] == b.c_cc[VERASE];
}

} // namespace vd::e2e

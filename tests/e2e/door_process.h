// Runs the built door as a BBS would: in a fresh kingdom directory, with the
// caller on a pseudo-terminal, a socket or standard I/O, and plays the
// caller's side. Every wait has a deadline and a door still running when the
// test ends is killed, so a hung door fails its test instead of hanging CI.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace vd::e2e {

// A temporary working directory holding a fresh sample kingdom in vd2/.
class KingdomDir {
public:
    KingdomDir();
    ~KingdomDir();
    KingdomDir(const KingdomDir&) = delete;
    KingdomDir& operator=(const KingdomDir&) = delete;

    // A DORINFO1.DEF for the sample kingdom's ruler, on COMn (0 = local).
    void write_dorinfo(int port) const;
    std::string read(const std::string& relative) const;
    std::filesystem::path dir;
};

// How the door meets its caller.
enum class Setup {
    local_pty,   // COM0, the pty is the door's controlling terminal and stdin/stdout
    stdio_pty,   // a BBS's pty on stdin/stdout (also the controlling terminal)
    socket,      // an inherited socket, --socket=3; stdin is /dev/null
    socket_by_drop_file,  // the same socket on descriptor 3, but no option: a DOOR32.SYS names it
    tty,         // --tty=<pty slave>, not the controlling terminal; stdin is /dev/null
    null_stdin,  // COM0 with stdin /dev/null and no terminal at all; the screen is stdout
    connect,     // the door connects to the test listening on loopback, --connect=PORT
    // A launcher as a BBS has it: the system's telnet client, on a pty of its
    // own, connects to a loopback port; the accepted raw telnet connection
    // becomes the door's descriptor 3, with --socket=3 --telnet. The caller's
    // side is the telnet client's terminal.
    telnet_client,
};

// The system's telnet client, or empty when it is not installed.
std::string telnet_client_path();

const char* setup_name(Setup setup);

struct ExitStatus {
    bool finished = false;  // false: still running at the deadline (it was killed)
    int code = -1;          // exit code when it exited
    int signal = 0;         // the signal that ended it, if any
    double seconds = 0;     // from the wait's start to the end
    double cpu_seconds = 0; // user + system time of the whole run
};

class Door {
public:
    // `binary` is the door to run: the one just built unless told.
    Door(const KingdomDir& kingdom, Setup setup, std::vector<std::string> args = {},
         std::vector<std::string> env = {}, std::string binary = VD_DOOR_BINARY);
    ~Door();
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    // Reads what the door sends until `text` turns up after the previous
    // match; false at the deadline or when the door's output ends first.
    // Both waits turn the beggar away (N, then his pause) whenever he comes,
    // as any Camelot menu pass may bring him at random.
    bool wait_for(std::string_view text, double timeout = 20.0);
    // Answers "Press a Key" prompts until the Camelot menu asks for a
    // selection.
    bool reach_menu(double timeout = 30.0);
    // Types bytes as the caller; with `read_meanwhile` false the door's
    // output is left unread. Returns the bytes the channel took.
    std::size_t send(std::string_view bytes, bool read_meanwhile = true, double timeout = 10.0);
    // The caller's side goes away: the socket or the pty master closes.
    void hang_up();
    ExitStatus wait_exit(double timeout = 20.0);
    double cpu_seconds() const;  // so far, from /proc
    void pump(int ms);           // reads whatever arrives for `ms` milliseconds

    pid_t pid = -1;
    Setup setup;
    std::string transcript;  // what reached the caller
    std::string stdout_text; // the door's standard output when it is not the caller's
    std::string stderr_text;
    int slave_fd = -1;       // the pty slave, kept open to read its settings
    std::string slave_path;

private:
    int caller_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    int master_fd_ = -1;
    pid_t client_pid_ = -1;  // the telnet client of Setup::telnet_client
    std::size_t mark_ = 0;
    std::size_t beggar_mark_ = 0;
    void refuse_beggar();
    bool caller_open_ = true;
    bool caller_ended_ = false;
    std::optional<int> exited_status_;
};

termios terminal_modes(int fd);
bool same_modes(const termios& a, const termios& b);

} // namespace vd::e2e

// Helpers for the platform tests: a pseudo-terminal pair standing in for a
// user's terminal or a BBS's pty, and reading what arrived at the far end.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace vd::test {

struct Pty {
    int master = -1;
    int slave = -1;
    std::string slave_path;

    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const char* name = ptsname(master);
        if (name == nullptr) return;
        slave_path = name;
        slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        close_master();
        if (slave >= 0) close(slave);
    }
    void close_master() {
        if (master >= 0) close(master);
        master = -1;
    }
    bool ok() const { return master >= 0 && slave >= 0; }
};

// Everything readable on `fd` within `ms` milliseconds of quiet.
inline std::string drain(int fd, int ms = 200) {
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) break;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

inline bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

} // namespace vd::test

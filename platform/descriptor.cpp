// Descriptor helpers shared by the console and the caller's line.
#include "platform/descriptor.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/signals.h"

namespace vd {

bool is_null_or_closed(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return true;
    if (!S_ISCHR(st.st_mode)) return false;
    struct stat null_st {};
    dev_t null_dev = makedev(1, 3);
    if (stat("/dev/null", &null_st) == 0 && S_ISCHR(null_st.st_mode)) null_dev = null_st.st_rdev;
    return st.st_rdev == null_dev;
}

bool is_terminal(int fd) { return fd >= 0 && isatty(fd) == 1; }

bool is_socket(int fd) {
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string caller_line_problem(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return "is not open";
    if (S_ISSOCK(st.st_mode) || is_terminal(fd)) return {};
    if (S_ISFIFO(st.st_mode)) return "is a pipe";
    if (S_ISREG(st.st_mode)) return "is a regular file";
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (is_null_or_closed(fd)) return "is /dev/null";
    if (S_ISCHR(st.st_mode)) return "is a device that is not a terminal";
    return "is neither a socket nor a terminal";
}

termios raw_settings(const termios& original) {
    termios t = original;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

RawMode::RawMode(int fd) {
    if (!is_terminal(fd) || tcgetattr(fd, &original_) != 0) return;
    fd_ = fd;
    if (original_.c_cc[VERASE] != _POSIX_VDISABLE) erase_key_ = original_.c_cc[VERASE];
    termios raw = raw_settings(original_);
    slot_ = remember_restore(fd, &original_, -1);
    applied_ = tcsetattr(fd, TCSANOW, &raw) == 0;
}

RawMode::~RawMode() {
    if (slot_ >= 0) restore_and_forget(slot_);
    else if (applied_) tcsetattr(fd_, TCSANOW, &original_);
}

Endpoint::Endpoint(int fd, int access, bool owned) {
    if (fd < 0) return;
    if (owned) {
        fd_ = fd;
        owned_ = true;
        socket_ = is_socket(fd);
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) return;
    if (S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode)) {
        // A socket takes MSG_DONTWAIT per call; a plain file never blocks
        // (and must keep its own offset and append mode).
        fd_ = fd;
        socket_ = S_ISSOCK(st.st_mode);
        return;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int fresh = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fresh >= 0) {
        fd_ = fresh;
        owned_ = true;
        return;
    }
    // Could not get an open file of our own: switch the shared one and make
    // sure it is switched back.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return;
    fd_ = fd;
    if (!(flags & O_NONBLOCK)) {
        restore_slot_ = remember_restore(fd, nullptr, flags);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

Endpoint& Endpoint::operator=(Endpoint&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        socket_ = other.socket_;
        owned_ = other.owned_;
        restore_slot_ = other.restore_slot_;
        other.fd_ = -1;
        other.owned_ = false;
        other.restore_slot_ = -1;
    }
    return *this;
}

Endpoint::~Endpoint() { release(); }

void Endpoint::release() {
    if (restore_slot_ >= 0) restore_and_forget(restore_slot_);
    if (owned_ && fd_ >= 0) close(fd_);
    fd_ = -1;
    owned_ = false;
    restore_slot_ = -1;
}

ssize_t Endpoint::read_some(void* buffer, std::size_t count) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (socket_) return recv(fd_, buffer, count, MSG_DONTWAIT);
    return read(fd_, buffer, count);
}

ssize_t Endpoint::write_some(const void* buffer, std::size_t count) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (socket_) return send(fd_, buffer, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    return write(fd_, buffer, count);
}

} // namespace vd

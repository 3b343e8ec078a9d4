// The line never blocks the door: reads and writes are non-blocking, and
// flush() waits in poll() for the descriptor to take more, for a hang-up
// signal, or for the stall limit (counted from the last byte the line took,
// so a slow modem that keeps draining is not mistaken for a dead one).
#include "platform/fd_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/signals.h"

namespace vd {
namespace {

constexpr std::size_t kWriteChunk = 65536;
// How long a look that found the line open and empty stands for a look
// now (see looked_just_now).
constexpr double kQuietReadFresh = 0.001;

bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

bool same_terminal(int a, int b) {
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// A serial port whose modem lines can be read and that the sysop has not
// marked CLOCAL (ignore modem control): its carrier is DCD.
bool has_modem_lines(int fd) {
    int status = 0;
    termios t{};
    if (ioctl(fd, TIOCMGET, &status) != 0) return false;
    return tcgetattr(fd, &t) == 0 && !(t.c_cflag & CLOCAL);
}

} // namespace

FdLine::FdLine(Clock& clock, int in_fd, int out_fd, bool owned) : clock_(clock) {
    same_fd_ = in_fd == out_fd;
    if (same_fd_) {
        reader_ = Endpoint(in_fd, O_RDWR, owned);
    } else {
        reader_ = Endpoint(in_fd, O_RDONLY, owned);
        writer_ = Endpoint(out_fd, O_WRONLY, owned);
    }
    if (is_terminal(in_fd)) {
        in_raw_ = std::make_unique<RawMode>(in_fd);
        modem_lines_ = has_modem_lines(in_fd);
    }
    if (!same_fd_ && is_terminal(out_fd) && !(in_raw_ && same_terminal(in_fd, out_fd)))
        out_raw_ = std::make_unique<RawMode>(out_fd);
    if (!reader_.valid()) hang_up();
    if (is_socket(in_fd)) telnet_ = std::make_unique<TelnetFilter>(false);
}

FdLine::~FdLine() = default;

std::unique_ptr<FdLine> FdLine::open_tty(Clock& clock, const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<FdLine>(clock, fd, fd, true);
}

std::unique_ptr<FdLine> FdLine::connect_loopback(Clock& clock, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return nullptr;
    }
    return std::make_unique<FdLine>(clock, fd, fd, true);
}

void FdLine::run_telnet() {
    telnet_ = std::make_unique<TelnetFilter>(true);
    escape_output_ = true;
    out_.insert(0, telnet_->opening());
}

void FdLine::transmit(const char* bytes, std::size_t count) {
    if (escape_output_) TelnetFilter::escape(bytes, count, out_);
    else out_.append(bytes, count);
}

FlushResult FdLine::flush(double give_up_after) {
    if (out_.empty()) return FlushResult::drained;
    if (hung_) return FlushResult::hung_up;
    Endpoint& writer = same_fd_ ? reader_ : writer_;
    ++counters_.flushes;
    long writes = 0;
    std::size_t done = 0;
    double last_progress = clock_.now();
    bool saw_hangup = false;
    FlushResult result = FlushResult::drained;
    while (done < out_.size()) {
        ssize_t n = writer.write_some(out_.data() + done, std::min(kWriteChunk, out_.size() - done));
        ++writes;
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            counters_.bytes += n;
            last_progress = clock_.now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !saw_hangup) {
            // Once SIGHUP/SIGTERM came, only what the line takes at once goes.
            if (hangup_requested()) {
                result = FlushResult::hung_up;
                break;
            }
            double left = give_up_after - (clock_.now() - last_progress);
            if (left <= 0) {
                result = FlushResult::stalled;
                break;
            }
            pollfd fds[2] = {{writer.fd(), POLLOUT, 0}, {hangup_wake_fd(), POLLIN, 0}};
            int timeout = static_cast<int>(std::ceil(left * 1000.0));
            if (poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout) > 0 &&
                (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[0].revents & POLLOUT))
                saw_hangup = true;
            continue;
        }
        hang_up();  // EPIPE, ECONNRESET, EIO: the far end is gone
        result = FlushResult::hung_up;
        break;
    }
    out_.erase(0, done);
    counters_.writes += writes;
    counters_.max_writes_per_flush = std::max(counters_.max_writes_per_flush, writes);
    return result;
}

void FdLine::fill() {
    if (hung_) return;
    char buffer[kReadChunk];
    ssize_t n = reader_.read_some(buffer, sizeof buffer);
    if (n > 0) {
        quiet_read_at_ = -1.0;
        if (in_pos_ > 0 && in_pos_ == in_.size()) {
            in_.clear();
            in_pos_ = 0;
        } else if (in_pos_ >= kReadChunk) {
            in_.erase(0, in_pos_);
            in_pos_ = 0;
        }
        std::string filtered;
        const char* data = buffer;
        std::size_t length = static_cast<std::size_t>(n);
        if (telnet_) {
            std::string replies;
            telnet_->filter(buffer, length, filtered, replies);
            out_ += replies;  // answers leave with the next flush, before any wait
            data = filtered.data();
            length = filtered.size();
        }
        std::size_t room = kInputCap - std::min(kInputCap, buffered_input());
        std::size_t take = std::min(room, length);
        in_.append(data, take);
        counters_.dropped_input += static_cast<long>(length - take);
    } else if (n == 0 || !would_block(errno)) {
        hang_up();
    } else {
        quiet_read_at_ = clock_.now();
    }
}

int FdLine::peek() {
    if (buffered_input() == 0) fill();
    return buffered_input() > 0 ? static_cast<unsigned char>(in_[in_pos_]) : -1;
}

int FdLine::receive() {
    if (peek() < 0) return -1;
    return static_cast<unsigned char>(in_[in_pos_++]);
}

bool FdLine::carrier() {
    if (hung_) return false;
    if (modem_lines_) {
        int status = 0;
        if (ioctl(reader_.fd(), TIOCMGET, &status) == 0 && !(status & TIOCM_CD)) {
            hang_up();
            return false;
        }
    }
    pollfd fds[2] = {{reader_.fd(), POLLIN | POLLRDHUP, 0}, {same_fd_ ? -1 : writer_.fd(), 0, 0}};
    if (poll(fds, 2, 0) > 0) {
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) {
            hang_up();
            return false;
        }
        if (fds[0].revents & POLLIN) fill();
    } else {
        quiet_read_at_ = clock_.now();
    }
    return !hung_;
}

bool FdLine::looked_just_now() const {
    return !hung_ && buffered_input() == 0 && quiet_read_at_ >= 0 && clock_.now() - quiet_read_at_ < kQuietReadFresh;
}

void FdLine::release() {
    // The BBS keeps the line: whatever is still queued goes out if it can,
    // and the descriptor is left open and untouched.
    if (!out_.empty()) flush(2.0);
}

int FdLine::wait_fd() const { return reader_.fd(); }

} // namespace vd

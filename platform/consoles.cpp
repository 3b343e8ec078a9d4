// Output is gathered and written once per flush; a terminal that stops
// taking output holds the door at most the stall limit, after which what was
// queued is dropped rather than the visit held. Keys are read only when poll
// says they are there, from a descriptor opened without blocking.
#include "platform/consoles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ansi.h"
#include "platform/signals.h"

namespace vd {
namespace {

constexpr const char kClearSequence[] = "\x1b[2J\x1b[H";
// Gathered output beyond this is written at once.
constexpr std::size_t kHighWater = 16384;
constexpr std::size_t kWriteChunk = 65536;

// Code page 437, 0x80-0xFF, as Unicode code points.
constexpr std::uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool same_terminal(int a, int b) {
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// Waits until `fd` may take output or a hang-up signal arrives.
bool wait_writable(int fd, int timeout_ms) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {hangup_wake_fd(), POLLIN, 0}};
    int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0) return errno == EINTR;
    return n > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP));
}

} // namespace

bool locale_is_utf8() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            value = v;
            break;
        }
    }
    if (value == nullptr) return false;
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

void append_cp437_as_utf8(std::string& out, unsigned char byte) {
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    unsigned cp = kCp437High[byte - 0x80];
    if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

TerminalConsole::TerminalConsole(int in_fd, int out_fd, bool utf8, bool owned, double stall_limit)
    : utf8_(utf8), stall_limit_ms_(static_cast<int>(stall_limit * 1000.0)) {
    bool keyboard = !is_null_or_closed(in_fd);
    bool screen = !is_null_or_closed(out_fd);
    if (owned) {
        keyboard_ = Endpoint(in_fd, O_RDONLY, true);
        screen_ = Endpoint(out_fd == in_fd ? fcntl(out_fd, F_DUPFD_CLOEXEC, 0) : out_fd, O_WRONLY, true);
    } else {
        if (keyboard) keyboard_ = Endpoint(in_fd, O_RDONLY, false);
        if (screen) screen_ = Endpoint(out_fd, O_WRONLY, false);
    }
    if (keyboard && is_terminal(in_fd)) {
        in_raw_ = std::make_unique<RawMode>(in_fd);
        erase_key_ = in_raw_->erase_key();
    }
    if (screen && is_terminal(out_fd) && !(in_raw_ && same_terminal(in_fd, out_fd)))
        out_raw_ = std::make_unique<RawMode>(out_fd);
}

TerminalConsole::~TerminalConsole() { flush(); }

void TerminalConsole::queue(std::string_view bytes) {
    if (!screen_.valid() || screen_gone_) return;
    out_.append(bytes);
    if (out_.size() >= kHighWater) flush();
}

void TerminalConsole::write(std::string_view bytes) {
    if (!utf8_) {
        queue(bytes);
        return;
    }
    std::string text;
    text.reserve(bytes.size() + 16);
    for (char c : bytes) append_cp437_as_utf8(text, static_cast<unsigned char>(c));
    queue(text);
}

void TerminalConsole::set_color(int attribute) { queue(ansi_sequence(attribute)); }

void TerminalConsole::clear() { queue(kClearSequence); }

void TerminalConsole::beep() { queue("\a"); }

int TerminalConsole::poll_key() {
    if (key_pos_ >= keys_.size()) {
        keys_.clear();
        key_pos_ = 0;
        if (!keyboard_.valid() || keyboard_gone_) return kKeyboardGone;
        char buffer[256];
        ssize_t n = keyboard_.read_some(buffer, sizeof buffer);
        if (n > 0) {
            keys_.assign(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return kNoKey;
        } else {
            keyboard_gone_ = true;  // end of file, or a terminal that hung up
            return kKeyboardGone;
        }
    }
    int key = static_cast<unsigned char>(keys_[key_pos_++]);
    if (key == erase_key_ || key == 0x7F) key = 8;
    return key;
}

void TerminalConsole::discard_keys() {
    keys_.clear();
    key_pos_ = 0;
    if (!keyboard_.valid() || keyboard_gone_) return;
    char buffer[256];
    for (int i = 0; i < 64; ++i) {
        ssize_t n = keyboard_.read_some(buffer, sizeof buffer);
        if (n > 0) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) keyboard_gone_ = true;
        break;
    }
}

void TerminalConsole::flush() {
    if (out_.empty()) return;
    if (screen_gone_ || !screen_.valid()) {
        out_.clear();
        return;
    }
    ++counters_.flushes;
    long writes = 0;
    std::size_t done = 0;
    while (done < out_.size()) {
        ssize_t n = screen_.write_some(out_.data() + done, std::min(kWriteChunk, out_.size() - done));
        ++writes;
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            counters_.bytes += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A hang-up signal means the visit is ending: do not hold it for
            // a screen that is not draining.
            if (hangup_requested() || !wait_writable(screen_.fd(), stall_limit_ms_)) break;
            continue;
        }
        screen_gone_ = true;  // EIO, EPIPE: the terminal is gone
        break;
    }
    counters_.writes += writes;
    counters_.max_writes_per_flush = std::max(counters_.max_writes_per_flush, writes);
    out_.clear();
}

int TerminalConsole::wait_fd() const {
    return keyboard_.valid() && !keyboard_gone_ ? keyboard_.fd() : -1;
}

NullConsole::NullConsole(int view_fd) : view_fd_(view_fd) {}

NullConsole::~NullConsole() {
    flush();
    if (view_fd_ >= 0) close(view_fd_);
}

void NullConsole::write(std::string_view bytes) {
    if (view_fd_ < 0) return;
    out_.append(bytes);
    if (out_.size() >= kHighWater) flush();
}

void NullConsole::set_color(int attribute) { write(ansi_sequence(attribute)); }

void NullConsole::clear() { write(kClearSequence); }

void NullConsole::flush() {
    if (view_fd_ < 0 || out_.empty()) return;
    std::size_t done = 0;
    while (done < out_.size()) {
        ssize_t n = ::write(view_fd_, out_.data() + done, out_.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;  // a view that cannot be written is dropped, never waited for
    }
    out_.clear();
}

} // namespace vd

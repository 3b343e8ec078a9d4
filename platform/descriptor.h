// Small tools for the descriptors a BBS hands the door: telling a real
// terminal from /dev/null or a closed descriptor, raw mode that is always put
// back, and non-blocking reads and writes that never change the blocking
// mode of a descriptor shared with the BBS or the shell.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <termios.h>

namespace vd {

// The descriptor is not open, or it is /dev/null: no keys can come from it.
bool is_null_or_closed(int fd);
bool is_terminal(int fd);
bool is_socket(int fd);

// Why `fd` cannot be a caller's line: empty for a socket or a terminal, else
// what it is instead ("is not open", "is a pipe", "is /dev/null", ...). A
// BBS that names a descriptor it did not pass leaves it closed, and anything
// the door opened itself would take that number.
std::string caller_line_problem(int fd);

// The settings that make a terminal a raw byte channel: no line editing,
// echo, signals, CR/LF mapping, XON/XOFF or output processing; reads return
// as soon as one byte is there. The control flags (speed, parity, modem
// lines) stay as the BBS set them.
termios raw_settings(const termios& original);

// Raw mode on a terminal for the lifetime of the object, remembered with the
// signal layer so that it is put back on every way out. Does nothing when the
// descriptor is not a terminal.
class RawMode {
public:
    explicit RawMode(int fd);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool active() const { return slot_ >= 0 || applied_; }
    // The terminal's erase key as the sysop's settings had it, or -1.
    int erase_key() const { return erase_key_; }

private:
    int fd_ = -1;
    int slot_ = -1;
    bool applied_ = false;
    termios original_{};
    int erase_key_ = -1;
};

// A descriptor used without blocking. A socket gets MSG_DONTWAIT on each call;
// any other descriptor that is not ours is opened afresh through /proc so that
// O_NONBLOCK applies to our own open file only. Only when that fails is the
// shared descriptor switched, and then its flags are put back on every way out.
class Endpoint {
public:
    Endpoint() = default;
    // `access` is O_RDONLY, O_WRONLY or O_RDWR. With `owned` the descriptor is
    // already ours and non-blocking, and is closed with the endpoint.
    Endpoint(int fd, int access, bool owned);
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    Endpoint(Endpoint&& other) noexcept { *this = static_cast<Endpoint&&>(other); }
    Endpoint& operator=(Endpoint&& other) noexcept;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // As read()/write(), but never blocking: -1 with EAGAIN when nothing moves.
    ssize_t read_some(void* buffer, std::size_t count);
    ssize_t write_some(const void* buffer, std::size_t count);

private:
    void release();
    int fd_ = -1;
    bool socket_ = false;
    bool owned_ = false;
    int restore_slot_ = -1;
};

} // namespace vd

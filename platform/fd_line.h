// The caller's line served the way a FOSSIL driver serves it, over a file
// descriptor the BBS handed us: standard input/output, an inherited socket,
// or a terminal device (a modem on /dev/ttyS*, or a pseudo-terminal).
// Output is queued and leaves in large writes; input is read ahead into a
// bounded buffer; carrier is "not hung up" (or DCD on a real serial port).
// Whichever path first notices the hang-up (end of file or an error on a
// read, POLLHUP/POLLERR/POLLRDHUP in a carrier check, a failed write, DCD
// dropping) marks the line, the same way for a socket, a pipe, a pty and a
// tty, and the mark never clears.
#pragma once

#include <memory>
#include <string>

#include "platform/consoles.h"
#include "platform/descriptor.h"
#include "platform/devices.h"
#include "platform/telnet.h"

namespace vd {

class FdLine : public Line {
public:
    // Read-ahead beyond this is dropped: a flood from the caller cannot grow
    // the door's memory.
    static constexpr std::size_t kInputCap = 65536;
    static constexpr std::size_t kReadChunk = 4096;

    // Reads `in_fd`, writes `out_fd` (the same descriptor for a socket or a
    // terminal device). A terminal is put in raw mode until the line is
    // destroyed. With `owned` the descriptor is ours (opened non-blocking)
    // and is closed at the end. The clock times the stall limit of flush().
    FdLine(Clock& clock, int in_fd, int out_fd, bool owned = false);
    ~FdLine() override;

    // Opens a terminal device for the line (O_RDWR | O_NOCTTY, non-blocking).
    // Returns null when it cannot be opened.
    static std::unique_ptr<FdLine> open_tty(Clock& clock, const std::string& path);
    // Connects to a listening socket on 127.0.0.1 (a BBS that waits for its
    // door to call back). Returns null, errno set, when nobody answers.
    static std::unique_ptr<FdLine> connect_loopback(Clock& clock, int port);

    // Input from a socket always passes the telnet filter. For a raw telnet
    // connection the line also negotiates character mode (the offer goes
    // out with the first flush) and doubles 255 on output.
    void run_telnet();
    bool telnet_filtered() const { return telnet_ != nullptr; }

    void transmit(const char* bytes, std::size_t count) override;
    std::size_t pending_output() const override { return out_.size(); }
    FlushResult flush(double give_up_after) override;
    void discard_output() override { out_.clear(); }
    int peek() override;
    int receive() override;
    bool carrier() override;
    void release() override;
    bool hung_up_noticed() const override { return hung_; }
    bool looked_just_now() const override;
    // The descriptor stays in the wait's poll set after a hang-up too.
    int wait_fd() const override;

    std::size_t buffered_input() const { return in_.size() - in_pos_; }
    const IoCounters& counters() const { return counters_; }

private:
    void fill();
    void hang_up() { hung_ = true; }

    Clock& clock_;
    Endpoint reader_, writer_;
    std::unique_ptr<RawMode> in_raw_, out_raw_;
    bool same_fd_ = false;
    bool modem_lines_ = false;  // TIOCMGET works: a real serial port with DCD
    bool hung_ = false;
    // When a read or a carrier check last found the line open and empty
    // (clock seconds); below zero before the first.
    double quiet_read_at_ = -1.0;
    std::unique_ptr<TelnetFilter> telnet_;
    bool escape_output_ = false;
    std::string out_;
    std::string in_;
    std::size_t in_pos_ = 0;
    IoCounters counters_;
};

} // namespace vd

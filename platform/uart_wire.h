// The far end of an emulated UART's cable, bridged to a Linux descriptor (a
// pty, a socket or a tty, through the same FdLine the FOSSIL-style channel
// uses): bytes the UART shifts out are queued on the descriptor and leave in
// large writes, bytes the caller sends are shifted in one at a time, each
// raising the UART's receive interrupt, and a hang-up drops carrier detect.
// So a visit on the built-in driver moves every byte through the driver's
// rings and interrupts, never around them.
//
// advance() runs whenever the main flow enables interrupts and makes no
// system calls, except for a write of what the descriptor takes at once when
// the line's queue has reached kQueueLimit; pump() does the descriptor's
// reads and writes and runs where the door waits (PollWaiter), so an idle
// caller costs nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/emulated_pc.h"
#include "platform/fd_line.h"

namespace vd {

class UartWire {
public:
    // Output queued beyond this waits in the UART (and so in the driver's
    // ring) until the descriptor takes it.
    static constexpr std::size_t kQueueLimit = 4096;

    // Attaches to `pc`, which must outlive the wire. Carrier detect, DSR and
    // CTS start up as long as the line has not hung up.
    UartWire(EmulatedPc& pc, std::uint16_t base, std::unique_ptr<FdLine> line);

    // Shifts queued input into the UART while its receive buffer is free and
    // clocks its transmitter out into the line's queue (writing the queue out,
    // without waiting, when it is full).
    void advance();
    // Writes what the descriptor takes now, reads what it has, checks for
    // a hang-up, then advances. True when a byte went into the UART or
    // carrier dropped: the door has something to look at.
    bool pump();
    // What to wait for in poll(): input only while nothing read ahead waits,
    // output only while some is queued. 0 when the line has no descriptor;
    // after a hang-up it keeps its descriptor (FdLine::wait_fd) and the
    // same rule applies.
    short wait_events() const;
    int wait_fd() const { return line_->wait_fd(); }
    // At the end of the visit: what the UART still holds goes out, and what
    // is queued is written (for at most `give_up_after` seconds).
    void finish(double give_up_after);

    FdLine& line() { return *line_; }
    Uart8250& uart() { return uart_; }
    // The driver has sent XOFF (and not yet XON): the caller's bytes wait here.
    bool input_held() const { return input_held_; }

    static constexpr char kFlowGo = 0x11, kFlowStop = 0x13;

private:
    bool feed();
    // Lets the UART shift out what it holds, into the line's queue.
    void clock_transmitter();
    // The byte in the UART's shift register goes into the line's queue.
    void clock_out();
    void drop_carrier();

    EmulatedPc& pc_;
    Uart8250& uart_;
    std::unique_ptr<FdLine> line_;
    bool input_held_ = false;
};

} // namespace vd

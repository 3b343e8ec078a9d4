// The door's only place of rest: one poll() on the local keyboard, the
// caller's line (or the descriptor behind the emulated UART's wire) and the
// hang-up self-pipe, with the time-out set by the
// door's next deadline. An idle caller costs no CPU.
#pragma once

#include "platform/devices.h"

namespace vd {

// The rule every waiter keeps before it blocks: a key already in the line's
// read-ahead (where poll() cannot see it) or a hang-up the line has noticed,
// before this wait or by this very look, means the wait returns at once.
bool line_needs_no_wait(Line* line);

class UartWire;

class PollWaiter : public Waiter {
public:
    // `console` and `line` may be null; their descriptors are asked afresh on
    // every wait, so a keyboard or line that has gone stops waking the door.
    // `wire`, when given, is pumped before and after every wait.
    PollWaiter(Clock& clock, Console* console, Line* line, UartWire* wire = nullptr)
        : clock_(clock), console_(console), line_(line), wire_(wire) {}
    void wait(double until) override;
    // True from the first SIGHUP or SIGTERM on; the wait that the signal
    // interrupts (or the next one) returns at once, later ones block again.
    bool hangup_signalled() override;

private:
    Clock& clock_;
    Console* console_;
    Line* line_;
    UartWire* wire_;
};

} // namespace vd

// The process-wide signal layer. Signals are process-wide by nature, so this
// is the one place that keeps state outside the visit: the hang-up flag with
// its self-pipe (SIGHUP and SIGTERM mean the caller is gone; the door leaves
// through its normal way out), and the registry of terminals to put back as
// they were found, which the destructors, an exit handler and the fatal
// signals (SIGINT, SIGQUIT, SIGABRT) all use.
#pragma once

#include <termios.h>

namespace vd {

// Installs the handlers once: SIGHUP/SIGTERM raise the hang-up flag,
// SIGINT/SIGQUIT/SIGABRT restore every registered terminal and then take
// their default action, SIGPIPE is ignored. Also registers an exit handler
// that restores the terminals. Safe to call more than once.
void install_signal_layer();

// True once SIGHUP or SIGTERM arrived.
bool hangup_requested();

// Read end of the self-pipe that becomes readable when SIGHUP or SIGTERM
// arrives; -1 before install_signal_layer(). Waiters include it in poll().
int hangup_wake_fd();

// Empties the self-pipe so that a waiter does not wake for the same signal
// again (the flag stays raised).
void drain_hangup_wake_fd();

// Remembers how to put `fd` back: its terminal settings (when `settings` is
// not null) and its file status flags (when `status_flags` >= 0). Returns a
// slot for forget_restore(), or -1 when the registry is full.
int remember_restore(int fd, const termios* settings, int status_flags);

// Puts the descriptor of `slot` back as it was and forgets it.
void restore_and_forget(int slot);

// Puts every remembered descriptor back (async-signal-safe).
void restore_all_descriptors();

// A bound on one blocking system call: from arm_wait_alarm(s) until
// disarm_wait_alarm() a timer signal (SIGALRM, whose handler does nothing
// and restarts nothing) interrupts whatever blocks, every `seconds`, so the
// call returns with EINTR. Repeating, so a signal that comes just before the
// call blocks is followed by another.
void arm_wait_alarm(double seconds);
void disarm_wait_alarm();

} // namespace vd

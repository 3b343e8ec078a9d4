// Waiting blocks in poll(); the self-pipe makes SIGHUP/SIGTERM end the wait
// at once (also when the signal came just before the wait), and the pipe is
// emptied so that a later wait, say during the farewell, blocks again instead
// of spinning.
#include "platform/poll_waiter.h"

#include <cmath>
#include <limits>
#include <poll.h>

#include "platform/signals.h"
#include "platform/uart_wire.h"

namespace vd {

bool line_needs_no_wait(Line* line) {
    // A carrier check may already have read the caller's next key into the
    // line's buffer; and a hang-up noticed by an earlier read, carrier check
    // or write (or by this very peek, which reads ahead) leaves nothing to
    // wait for: whoever waits must see the carrier loss now, not after its
    // time-out of up to two minutes.
    if (line == nullptr) return false;
    if (line->looked_just_now()) return false;
    return line->peek() >= 0 || line->hung_up_noticed();
}

void PollWaiter::wait(double until) {
    if (line_needs_no_wait(line_)) return;
    // The wire's bytes reach the driver's ring only when pumped; one that
    // arrived (or a carrier drop) since the door last looked ends the wait.
    if (wire_ != nullptr && wire_->pump()) return;
    pollfd fds[4];
    int count = 0;
    int wake = hangup_wake_fd();
    if (wake >= 0) fds[count++] = {wake, POLLIN, 0};
    if (console_ != nullptr && console_->wait_fd() >= 0) fds[count++] = {console_->wait_fd(), POLLIN, 0};
    int line_at = -1;
    if (line_ != nullptr && line_->wait_fd() >= 0) {
        line_at = count;
        fds[count++] = {line_->wait_fd(), POLLIN, 0};
    }
    if (wire_ != nullptr && wire_->wait_fd() >= 0) fds[count++] = {wire_->wait_fd(), wire_->wait_events(), 0};
    int timeout = -1;
    if (until >= 0) {
        double left = until - clock_.now();
        if (left <= 0) return;
        double ms = std::ceil(left * 1000.0);
        timeout = ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
    }
    poll(fds, static_cast<nfds_t>(count), timeout);
    // What woke the wait on the line is read now, so that a hang-up is
    // noticed by the wait itself (a key read here waits in the line's buffer).
    if (line_at >= 0 && fds[line_at].revents != 0) line_->peek();
    if (wire_ != nullptr) wire_->pump();
    // Emptied also when the signal cut poll() short with EINTR.
    if (wake >= 0 && hangup_requested()) drain_hangup_wake_fd();
}

bool PollWaiter::hangup_signalled() { return hangup_requested(); }

} // namespace vd

// The wire never makes the UART faster than its driver: a received byte is
// shifted in only once the previous one has been read, so a caller typing
// ahead is held in the line's read-ahead (bounded) instead of overrunning;
// and, as a remote that honours flow control, it holds the caller's input
// from the driver's XOFF until its XON, while the driver's ring drains.
#include "platform/uart_wire.h"

#include <poll.h>

namespace vd {

UartWire::UartWire(EmulatedPc& pc, std::uint16_t base, std::unique_ptr<FdLine> line)
    : pc_(pc), uart_(pc.uart(base)), line_(std::move(line)) {
    uart_.set_hold_transmit(true);
    bool up = line_->carrier();
    uart_.set_modem_inputs(up, up, false, up);
    pc_.attach(this);
}

bool UartWire::feed() {
    bool fed = false;
    while (!input_held_ && line_->buffered_input() > 0 && !uart_.data_ready() && pc_.interrupts_enabled()) {
        uart_.wire_receive(static_cast<std::uint8_t>(line_->receive()));
        fed = true;
        pc_.update();
        // Both directions run at once on a real line: an XOFF the driver
        // answers this byte with is seen before the next byte goes in.
        clock_transmitter();
    }
    return fed;
}

void UartWire::clock_transmitter() {
    while (uart_.shifting()) {
        if (line_->pending_output() >= kQueueLimit) {
            line_->flush(0.0);
            if (line_->pending_output() >= kQueueLimit) break;
        }
        clock_out();
        pc_.update();
    }
}

void UartWire::advance() {
    // A hang-up the line met while writing drops carrier at once, so the
    // driver sees it between two characters of a long screen.
    if (line_->hung_up_noticed()) drop_carrier();
    feed();
    clock_transmitter();
}

void UartWire::clock_out() {
    uart_.wire_clock_out();
    std::string out = uart_.wire_take_transmitted();
    // The driver's XOFF and XON are meant for this end of the cable: they
    // hold and release the caller's input, and are not the caller's to see.
    std::string kept;
    kept.reserve(out.size());
    for (char c : out) {
        if (c == kFlowStop) input_held_ = true;
        else if (c == kFlowGo) input_held_ = false;
        else kept.push_back(c);
    }
    line_->transmit(kept.data(), kept.size());
}

void UartWire::drop_carrier() {
    if (!(uart_.modem_inputs() & kMsrDcd)) return;
    uart_.set_modem_inputs(false, false, false, false);
    pc_.update();
}

bool UartWire::pump() {
    if (line_->pending_output() > 0) line_->flush(0.0);
    bool had_carrier = (uart_.modem_inputs() & kMsrDcd) != 0;
    if ((uart_.modem_inputs() & kMsrDcd) && !line_->carrier()) drop_carrier();
    if (line_->buffered_input() == 0) line_->peek();  // reads what the descriptor has
    bool fed = feed();
    advance();
    if (line_->pending_output() > 0) line_->flush(0.0);
    return fed || (had_carrier && !(uart_.modem_inputs() & kMsrDcd));
}

short UartWire::wait_events() const {
    if (line_->wait_fd() < 0) return 0;
    short events = 0;
    if (line_->buffered_input() == 0) events |= POLLIN;
    if (line_->pending_output() > 0) events |= POLLOUT;
    return events;
}

void UartWire::finish(double give_up_after) {
    while (uart_.shifting()) clock_out();
    if (line_->pending_output() > 0) line_->flush(give_up_after);
}

} // namespace vd

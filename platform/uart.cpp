// The 8250's register behaviour as a driver sees it: the divisor latch behind
// DLAB, interrupt identification by fixed priority, and the status bits that
// clear when read. There is no FIFO (IIR bits 6-7 read 0, as on an 8250).
#include "platform/uart.h"

namespace vd {

// The hold setting and the bytes already sent but not yet taken also survive a reset.
void Uart8250::reset() {
    rbr_ = thr_ = tsr_ = 0;
    ier_ = 0;
    lcr_ = 0x03;
    mcr_ = 0;
    lsr_ = kLsrThre | kLsrTemt;
    scr_ = 0;
    fcr_ = 0;
    msr_delta_ = 0;  // the lines from the far end stay as they are
    // The chip's clock gives 115200 baud at divisor 1, so 115200 / 3 = 38400.
    divisor_ = 3;
    thr_full_ = tsr_full_ = false;
    thre_interrupt_ = false;
}

// Tests the sources from highest to lowest priority and changes nothing, so irq() can ask as often
// as it likes. Clearing is left to the register reads.
std::uint8_t Uart8250::identify() const {
    if ((ier_ & kIerLineStatus) && (lsr_ & kLsrErrors)) return kIirLineStatus;
    if ((ier_ & kIerReceived) && (lsr_ & kLsrDataReady)) return kIirReceived;
    if ((ier_ & kIerThre) && thre_interrupt_) return kIirThre;
    if ((ier_ & kIerModemStatus) && msr_delta_) return kIirModemStatus;
    return kIirNone;
}

// Pending means different from kIirNone, not nonzero: the modem status code is itself 0.
bool Uart8250::irq() const { return identify() != kIirNone && (mcr_ & kMcrOut2); }

std::uint8_t Uart8250::read(int offset) {
    bool dlab = (lcr_ & kLcrDlab) != 0;
    switch (offset & 7) {
    case uart_reg::kData:
        if (dlab) return static_cast<std::uint8_t>(divisor_ & 0xFF);
        // Only data-ready is cleared. Error bits stay until LSR is read.
        lsr_ &= static_cast<std::uint8_t>(~kLsrDataReady);
        return rbr_;
    case uart_reg::kIer:
        if (dlab) return static_cast<std::uint8_t>(divisor_ >> 8);
        return ier_;
    case uart_reg::kIirFcr: {
        std::uint8_t id = identify();
        // Cleared only when this read reported it. If a received byte outranks it, the transmitter
        // interrupt stays pending for a later read.
        if (id == kIirThre) thre_interrupt_ = false;
        return id;
    }
    case uart_reg::kLcr: return lcr_;
    case uart_reg::kMcr: return mcr_;
    case uart_reg::kLsr: {
        std::uint8_t value = lsr_;
        lsr_ &= static_cast<std::uint8_t>(~kLsrErrors);
        return value;
    }
    case uart_reg::kMsr: {
        std::uint8_t value = static_cast<std::uint8_t>(msr_state_ | msr_delta_);
        msr_delta_ = 0;
        return value;
    }
    default: return scr_;
    }
}

void Uart8250::write(int offset, std::uint8_t value) {
    bool dlab = (lcr_ & kLcrDlab) != 0;
    switch (offset & 7) {
    case uart_reg::kData:
        if (dlab) divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        else transmit(value);
        break;
    case uart_reg::kIer:
        if (dlab) {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        } else {
            ier_ = value & 0x0F;
            // Enabling the transmitter interrupt with the holding register
            // empty raises it at once, as drivers that "kick" the chip expect.
            if ((ier_ & kIerThre) && (lsr_ & kLsrThre)) thre_interrupt_ = true;
        }
        break;
    case uart_reg::kIirFcr: fcr_ = value; break;  // no FIFO on an 8250
    case uart_reg::kLcr: lcr_ = value; break;
    case uart_reg::kMcr: mcr_ = value & 0x1F; break;
    case uart_reg::kScr: scr_ = value; break;
    default: break;  // LSR and MSR writes are factory test only
    }
}

void Uart8250::transmit(std::uint8_t byte) {
    thr_ = byte;
    thr_full_ = true;
    // Must come before the move below, which raises the interrupt again when the shift register is
    // free.
    thre_interrupt_ = false;
    lsr_ &= static_cast<std::uint8_t>(~(kLsrThre | kLsrTemt));
    move_holding_to_shift();
}

// Does nothing while the shift register is busy; the byte then waits until wire_clock_out() calls
// back here. With no hold, a byte written to an idle chip passes through both registers and is out
// before write() returns.
void Uart8250::move_holding_to_shift() {
    if (!thr_full_ || tsr_full_) return;
    tsr_ = thr_;
    thr_full_ = false;
    tsr_full_ = true;
    lsr_ |= kLsrThre;
    thre_interrupt_ = true;
    if (!hold_transmit_) wire_clock_out();
}

bool Uart8250::wire_clock_out() {
    if (!tsr_full_) return false;
    transmitted_.push_back(static_cast<char>(tsr_));
    // Freed before the move, which would otherwise refuse the waiting byte. TEMT is set only when
    // neither register holds one.
    tsr_full_ = false;
    if (thr_full_) move_holding_to_shift();
    else lsr_ |= kLsrTemt;
    return true;
}

std::string Uart8250::wire_take_transmitted() {
    std::string out;
    out.swap(transmitted_);
    return out;
}

void Uart8250::wire_receive(std::uint8_t byte, std::uint8_t errors) {
    // Looks at the old data-ready bit, so it must run before the new byte sets it.
    if (lsr_ & kLsrDataReady) lsr_ |= kLsrOverrun;
    rbr_ = byte;
    lsr_ |= static_cast<std::uint8_t>(kLsrDataReady | (errors & (kLsrParity | kLsrFraming | kLsrBreak)));
}

void Uart8250::set_modem_inputs(bool cts, bool dsr, bool ri, bool dcd) {
    std::uint8_t next = static_cast<std::uint8_t>((cts ? kMsrCts : 0) | (dsr ? kMsrDsr : 0) |
                                                  (ri ? kMsrRi : 0) | (dcd ? kMsrDcd : 0));
    // Deltas add up until MSR is read, so a line that goes up and down again still shows a change.
    // DCD rising from all lines low makes MSR read 0x88.
    std::uint8_t changed = msr_state_ ^ next;
    if (changed & kMsrCts) msr_delta_ |= kMsrDeltaCts;
    if (changed & kMsrDsr) msr_delta_ |= kMsrDeltaDsr;
    // Ring counts only on its falling edge.
    if ((msr_state_ & kMsrRi) && !(next & kMsrRi)) msr_delta_ |= kMsrTrailingRi;
    if (changed & kMsrDcd) msr_delta_ |= kMsrDeltaDcd;
    msr_state_ = next;
}

} // namespace vd

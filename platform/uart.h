// An 8250 UART at register level, standing in for the PC's serial chips
// (platform/emulated_pc.h puts them on the I/O bus beside the interrupt
// controller). The door reads the line settings from it; the built-in serial
// driver is written against the same registers.
// A "wire" side feeds received bytes in, collects transmitted ones and sets
// the modem input lines, the way the far end of a cable would.
#pragma once

#include <cstdint>
#include <string>

namespace vd {

// Register offsets from the base address.
namespace uart_reg {
inline constexpr int kData = 0;       // RBR (read) / THR (write); DLL with DLAB
inline constexpr int kIer = 1;        // interrupt enable; DLM with DLAB
inline constexpr int kIirFcr = 2;     // IIR (read) / FCR (write)
inline constexpr int kLcr = 3;
inline constexpr int kMcr = 4;
inline constexpr int kLsr = 5;
inline constexpr int kMsr = 6;
inline constexpr int kScr = 7;
} // namespace uart_reg

// Register bits.
inline constexpr std::uint8_t kIerReceived = 0x01, kIerThre = 0x02, kIerLineStatus = 0x04,
                              kIerModemStatus = 0x08;
inline constexpr std::uint8_t kIirNone = 0x01, kIirModemStatus = 0x00, kIirThre = 0x02,
                              kIirReceived = 0x04, kIirLineStatus = 0x06;
inline constexpr std::uint8_t kLcrDlab = 0x80;
inline constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08;
inline constexpr std::uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrParity = 0x04,
                              kLsrFraming = 0x08, kLsrBreak = 0x10, kLsrThre = 0x20,
                              kLsrTemt = 0x40;
inline constexpr std::uint8_t kLsrErrors = kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak;
inline constexpr std::uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrTrailingRi = 0x04,
                              kMsrDeltaDcd = 0x08, kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40,
                              kMsrDcd = 0x80;

class Uart8250 {
public:
    Uart8250() { reset(); }
    // Power-on state: 8 data bits, no parity, one stop bit (LCR 03h), divisor
    // 3 (38400 baud), no interrupts enabled, transmitter empty.
    void reset();

    // The processor's side: a register read or write at offset 0-7.
    std::uint8_t read(int offset);
    void write(int offset, std::uint8_t value);

    // The interrupt line towards the interrupt controller: an interrupt is
    // pending and OUT2 gates it through.
    bool irq() const;

    // The wire's side. A received byte (with any of the LSR error bits
    // parity, framing, break) lands in the receive buffer; one that finds
    // the previous byte unread overwrites it and raises overrun.
    void wire_receive(std::uint8_t byte, std::uint8_t errors = 0);
    // Everything transmitted so far, taken.
    std::string wire_take_transmitted();
    // With `hold`, a written byte stays in the shift register until
    // wire_clock_out(); otherwise it leaves at once (an infinitely fast line).
    void set_hold_transmit(bool hold) {
        hold_transmit_ = hold;
        if (!hold)
            while (wire_clock_out()) {
            }
    }
    // The byte in the shift register goes out; returns false when none was.
    bool wire_clock_out();
    // Modem input lines from the far end; changes set the delta bits.
    void set_modem_inputs(bool cts, bool dsr, bool ri, bool dcd);
    // A byte is in the shift register, waiting for wire_clock_out().
    bool shifting() const { return tsr_full_; }
    // A received byte waits in the receive buffer.
    bool data_ready() const { return (lsr_ & kLsrDataReady) != 0; }
    // The modem input lines as set_modem_inputs() left them (MSR bits 4-7).
    std::uint8_t modem_inputs() const { return msr_state_; }
    std::uint8_t modem_control() const { return mcr_; }
    std::uint16_t divisor() const { return divisor_; }
    std::uint8_t line_control() const { return lcr_; }

private:
    std::uint8_t identify() const;
    void transmit(std::uint8_t byte);
    void move_holding_to_shift();

    std::uint8_t rbr_ = 0, thr_ = 0, tsr_ = 0, ier_ = 0, lcr_ = 0, mcr_ = 0, lsr_ = 0, scr_ = 0;
    std::uint8_t fcr_ = 0;
    std::uint8_t msr_state_ = 0, msr_delta_ = 0;
    std::uint16_t divisor_ = 3;
    bool thr_full_ = false, tsr_full_ = false;
    bool thre_interrupt_ = false;
    bool hold_transmit_ = false;
    std::string transmitted_;
};

} // namespace vd

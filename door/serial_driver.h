// The door's own interrupt-driven driver for 8250-family UARTs, for a line
// that no FOSSIL-style channel carries: a table of four ports, a receive and
// a transmit ring per open port filled and drained by the port's interrupt
// service, XON/XOFF flow control in both directions (the driver holds the
// remote with XOFF when its receive ring fills and lets it go with XON once
// the game has read the ring down to a third), and a clean-up that closes every port
// still open when the driver goes away (the program's exit). It reaches the
// chips only through HardwarePorts: I/O ports, the interrupt flag and the
// interrupt vectors.
//
// Concurrency: the interrupt service may run between any two statements of
// the main flow. Every change of a ring count, and every test of the
// transmitter-idle flag before starting transmission, happens with
// interrupts disabled; each ring position is moved by one side only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/devices.h"

namespace vd {

// Hardware of one serial port as the table holds it.
struct PortHardware {
    std::uint16_t base;
    std::uint8_t irq_mask;  // the port's bit in the controller's mask register
    std::uint8_t vector;
};

// Line-control codes as the register encodes them.
inline constexpr int kParityNone = 0x00, kParityOdd = 0x08, kParityEven = 0x18, kParityMark = 0x28,
                     kParitySpace = 0x38;
inline constexpr int kOneStopBit = 0x00, kTwoStopBits = 0x04;
inline constexpr int kMinReceiveRing = 128, kMinTransmitRing = 64;
// A ring's size and positions are 16-bit quantities: no larger ring is ever
// obtained (so size * 2 for the high-water mark cannot overflow either).
inline constexpr int kMaxRing = 0xFFFF;
inline constexpr std::uint8_t kXon = 0x11, kXoff = 0x13;

struct Ring {
    std::vector<std::uint8_t> data;  // start and end: the buffer's bounds
    int size = 0;
    int count = 0;
    int write = 0;  // positions, 0 .. size-1
    int read = 0;
};

struct PortState {
    InterruptVector old_vector;  // found on the vector before ours went in
    std::uint16_t saved_mask = 0;  // controller mask read at configuration (our bit set)
    std::uint16_t base = 0;
    std::uint16_t vector = 0;
    std::uint16_t mask_bit = 0;
    std::uint16_t modem_status = 0;   // change bits (low four) cleared when read
    std::uint16_t modem_control = 0;  // OUT2, plus DTR and RTS when raised at open
    std::uint16_t line_status = 0;    // error bits 1-3 of the last line status read
    bool break_seen = false;
    bool transmitter_idle = false;    // no character in flight: the UART takes one now
    std::uint16_t interrupt_enable = 0;
    Ring receive;
    int high_water = 0;  // receive size * 2 / 3
    int low_water = 0;   // receive size / 3: our XON releases the remote here
    bool flow_on = false;
    bool paused = false;    // the remote sent XOFF
    bool xoff_sent = false; // we sent XOFF at the high-water mark (and no XON since)
    std::uint8_t flow_waiting = 0;  // our XOFF or XON, out at the next transmitter-empty interrupt
    Ring transmit;
    std::uint16_t last_char = 0;
};

struct SerialDriver {
    explicit SerialDriver(HardwarePorts& hardware) : hw(hardware) {}
    // The exit handler: every port still open is closed with DTR dropped.
    ~SerialDriver();
    SerialDriver(const SerialDriver&) = delete;
    SerialDriver& operator=(const SerialDriver&) = delete;

    HardwarePorts& hw;
    PortHardware ports[4] = {{0x3F8, 0x10, 0x0C}, {0x2F8, 0x08, 0x0B},
                             {0x3E8, 0x10, 0x0C}, {0x2E8, 0x08, 0x0B}};
    std::unique_ptr<PortState> table[4];
    bool exit_handler_registered = false;
};

// A line speed the UART's divisor can be set to: 2 to 115200 baud.
bool driver_takes_speed(long baud);

// Each takes the port number 1-4 and returns -1 when the port is invalid or
// not open, unless said otherwise.
int set_port_hardware(SerialDriver& d, int port, std::uint16_t base, std::uint8_t mask, std::uint8_t vector);
// Returns the port number, or -1 (nothing acquired, nothing installed).
int open_port(SerialDriver& d, int port, long baud, int parity, int word_length, int stop_bits,
              int receive_size, int transmit_size, bool raise_dtr_rts);
int configure_port(SerialDriver& d, int port, long baud, int parity, int word_length, int stop_bits);
int close_port(SerialDriver& d, int port, bool drop_dtr);
int port_put(SerialDriver& d, int port, std::uint8_t character);  // -1 also when the ring is full
int port_get(SerialDriver& d, int port);                          // -1 also when nothing waits
int port_peek(SerialDriver& d, int port);
int port_flush_input(SerialDriver& d, int port);
// XON/XOFF on or off; clears paused and XOFF sent; starts transmission when
// characters wait and the transmitter is idle.
int port_set_flow(SerialDriver& d, int port, bool on);
// The stored modem status; clears its change bits in the stored copy.
int port_modem_status(SerialDriver& d, int port);
int port_output_count(SerialDriver& d, int port);

// The interrupt service for one port (what the port's interrupt entry runs).
void service_port(SerialDriver& d, PortState& s);

// The driver as the visit uses it: the one port start-up opens.
class BuiltinSerialPort : public SerialPort {
public:
    explicit BuiltinSerialPort(HardwarePorts& hardware) : driver_(hardware) {}
    int set_port_hardware(int port, std::uint16_t base, std::uint8_t mask, std::uint8_t vector) override;
    int open_port(int port, long baud, int parity, int word_length, int stop_bits, int rx_size, int tx_size,
                  bool raise_dtr_rts) override;
    void close_port(bool keep_dtr_rts) override;
    int port_peek() override { return vd::port_peek(driver_, port_); }
    int port_get() override { return vd::port_get(driver_, port_); }
    int port_put(std::uint8_t byte) override { return vd::port_put(driver_, port_, byte); }
    int port_output_count() override;
    std::uint8_t port_modem_status() override;
    void port_flush_input() override { vd::port_flush_input(driver_, port_); }
    int port_set_flow(bool on) override { return vd::port_set_flow(driver_, port_, on); }

    SerialDriver& driver() { return driver_; }

private:
    SerialDriver driver_;
    int port_ = 0;
};

} // namespace vd

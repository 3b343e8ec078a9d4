// The register sequences follow what an 8250 and the PC's 8259 need: the
// port's interrupt is masked at the controller while the UART is programmed,
// the divisor goes in behind the divisor latch, OUT2 lets the UART's
// interrupt line through, and the service loops on the identification
// register until nothing is pending, because the controller answers only a
// rising edge of the line.
#include "door/serial_driver.h"

#include <new>

namespace vd {
namespace {

// Moves bytes between the program and up to four UARTs through a receive and a transmit ring per
// port. open_port builds a PortState, puts an entry from kEntries on the interrupt vector and lets
// configure_port program the chip. After that port_put fills the transmit ring and service_port
// drains it, while service_port fills the receive ring and port_get drains it. Both sides change
// the ring counts, so the main flow does that with interrupts disabled on a port in use.
// close_port takes the port out of service and frees its state.
constexpr std::uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
// UART registers, offsets from the base.
constexpr int kData = 0, kInterruptEnable = 1, kIdentification = 2, kLineControl = 3, kModemControl = 4,
              kLineStatus = 5, kModemStatus = 6;
constexpr std::uint8_t kDivisorLatch = 0x80;
constexpr std::uint8_t kAllInterrupts = 0x0F;  // received data, transmitter empty, line status, modem status
constexpr std::uint8_t kOut2 = 0x08, kDtrRts = 0x03;
constexpr std::uint8_t kNothingPending = 0x01;
constexpr std::uint8_t kBreak = 0x10, kLineErrors = 0x0E;
constexpr long kDivisorClock = 115200;

std::uint16_t reg(const PortState& s, int offset) { return static_cast<std::uint16_t>(s.base + offset); }

// A number outside 1 to 4 and a port that is not open both give null, which the callers turn into
// -1. The range test comes first because port 0 would index table[-1].
PortState* open_state(SerialDriver& d, int port) {
    if (port < 1 || port > 4) return nullptr;
    return d.table[port - 1].get();
}

void advance(const Ring& r, int& position) { position = position + 1 >= r.size ? 0 : position + 1; }

// Callers hold interrupts disabled (or are the service itself).
void start_transmission(SerialDriver& d, PortState& s) {
    // Returning here leaves transmitter_idle true once the last character has gone, and that is
    // what lets a later XON restart the output.
    if (s.flow_on && s.paused) return;
    if (s.transmit.count <= 0) return;
    d.hw.out(reg(s, kData), s.transmit.data[static_cast<std::size_t>(s.transmit.read)]);
    s.transmitter_idle = false;
    --s.transmit.count;
    advance(s.transmit, s.transmit.read);
}

// Our XOFF or XON must not overwrite a character still in the holding
// register: with a character in flight it waits for the transmitter-empty
// interrupt and goes out ahead of the ring (which it never takes a slot of).
// An XON asked for while our XOFF still waits cancels both.
// Callers hold interrupts disabled (or are the service itself).
void send_flow(SerialDriver& d, PortState& s, std::uint8_t c) {
    if (!s.transmitter_idle) {
        s.flow_waiting = (c == kXon && s.flow_waiting == kXoff) ? 0 : c;
        return;
    }
    d.hw.out(reg(s, kData), c);
    s.transmitter_idle = false;
}

void receive_character(SerialDriver& d, PortState& s) {
    std::uint8_t c = d.hw.in(reg(s, kData));
    s.last_char = c;
    if (s.flow_on) {
        std::uint8_t low = c & 0x7F;
        if (low == kXoff) {
            s.paused = true;
            return;
        }
        if (low == kXon) {
            s.paused = false;
            // Only an idle transmitter may be started: one with a character
            // in flight restarts by itself at its next empty interrupt.
            if (s.transmit.count > 0 && s.transmitter_idle) start_transmission(d, s);
            return;
        }
        if (s.receive.count >= s.high_water && !s.xoff_sent) {
            s.xoff_sent = true;
            send_flow(d, s, kXoff);
        }
    }
    Ring& r = s.receive;
    if (r.count < r.size) {  // otherwise the character is lost
        r.data[static_cast<std::size_t>(r.write)] = c;
        ++r.count;
        advance(r, r.write);
    }
}

// A vector carries one function and one data pointer, here the driver, so the port number has to
// come from which of the four functions was entered.
void entry_1(void* data);
void entry_2(void* data);
void entry_3(void* data);
void entry_4(void* data);

void (*const kEntries[4])(void*) = {entry_1, entry_2, entry_3, entry_4};

// Function and data must both match, because a second SerialDriver would install the same
// functions with its own address.
bool our_entry(const InterruptVector& v, const SerialDriver& d) {
    if (v.data != &d) return false;
    for (auto entry : kEntries)
        if (v.entry == entry) return true;
    return false;
}

void run_entry(SerialDriver& d, int port) {
    PortState* s = d.table[port - 1].get();
    if (s == nullptr) return;
    InterruptVector previous = s->old_vector;
    service_port(d, *s);
    // Ports 3 and 4 may share a line with another of our ports, whose entry
    // they found on the vector: that port is serviced by the same interrupt.
    if ((port == 3 || port == 4) && our_entry(previous, d)) previous.entry(previous.data);
}

void entry_1(void* data) { run_entry(*static_cast<SerialDriver*>(data), 1); }
void entry_2(void* data) { run_entry(*static_cast<SerialDriver*>(data), 2); }
void entry_3(void* data) { run_entry(*static_cast<SerialDriver*>(data), 3); }
void entry_4(void* data) { run_entry(*static_cast<SerialDriver*>(data), 4); }

// word_length is the register's code, 0 to 3 for 5 to 8 data bits. Accepted values combine to 0x3F
// at most, so configure_port can OR them without setting the divisor latch bit.
bool valid_line(int parity, int word_length, int stop_bits) {
    bool parity_ok = parity == kParityNone || parity == kParityOdd || parity == kParityEven ||
                     parity == kParityMark || parity == kParitySpace;
    return parity_ok && word_length >= 0 && word_length <= 3 &&
           (stop_bits == kOneStopBit || stop_bits == kTwoStopBits);
}

bool make_ring(Ring& r, int size) {
    try {
        r.data.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    r.size = size;
    r.count = r.write = r.read = 0;
    return true;
}

void reset_ring(Ring& r) { r.count = r.write = r.read = 0; }

} // namespace

SerialDriver::~SerialDriver() {
    if (!exit_handler_registered) return;
    for (int port = 1; port <= 4; ++port)
        if (table[port - 1] != nullptr) close_port(*this, port, true);
}

bool driver_takes_speed(long baud) { return baud > 0 && baud <= kDivisorClock && kDivisorClock / baud <= 0xFFFF; }

int set_port_hardware(SerialDriver& d, int port, std::uint16_t base, std::uint8_t mask, std::uint8_t vector) {
    if (port != 3 && port != 4) return -1;
    PortHardware& hw = d.ports[port - 1];
    // Zero keeps the present value. A port already open is unaffected, because open_port copied
    // these fields into its PortState.
    if (base != 0) hw.base = base;
    if (mask != 0) hw.irq_mask = mask;
    if (vector != 0) hw.vector = vector;
    return 0;
}

void service_port(SerialDriver& d, PortState& s) {
    HardwarePorts& hw = d.hw;
    std::uint8_t id = hw.in(reg(s, kIdentification));
    if (id & kNothingPending) return;  // not ours: no end of interrupt
    hw.enable_interrupts();
    while (!(id & kNothingPending)) {
        switch ((id >> 1) & 0x03) {
        case 0: s.modem_status = hw.in(reg(s, kModemStatus)); break;
        case 1:
            s.transmitter_idle = true;
            if (s.flow_waiting != 0) {
                std::uint8_t c = s.flow_waiting;
                s.flow_waiting = 0;
                send_flow(d, s, c);
            } else if (s.transmit.count > 0) {
                start_transmission(d, s);
            }
            break;
        case 2: receive_character(d, s); break;
        case 3: {
            std::uint8_t status = hw.in(reg(s, kLineStatus));
            if (status & kBreak) s.break_seen = true;
            s.line_status = status & kLineErrors;
            break;
        }
        }
        id = hw.in(reg(s, kIdentification));
    }
    hw.disable_interrupts();
    hw.out(kPicCommand, kEndOfInterrupt);
}

int open_port(SerialDriver& d, int port, long baud, int parity, int word_length, int stop_bits,
              int receive_size, int transmit_size, bool raise_dtr_rts) {
    if (port < 1 || port > 4 || d.table[port - 1] != nullptr) return -1;
    if (receive_size < kMinReceiveRing || transmit_size < kMinTransmitRing) return -1;
    if (receive_size > kMaxRing || transmit_size > kMaxRing) return -1;
    std::unique_ptr<PortState> s;
    try {
        s = std::make_unique<PortState>();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const PortHardware& hw = d.ports[port - 1];
    s->base = hw.base;
    s->mask_bit = hw.irq_mask;
    s->vector = hw.vector;
    if (!make_ring(s->receive, receive_size) || !make_ring(s->transmit, transmit_size)) return -1;
    s->high_water = receive_size * 2 / 3;
    s->low_water = receive_size / 3;
    s->modem_control = static_cast<std::uint16_t>(kOut2 | (raise_dtr_rts ? kDtrRts : 0));
    s->flow_on = s->paused = s->xoff_sent = false;

    std::uint8_t vector = static_cast<std::uint8_t>(s->vector);
    s->old_vector = d.hw.get_vector(vector);
    d.hw.set_vector(vector, InterruptVector{kEntries[port - 1], &d});
    reset_ring(s->receive);
    reset_ring(s->transmit);
    s->interrupt_enable = kAllInterrupts;
    PortState& state = *s;
    d.table[port - 1] = std::move(s);

    if (configure_port(d, port, baud, parity, word_length, stop_bits) != 0) {
        d.hw.set_vector(vector, state.old_vector);
        d.table[port - 1].reset();
        return -1;
    }
    d.hw.in(reg(state, kLineStatus));
    state.modem_status = d.hw.in(reg(state, kModemStatus));
    d.hw.in(reg(state, kData));
    d.hw.in(reg(state, kIdentification));

    d.hw.disable_interrupts();
    reset_ring(state.receive);
    reset_ring(state.transmit);
    state.line_status = 0;
    state.break_seen = false;
    state.transmitter_idle = true;
    d.hw.enable_interrupts();
    d.exit_handler_registered = true;
    return port;
}

int configure_port(SerialDriver& d, int port, long baud, int parity, int word_length, int stop_bits) {
    PortState* s = open_state(d, port);
    if (s == nullptr || !valid_line(parity, word_length, stop_bits)) return -1;
    // A speed the divisor cannot express (none, or above the UART's clock).
    if (!driver_takes_speed(baud)) return -1;
    long divisor = kDivisorClock / baud;
    HardwarePorts& hw = d.hw;
    std::uint8_t bit = static_cast<std::uint8_t>(s->mask_bit);
    hw.disable_interrupts();
    hw.out(kPicMask, static_cast<std::uint8_t>(hw.in(kPicMask) | bit));
    hw.out(reg(*s, kInterruptEnable), 0);
    hw.out(reg(*s, kInterruptEnable), 0);
    hw.out(reg(*s, kLineControl), kDivisorLatch);
    hw.out(reg(*s, kData), static_cast<std::uint8_t>(divisor & 0xFF));
    hw.out(reg(*s, kInterruptEnable), static_cast<std::uint8_t>(divisor >> 8));
    hw.out(reg(*s, kLineControl), static_cast<std::uint8_t>(parity | word_length | stop_bits));
    hw.out(reg(*s, kModemControl), static_cast<std::uint8_t>(s->modem_control));
    hw.out(reg(*s, kInterruptEnable), static_cast<std::uint8_t>(s->interrupt_enable));
    hw.out(reg(*s, kInterruptEnable), static_cast<std::uint8_t>(s->interrupt_enable));
    std::uint8_t mask = hw.in(kPicMask);
    s->saved_mask = mask;
    hw.out(kPicMask, static_cast<std::uint8_t>(mask & ~bit));
    hw.enable_interrupts();
    return 0;
}

int close_port(SerialDriver& d, int port, bool drop_dtr) {
    PortState* s = open_state(d, port);
    if (s == nullptr) return -1;
    HardwarePorts& hw = d.hw;
    hw.disable_interrupts();
    // OUT2 falls in both cases, which cuts the UART off from the interrupt line. Without a drop,
    // only what open raised remains: 0x0B & 0x03 is 0x03.
    hw.out(reg(*s, kModemControl), drop_dtr ? 0 : static_cast<std::uint8_t>(s->modem_control & kDtrRts));
    hw.out(kPicMask, static_cast<std::uint8_t>(hw.in(kPicMask) | s->mask_bit));
    hw.set_vector(static_cast<std::uint8_t>(s->vector), s->old_vector);
    hw.enable_interrupts();
    // Freed last, because until the old vector is back an interrupt could still run service_port
    // on this state.
    d.table[port - 1].reset();
    return 0;
}

int port_put(SerialDriver& d, int port, std::uint8_t character) {
    PortState* s = open_state(d, port);
    if (s == nullptr) return -1;
    Ring& t = s->transmit;
    if (t.count >= t.size) return -1;
    t.data[static_cast<std::size_t>(t.write)] = character;
    d.hw.disable_interrupts();
    // The byte is already in its slot, since the service may send it as soon as it is counted.
    ++t.count;
    d.hw.enable_interrupts();
    advance(t, t.write);
    d.hw.disable_interrupts();
    // An idle transmitter raises no interrupt by itself, so the first byte is pushed from here and
    // the later ones follow from transmitter-empty interrupts.
    if (s->transmitter_idle) start_transmission(d, *s);
    d.hw.enable_interrupts();
    return 0;
}

int port_get(SerialDriver& d, int port) {
    PortState* s = open_state(d, port);
    if (s == nullptr) return -1;
    Ring& r = s->receive;
    if (r.count <= 0) return -1;
    int c = r.data[static_cast<std::size_t>(r.read)];
    d.hw.disable_interrupts();
    --r.count;
    if (s->flow_on && s->xoff_sent && r.count <= s->low_water) {
        s->xoff_sent = false;
        send_flow(d, *s, kXon);
    }
    d.hw.enable_interrupts();
    advance(r, r.read);
    return c;
}

int port_peek(SerialDriver& d, int port) {
    PortState* s = open_state(d, port);
    if (s == nullptr) return -1;
    d.hw.disable_interrupts();
    int c = s->receive.count > 0 ? s->receive.data[static_cast<std::size_t>(s->receive.read)] : -1;
    d.hw.enable_interrupts();
    return c;
}

int port_flush_input(SerialDriver& d, int port) {
    PortState* s = open_state(d, port);
    if (s == nullptr) return -1;
    d.hw.disable_interrupts();
    reset_ring(s->receive);
    d.hw.enable_interrupts();
    return 0;
}

int port_set_flow(SerialDriver& d, int port, bool on) {
    PortState* s = open_state(d, port);
    if (s == nullptr) return -1;
    d.hw.disable_interrupts();
    s->flow_on = on;
    // With flow control off no XON would be recognised, so a pause left standing could not end.
    s->paused = false;
    s->xoff_sent = false;
    if (s->transmit.count > 0 && s->transmitter_idle) start_transmission(d, *s);
    d.hw.enable_interrupts();
    return 0;
}

int port_modem_status(SerialDriver& d, int port) {
    PortState* s = open_state(d, port);
    if (s == nullptr) return -1;
    d.hw.disable_interrupts();
    int status = s->modem_status;
    // Done in the same disabled stretch as the fetch, so no change recorded by the service is lost
    // in between. A stored 0x89 is returned whole and leaves 0x80.
    s->modem_status = static_cast<std::uint16_t>(s->modem_status & ~0x0Fu);
    d.hw.enable_interrupts();
    return status;
}

int port_output_count(SerialDriver& d, int port) {
    PortState* s = open_state(d, port);
    if (s == nullptr) return -1;
    d.hw.disable_interrupts();
    int count = s->transmit.count;
    d.hw.enable_interrupts();
    return count;
}

int BuiltinSerialPort::set_port_hardware(int port, std::uint16_t base, std::uint8_t mask, std::uint8_t vector) {
    return vd::set_port_hardware(driver_, port, base, mask, vector);
}

int BuiltinSerialPort::open_port(int port, long baud, int parity, int word_length, int stop_bits, int rx_size,
                                 int tx_size, bool raise_dtr_rts) {
    int opened = vd::open_port(driver_, port, baud, parity, word_length, stop_bits, rx_size, tx_size, raise_dtr_rts);
    // A failed open leaves port_ alone. While it is 0, open_state refuses it and the other calls
    // find no open port.
    if (opened > 0) port_ = opened;
    return opened;
}

void BuiltinSerialPort::close_port(bool keep_dtr_rts) {
    if (vd::close_port(driver_, port_, !keep_dtr_rts) == 0) port_ = 0;
}

int BuiltinSerialPort::port_output_count() {
    int count = vd::port_output_count(driver_, port_);
    return count < 0 ? 0 : count;
}

std::uint8_t BuiltinSerialPort::port_modem_status() {
    int status = vd::port_modem_status(driver_, port_);
    // Cast directly, -1 would become 0xFF and read as carrier present.
    return status < 0 ? 0 : static_cast<std::uint8_t>(status);
}

} // namespace vd

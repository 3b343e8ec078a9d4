// The few things a visit needs from the machine, each behind a small interface
// so that a whole visit can run inside a test: the clock, the local console,
// the caller's line (served the way a FOSSIL driver would serve it), the
// built-in serial driver, and the I/O ports of the UART. Real Linux versions
// live beside this file; the test harness supplies fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vd {

// Seconds since the program started, from a monotonic source. Every timer of
// the door (time allowance, inactivity, stalls, carrier re-check) reads this.
struct Clock {
    virtual ~Clock() = default;
    virtual double now() = 0;
    virtual void sleep(double seconds) = 0;
    // Local calendar date.
    virtual void date(int& year, int& month, int& day) = 0;
    // Wall-clock seconds: the random generator's seed.
    virtual std::uint32_t epoch_seconds() = 0;
    // Local time of day, for the stamps of the BBS log.
    virtual void time_of_day(int& hour, int& minute, int& second) {
        std::time_t t = static_cast<std::time_t>(epoch_seconds());
        std::tm local {};
        localtime_r(&t, &local);
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
};

// What poll_key() reports besides a key.
inline constexpr int kNoKey = -1;        // nothing waiting
inline constexpr int kKeyboardGone = -2; // end of file or error: no more keys will come

// The sysop's screen and keyboard. In local mode it is also the caller's.
struct Console {
    virtual ~Console() = default;
    // Bytes already expanded by the output path (CR LF, 7-bit rule).
    virtual void write(std::string_view bytes) = 0;
    virtual void set_color(int attribute) = 0;
    virtual void clear() = 0;
    virtual void beep() = 0;
    virtual int poll_key() = 0;
    virtual void discard_keys() = 0;
    virtual void flush() = 0;
    // Descriptor to wait on for keys, or -1 when there is no keyboard.
    virtual int wait_fd() const { return -1; }
};

enum class FlushResult { drained, stalled, hung_up };

// The caller's line as a FOSSIL driver presents it: the OS owns the line and
// we only queue, peek, receive and ask for carrier.
struct Line {
    virtual ~Line() = default;
    virtual void transmit(const char* bytes, std::size_t count) = 0; // queued
    virtual std::size_t pending_output() const = 0;
    // Push queued output to the wire; gives up once `give_up_after` seconds
    // pass without the line taking everything.
    virtual FlushResult flush(double give_up_after) = 0;
    virtual void discard_output() = 0;
    virtual int peek() = 0;     // next byte without taking it, -1 when none
    virtual int receive() = 0;  // next byte (call only after peek found one)
    virtual bool carrier() = 0; // false once the far end has hung up
    virtual void release() = 0; // leave the line as it is for the BBS
    // A hang-up is remembered by the line from the moment any of its paths
    // notices it (a read-ahead, a carrier check, a failed write); from then
    // on carrier() is false and no wait may block on the line.
    virtual bool hung_up_noticed() const { return false; }
    // A read or a carrier check found the line open and empty a moment ago
    // (well under a millisecond): a wait about to begin need not read ahead
    // again, since its poll wakes at once for anything that came since.
    virtual bool looked_just_now() const { return false; }
    virtual int wait_fd() const { return -1; }
};

// The built-in interrupt-driven driver's operations for one open port.
struct SerialPort {
    virtual ~SerialPort() = default;
    // Settable hardware of port 3 or 4 (each value only when not 0); -1 for
    // any other port.
    virtual int set_port_hardware(int port, std::uint16_t base, std::uint8_t mask, std::uint8_t vector) = 0;
    virtual int open_port(int port, long baud, int parity, int word_length, int stop_bits,
                          int rx_size, int tx_size, bool raise_dtr_rts) = 0;
    virtual void close_port(bool keep_dtr_rts) = 0;
    virtual int port_peek() = 0;
    virtual int port_get() = 0;
    virtual int port_put(std::uint8_t byte) = 0; // -1 when the ring is full
    virtual int port_output_count() = 0;
    virtual std::uint8_t port_modem_status() = 0; // bit 7 = data carrier detect
    virtual void port_flush_input() = 0;
    virtual int port_set_flow(bool on) = 0;
};

// An interrupt vector: the entry the processor calls for an interrupt, and
// the data it runs with (what a far pointer and the program's data segment
// are on a PC). An empty vector has no entry.
struct InterruptVector {
    void (*entry)(void* data) = nullptr;
    void* data = nullptr;
    bool operator==(const InterruptVector&) const = default;
};

// I/O port and interrupt access, as the UART code expects of a PC.
struct HardwarePorts {
    virtual ~HardwarePorts() = default;
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
    virtual void disable_interrupts() = 0;
    virtual void enable_interrupts() = 0;
    virtual InterruptVector get_vector(std::uint8_t number) = 0;
    virtual void set_vector(std::uint8_t number, InterruptVector vector) = 0;
};

// Blocks until a key may be waiting on the console, the line or the serial
// port, the line has hung up, the serial port's modem lines changed, a
// hang-up signal arrived, or the clock reaches `until` (seconds since start;
// a negative value waits without a deadline). A line whose hang-up is
// already known ends the wait at once, so whoever waits sees the carrier
// loss on its next check.
struct Waiter {
    virtual ~Waiter() = default;
    virtual void wait(double until) = 0;
    // SIGHUP or SIGTERM arrived: the caller is gone.
    virtual bool hangup_signalled() = 0;
};

} // namespace vd

// Runs whole visits inside a test: a fake clock, a scripted caller on a fake
// line (or at the fake local keyboard), both screens captured as bytes, a
// fixed random seed and a temporary working directory with real files.
//
// Keys are released one script step at a time, each when the door waits for
// input, as a caller types the next key after seeing the prompt.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door/visit.h"

namespace vd::test {

struct ScriptStep {
    double delay = 0;   // seconds of silence before the step
    std::string bytes;  // keys typed at once
    bool hang_up = false;
    // When set, the step waits until this text has reached the caller's
    // screen since the previous step; meanwhile every prompt gets Enter.
    std::string wait_for;
};

class FakeClock : public Clock {
public:
    double now() override { return now_; }
    void sleep(double seconds) override {
        if (seconds > 0) now_ += seconds;
        slept += seconds;
    }
    void date(int& y, int& m, int& d) override { y = year; m = month; d = day; }
    std::uint32_t epoch_seconds() override { return 1000; }
    void time_of_day(int& h, int& m, int& s) override { h = 12; m = 34; s = 56; }
    void advance_to(double t) { if (t > now_) now_ = t; }
    void reset() { now_ = 0; slept = 0; }

    int year = 1999, month = 3, day = 1;
    double slept = 0;

private:
    double now_ = 0;
};

class FakeConsole : public Console {
public:
    void write(std::string_view bytes) override { screen.append(bytes); }
    void set_color(int attribute) override { colors.push_back(attribute); }
    void clear() override { ++clears; }
    void beep() override { ++beeps; beep_times.push_back(clock ? clock->now() : 0); }
    int poll_key() override;
    void discard_keys() override { visible.clear(); }
    void flush() override {}

    FakeClock* clock = nullptr;
    std::string screen;
    std::vector<int> colors;
    int clears = 0;
    int beeps = 0;
    std::vector<double> beep_times;
    std::deque<unsigned char> visible;
    bool gone = false;
};

// The line path that notices a hang-up first (see FakeLine::far_end_gone).
enum class LinePath { any, read_ahead, carrier_check, write, wait };

class FakeLine : public Line {
public:
    void transmit(const char* bytes, std::size_t count) override { queued.append(bytes, count); }
    std::size_t pending_output() const override { return queued.size(); }
    FlushResult flush(double give_up_after) override;
    void discard_output() override { queued.clear(); }
    int peek() override {
        notice(in_wait ? LinePath::wait : LinePath::read_ahead);
        return visible.empty() ? -1 : visible.front();
    }
    int receive() override {
        int c = visible.front();
        visible.pop_front();
        return c;
    }
    bool carrier() override {
        notice(LinePath::carrier_check);
        return !hung_up;
    }
    void release() override { ++releases; }
    bool hung_up_noticed() const override { return hung_up; }
    // The far end has gone: `hung_up` turns true when `noticed_by` (or, for
    // `any`, whichever path) next looks at the line, as on a real line where
    // the end of file reaches one read first.
    void notice(LinePath path) {
        if (far_end_gone && !hung_up && (noticed_by == LinePath::any || noticed_by == path)) {
            hung_up = true;
            noticed_at = path;
        }
    }
    bool far_end_gone = false;
    LinePath noticed_by = LinePath::any;
    LinePath noticed_at = LinePath::any;
    bool in_wait = false;  // the waiter's own look at the line

    FakeClock* clock = nullptr;
    std::string sent;      // what reached the wire
    std::string queued;
    int flushes = 0;
    int releases = 0;
    bool hung_up = false;  // noticed: carrier() is false from now on
    bool stalled = false;  // the wire takes nothing
    std::deque<unsigned char> visible;
};

// Stands in for the built-in serial driver.
class FakeSerial : public SerialPort {
public:
    int set_port_hardware(int port, std::uint16_t, std::uint8_t, std::uint8_t) override {
        return port == 3 || port == 4 ? 0 : -1;
    }
    int open_port(int port, long, int, int, int, int, int, bool) override {
        opened_port = port;
        return open_result;
    }
    void close_port(bool keep) override { closed = true; kept_dtr = keep; }
    int port_peek() override { return visible.empty() ? -1 : visible.front(); }
    int port_get() override {
        int c = visible.front();
        visible.pop_front();
        return c;
    }
    int port_put(std::uint8_t byte) override {
        if (full && (clock == nullptr || clock->now() < ring_frees_at)) return -1;
        sent.push_back(static_cast<char>(byte));
        return 0;
    }
    int port_output_count() override {
        return (clock != nullptr && clock->now() >= output_drains_at) ? drained_count : output_count;
    }
    std::uint8_t port_modem_status() override;
    void port_flush_input() override { visible.clear(); }
    int port_set_flow(bool) override { return 0; }

    FakeClock* clock = nullptr;
    int open_result = 0;
    int opened_port = 0;
    bool closed = false, kept_dtr = false;
    bool full = false;
    int output_count = 0;
    // A full ring takes characters again from this time on; a waiting ring
    // reports `drained_count` from this time on.
    double ring_frees_at = 1e18;
    double output_drains_at = 1e18;
    int drained_count = 0;
    // Carrier is absent during [drop_from, drop_until).
    double drop_from = 1e18, drop_until = 1e18;
    std::string sent;
    std::deque<unsigned char> visible;
};

// Emulated UART registers for reading line settings: LCR and the divisor latch.
class FakeUartPorts : public HardwarePorts {
public:
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    void disable_interrupts() override {}
    void enable_interrupts() override {}
    InterruptVector get_vector(std::uint8_t number) override { return vectors[number]; }
    void set_vector(std::uint8_t number, InterruptVector vector) override { vectors[number] = vector; }
    InterruptVector vectors[256];
    std::uint16_t base = 0x3F8;
    std::uint8_t lcr = 0x03;
    std::uint16_t divisor = 12;
};

class Harness;

class ScriptWaiter : public Waiter {
public:
    void wait(double until) override;
    bool hangup_signalled() override { return signalled; }
    Harness* harness = nullptr;
    bool signalled = false;
};

enum class Channel { local, fossil, serial };
enum class WhenScriptEnds { hang_up, stay_silent };

class Harness {
public:
    Harness();
    ~Harness();

    // Keys, one step each (released one per wait).
    Harness& type(std::string_view keys);
    // Keys arriving together in one step.
    Harness& burst(std::string_view keys);
    // Silence before the next step.
    Harness& pause(double seconds);
    Harness& hang_up();
    Harness& line_then(std::string_view text) { return type(text).type("\r"); }
    // Presses Enter at every prompt until `text` appears, then types `keys`.
    Harness& at(std::string_view text, std::string_view keys);
    // While `at` presses Enter, a prompt that ends the screen with `prompt`
    // (one that may come at random, such as the beggar's) gets `keys` instead.
    Harness& always_answer(std::string_view prompt, std::string_view keys) {
        standing_answers.emplace_back(prompt, keys);
        return *this;
    }

    // Writes a DORINFO1.DEF in the working directory: COM0 for a local caller.
    void write_dorinfo(const std::string& first, const std::string& last, int port = 0,
                       int minutes = 60, const std::string& file = "dorinfo1.def");
    // Makes the working directory a fresh copy of the bundled sample kingdom.
    void install_sample_kingdom();

    // One visit: start-up to exit code. The clock starts again at 0.
    int run(std::vector<std::string> args = {});

    std::string remote_out() const { return line.sent; }
    std::string local_out() const { return console.screen; }
    // The caller's screen: the wire for a remote caller, the console locally.
    std::string screen() const { return channel == Channel::local ? console.screen : (channel == Channel::fossil ? line.sent : serial.sent); }
    // The BBS log's texts, each line without its date, time and node stamp
    // (the fake clock's "1999-03-01 12:34:56 node 1 "); raw_log() is the file.
    std::string log() const;
    std::string raw_log() const;
    // log() without the visit's closing "Visit ended: ..." line, for tests
    // of what a step logs on its way to ending the visit.
    std::string log_before_end() const;
    std::filesystem::path path(const std::string& relative) const { return dir / relative; }

    std::filesystem::path dir;
    Channel channel = Channel::local;
    WhenScriptEnds script_end = WhenScriptEnds::hang_up;
    FakeClock clock;
    FakeConsole console;
    FakeLine line;
    FakeSerial serial;
    FakeUartPorts uart;
    ScriptWaiter waiter;
    std::unique_ptr<Visit> visit;  // the last visit run
    std::uint32_t seed = 12345;
    bool one_at_a_time = false;  // the visit holds the kingdom from arrival to farewell
    std::deque<ScriptStep> script;
    int waits = 0;
    std::size_t screen_mark = 0;  // caller's screen length when the last step was delivered
    // The caller's screen length at every wait that delivered keys: where
    // each page the caller read ended.
    std::vector<std::size_t> key_marks;
    int fillers = 0;
    std::vector<std::pair<std::string, std::string>> standing_answers;
    // Cuts a visit short: once this many keys (script steps and filler
    // Enters alike) have been typed, the caller hangs up instead of typing
    // the next one. -1: only when the script runs out.
    int hang_up_after_keys = -1;
    int keys_typed = 0;
    std::string screen_at_hang_up;  // the caller's screen when the cut came
};

// Runs `body`, an operation that may end the visit; returns the exit code it
// ended with, or -1 when it returned normally.
template <class F>
int visit_end_code(F body) {
    try {
        body();
    } catch (const VisitEnd& end) {
        return end.exit_code;
    }
    return -1;
}

// Writes a file under the working directory, making its folders.
void write_file(const Harness& h, const std::string& relative, const std::string& bytes);
// What the caller's line has been given: sent and still queued.
std::string wire(const Harness& h);

// Prepares a Visit wired to the harness's fakes without running start-up,
// for tests of single operations.
std::unique_ptr<Visit> make_visit(Harness& h, bool remote);

} // namespace vd::test

// The sysop's local screen and keyboard on Linux. TerminalConsole drives a
// terminal in raw mode (the controlling terminal in local mode, or the
// sysop's terminal beside a remote caller); NullConsole is the local view of
// a door whose only terminal belongs to the caller: it goes nowhere, or to a
// file the sysop names, and has no keyboard.
#pragma once

#include <memory>
#include <string>

#include "platform/descriptor.h"
#include "platform/devices.h"

namespace vd {

// Write counters for the benchmark and the --stats report.
struct IoCounters {
    long writes = 0;               // write()/send() calls
    long bytes = 0;                // bytes taken by the descriptor
    long flushes = 0;              // flushes that had something to send
    long max_writes_per_flush = 0;
    long dropped_input = 0;        // bytes thrown away by the input cap
};

// True when the locale (LC_ALL, then LC_CTYPE, then LANG) asks for UTF-8.
bool locale_is_utf8();

// Appends `byte` to `out` as the terminal should show it: bytes below 128 as
// they are, the upper half of code page 437 as UTF-8.
void append_cp437_as_utf8(std::string& out, unsigned char byte);

class TerminalConsole : public Console {
public:
    // Keys come from `in_fd` and the screen is `out_fd` (they may be the same
    // terminal). An `in_fd` that is closed or /dev/null gives no keyboard:
    // poll_key() then reports kKeyboardGone. With `owned`, both descriptors
    // are ours (already non-blocking) and are closed at the end. A screen
    // that takes nothing for `stall_limit` seconds loses what was queued for
    // it: beside a remote caller the sysop's view must not hold the visit.
    TerminalConsole(int in_fd, int out_fd, bool utf8, bool owned = false, double stall_limit = 30.0);
    ~TerminalConsole() override;

    void write(std::string_view bytes) override;
    void set_color(int attribute) override;
    void clear() override;
    void beep() override;
    int poll_key() override;
    void discard_keys() override;
    void flush() override;
    int wait_fd() const override;

    bool has_keyboard() const { return keyboard_.valid(); }
    const IoCounters& counters() const { return counters_; }

private:
    void queue(std::string_view bytes);

    // Declared before the raw modes so that the terminal is put back before
    // a descriptor of ours is closed.
    Endpoint keyboard_, screen_;
    std::unique_ptr<RawMode> in_raw_, out_raw_;
    bool utf8_ = false;
    int stall_limit_ms_ = 30000;
    int erase_key_ = -1;
    bool keyboard_gone_ = false;
    bool screen_gone_ = false;
    std::string out_;
    std::string keys_;
    std::size_t key_pos_ = 0;
    IoCounters counters_;
};

class NullConsole : public Console {
public:
    // `view_fd` (owned, may be -1) receives everything the local screen would
    // show, as the bytes the caller gets.
    explicit NullConsole(int view_fd = -1);
    ~NullConsole() override;

    void write(std::string_view bytes) override;
    void set_color(int attribute) override;
    void clear() override;
    void beep() override {}
    int poll_key() override { return kKeyboardGone; }
    void discard_keys() override {}
    void flush() override;

private:
    int view_fd_ = -1;
    std::string out_;
};

} // namespace vd

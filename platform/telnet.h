// The telnet protocol as a door meets it on a socket: commands and option
// negotiation mixed into the caller's keys. The filter takes them out
// (wherever a read splits them), so only typed bytes reach the door; IAC IAC
// is a literal 255. When the door holds the raw telnet connection itself it
// also runs the negotiation: it offers character mode (it echoes, and both
// sides suppress go-ahead), agrees to nothing else, and answers each request
// at most once per change, so two parties can never loop.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace vd {

namespace telnet {
inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kSe = 240;
inline constexpr unsigned char kEcho = 1;
inline constexpr unsigned char kSuppressGoAhead = 3;
} // namespace telnet

class TelnetFilter {
public:
    // With `negotiate` the filter answers the client's requests and
    // opening() offers character mode; without it (the BBS negotiates, or
    // has stripped the protocol) commands are only taken out.
    explicit TelnetFilter(bool negotiate = false) : negotiate_(negotiate) {}

    // Appends the data bytes of `raw` to `data` and any answers to
    // `replies` (raw protocol bytes, to be sent as they are).
    void filter(const char* raw, std::size_t count, std::string& data, std::string& replies);

    // IAC WILL ECHO, IAC WILL SGA, IAC DO SGA, and the options marked as
    // asked for, so that the client's agreement needs no answer.
    std::string opening();

    // Output for a telnet client: every 255 doubled.
    static void escape(const char* bytes, std::size_t count, std::string& out);

    // Whether an option is in force (after the client agreed).
    bool door_will(unsigned char option) const { return ours_[option] == State::yes; }
    bool client_will(unsigned char option) const { return theirs_[option] == State::yes; }

private:
    enum class Parse { data, command, option, sub, sub_command };
    enum class State : unsigned char { no, asked, yes };
    void answer(unsigned char verb, unsigned char option, std::string& replies);

    bool negotiate_;
    Parse parse_ = Parse::data;
    unsigned char verb_ = 0;
    std::array<State, 256> ours_{};    // WILL/WONT: what the door does
    std::array<State, 256> theirs_{};  // DO/DONT: what the client does
};

} // namespace vd

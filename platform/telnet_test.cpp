// The telnet filter: commands and subnegotiations never reach the door as
// keys, wherever reads split them; IAC IAC is a 255. With negotiation on, the
// door offers character mode, agrees to nothing else and never loops; and a
// socket line runs it all end to end.
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/fd_line.h"
#include "platform/real_clock.h"
#include "platform/test_support.h"

namespace vd {
namespace {

// Takes ints so that 0 and values above 127 can be listed beside the telnet constants. Pushing
// byte by byte keeps a zero that a C string would end at.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

using namespace telnet;
constexpr int kTerminalType = 24, kWindowSize = 31, kLinemode = 34;

// Feeds `raw` in pieces of `piece` bytes; returns the data.
std::string filtered(TelnetFilter& f, const std::string& raw, std::size_t piece, std::string* replies = nullptr) {
    // Both strings collect over all the pieces, while the parse state between pieces lives only in
    // the filter `f`.
    std::string data, answers;
    // `piece` must be above zero or the loop never moves on. The last piece is cut to what is
    // left: 11 bytes in threes go in as 3, 3, 3 and 2.
    for (std::size_t at = 0; at < raw.size(); at += piece)
        f.filter(raw.data() + at, std::min(piece, raw.size() - at), data, answers);
    if (replies != nullptr) *replies = answers;
    return data;
}

TEST(TelnetFilter, CommandsNeverBecomeKeysWhereverReadsSplitThem) {
    // The expected "a\xff" "b" is written as two literals because b is a hex digit and would be
    // read as part of the escape.
    struct Case {
        const char* what;
        std::string raw, data;
    } cases[] = {
        {"a client's opening negotiation",
         bytes({kIac, kDo, kTerminalType, kIac, kWill, kTerminalType, kIac, kDo, kSuppressGoAhead, kIac, kWill,
                kWindowSize}) + "y",
         "y"},
        {"IAC IAC is a literal 255", "a" + bytes({kIac, kIac}) + "b", "a\xff" "b"},
        {"a subnegotiation, with a doubled 255 inside",
         "N" + bytes({kIac, kSb, kWindowSize, 0, 80, kIac, kIac, 0, 24, kIac, kSe}) + "\r", "N\r"},
        {"a terminal-type answer", bytes({kIac, kSb, kTerminalType, 0}) + "XTERM" + bytes({kIac, kSe}) + "q", "q"},
        {"two-byte commands (NOP, GA, AYT)", bytes({kIac, 241, 'x', kIac, 249, kIac, 246}) + "z", "xz"},
        {"Enter forms pass as they are", std::string("\r\0\r\n", 4), std::string("\r\0\r\n", 4)},
    };
    for (const Case& c : cases) {
        // The whole string in one call is the reference. Pieces of 1, 2 and 3 put the cuts inside
        // commands and inside the doubled 255.
        for (std::size_t piece : {c.raw.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            // A new filter for each size, so a state left over from one run can't hide a fault in
            // the next.
            TelnetFilter f;
            std::string replies;
            EXPECT_EQ(filtered(f, c.raw, piece, &replies), c.data) << c.what << ", pieces of " << piece;
            EXPECT_EQ(replies, "") << "without negotiation the filter never answers";
        }
    }
}

TEST(TelnetFilter, OffersCharacterModeAndRefusesEverythingElseOnce) {
    TelnetFilter f(true);
    // opening() has to come before the steps: it marks the three options as asked for, which is
    // why the client's agreement in the first step draws no answer.
    EXPECT_EQ(f.opening(), bytes({kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead}));
    struct Step {
        const char* what;
        std::string in, replies;
    } steps[] = {
        {"the client agrees: nothing to answer",
         bytes({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead}), ""},
        {"agreed again: still nothing", bytes({kIac, kDo, kEcho, kIac, kWill, kSuppressGoAhead}), ""},
        {"the client offers terminal type and window size: refused",
         bytes({kIac, kWill, kTerminalType, kIac, kWill, kWindowSize}),
         bytes({kIac, kDont, kTerminalType, kIac, kDont, kWindowSize})},
        {"the client asks for linemode: refused", bytes({kIac, kDo, kLinemode}), bytes({kIac, kWont, kLinemode})},
        {"the client refuses what it had not: nothing", bytes({kIac, kWont, kTerminalType}), ""},
        {"the client withdraws echo: acknowledged once", bytes({kIac, kDont, kEcho, kIac, kDont, kEcho}),
         bytes({kIac, kWont, kEcho})},
    };
    // The steps share one filter and build on each other, so their order matters: echo can be
    // withdrawn in the last one only because the first one agreed to it.
    for (const Step& s : steps) {
        std::string replies;
        // The trailing k must come out as data, which proves the parser has left the last command.
        EXPECT_EQ(filtered(f, s.in + "k", 1, &replies), "k") << s.what;
        EXPECT_EQ(replies, s.replies) << s.what;
    }
    // Only echo was withdrawn, so go-ahead stays suppressed in both directions.
    EXPECT_FALSE(f.door_will(kEcho));
    EXPECT_TRUE(f.door_will(kSuppressGoAhead));
    EXPECT_TRUE(f.client_will(kSuppressGoAhead));
}

TEST(TelnetFilter, AClientThatRefusesCharacterModeGetsNoFurtherRequests) {
    TelnetFilter f(true);
    // Called for its effect on the filter: refusals are then answers to the door's own offers and
    // need no reply.
    f.opening();
    std::string replies;
    // Pieces of 4 cut the nine command bytes after the second IAC and again between the last WONT
    // and its option, so both halves of a command are carried over.
    EXPECT_EQ(filtered(f, bytes({kIac, kDont, kEcho, kIac, kDont, kSuppressGoAhead, kIac, kWont, kSuppressGoAhead}) +
                              "n\r\n",
                       4, &replies),
              "n\r\n");
    EXPECT_EQ(replies, "");
    EXPECT_FALSE(f.door_will(kEcho));
    EXPECT_FALSE(f.client_will(kSuppressGoAhead));
}

TEST(TelnetLine, ASocketLineFiltersAlwaysAndNegotiatesWhenAsked) {
    RealClock clock;
    for (bool negotiate : {false, true}) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        {
            // One descriptor serves both directions. The inner block destroys the line before the
            // descriptors are closed below.
            FdLine line(clock, fds[0], fds[0]);
            EXPECT_TRUE(line.telnet_filtered());
            if (negotiate) line.run_telnet();
            // A 255 in the output shows whether escaping is on: it leaves doubled when negotiating
            // and as a single byte otherwise.
            line.transmit("\xff!", 2);
            EXPECT_EQ(line.flush(5.0), FlushResult::drained);
            std::string expected = negotiate ? TelnetFilter(true).opening() + bytes({kIac, kIac}) + "!" : "\xff!";
            EXPECT_EQ(test::drain(fds[1], 50), expected);
            // The subnegotiation is left open here and ends only with the next write, so "lost"
            // must be dropped even if the line reads between the two.
            std::string in = bytes({kIac, kWill, kTerminalType, kIac, kSb, kTerminalType}) + "lost";
            ASSERT_EQ(write(fds[1], in.data(), in.size()), static_cast<ssize_t>(in.size()));
            std::string rest = bytes({kIac, kSe}) + "y";
            ASSERT_EQ(write(fds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
            std::string keys;
            // Polls for at most about 200 ms (100 rounds of 2 ms) and stops at the first round
            // that brought keys.
            for (int tries = 0; tries < 100 && keys.empty(); ++tries) {
                while (line.peek() >= 0) keys.push_back(static_cast<char>(line.receive()));
                if (keys.empty()) usleep(2000);
            }
            EXPECT_EQ(keys, "y");
            EXPECT_EQ(line.flush(5.0), FlushResult::drained);
            EXPECT_EQ(test::drain(fds[1], 50), negotiate ? bytes({kIac, kDont, kTerminalType}) : "");
        }
        close(fds[0]);
        close(fds[1]);
    }
}

TEST(TelnetLine, APipeLineIsNotFiltered) {
    RealClock clock;
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    {
        FdLine line(clock, in[0], out[1]);
        EXPECT_FALSE(line.telnet_filtered());
        // A lone 255 is the telling byte: a filter would hold it as the start of a command, and no
        // key would arrive.
        ASSERT_EQ(write(in[1], "\xff", 1), 1);
        int key = -1;
        for (int tries = 0; tries < 100 && key < 0; ++tries) {
            key = line.peek();
            if (key < 0) usleep(2000);
        }
        // The key must be 255 and not a sign-extended -1, which the loop would take for no input.
        EXPECT_EQ(key, 0xFF);
    }
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

} // namespace
} // namespace vd

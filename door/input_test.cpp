// The key reader and the ways of asking: what is accepted, what each screen
// shows as echo, and the watches that end a visit (inactivity, carrier,
// the time allowance).
#include "door/input.h"

#include "door/printable.h"

#include <gtest/gtest.h>

#include "door/output.h"
#include "tests/harness.h"

namespace vd {
namespace {

using test::Channel;
using test::Harness;
using test::visit_end_code;
using test::wire;
using test::WhenScriptEnds;

TEST(AskChoice, AcceptsAllowedKeysAndTheDefault) {
    struct Case {
        const char* allowed;
        char default_choice;
        std::string keys;
        char result;
        std::string echo;
    } cases[] = {
        {"yn", 'n', "\r", 'n', "n\r\n"},
        {"yn", 'n', "Y", 'y', "Y\r\n"},
        {"yn", 'n', "x1 y", 'y', "y\r\n"},
        {"yn", 0, "\ry", 'y', "y\r\n"},
        {"yn\r", 0, "\r", '\r', "\r\r\n"},
        {"123456789Qq", 'q', "Q", 'q', "Q\r\n"},
        {"123456789Qq", 'q', "07", '7', "7\r\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = Channel::fossil;
        h.burst(c.keys);
        auto v = test::make_visit(h, true);
        EXPECT_EQ(ask_choice(*v, c.allowed, c.default_choice), c.result) << c.keys;
        EXPECT_EQ(wire(h), c.echo) << c.keys;
        EXPECT_EQ(h.local_out(), c.echo) << c.keys;
    }
}

TEST(ReadLine, StoresEchoesAndRubsOut) {
    struct Case {
        const char* what;
        bool remote;
        std::size_t max;
        std::string keys;
        std::string stored;
        std::string echo;  // the same on both screens
    } cases[] = {
        {"full buffer", true, 4, "ABCDE\r", "ABCD", "ABCDE\b \b\r\n"},
        {"backspace", true, 4, "AB\bC\r", "AC", "AB\b \bC\r\n"},
        {"backspace on empty", true, 4, "\b\bA\r", "A", "A\r\n"},
        {"control keys below 8", true, 4, "\x01\x07" "A\r", "A", "A\r\n"},
        {"DEL", true, 4, "\x7F" "A\r", "A", "A\r\n"},
        {"leading blanks are kept", true, 4, "  A\r", "  A", "  A\r\n"},
        {"local keys above 126 ignored", false, 4, "\xE9" "A\r", "A", "A\r\n"},
        {"empty line", true, 4, "\r", "", "\r\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = c.remote ? Channel::fossil : Channel::local;
        h.burst(c.keys);
        auto v = test::make_visit(h, c.remote);
        std::string got;
        read_line(*v, got, c.max);
        EXPECT_EQ(got, c.stored) << c.what;
        EXPECT_EQ(h.local_out(), c.echo) << c.what;
        if (c.remote) {
            EXPECT_EQ(wire(h), c.echo) << c.what;
        }
    }
}

// A character from beyond ASCII is taken whole: it is echoed and stored as
// what it folds to, and counts as that many keys against the line's length.
TEST(ReadLine, CharactersBeyondAsciiAreTakenWhole) {
    struct Case {
        std::string keys;
        std::size_t max;
        std::string stored;
    } cases[] = {
        {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xE2\x98\x83 snow\r", 40, "Creme brulee  snow"},
        {"\xC3\x86thel\r", 40, "AEthel"},
        {"\xC3\x86thel\r", 1, "A"},
        {"\xF0\x9F\x90\x89\x1b[A!\r", 40, "\x1b[A!"},
        {"Cr\x8Ame\r", 40, "Creme"},
        // A PC-character-set byte that could begin a UTF-8 character, then a key that cannot go on with it.
        {"Stra\xE1" "e\r", 40, "Strasse"},
        {"\xE2\x98\r", 40, ""},
        {"ab\xC3\xA9\b\bc\r", 40, "ac"},
    };
    for (const Case& c : cases) {
        for (bool remote : {true, false}) {
            Harness h;
            h.channel = remote ? Channel::fossil : Channel::local;
            h.type(c.keys);
            auto v = test::make_visit(h, remote);
            std::string got;
            read_line(*v, got, c.max);
            EXPECT_EQ(got, c.stored) << c.keys;
            if (remote) {
                EXPECT_EQ(visible_text(wire(h)).find("M-"), std::string::npos) << "no stray byte is echoed: " << c.keys;
            }
        }
    }
}

TEST(ReadLine, FieldsAndAmountsSkipLeadingBlanksAndAskAgainForANumber) {
    struct Case {
        std::string keys;
        std::size_t max;
        long amount;
    } amounts[] = {
        {" 30\r", 2, 30}, {"  -5\r", 2, -5}, {"\r", 2, 0}, {"+7 \r", 3, 7},
        {"t50\r45\r", 3, 45}, {"5t\r\r", 3, 0}, {"-\r12\r", 4, 12},
    };
    for (const Case& c : amounts) {
        Harness h;
        h.channel = Channel::fossil;
        h.type(c.keys);
        auto v = test::make_visit(h, true);
        EXPECT_EQ(read_amount(*v, c.max), c.amount) << c.keys;
        EXPECT_TRUE(h.script.empty()) << c.keys;
    }
    // The rejected entry is rubbed out where it was typed: one line end only.
    Harness h;
    h.channel = Channel::fossil;
    h.type("t50\r45\r");
    auto v = test::make_visit(h, true);
    read_amount(*v, 3);
    EXPECT_EQ(wire(h), "t50\b \b\b \b\b \b45\r\n");

    Harness field;
    field.type("  m5\r");
    auto w = test::make_visit(field, false);
    std::string square;
    read_field(*w, square, 2);
    EXPECT_EQ(square, "m5");
}

// The LF of an Enter typed at the sysop's keyboard is dropped, and whatever
// came with it is taken at once rather than after the next wait.
TEST(GetKey, AKeyBehindAnEntersLineFeedIsTakenWithoutWaiting) {
    for (bool remote : {false, true}) {
        Harness h;
        h.channel = remote ? Channel::fossil : Channel::local;
        h.script_end = WhenScriptEnds::stay_silent;
        h.console.visible = {'\r', '\n', 'x'};
        auto v = test::make_visit(h, remote);
        EXPECT_EQ(get_key(*v), '\r') << remote;
        EXPECT_EQ(get_key(*v), 'x') << remote;
        EXPECT_EQ(h.waits, 0) << (remote ? "remote" : "local") << ": waited with a key in hand";
    }
}

// Keys typed in one go are echoed in one write: nothing is flushed while
// keys wait to be read, and everything queued leaves before the next wait.
TEST(ReadLine, AnEchoTypedAheadLeavesWithTheNextWait) {
    Harness h;
    h.channel = Channel::fossil;
    h.burst("Gawain\r").type("y");
    auto v = test::make_visit(h, true);
    std::string got;
    read_line(*v, got, 20);
    EXPECT_EQ(got, "Gawain");
    EXPECT_EQ(h.line.flushes, 0);
    EXPECT_EQ(h.line.queued, "Gawain\r\n");
    EXPECT_EQ(get_key(*v), 'y');
    EXPECT_EQ(h.line.sent, "Gawain\r\n");
    EXPECT_EQ(h.line.flushes, 1);
}

// Control keys stay in the line as typed (the game keeps them out of what it
// stores) and go back to the caller's own terminal, but the sysop's view
// shows them visibly: an ESC or FF there would drive the sysop's screen.
TEST(ReadLine, ControlKeysShowVisiblyToTheSysop) {
    Harness h;
    h.channel = Channel::fossil;
    h.burst("a\t\x1b[2J\x0c\r");
    auto v = test::make_visit(h, true);
    std::string got;
    read_line(*v, got, 20);
    EXPECT_EQ(got, "a\t\x1b[2J\x0c");
    EXPECT_EQ(wire(h), "a\t\x1b[2J\x0c\r\n");
    EXPECT_EQ(h.local_out(), "a^I^[[2J^L\r\n");
}

TEST(GetKeyEcho, EndsTheLineAfterEnter) {
    Harness h;
    h.channel = Channel::fossil;
    h.burst("a\r");
    auto v = test::make_visit(h, true);
    EXPECT_EQ(get_key_echo(*v), 'a');
    EXPECT_EQ(get_key_echo(*v), '\r');
    EXPECT_EQ(wire(h), "a\r\n");
    EXPECT_EQ(h.local_out(), "a\r\n");
}

TEST(GetKey, LocalKeysArriveWhileTheCallerIsRemote) {
    Harness h;
    h.channel = Channel::fossil;
    auto v = test::make_visit(h, true);
    h.console.visible.push_back(0xE1);
    EXPECT_EQ(get_key(*v), 0xE1) << "all eight bits: a UTF-8 character comes in several";
}

// From 120 s without a key, BEL twice at most every 11 s; the check for more
// than 180 s is made only at those moments, so with get_key starting at 0 the
// beeps come at 120, 131, 142, 153, 164 and 175, and the visit ends at 186.
TEST(InactivityWatch, BeepsThenEndsTheVisit) {
    for (Channel channel : {Channel::fossil, Channel::serial}) {
        Harness h;
        h.channel = channel;
        h.script_end = WhenScriptEnds::stay_silent;
        auto v = test::make_visit(h, true);
        EXPECT_EQ(visit_end_code([&] { get_key(*v); }), 0);
        std::vector<double> expected;
        for (double t : {120, 131, 142, 153, 164, 175}) expected.insert(expected.end(), {t, t});
        EXPECT_EQ(h.console.beep_times, expected);
        EXPECT_DOUBLE_EQ(h.clock.now(), 186.0);
        std::string remote = wire(h);
        EXPECT_EQ(std::count(remote.begin(), remote.end(), '\a'), 12);
        EXPECT_EQ(remote.substr(0, 2), "\a\a");
        EXPECT_NE(h.local_out().find("Returning you to your BBS..."), std::string::npos);
    }
}

TEST(InactivityWatch, AKeyStopsTheBeepingAndTheNextPromptStartsAfresh) {
    Harness h;
    h.channel = Channel::fossil;
    h.script_end = WhenScriptEnds::stay_silent;
    h.pause(150).type("a").pause(125).type("b");
    auto v = test::make_visit(h, true);
    EXPECT_EQ(get_key(*v), 'a');
    EXPECT_EQ(h.console.beep_times, (std::vector<double>{120, 120, 131, 131, 142, 142}));
    EXPECT_EQ(get_key(*v), 'b');
    EXPECT_EQ(h.console.beep_times.size(), 8u);
    EXPECT_DOUBLE_EQ(h.console.beep_times.back(), 270.0);
}

TEST(InactivityWatch, LocalPlayWaitsIndefinitely) {
    Harness h;
    h.pause(100000).type("z");
    auto v = test::make_visit(h, false);
    EXPECT_EQ(get_key(*v), 'z');
    EXPECT_TRUE(h.console.beep_times.empty());
    EXPECT_DOUBLE_EQ(h.clock.now(), 100000.0);
}

// The built-in driver reads carrier detect again 2 s after it first finds it
// clear; only a second clear reading ends the visit.
TEST(CarrierWatch, BriefDropOnTheBuiltInDriverIsRidden) {
    struct Case {
        double drop_length;
        bool leaves;
    } cases[] = {{0.5, false}, {1.5, false}, {2.5, true}, {1e9, true}};
    for (const Case& c : cases) {
        Harness h;
        h.channel = Channel::serial;
        h.pause(10).type("k");
        auto v = test::make_visit(h, true);
        h.serial.drop_from = 5.0;
        h.serial.drop_until = 5.0 + c.drop_length;
        int code = visit_end_code([&] { EXPECT_EQ(get_key(*v), 'k'); });
        EXPECT_EQ(code, c.leaves ? 0 : -1) << c.drop_length;
        // Found clear at 5, clear again at 7: the way out begins; its farewell
        // makes one more 2-second carrier check.
        if (c.leaves) {
            EXPECT_NEAR(h.clock.now(), 9.0, 0.3) << c.drop_length;
        }
    }
}

TEST(CarrierWatch, LineHangUpEndsThePrompt) {
    Harness h;
    h.channel = Channel::fossil;
    h.pause(3).hang_up();
    auto v = test::make_visit(h, true);
    EXPECT_EQ(visit_end_code([&] { get_key(*v); }), 0);
    EXPECT_EQ(h.line.releases, 1);
    EXPECT_FALSE(carrier_lost(*test::make_visit(h, false))) << "local play has no carrier to lose";
}

TEST(CheckTimeLeft, WarnsUnderFiveMinutesAndEndsAtZero) {
    struct Case {
        int allowance;
        double elapsed;
        const char* shown;  // nullptr: nothing
        bool leaves;
    } cases[] = {
        {299, 0, "You have 4 minutes and 59 seconds left.", false},
        {300, 0, nullptr, false},
        {300, 0.5, "You have 4 minutes and 59 seconds left.", false},
        {301, 0.9, nullptr, false},
        {60, 59.5, "Times Up!", true},
        {1, 0, "You have 0 minutes and 1 seconds left.", false},
        {0, 0, "Times Up!", true},
        {100, 200, "Times Up!", true},
    };
    for (const Case& c : cases) {
        Harness h;
        auto v = test::make_visit(h, false);
        v->st.time_allowance = c.allowance;
        h.clock.advance_to(c.elapsed);
        int code = visit_end_code([&] { check_time_left(*v); });
        EXPECT_EQ(code, c.leaves ? 0 : -1) << c.allowance << " - " << c.elapsed;
        if (c.shown == nullptr) {
            EXPECT_EQ(h.local_out(), "") << c.allowance << " - " << c.elapsed;
        } else if (c.leaves) {
            EXPECT_EQ(h.local_out().rfind(c.shown, 0), 0u) << h.local_out();
        } else {
            std::string text = c.shown;
            std::string before((80 - text.size()) / 2, ' ');
            EXPECT_EQ(h.local_out(), before + text + std::string(78 - before.size() - text.size(), ' ') + "\r\n");
        }
    }
}

TEST(RebukeJester, SpeaksToTheRulerAndToOthers) {
    for (bool ruler : {true, false}) {
        Harness h;
        h.type("k");
        auto v = test::make_visit(h, false);
        v->st.ansi = true;
        if (ruler) v->k.me.flags = kFlagRuler;
        rebuke_jester(*v);
        std::string expected = ruler ? "Your Majesty, this low humour doth not become thee!\r\n"
                                     : "Thy wit draws thee ever closer to the headsman's axe!\r\n";
        EXPECT_EQ(h.local_out().substr(0, expected.size()), expected);
        EXPECT_NE(h.local_out().find("<<*>> Press a Key <<*>>"), std::string::npos);
        EXPECT_EQ(h.console.colors, (std::vector<int>{6, 11}));
    }
}

// Whatever a client sends for Enter, it is one Enter: the LF or NUL after a
// CR never answers the next prompt, whether it came in the same read, typed
// ahead with more keys, or in a read of its own later; a lone LF is Enter.
TEST(EnterForms, EachFormIsOneEnterOnEveryChannel) {
    struct Form {
        const char* name;
        std::string enter;
    } forms[] = {{"CR", "\r"}, {"CR LF", "\r\n"}, {"CR NUL", std::string("\r\0", 2)}, {"LF", "\n"}};
    for (Channel channel : {Channel::local, Channel::fossil, Channel::serial}) {
        for (const Form& f : forms) {
            for (bool split : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + (split ? ", a byte per read" : ", typed ahead") + " on " +
                             (channel == Channel::local ? "the console" : channel == Channel::fossil ? "a line" : "a port"));
                Harness h;
                h.channel = channel;
                std::string keys = "ab" + f.enter + f.enter + "z" + f.enter;
                if (split) h.type(keys);
                else h.burst(keys);
                auto v = test::make_visit(h, channel != Channel::local);
                std::string first, second;
                read_line(*v, first, 20);
                read_line(*v, second, 20);  // the second Enter is an empty line, not swallowed
                EXPECT_EQ(first, "ab");
                EXPECT_EQ(second, "");
                EXPECT_EQ(get_key(*v), 'z');
                EXPECT_EQ(get_key(*v), '\r');
                h.script_end = WhenScriptEnds::stay_silent;
                EXPECT_EQ(visit_end_code([&] { get_key(*v); }), 0) << "a left-over byte was taken as a key";
            }
        }
    }
}

// BS and DEL both erase, from the sysop's keyboard and from a remote caller.
TEST(ReadLine, BackspaceAndDeleteBothErase) {
    for (Channel channel : {Channel::local, Channel::fossil, Channel::serial}) {
        Harness h;
        h.channel = channel;
        h.burst("abc\x7f\x08" "d\r");
        auto v = test::make_visit(h, channel != Channel::local);
        std::string got;
        read_line(*v, got, 20);
        EXPECT_EQ(got, "ad");
    }
}

} // namespace
} // namespace vd

// The output path as both screens see it: line ends, the 7-bit rule, colour
// sequences, centring, clearing, the key prompt, file display, carrier loss
// and the stall limits of the built-in driver and of an OS-owned line.
#include "door/output.h"

#include <gtest/gtest.h>

#include <fstream>

#include "door/input.h"
#include "door/printable.h"
#include "tests/harness.h"

namespace vd {
namespace {

using test::Channel;
using test::Harness;
using test::visit_end_code;
using test::write_file;
using test::wire;

// Runs `body`; the exit code when it ends the visit, -1 when it returns.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Each TEST_F gets a new fixture object, so h starts fresh per test. Loops over cases still build
// their own Harness, because recorded screen text, wire bytes and clock time would otherwise carry
// over from one row to the next.
class OutputTest : public ::testing::Test {
protected:
    std::unique_ptr<Visit> remote(Channel channel, bool ansi) {
        h.channel = channel;
        auto v = test::make_visit(h, true);
        v->st.ansi = ansi;
        v->k.me.user_name = "Galahad";
        return v;
    }
    Harness h;
};

// A newline gains a CR unless the character already copied before it is one, so "A\r\nB" passes
// unchanged, while the second newline of "\n\n" follows a newline and gets its own CR. With ANSI
// off the top bit is cleared: 0xE9 & 0x7F is 0x69, the letter i.
TEST_F(OutputTest, LineEndsAndSevenBitRuleOnBothScreens) {
    struct Case {
        std::string text;
        bool ansi;
        std::string shown;
    } cases[] = {
        {"A\nB", false, "A\r\nB"},
        {"A\r\nB", false, "A\r\nB"},
        {"\nB", false, "\r\nB"},
        {"\n\n", false, "\r\n\r\n"},
        {"caf\xE9", false, "cafi"},
        {"caf\xE9", true, "caf\xE9"},
    };
    for (const Case& c : cases) {
        // Both channels are run because send_text splits here: fossil queues the text in blocks,
        // serial passes each character through send_char.
        for (Channel channel : {Channel::fossil, Channel::serial}) {
            Harness fresh;
            fresh.channel = channel;
            auto v = test::make_visit(fresh, true);
            v->st.ansi = c.ansi;
            put_text(*v, c.text);
            // On fossil, text this short stays queued until this call drains it; on serial the
            // call flushes just the console.
            flush_output(*v);
            EXPECT_EQ(fresh.local_out(), c.shown) << c.text;
            EXPECT_EQ(wire(fresh), c.shown) << c.text;
        }
    }
}

// Text goes after (width - length) / 2 blanks, and the line is then filled to width - 2. For 80
// and 10 that is 35 in front, 45 used, 33 behind. For 40 and 37 it is 1 in front, which already
// reaches 38. Once length + 2 reaches the width, the text goes out unpadded through put_formatted;
// 79 characters plus CR LF make 81, exactly what its 82-byte buffer holds beside the null.
TEST_F(OutputTest, CenterPadsToTheLineWidth) {
    struct Case {
        int width;
        std::size_t length;
        bool padded;
        std::size_t before, after;
    } cases[] = {
        {80, 78, false, 0, 0}, {80, 79, false, 0, 0}, {80, 10, true, 35, 33},
        {80, 0, true, 40, 38},  {40, 10, true, 15, 13},  {40, 38, false, 0, 0},
        {40, 37, true, 1, 0},
    };
    for (const Case& c : cases) {
        Harness fresh;
        auto v = test::make_visit(fresh, false);
        v->st.line_width = c.width;
        std::string text(c.length, 'x');
        center(*v, text);
        std::string expected =
            c.padded ? blanks(c.before) + text + blanks(c.after) + "\r\n" : text + "\r\n";
        EXPECT_EQ(fresh.local_out(), expected) << c.width << " columns, " << c.length << " characters";
    }
}

TEST_F(OutputTest, FortyColumnLinesBreakBetweenWords) {
    struct Case {
        int width;
        std::vector<std::string> pieces;  // put_text calls, in order
        std::string shown;
    } cases[] = {
        {40, {"King Lancelot of the Lake hast been dethroned by thy hand!\n"},
         "King Lancelot of the Lake hast been\r\ndethroned by thy hand!\r\n"},
        // The column carries over from one call to the next.
        {40, {"Thou hast 1234567890 gold coins, ", "and 15 knights are at thy side.\n"},
         "Thou hast 1234567890 gold coins, and 15\r\nknights are at thy side.\r\n"},
        {40, {std::string(45, '='), "\n"}, std::string(40, '=') + "\r\n" + std::string(5, '=') + "\r\n"},
        // Blanks that fit stay, those past the edge go.
        {40, {std::string(38, 'x') + "     \n"}, std::string(38, 'x') + "  \r\n"},
        {40, {"Enter amount : "}, "Enter amount : "},
        {80, {"King Lancelot of the Lake hast been dethroned by thy hand!\n"},
         "King Lancelot of the Lake hast been dethroned by thy hand!\r\n"},
    };
    for (const Case& c : cases) {
        Harness fresh;
        auto v = test::make_visit(fresh, false);
        v->st.line_width = c.width;
        for (const std::string& piece : c.pieces) put_text(*v, piece);
        EXPECT_EQ(fresh.local_out(), c.shown) << c.pieces[0];
    }

    Harness fresh;
    auto v = test::make_visit(fresh, false);
    v->st.line_width = 40;
    center(*v, "Ruled by the Magnificent King Lancelot of the Lake!");
    EXPECT_EQ(fresh.local_out(), "Ruled by the Magnificent King Lancelot\r\n" + blanks(14) + "of the Lake!" +
                                     blanks(12) + "\r\n");
}

// Rows the caller's screen shows of `text` once drawn: what a page holds.
int rows_of(const std::string& text) {
    int n = 1;
    for (char ch : text) n += ch == '\n';
    return n;
}

TEST_F(OutputTest, APageTallerThanTheScreenWaitsForAKeyBeforeItsNextRow) {
    const std::string prompt = "<<*>> Press a Key <<*>>";
    for (int width : {80, 40}) {
        Harness fresh;
        fresh.channel = Channel::fossil;
        fresh.type("k").type("y");
        auto v = test::make_visit(fresh, true);
        v->st.ansi = true;
        v->st.line_width = width;
        set_color(*v, 14);
        for (int row = 1; row <= 30; ++row) put_text(*v, "Row " + std::to_string(row) + "\n");
        get_key(*v);
        std::string shown = wire(fresh);
        std::size_t pause = shown.find(prompt);
        ASSERT_NE(pause, std::string::npos) << width;
        EXPECT_EQ(rows_of(shown.substr(0, pause)), kScreenRows) << "the pause takes the last row";
        EXPECT_LT(shown.find("Row 23\r\n"), pause);
        EXPECT_GT(shown.find("Row 24\r\n"), pause);
        // After the key the text goes on in its own colour, not the prompt's.
        EXPECT_NE(shown.find("\x1b[0;1;33;40mRow 24", pause), std::string::npos) << visible_text(shown.substr(pause));
        EXPECT_EQ(shown.find(prompt, pause + 1), std::string::npos) << "the rest fits on the next page";
    }

    // A page that ends in a question on its last row is not broken.
    Harness fresh;
    fresh.type("q");
    auto v = test::make_visit(fresh, false);
    for (int row = 1; row < kScreenRows; ++row) put_text(*v, "Row " + std::to_string(row) + "\n");
    put_text(*v, "Enter your selection : ");
    EXPECT_EQ(ask_choice(*v, "q", 0), 'q');
    EXPECT_EQ(fresh.local_out().find(prompt), std::string::npos);

    // Nor one the screen clears before its last row is written.
    Harness cleared;
    cleared.type("z");
    auto w = test::make_visit(cleared, false);
    for (int page = 0; page < 3; ++page) {
        for (int row = 1; row < kScreenRows; ++row) put_text(*w, "Row\n");
        clear_screen(*w);
    }
    EXPECT_EQ(cleared.local_out().find(prompt), std::string::npos);
}

// Bit 0x80 selects blink, a low nibble above 7 selects bold, and the low three bits index the
// colour table. 140 is 0x8C: blink gives 5, nibble 12 gives 1, index 4 gives 31. The background is
// 40 whatever the attribute.
TEST_F(OutputTest, ColorSequencesAndNothingWithAnsiOff) {
    struct Case {
        int attribute;
        const char* sequence;
    } cases[] = {
        {14, "\x1b[0;1;33;40m"}, {9, "\x1b[0;1;34;40m"}, {3, "\x1b[0;36;40m"},
        {140, "\x1b[5;1;31;40m"}, {7, "\x1b[0;37;40m"}, {8, "\x1b[0;1;30;40m"},
    };
    for (const Case& c : cases) {
        Harness fresh;
        fresh.channel = Channel::fossil;
        auto v = test::make_visit(fresh, true);
        v->st.ansi = true;
        set_color(*v, c.attribute);
        EXPECT_EQ(wire(fresh), c.sequence) << c.attribute;
        EXPECT_EQ(fresh.console.colors, std::vector<int>{c.attribute});
        // The console receives the attribute through its own set_color, so no escape text may show
        // up in the local output.
        EXPECT_EQ(fresh.local_out(), "");
    }
    // With ANSI off, set_color returns before touching either side, so the console must not have
    // recorded a colour either.
    auto v = remote(Channel::fossil, false);
    set_color(*v, 12);
    set_color(*v, 140);
    EXPECT_EQ(wire(h), "");
    EXPECT_TRUE(h.console.colors.empty());
    EXPECT_EQ(h.local_out(), "");
}

// The prompt is 23 characters long, so it starts at (80 - 23) / 2 = 28 or (40 - 23) / 2 = 8. At 40
// columns its 31 characters are padded to 40. The erasing blanks must cover the whole prompt: 28 +
// 24 = 52 covers 51, but 8 + 24 = 32 would fall short and is raised to 40.
TEST_F(OutputTest, PressAKeyPromptsAtTheWidthsColumnAndErasesItself) {
    for (int width : {80, 40}) {
        Harness fresh;
        fresh.channel = Channel::fossil;
        fresh.type("k");
        auto v = test::make_visit(fresh, true);
        v->st.ansi = true;
        v->st.line_width = width;
        press_a_key(*v);
        std::size_t column = width == 80 ? 28 : 8;
        std::string prompt = blanks(column) + "<<*>> Press a Key <<*>>";
        if (prompt.size() < 40) prompt += blanks(40 - prompt.size());
        std::string erase = "\r" + blanks(std::max<std::size_t>(column + 24, 40)) + "\r";
        EXPECT_EQ(fresh.local_out(), prompt + erase) << width;
        EXPECT_EQ(wire(fresh), "\x1b[0;1;36;40m" + prompt + erase) << width;
        EXPECT_EQ(fresh.console.colors, std::vector<int>{11});
        EXPECT_TRUE(fresh.line.visible.empty()) << "the key is taken";
    }
}

TEST_F(OutputTest, ClearScreenForEachKindOfCaller) {
    {
        auto v = remote(Channel::fossil, true);
        // The caller's name is written with put_local, so it must appear on the local screen and
        // be absent from the wire.
        clear_screen(*v);
        EXPECT_EQ(wire(h), "\x1b[2J\x1b[H");
        EXPECT_EQ(h.local_out(), "(Galahad)\r\n");
        EXPECT_EQ(h.console.clears, 1);
    }
    for (Channel channel : {Channel::fossil, Channel::serial}) {
        Harness fresh;
        fresh.channel = channel;
        auto v = test::make_visit(fresh, true);
        v->k.me.user_name = "Galahad";
        // Without ANSI the 24 line ends go through put_text and so scroll the local screen as
        // well; the name follows them, or it would be scrolled away.
        clear_screen(*v);
        std::string scroll;
        for (int i = 0; i < 24; ++i) scroll += "\r\n";
        EXPECT_EQ(wire(fresh), scroll);
        EXPECT_EQ(fresh.local_out(), scroll + "(Galahad)\r\n");
    }
    {
        Harness fresh;
        fresh.channel = Channel::serial;
        auto v = test::make_visit(fresh, true);
        v->st.ansi = true;
        clear_screen(*v);
        EXPECT_EQ(fresh.serial.sent, "\x1b[2J\x1b[H");
    }
    {
        Harness fresh;
        auto v = test::make_visit(fresh, false);
        v->st.ansi = true;
        // A local visit returns right after the console is cleared, so even the name line is left
        // out.
        clear_screen(*v);
        EXPECT_EQ(fresh.console.clears, 1);
        EXPECT_EQ(fresh.local_out(), "");
    }
}

// The 100 characters split into 79 and 21. A piece that does not end in a newline gets CR LF
// appended, which breaks the long line and also ends "last". The empty line survives as a piece of
// its own.
TEST_F(OutputTest, ShowFileSendsPiecesOf79) {
    std::string long_line(100, 'a');
    write_file(h, "vd2/intro.vdl", long_line + "\nshort\r\n\nlast");
    auto v = remote(Channel::fossil, false);
    show_file(*v, "vd2/intro.vdl");
    std::string expected = std::string(79, 'a') + "\r\n" + std::string(21, 'a') + "\r\nshort\r\n\r\nlast\r\n";
    EXPECT_EQ(h.local_out(), expected);
    EXPECT_EQ(wire(h), expected);
}

// show_file opens the file before it looks for a waiting key, so the file must exist even though
// nothing of it is shown.
TEST_F(OutputTest, ShowFileIsSkippedWhenTheCallerHasTypedAhead) {
    write_file(h, "vd2/intro.vdl", "Welcome\n");
    auto v = remote(Channel::fossil, false);
    h.line.visible.push_back('x');
    show_file(*v, "vd2/intro.vdl");
    EXPECT_EQ(h.local_out(), "");
    EXPECT_EQ(wire(h), "");
    EXPECT_EQ(h.line.visible.size(), 1u) << "the key stays for the next prompt";

    // The built-in driver's receive ring is emptied first, so only a key that
    // arrives after that could skip the file: typed-ahead keys are lost.
    Harness serial;
    serial.channel = Channel::serial;
    write_file(serial, "vd2/intro.vdl", "Welcome\n");
    auto sv = test::make_visit(serial, true);
    serial.serial.visible.push_back('x');
    show_file(*sv, "vd2/intro.vdl");
    EXPECT_EQ(serial.serial.sent, "Welcome\r\n");
    EXPECT_TRUE(serial.serial.visible.empty());

    // Only the remote side counts: a key waiting at the local keyboard does not skip it.
    Harness local;
    write_file(local, "vd2/intro.vdl", "Welcome\n");
    auto lv = test::make_visit(local, false);
    local.console.visible.push_back('x');
    show_file(*lv, "vd2/intro.vdl");
    EXPECT_EQ(local.local_out(), "Welcome\r\n");
}

TEST_F(OutputTest, ShowFileOfAMissingFileEndsTheVisit) {
    auto v = remote(Channel::fossil, false);
    v->st.log_file = "sysmsgs.vd2";
    EXPECT_EQ(visit_end_code([&] { show_file(*v, "vd2/nothere.vdl"); }), 0);
    EXPECT_EQ(h.log_before_end(), "Failed to open vd2/nothere.vdl\n");
    EXPECT_EQ(wire(h), "Sorry, Valdremor! is not operational at this time.  Please try later\r\n\r\n");
    EXPECT_EQ(h.line.releases, 1);
}

TEST_F(OutputTest, CarrierLossStopsRemoteOutputForTheRestOfTheVisit) {
    auto v = remote(Channel::fossil, false);
    put_text(*v, "one ");
    h.line.hung_up = true;
    // put_text checks the carrier before sending, so the text that discovers the loss already
    // stays off the wire but still reaches the local screen.
    put_text(*v, "two ");
    EXPECT_TRUE(v->st.carrier_gone);
    h.line.hung_up = false;  // a line that comes back gets nothing more
    put_text(*v, "three");
    set_color(*v, 14);
    EXPECT_EQ(h.local_out(), "one two three");
    EXPECT_EQ(wire(h), "one ");

    // The next clear screen notices and leaves.
    h.line.hung_up = true;
    // clear_screen asks for the carrier state afresh instead of relying on carrier_gone, so the
    // line has to be hung up again for the visit to end here.
    EXPECT_EQ(visit_end_code([&] { clear_screen(*v); }), 0);
    EXPECT_NE(h.local_out().find("Returning you to your BBS..."), std::string::npos);
}

// The built-in driver's ring: more than 100 waiting starts a wait that ends
// below 80 or at 10 s (leave); a full ring is retried until 15 s have passed.
TEST_F(OutputTest, StalledRingOnTheBuiltInDriverEndsTheVisit) {
    struct Case {
        const char* what;
        int waiting;
        bool full;
        double drains_at;  // the ring holds `drained` from then on, or a full ring frees
        int drained;
        bool leaves;
    } cases[] = {
        {"ring drains at 9.5 s", 150, false, 9.5, 79, false},
        {"ring down to 90 keeps waiting", 150, false, 3.0, 90, true},
        {"ring never drains", 150, false, 1e18, 0, true},
        {"ring exactly 100 does not wait", 100, false, 1e18, 0, false},
        {"full ring frees at 15.5 s", 0, true, 15.5, 0, false},
        {"full ring never frees", 0, true, 1e18, 0, true},
    };
    for (const Case& c : cases) {
        Harness fresh;
        fresh.channel = Channel::serial;
        fresh.script_end = test::WhenScriptEnds::stay_silent;  // connected, typing nothing
        auto v = test::make_visit(fresh, true);
        fresh.serial.output_count = c.waiting;
        fresh.serial.full = c.full;
        fresh.serial.output_drains_at = c.drains_at;
        fresh.serial.drained_count = c.drained;
        fresh.serial.ring_frees_at = c.drains_at;
        int code = visit_end_code([&] { send_char(*v, 'Z'); });
        if (c.leaves) {
            EXPECT_EQ(code, 0) << c.what;
            EXPECT_GE(fresh.clock.now(), c.full ? 16.0 : 10.0) << c.what;
            EXPECT_LT(fresh.clock.now(), c.full ? 21.0 : 15.0) << c.what << ": the farewell gets one short wait";
            EXPECT_NE(fresh.local_out().find("Returning you to your BBS..."), std::string::npos) << c.what;
            EXPECT_TRUE(fresh.serial.closed && fresh.serial.kept_dtr) << c.what;
        } else {
            EXPECT_EQ(code, -1) << c.what;
            EXPECT_EQ(fresh.serial.sent, "Z") << c.what;
        }
    }
}

// Clearing the screen on the built-in driver has its own, shorter limits:
// the ring wait ends below 80 or at 6 s (leave after more than 5), and a full
// ring is given up after more than 6 s.
TEST_F(OutputTest, ClearScreenStallLimitsOnTheBuiltInDriver) {
    struct Case {
        const char* what;
        int waiting;
        bool full;
        double drains_at;
        int drained;
        bool leaves;
    } cases[] = {
        {"ring drains at 4.5 s", 150, false, 4.5, 79, false},
        {"ring down to 90 keeps waiting", 150, false, 3.0, 90, true},
        {"ring never drains", 150, false, 1e18, 0, true},
        {"full ring frees at 6.5 s", 0, true, 6.5, 0, false},
        {"full ring never frees", 0, true, 1e18, 0, true},
    };
    for (const Case& c : cases) {
        Harness fresh;
        fresh.channel = Channel::serial;
        fresh.script_end = test::WhenScriptEnds::stay_silent;
        auto v = test::make_visit(fresh, true);
        v->st.ansi = true;
        fresh.serial.output_count = c.waiting;
        fresh.serial.full = c.full;
        fresh.serial.output_drains_at = c.drains_at;
        fresh.serial.drained_count = c.drained;
        fresh.serial.ring_frees_at = c.drains_at;
        int code = visit_end_code([&] { clear_screen(*v); });
        EXPECT_EQ(code, c.leaves ? 0 : -1) << c.what;
        if (c.leaves) {
            EXPECT_GE(fresh.clock.now(), 6.0) << c.what;
            EXPECT_LT(fresh.clock.now(), 12.0) << c.what;
        } else {
            EXPECT_EQ(fresh.serial.sent, "\x1b[2J\x1b[H") << c.what;
            EXPECT_LT(fresh.clock.now(), 7.0) << c.what;
        }
    }
}

// With leaving already set, a stall must set carrier_gone and return instead of calling leave_door
// again. The first character gives up after 2 s on a waiting ring or 3 s on a full one, and the
// other seven are dropped at once; a wait for each would break the 5 s bound.
TEST_F(OutputTest, StallsNeverStartTheWayOutTwice) {
    for (bool full : {false, true}) {
        Harness fresh;
        fresh.channel = Channel::serial;
        auto v = test::make_visit(fresh, true);
        v->st.leaving = true;
        fresh.serial.output_count = full ? 0 : 150;
        fresh.serial.full = full;
        EXPECT_EQ(visit_end_code([&] { put_text(*v, "farewell"); }), -1);
        EXPECT_TRUE(v->st.carrier_gone) << "a dead line is not waited on again";
        EXPECT_LT(fresh.clock.now(), 5.0);
    }
}

TEST_F(OutputTest, StalledLineEndsTheVisit) {
    auto v = remote(Channel::fossil, false);
    // The text must be queued before the line stalls, since flush_output skips a line with nothing
    // pending.
    put_text(*v, "hello");
    h.line.stalled = true;
    EXPECT_EQ(visit_end_code([&] { flush_output(*v); }), 0);
    EXPECT_GE(h.clock.now(), 10.0);
    EXPECT_LT(h.clock.now(), 15.0);
    EXPECT_EQ(h.line.releases, 1);

    Harness leaving;
    leaving.channel = Channel::fossil;
    auto lv = test::make_visit(leaving, true);
    lv->st.leaving = true;
    put_text(*lv, "bye");
    leaving.line.stalled = true;
    // With leaving set, drain_line uses the 2 s limit instead of 10 s, discards the queue and
    // returns, so the visit is not ended from here.
    EXPECT_EQ(visit_end_code([&] { flush_output(*lv); }), -1);
    EXPECT_LT(leaving.clock.now(), 5.0);
}

} // namespace
} // namespace vd

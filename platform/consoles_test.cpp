// The local console on a real pseudo-terminal: raw mode for the visit and
// the sysop's settings back afterwards, the erase key as backspace, CP437
// shown as UTF-8 on a UTF-8 terminal, one write per flush, and no keyboard
// when there is nothing to read keys from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/consoles.h"
#include "platform/test_support.h"

namespace vd {
namespace {

using test::drain;
using test::Pty;

TEST(TerminalConsole, RawWhileOpenAndTheSettingsComeBackAfter) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);
    {
        TerminalConsole console(pty.slave, pty.slave, false);
        termios during{};
        tcgetattr(pty.slave, &during);
        EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_EQ(during.c_oflag & OPOST, 0u);
        EXPECT_EQ(during.c_cc[VMIN], 1);
        EXPECT_EQ(during.c_cc[VTIME], 0);
        // The descriptor the sysop's shell shares stays blocking.
        EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
    }
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_TRUE(test::same_modes(before, after));
}

TEST(TerminalConsole, KeysArriveRawWithTheEraseKeyAsBackspace) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TerminalConsole console(pty.slave, pty.slave, false);
    EXPECT_EQ(console.poll_key(), kNoKey);
    ASSERT_EQ(write(pty.master, "a\x7f\r\x03\xe9", 5), 5);
    pollfd p{console.wait_fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    std::vector<int> keys;
    for (int k = console.poll_key(); k >= 0; k = console.poll_key()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{'a', 8, '\r', 3, 0xE9}));
    EXPECT_EQ(drain(pty.master, 50), "");  // no echo

    ASSERT_EQ(write(pty.master, "zz", 2), 2);
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    console.discard_keys();
    EXPECT_EQ(console.poll_key(), kNoKey);
}

TEST(TerminalConsole, ScreenSequencesGoOutInOneWritePerFlush) {
    struct Case {
        bool utf8;
        std::string expected;
    };
    const std::string text = "\xc9\xcd\xbb \xb0\xdb\xe1 ok\r\n";
    const Case cases[] = {
        {false, "\x1b[2J\x1b[H\x1b[0;1;33;40m" + text + "\a"},
        {true, "\x1b[2J\x1b[H\x1b[0;1;33;40m\u2554\u2550\u2557 \u2591\u2588\u00df ok\r\n\a"},
    };
    for (const Case& c : cases) {
        Pty pty;
        ASSERT_TRUE(pty.ok());
        TerminalConsole console(pty.slave, pty.slave, c.utf8);
        console.clear();
        console.set_color(14);
        console.write(text);
        console.beep();
        EXPECT_EQ(drain(pty.master, 50), "") << "nothing before the flush";
        console.flush();
        EXPECT_EQ(drain(pty.master), c.expected) << "utf8=" << c.utf8;
        EXPECT_EQ(console.counters().writes, 1);
    }
}

TEST(TerminalConsole, NullOrClosedInputIsNoKeyboard) {
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    int closed_fd = dup(null_fd);
    close(closed_fd);
    for (int in : {null_fd, closed_fd, -1}) {
        TerminalConsole console(in, null_fd, false);
        EXPECT_FALSE(console.has_keyboard());
        EXPECT_EQ(console.poll_key(), kKeyboardGone);
        EXPECT_EQ(console.wait_fd(), -1);
    }
    close(null_fd);
}

TEST(TerminalConsole, AHungUpTerminalEndsTheKeyboard) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TerminalConsole console(pty.slave, pty.slave, false);
    pty.close_master();
    EXPECT_EQ(console.poll_key(), kKeyboardGone);
    EXPECT_EQ(console.wait_fd(), -1);  // a waiter does not wake for it again
    console.write("lost");
    console.flush();  // must not block or fail
}

TEST(NullConsole, LocalViewGoesToTheNamedFileOnly) {
    char path[] = "/tmp/vdview-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    {
        NullConsole view(fd);
        view.clear();
        view.write("(King Arthur)\r\n");
        EXPECT_EQ(view.poll_key(), kKeyboardGone);
        EXPECT_EQ(view.wait_fd(), -1);
    }
    int again = open(path, O_RDONLY);
    EXPECT_EQ(drain(again, 0), "\x1b[2J\x1b[H(King Arthur)\r\n");
    close(again);
    unlink(path);
}

TEST(Locale, Utf8IsTakenFromTheFirstSetVariable) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, "en_GB.UTF-8", true},  {nullptr, nullptr, "C.utf8", true},
        {"C", nullptr, "en_GB.UTF-8", false},     {"", "de_DE.UTF-8", "C", true},
        {nullptr, "POSIX", "en_US.UTF-8", false}, {nullptr, nullptr, nullptr, false},
    };
    auto set = [](const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    std::string saved[3];
    bool had[3];
    const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    for (const Case& c : cases) {
        set("LC_ALL", c.lc_all);
        set("LC_CTYPE", c.lc_ctype);
        set("LANG", c.lang);
        EXPECT_EQ(locale_is_utf8(), c.utf8) << (c.lc_all ? c.lc_all : "-") << " "
                                            << (c.lc_ctype ? c.lc_ctype : "-") << " "
                                            << (c.lang ? c.lang : "-");
    }
    for (int i = 0; i < 3; ++i) set(names[i], had[i] ? saved[i].c_str() : nullptr);
}

} // namespace
} // namespace vd

// Local play as a new sysop first tries it: the door on a terminal, played
// with keys, and the terminal exactly as it was afterwards, however the
// door ends. Without any terminal or keyboard the visit ends at once.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/door_process.h"

namespace vd::e2e {
namespace {

TEST(LocalPlay, KeysPlayTheMenusAndTheTerminalIsRestoredAfterExit) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(0);
    Door door(kingdom, Setup::local_pty, {}, {"LANG=C.UTF-8"});
    // Baseline for the comparison after the door has exited; the test's own slave_fd stays usable
    // then, so the modes can still be read.
    termios before = terminal_modes(door.slave_fd);
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
    termios during = terminal_modes(door.slave_fd);
    // The masked value is 0 only if all three flags are off: keys come unechoed and without
    // waiting for Enter, and Ctrl-C arrives as a byte instead of raising SIGINT.
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    double cpu_before = door.cpu_seconds();
    door.pump(1000);
    // The door sits at the menu prompt for 1000 ms, so 0.05 s allows it about 5% of one CPU.
    EXPECT_LT(door.cpu_seconds() - cpu_before, 0.05) << "a local prompt must not spin";

    door.send("e");
    ASSERT_TRUE(door.wait_for("Enter the Option to Change")) << door.transcript;
    // This prompt lacks the "your" of the main menu's, so neither wait can be met by the other's
    // text.
    ASSERT_TRUE(door.wait_for("Enter selection : "));
    door.send("q");
    ASSERT_TRUE(door.wait_for("Enter your selection : ")) << door.transcript;
    door.send("x");
    EXPECT_TRUE(door.wait_for("Returning you to your BBS")) << door.transcript;
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
    EXPECT_TRUE(same_modes(before, terminal_modes(door.slave_fd)));
    EXPECT_EQ(door.stderr_text, "");
}

TEST(LocalPlay, AFatalSignalStillRestoresTheTerminal) {
    for (int sig : {SIGINT, SIGQUIT}) {
        KingdomDir kingdom;
        kingdom.write_dorinfo(0);
        Door door(kingdom, Setup::local_pty);
        termios before = terminal_modes(door.slave_fd);
        ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
        kill(door.pid, sig);
        ExitStatus end = door.wait_exit(5.0);
        ASSERT_TRUE(end.finished);
        // Death must come from the signal itself: a door that caught it, restored the terminal and
        // exited with a code would fail here.
        EXPECT_EQ(end.signal, sig);
        EXPECT_TRUE(same_modes(before, terminal_modes(door.slave_fd))) << strsignal(sig);
    }
}

TEST(LocalPlay, NoKeyboardAtAllEndsTheVisitPromptly) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(0);
    Door door(kingdom, Setup::null_stdin);
    ExitStatus end = door.wait_exit(10.0);
    ASSERT_TRUE(end.finished) << door.transcript;
    EXPECT_EQ(end.code, 0) << door.stderr_text;
    EXPECT_LT(end.seconds, 5.0);
    // Bounded apart from elapsed time, so a door that busily retries a dead input for over two
    // seconds fails even if it leaves within five.
    EXPECT_LT(end.cpu_seconds, 2.0);
    EXPECT_NE(door.transcript.find("Returning you to your BBS"), std::string::npos) << door.transcript;
}

} // namespace
} // namespace vd::e2e

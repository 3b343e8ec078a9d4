// A remote caller on each channel a Linux BBS hands over: the caller plays
// and leaves, gets CR LF line ends, never sees the sysop's local view, costs
// no CPU while thinking, and a terminal channel is left as the BBS set it.
#include <gtest/gtest.h>

#include "tests/e2e/door_process.h"

namespace vd::e2e {
namespace {

bool every_lf_after_cr(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    return true;
}

class RemotePlay : public ::testing::TestWithParam<Setup> {};

TEST_P(RemotePlay, CallerPlaysAndLeavesOnTheChannel) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    Door door(kingdom, GetParam());
    termios before{};
    if (door.slave_fd >= 0) before = terminal_modes(door.slave_fd);
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;

    // Waiting for the caller's key costs nothing.
    double cpu_before = door.cpu_seconds();
    door.pump(1500);
    EXPECT_LT(door.cpu_seconds() - cpu_before, 0.05);

    door.send("x");
    EXPECT_TRUE(door.wait_for("Returning you to your BBS")) << door.transcript;
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0) << door.stderr_text;

    EXPECT_TRUE(every_lf_after_cr(door.transcript));
    // ask_choice echoes the key once: the terminal did not echo it as well.
    EXPECT_NE(door.transcript.find("Enter your selection : x\r\n"), std::string::npos);
    // The sysop's local-only line never reaches the caller.
    EXPECT_EQ(door.transcript.find("(King Arthur)"), std::string::npos);
    EXPECT_EQ(door.stdout_text, "");
    if (door.slave_fd >= 0) {
        EXPECT_TRUE(same_modes(before, terminal_modes(door.slave_fd)));
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, RemotePlay,
                         ::testing::Values(Setup::stdio_pty, Setup::socket, Setup::tty),
                         [](const auto& info) { return std::string(setup_name(info.param)); });

TEST(LocalView, GoesToTheNamedFileAndNotToTheCaller) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    Door door(kingdom, Setup::socket, {"--local-view=view.log"});
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
    door.send("x");
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0);
    std::string view = kingdom.read("view.log");
    EXPECT_NE(view.find("(King Arthur)"), std::string::npos);
    EXPECT_NE(view.find("Returning you to your BBS"), std::string::npos);
    EXPECT_EQ(door.transcript.find("(King Arthur)"), std::string::npos);
}

} // namespace
} // namespace vd::e2e

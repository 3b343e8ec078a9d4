// The ways a caller leaves without saying goodbye: the channel closes while
// the door is writing, the BBS sends SIGHUP or SIGTERM at a prompt, or the
// caller floods the line. Each time the door leaves through its farewell and
// exits 0, promptly (the BBS kills it 5 seconds after the signal).
#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "tests/e2e/door_process.h"

namespace vd::e2e {
namespace {

class HangUpWhileWriting : public ::testing::TestWithParam<Setup> {};

TEST_P(HangUpWhileWriting, DoorExitsZeroPromptly) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    Door door(kingdom, GetParam());
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
    // Options screen and back, over and over, with nobody reading: the door
    // fills the channel and waits to write more.
    std::string keys;
    for (int i = 0; i < 4000; ++i) keys += "eq";
    door.send(keys, false, 3.0);
    door.hang_up();
    ExitStatus end = door.wait_exit(10.0);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
    EXPECT_LT(end.seconds, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Channels, HangUpWhileWriting,
                         ::testing::Values(Setup::stdio_pty, Setup::socket, Setup::tty),
                         [](const auto& info) { return std::string(setup_name(info.param)); });

struct SignalCase {
    Setup setup;
    int sig;
};

class SignalAtPrompt : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtPrompt, CountsAsHangUpAndExitsZeroWithinFiveSeconds) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(GetParam().setup == Setup::local_pty ? 0 : 1);
    Door door(kingdom, GetParam().setup);
    termios before{};
    if (door.slave_fd >= 0) before = terminal_modes(door.slave_fd);
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
    kill(door.pid, GetParam().sig);
    ExitStatus end = door.wait_exit(10.0);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
    EXPECT_LT(end.seconds, 5.0);
    if (GetParam().setup == Setup::local_pty) {
        EXPECT_NE(door.transcript.find("Returning you to your BBS"), std::string::npos);
    }
    if (door.slave_fd >= 0) {
        EXPECT_TRUE(same_modes(before, terminal_modes(door.slave_fd)));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtPrompt,
                         ::testing::Values(SignalCase{Setup::socket, SIGHUP}, SignalCase{Setup::socket, SIGTERM},
                                           SignalCase{Setup::stdio_pty, SIGHUP},
                                           SignalCase{Setup::local_pty, SIGHUP},
                                           SignalCase{Setup::local_pty, SIGTERM}),
                         [](const auto& info) {
                             return std::string(setup_name(info.param.setup)) + "_" +
                                    (info.param.sig == SIGHUP ? "SIGHUP" : "SIGTERM");
                         });

class Flood : public ::testing::TestWithParam<Setup> {};

TEST_P(Flood, BytesOfEveryValueNeitherCrashNorHang) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(GetParam() == Setup::local_pty ? 0 : 1);
    Door door(kingdom, GetParam());
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
    // Random bytes, all values, except whatever would read as the quit key.
    std::mt19937 random(1954);
    std::string flood;
    while (flood.size() < 32768) {
        char c = static_cast<char>(random() & 0xFF);
        if ((c & 0x5F) != 'X') flood.push_back(c);
    }
    std::size_t taken = door.send(flood, true, 10.0);
    EXPECT_GT(taken, 0u);
    door.pump(300);
    door.hang_up();
    ExitStatus end = door.wait_exit(15.0);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
}

INSTANTIATE_TEST_SUITE_P(Channels, Flood, ::testing::Values(Setup::socket, Setup::local_pty),
                         [](const auto& info) { return std::string(setup_name(info.param)); });

} // namespace
} // namespace vd::e2e

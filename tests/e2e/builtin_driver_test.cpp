// A remote visit on the door's own serial driver (--no-fossil): the caller's
// channel is wired to the emulated UART, so every byte passes the driver's
// rings and interrupts. The visit plays, saves the kingdom, costs nothing
// while the caller thinks, and ends through the farewell on a hang-up.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "tests/e2e/door_process.h"

namespace vd::e2e {
namespace {

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
           std::to_string(local.tm_year % 100 < 10 ? 0 : (local.tm_year % 100) / 10) +
           std::to_string(local.tm_year % 10);
}

class BuiltinDriver : public ::testing::TestWithParam<Setup> {};

// Each command that changes the kingdom commits a generation of its own, so
// the backup a visit leaves is the roster as it stood before the visit or
// after one of its own commands: whole records, with this visit's date.
void expect_previous_generation(const std::string& backup, const std::string& before) {
    if (backup == before) return;
    EXPECT_EQ(backup.size(), before.size()) << "the backup is a whole roster of the same nobles";
    EXPECT_NE(backup.find(today()), std::string::npos) << "a backup that is not the kingdom before the visit "
                                                          "comes from this visit";
}

TEST_P(BuiltinDriver, AVisitPlaysThroughTheDriverAndIsSaved) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    std::string before = kingdom.read("vd2/users.vdl");
    ASSERT_NE(before.find("1/1/70"), std::string::npos);
    Door door(kingdom, GetParam(), {"--no-fossil"});
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;

    double cpu_before = door.cpu_seconds();
    door.pump(1500);
    EXPECT_LT(door.cpu_seconds() - cpu_before, 0.05) << "an idle prompt on the driver must block";

    door.send("s");  // the royal status: a full screen through the transmit ring
    ASSERT_TRUE(door.wait_for("Status of the Royal Guard")) << door.transcript;
    ASSERT_TRUE(door.reach_menu()) << door.transcript;
    door.send("x");
    EXPECT_TRUE(door.wait_for("Returning you to your BBS")) << door.transcript;
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
    EXPECT_NE(door.transcript.find("Enter your selection : x\r\n"), std::string::npos);

    // The ruler's arrival was saved: today's visit in the roster, the
    // previous generation kept as the backup (the kingdom before the visit,
    // or after an earlier command of it when one changed something, as the
    // beggar at the menu may).
    std::string after = kingdom.read("vd2/users.vdl");
    EXPECT_EQ(after.find("1/1/70"), std::string::npos);
    EXPECT_NE(after.find(today()), std::string::npos) << today();
    expect_previous_generation(kingdom.read("vd2/users.bak"), before);
    EXPECT_EQ(kingdom.read("sysmsgs.vd2").find("Error opening port"), std::string::npos);
}

TEST_P(BuiltinDriver, AHangUpAtAPromptEndsTheVisitAndSaves) {
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    std::string before = kingdom.read("vd2/users.vdl");
    Door door(kingdom, GetParam(), {"--no-fossil"});
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
    door.hang_up();
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
    EXPECT_LT(end.seconds, 8.0) << "carrier detect falls at once; the driver reads it again 2 s later";
    expect_previous_generation(kingdom.read("vd2/users.bak"), before);
}

TEST_P(BuiltinDriver, HangUpWhileWritingAndAFloodBothEndInTheFarewell) {
    {
        KingdomDir kingdom;
        kingdom.write_dorinfo(1);
        Door door(kingdom, GetParam(), {"--no-fossil"});
        ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
        std::string keys;
        for (int i = 0; i < 4000; ++i) keys += "eq";
        door.send(keys, false, 3.0);
        door.hang_up();
        ExitStatus end = door.wait_exit(15.0);
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(end.code, 0) << door.stderr_text;
        EXPECT_LT(end.seconds, 8.0);
    }
    // Every byte value, XON and XOFF among them, and the last word XOFF: the
    // rings overflow and drop, output pauses, and the hang-up still ends it.
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    Door door(kingdom, GetParam(), {"--no-fossil"});
    ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
    std::string flood;
    for (int i = 0; flood.size() < 32768; ++i) {
        char c = static_cast<char>((i * 73 + 11) & 0xFF);
        if ((c & 0x5F) != 'X') flood.push_back(c);
    }
    flood.push_back('\x13');
    EXPECT_GT(door.send(flood, true, 10.0), 0u);
    door.pump(300);
    door.hang_up();
    ExitStatus end = door.wait_exit(20.0);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.code, 0) << door.stderr_text;
}

// The caller pauses output with ^S while a screen goes out: the door waits
// on a full ring, still serving the line, so ^Q resumes the screen; and a
// hang-up while output is paused ends the visit within five seconds.
TEST_P(BuiltinDriver, OutputPausedByTheCallerResumesAndAHangUpStillEndsIt) {
    for (bool hang_up : {false, true}) {
        KingdomDir kingdom;
        kingdom.write_dorinfo(1);
        Door door(kingdom, GetParam(), {"--no-fossil"});
        ASSERT_TRUE(door.reach_menu()) << door.transcript << door.stderr_text;
        std::size_t before = door.transcript.size();
        door.send("\x13" "s");
        door.pump(1500);
        EXPECT_EQ(door.transcript.find("Status of the Royal Guard", before), std::string::npos)
            << "output is paused";
        if (hang_up) {
            door.hang_up();
            ExitStatus end = door.wait_exit(15.0);
            ASSERT_TRUE(end.finished);
            EXPECT_EQ(end.code, 0) << door.stderr_text;
            EXPECT_LT(end.seconds, 5.0);
            continue;
        }
        door.send("\x11");
        ASSERT_TRUE(door.wait_for("Status of the Royal Guard", 5.0)) << door.transcript;
        ASSERT_TRUE(door.reach_menu()) << door.transcript;
        door.send("x");
        ExitStatus end = door.wait_exit();
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(end.code, 0) << door.stderr_text;
        EXPECT_NE(door.transcript.find("Enter your selection : x\r\n"), std::string::npos);
    }
}

// A DOOR32.SYS speed the UART cannot be set to (none, or beyond its divisor)
// leaves the port at the speed it is set to; the visit plays as usual.
TEST(BuiltinDriverSpeed, ADoor32SpeedThePortCannotTakeKeepsThePortsOwn) {
    for (const char* speed : {"0", "230400"}) {
        KingdomDir kingdom;
        {
            std::ofstream out(kingdom.dir / "door32.sys", std::ios::binary);
            out << "2\r\n3\r\n" << speed << "\r\nAvalon BBS 1.0\r\n17\r\nKing Arthur\r\nKing Arthur\r\n50\r\n45\r\n1\r\n1\r\n";
        }
        Door door(kingdom, Setup::socket_by_drop_file, {"--no-fossil", "door32.sys"});
        ASSERT_TRUE(door.reach_menu()) << speed << "\n" << door.transcript << door.stderr_text;
        door.send("x");
        ExitStatus end = door.wait_exit();
        ASSERT_TRUE(end.finished) << speed;
        EXPECT_EQ(end.code, 0) << speed << door.stderr_text;
        std::string log = kingdom.read("sysmsgs.vd2");
        EXPECT_NE(log.find(std::string("DOOR32.SYS line 3: the speed ") + speed +
                           " cannot be set on the serial port; keeping the port's 38400"),
                  std::string::npos)
            << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, BuiltinDriver, ::testing::Values(Setup::tty, Setup::socket),
                         [](const auto& info) { return std::string(setup_name(info.param)); });

} // namespace
} // namespace vd::e2e

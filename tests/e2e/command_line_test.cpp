// Our own "--" options: the help text, the exit code 2 for a bad option, and
// exit code 1 with "Error opening port N" in the log when the caller's port
// cannot be served; each is told on standard error and in the BBS log.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/door_process.h"

namespace vd::e2e {
namespace {

TEST(CommandLine, HelpDocumentsChannelsAndExitCodes) {
    KingdomDir kingdom;
    Door door(kingdom, Setup::null_stdin, {"--help"});
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0);
    for (const char* text : {"--stdio", "--socket=N", "--tty=PATH", "--local-view=FILE", "--seed=N",
                             "--no-fossil", "--date=Y-M-D", "Exit codes"})
        EXPECT_NE(door.transcript.find(text), std::string::npos) << text;
}

TEST(CommandLine, BadOptionsOfOursExitTwoBeforeAnythingElse) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},        {"--socket=abc"}, {"--socket="},          {"--seed=-4"},
        {"--seed=4294967296"}, {"--tty="},    {"--stdio", "--tty=/dev/null"},
        {"--socket=3", "--tty=/dev/tty"},
        {"--date="}, {"--date=2026-02-30"}, {"--date=2027-02-29"}, {"--date=26-1-1"}, {"--date=2026-13-01"},
        {"--date=2026-1"}, {"--date=2026-01-01-01"},
    };
    for (const auto& args : cases) {
        KingdomDir kingdom;
        kingdom.write_dorinfo(1);
        Door door(kingdom, Setup::null_stdin, args);
        ExitStatus end = door.wait_exit();
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(end.code, 2) << args[0];
        // The same words on standard error and, stamped, as the log's one line.
        std::smatch said;
        ASSERT_TRUE(std::regex_search(door.stderr_text, said, std::regex("valdremor: (.*) \\(see --help\\)")))
            << door.stderr_text;
        EXPECT_TRUE(std::regex_match(kingdom.read("sysmsgs.vd2"),
                                     std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \? Bad option: )" +
                                                std::regex_replace(said[1].str(), std::regex(R"([.^$|()\[\]{}*+?\\])"), "\\$&") +
                                                "; the door did not run \\(valdremor --help lists the options\\)\n")))
            << kingdom.read("sysmsgs.vd2");
    }
    // Away from a kingdom (a sysop trying the door in a home directory) no
    // log file is left behind.
    KingdomDir elsewhere;
    std::filesystem::remove_all(elsewhere.dir / "vd2");
    Door door(elsewhere, Setup::null_stdin, {"--bogus"});
    ASSERT_TRUE(door.wait_exit().finished);
    EXPECT_FALSE(std::filesystem::exists(elsewhere.dir / "sysmsgs.vd2"));
}

TEST(CommandLine, APortThatCannotBeServedEndsWithCodeOne) {
    struct Case {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        // No cable on the built-in driver's UART, then none for the FOSSIL-style line.
        {{"--no-fossil", "--socket=57"}, "The caller's descriptor 57 (--socket=57) is not open"},
        {{"--socket=57"}, "The caller's descriptor 57 (--socket=57) is not open"},
        {{"--tty=/nonexistent/tty"}, "Cannot open the caller's line /nonexistent/tty: No such file or directory"},
    };
    for (const auto& c : cases) {
        KingdomDir kingdom;
        kingdom.write_dorinfo(1);
        Door door(kingdom, Setup::null_stdin, c.args);
        ExitStatus end = door.wait_exit();
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(end.code, 1) << c.args[0];
        std::string log = kingdom.read("sysmsgs.vd2");
        EXPECT_NE(log.find("Error opening port 1"), std::string::npos) << c.args[0];
        EXPECT_NE(door.stderr_text.find(c.why), std::string::npos) << door.stderr_text;
        EXPECT_NE(log.find(std::string("node 1 ") + c.why), std::string::npos) << log;
        EXPECT_NE(log.find(": the caller's port could not be opened ("), std::string::npos) << log;
    }
}

TEST(CommandLine, OurOptionsAreTakenOutOfTheDosArguments) {
    // The drop file path and the port option still reach the visit, wherever
    // our options stand among them.
    KingdomDir kingdom;
    kingdom.write_dorinfo(0);
    std::filesystem::rename(kingdom.dir / "dorinfo1.def", kingdom.dir / "dorinfo2.def");
    Door door(kingdom, Setup::null_stdin, {"--seed=7", "dorinfo2.def", "--local-view=unused.log", "/0"});
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0);
    EXPECT_NE(door.transcript.find("Returning you to your BBS"), std::string::npos) << door.transcript;
    EXPECT_EQ(kingdom.read("sysmsgs.vd2").find("Failed to open"), std::string::npos);
}

TEST(CommandLine, AFixedDateIsTheDayTheVisitIsPlayedOn) {
    // Leap day of a leap year: the noble's last visit is stored as that day.
    KingdomDir kingdom;
    kingdom.write_dorinfo(1);
    Door door(kingdom, Setup::socket, {"--date=2028-02-29"});
    ASSERT_TRUE(door.reach_menu()) << door.transcript;
    door.send("x");
    ExitStatus end = door.wait_exit();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.code, 0);
    EXPECT_NE(kingdom.read("vd2/users.vdl").find("2/29/28"), std::string::npos);
}

} // namespace
} // namespace vd::e2e

// A newcomer's whole visit through the built door, cut at each of its input
// points in turn: the line closed, SIGHUP or SIGTERM. Every run exits 0 within
// five seconds and leaves a kingdom the checker passes; a cut before arrival
// completes writes nothing, a later one saves the new noble.
//
// The caller is on a socket; VD_HANGUP_ALL=1 repeats everything with the
// caller on a BBS's pseudo-terminal and on a tty device.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "records/player.h"
#include "tests/e2e/door_process.h"
#include "tools/sysop/check.h"

namespace vd::e2e {
namespace {

struct Point {
    const char* prompt;  // what the door shows when it waits here
    const char* keys;    // what the caller then types
};

// Arrival of a newcomer, then the options screen, the status report and out.
const Point kVisit[] = {
    {"Press a Key", " "},                                  // 0 the introduction
    {"Press a Key", " "},                                  // 1 the welcome
    {"(Y/N)", "y"},                                        // 2 citizenship
    {"a Lord or a Lady?'", "Lo"},                          // 3 the title, half typed
    {"", "rd\r"},                                          // 4 ... and finished
    {"alias in our kingdom? (y/N) ", "n"},                 // 5
    {"ANSI?  (Y/N) ", "y"},                                // 6
    {"80 characters per line?  (Y/N) ", "y"},              // 7 arrival completes with this answer
    {"Press a Key", " "},                                  // 8 the status report
    {"Press a Key", " "},                                  // 9 the fiefs
    {"Press a Key", " "},                                  // 10 the day's money
    {"Enter your selection : ", "e"},                      // 11 the Camelot menu
    {"Enter selection : ", "q"},                           // 12 options
    {"Enter your selection : ", "s"},                      // 13
    {"Press a Key", " "},                                  // 14
    {"Press a Key", " "},                                  // 15
    {"Press a Key", " "},                                  // 16
    {"Enter your selection : ", "x"},                      // 17
};
constexpr int kFirstSavedPoint = 8;

enum class Cut { line_closed, sighup, sigterm };
const char* cut_name(Cut cut) {
    return cut == Cut::line_closed ? "line closed" : cut == Cut::sighup ? "SIGHUP" : "SIGTERM";
}

void write_newcomer_dorinfo(const KingdomDir& kingdom) {
    std::ofstream out(kingdom.dir / "dorinfo1.def", std::ios::binary);
    out << "Avalon BBS\r\nMerlin\r\nAmbrosius\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\n"
        << "Gawain\r\nOrkney\r\nTintagel\r\n1\r\n100\r\n60\r\n";
}

bool roster_holds(const std::string& bytes, const std::string& user) {
    for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize)
        if (decode_player(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)).user_name == user) return true;
    return false;
}

void cut_visit_at(Setup setup, int point, Cut cut) {
    std::string label = std::string(setup_name(setup)) + ": cut at point " + std::to_string(point) + " (" +
                        kVisit[point].prompt + ") by " + cut_name(cut);
    KingdomDir kingdom;
    write_newcomer_dorinfo(kingdom);
    std::string users = kingdom.read("vd2/users.vdl"), counties = kingdom.read("vd2/counties.vdl");
    Door door(kingdom, setup);
    for (int i = 0; i < point; ++i) {
        ASSERT_TRUE(door.wait_for(kVisit[i].prompt)) << label << ": never saw " << kVisit[i].prompt << "\n"
                                                     << door.transcript;
        door.send(kVisit[i].keys);
    }
    ASSERT_TRUE(door.wait_for(kVisit[point].prompt)) << label << "\n" << door.transcript;
    switch (cut) {
    case Cut::line_closed: door.hang_up(); break;
    case Cut::sighup: kill(door.pid, SIGHUP); break;
    case Cut::sigterm: kill(door.pid, SIGTERM); break;
    }
    ExitStatus end = door.wait_exit(10.0);
    ASSERT_TRUE(end.finished) << label;
    EXPECT_EQ(end.code, 0) << label << "\n" << door.stderr_text;
    EXPECT_LT(end.seconds, 5.0) << label;
    if (point < kFirstSavedPoint) {
        EXPECT_TRUE(kingdom.read("vd2/users.vdl") == users) << label << ": the roster was written";
        EXPECT_TRUE(kingdom.read("vd2/counties.vdl") == counties) << label << ": the map was written";
        EXPECT_FALSE(std::filesystem::exists(kingdom.dir / "vd2/users.bak")) << label;
    } else {
        EXPECT_TRUE(roster_holds(kingdom.read("vd2/users.vdl"), "Gawain Orkney")) << label << ": not saved";
        // The previous generation: the kingdom before the visit, or after an
        // earlier command of it that changed something (the beggar's, say).
        std::string backup = kingdom.read("vd2/users.bak");
        EXPECT_TRUE(backup == users || roster_holds(backup, "Gawain Orkney")) << label;
    }
    std::string problems;
    for (const std::string& p : sysop::check_kingdom(kingdom.dir)) problems += p + "\n";
    EXPECT_EQ(problems, "") << label;
}

TEST(HangUpEverywhere, EveryInputPointSavesOrWritesNothingAndExitsZero) {
    std::vector<e2e::Setup> setups{Setup::socket};
    if (std::getenv("VD_HANGUP_ALL") != nullptr) setups.insert(setups.end(), {Setup::stdio_pty, Setup::tty});
    for (e2e::Setup setup : setups)
        for (int point = 0; point < static_cast<int>(std::size(kVisit)); ++point)
            for (Cut cut : {Cut::line_closed, Cut::sighup, Cut::sigterm}) cut_visit_at(setup, point, cut);
}

} // namespace
} // namespace vd::e2e

// A newcomer's whole visit through the built door, cut at each of its input
// points in turn: the line closed, SIGHUP or SIGTERM. Every run exits 0 within
// five seconds and leaves a kingdom the checker passes; a cut before arrival
// completes writes nothing, a later one saves the new noble.
//
// The caller is on a socket; VD_HANGUP_ALL=1 repeats everything with the
// caller on a BBS's pseudo-terminal and on a tty device.
//
// Then all of it again with a second caller on another node, who has begun a
// command when the first is cut (waiting for the kingdom when the first holds
// it): the second plays on and its deeds are saved, the first keeps what it
// finished, and the gold, potions and knights of all the nobles add up.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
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

// The second caller's node: a newcomer, Percival Wales.
constexpr const char kSecondUser[] = "Percival Wales";
constexpr const char kFirstUser[] = "Gawain Orkney";

std::unique_ptr<Door> start_second_caller(const KingdomDir& kingdom) {
    {
        std::ofstream out(kingdom.dir / "dorinfo2.def", std::ios::binary);
        out << "Avalon BBS\r\nMerlin\r\nAmbrosius\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\n"
            << "Percival\r\nWales\r\nTintagel\r\n1\r\n100\r\n60\r\n";
    }
    auto door = std::make_unique<Door>(kingdom, Setup::socket, std::vector<std::string>{"dorinfo2.def"});
    const std::pair<const char*, const char*> steps[] = {
        {"Press a Key", " "}, {"Press a Key", " "}, {"(Y/N)", "y"}, {"a Lord or a Lady?'", "Lord\r"},
        {"alias in our kingdom? (y/N) ", "n"}, {"ANSI?  (Y/N) ", "n"}, {"80 characters per line?  (Y/N) ", "y"}};
    for (const auto& [prompt, keys] : steps) {
        if (!door->wait_for(prompt)) return nullptr;
        door->send(keys);
    }
    return door->reach_menu() ? std::move(door) : nullptr;
}

// Hires knights at the Camelot shop, from the menu back to it.
bool hire_knights(Door& door, int count, bool begun = false) {
    if (!begun) door.send("k");
    if (!door.wait_for("it the Shoppe?   ")) return false;
    door.send("h");
    if (!door.wait_for("wouldst thou hire?")) return false;
    door.send(std::to_string(count) + "\r");
    return door.reach_menu();
}

struct Holdings {
    long gold = 0, potions = 0, knights = 0;
};
std::map<std::string, Holdings> holdings(const std::string& roster) {
    std::map<std::string, Holdings> out;
    for (std::size_t at = 0; at + kPlayerRecordSize <= roster.size(); at += kPlayerRecordSize) {
        PlayerRecord r = decode_player(reinterpret_cast<const std::uint8_t*>(roster.data() + at));
        out[r.user_name] = {r.purse, r.potions, r.retinue};
    }
    return out;
}

void cut_visit_at(Setup setup, int point, Cut cut, bool second_caller) {
    std::string label = std::string(setup_name(setup)) + ": cut at point " + std::to_string(point) + " (" +
                        kVisit[point].prompt + ") by " + cut_name(cut) + (second_caller ? ", a second caller playing" : "");
    KingdomDir kingdom;
    write_newcomer_dorinfo(kingdom);
    std::unique_ptr<Door> second;
    if (second_caller) {
        second = start_second_caller(kingdom);
        ASSERT_TRUE(second) << label << ": the second caller did not arrive";
        ASSERT_TRUE(hire_knights(*second, 1)) << label << "\n" << second->transcript;
    }
    std::string users = kingdom.read("vd2/users.vdl"), counties = kingdom.read("vd2/counties.vdl");
    Door door(kingdom, setup);
    for (int i = 0; i < point; ++i) {
        ASSERT_TRUE(door.wait_for(kVisit[i].prompt)) << label << ": never saw " << kVisit[i].prompt << "\n"
                                                     << door.transcript;
        door.send(kVisit[i].keys);
    }
    ASSERT_TRUE(door.wait_for(kVisit[point].prompt)) << label << "\n" << door.transcript;
    // The second caller begins a command, which waits while the first holds the kingdom.
    if (second) second->send("k");
    switch (cut) {
    case Cut::line_closed: door.hang_up(); break;
    case Cut::sighup: kill(door.pid, SIGHUP); break;
    case Cut::sigterm: kill(door.pid, SIGTERM); break;
    }
    ExitStatus end = door.wait_exit(10.0);
    ASSERT_TRUE(end.finished) << label;
    EXPECT_EQ(end.code, 0) << label << "\n" << door.stderr_text;
    EXPECT_LT(end.seconds, 5.0) << label;
    if (second) {
        ASSERT_TRUE(hire_knights(*second, 2, true)) << label << "\n" << second->transcript;
        second->send("x");
        ExitStatus left = second->wait_exit(10.0);
        EXPECT_TRUE(left.finished && left.code == 0) << label;
    }
    std::string now = kingdom.read("vd2/users.vdl");
    bool first_saved = point >= kFirstSavedPoint;
    if (!second) {
        if (!first_saved) {
            EXPECT_TRUE(now == users) << label << ": the roster was written";
            EXPECT_TRUE(kingdom.read("vd2/counties.vdl") == counties) << label << ": the map was written";
            EXPECT_FALSE(std::filesystem::exists(kingdom.dir / "vd2/users.bak")) << label;
        } else {
            EXPECT_TRUE(roster_holds(now, kFirstUser)) << label << ": not saved";
            // The previous generation: the kingdom before the visit, or after an
            // earlier command of it that changed something (the beggar's, say).
            std::string backup = kingdom.read("vd2/users.bak");
            EXPECT_TRUE(backup == users || roster_holds(backup, kFirstUser)) << label;
        }
    } else {
        // Each noble as the commands it finished leave it: the second with the
        // three knights it hired at 20 gold apiece, the first as it arrived
        // (saved once arrival completed) or absent; nobody else changed.
        auto before = holdings(users), after = holdings(now);
        // A newcomer starts as the second caller did before its first hire.
        const Holdings start = before[kSecondUser];
        EXPECT_EQ(after.count(kFirstUser), first_saved ? 1u : 0u) << label;
        for (const auto& [name, held] : after) {
            Holdings want = name == kSecondUser ? Holdings{start.gold - 40, start.potions, start.knights + 2}
                          : name == kFirstUser  ? Holdings{start.gold + 20, start.potions, start.knights - 1}
                                                : before[name];
            EXPECT_EQ(held.gold, want.gold) << label << ": " << name;
            EXPECT_EQ(held.potions, want.potions) << label << ": " << name;
            EXPECT_EQ(held.knights, want.knights) << label << ": " << name;
        }
    }
    std::string problems;
    for (const std::string& p : sysop::check_kingdom(kingdom.dir)) problems += p + "\n";
    EXPECT_EQ(problems, "") << label;
}

std::vector<Setup> setups() {
    std::vector<e2e::Setup> all{Setup::socket};
    if (std::getenv("VD_HANGUP_ALL") != nullptr) all.insert(all.end(), {Setup::stdio_pty, Setup::tty});
    return all;
}

TEST(HangUpEverywhere, EveryInputPointSavesOrWritesNothingAndExitsZero) {
    for (e2e::Setup setup : setups())
        for (int point = 0; point < static_cast<int>(std::size(kVisit)); ++point)
            for (Cut cut : {Cut::line_closed, Cut::sighup, Cut::sigterm}) cut_visit_at(setup, point, cut, false);
}

TEST(HangUpEverywhere, ASecondCallerPlaysOnAndEveryNobleAddsUp) {
    for (e2e::Setup setup : setups())
        for (int point = 0; point < static_cast<int>(std::size(kVisit)); ++point)
            for (Cut cut : {Cut::line_closed, Cut::sighup, Cut::sigterm}) cut_visit_at(setup, point, cut, true);
}

} // namespace
} // namespace vd::e2e

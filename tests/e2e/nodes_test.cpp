// Ten nodes of one BBS start the door with --one-at-a-time at once on one
// kingdom. One caller holds the kingdom and plays; every other is told the
// realm is busy and leaves at once, writing nothing. Round after round the refused callers try
// again until each has played, and the roster ends with every one of them:
// no save is lost to another node.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "records/player.h"
#include "tests/e2e/door_process.h"
#include "tools/sysop/check.h"

namespace vd::e2e {
namespace {

constexpr int kNodes = 10;
const char kBusy[] = "Another noble is abroad in the kingdom at this very hour.";

std::string caller_last_name(int node) { return std::string(1, static_cast<char>('A' + node)) + "ster"; }

void write_node_dorinfo(const KingdomDir& kingdom, int node) {
    std::ofstream out(kingdom.dir / ("node" + std::to_string(node) + ".def"), std::ios::binary);
    out << "Avalon BBS\r\nMerlin\r\nAmbrosius\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\n"
        << "Knight\r\n" << caller_last_name(node) << "\r\nTintagel\r\n1\r\n100\r\n60\r\n";
}

// A newcomer's arrival and straight out again.
bool play_newcomer(Door& door) {
    const std::pair<const char*, const char*> steps[] = {
        {"(Y/N)", "y"}, {"a Lord or a Lady?'", "Lord\r"}, {"alias in our kingdom? (y/N) ", "n"},
        {"ANSI?  (Y/N) ", "y"}, {"80 characters per line?  (Y/N) ", "y"}, {"Press a Key", " "},
        {"Press a Key", " "}, {"Press a Key", " "}, {"Enter your selection : ", "x"}};
    for (const auto& [prompt, keys] : steps) {
        if (!door.wait_for(prompt)) return false;
        door.send(keys);
    }
    return true;
}

std::set<std::string> users_on_roster(const std::string& bytes) {
    std::set<std::string> out;
    for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize)
        out.insert(decode_player(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)).user_name);
    return out;
}

TEST(SeveralNodes, OneCallerPlaysTheOthersAreToldAndNothingSavedIsLost) {
    KingdomDir kingdom;
    for (int node = 0; node < kNodes; ++node) write_node_dorinfo(kingdom, node);
    std::set<int> waiting;
    for (int node = 0; node < kNodes; ++node) waiting.insert(node);
    for (int round = 0; !waiting.empty(); ++round) {
        ASSERT_LT(round, kNodes) << "a round passed with nobody playing";
        std::string roster_before = kingdom.read("vd2/users.vdl");
        std::vector<std::pair<int, std::unique_ptr<Door>>> doors;
        for (int node : waiting)
            doors.emplace_back(node, std::make_unique<Door>(kingdom, Setup::socket,
                                                             std::vector<std::string>{"--one-at-a-time", "node" + std::to_string(node) + ".def"}));
        int players = 0;
        // Every door first meets the lock: the one holding it waits at its
        // first prompt while the others are turned away.
        std::vector<bool> playing(doors.size());
        for (std::size_t i = 0; i < doors.size(); ++i) {
            Door& door = *doors[i].second;
            bool busy = false;
            for (double waited = 0; !busy && !playing[i] && waited < 20; waited += 0.05) {
                door.pump(50);
                busy = door.transcript.find(kBusy) != std::string::npos;
                playing[i] = door.transcript.find("Press a Key") != std::string::npos;
            }
            ASSERT_TRUE(busy || playing[i]) << "node " << doors[i].first << ":\n" << door.transcript;
        }
        for (std::size_t i = 0; i < doors.size(); ++i) {
            int node = doors[i].first;
            Door* door = doors[i].second.get();
            bool busy = !playing[i];
            if (busy) {
                // The notice waits for a key (or five seconds) before the door leaves.
                door->send(" ");
                ExitStatus end = door->wait_exit(10.0);
                EXPECT_TRUE(end.finished && end.code == 0) << "node " << node;
                EXPECT_NE(door->transcript.find("Pray return in a few minutes, when the realm is free."),
                          std::string::npos);
                continue;
            }
            ++players;
            ASSERT_TRUE(door->wait_for("Press a Key")) << door->transcript;
            door->send(" ");
            ASSERT_TRUE(door->wait_for("Press a Key")) << door->transcript;
            door->send(" ");
            ASSERT_TRUE(play_newcomer(*door)) << "node " << node << ":\n" << door->transcript;
            ExitStatus end = door->wait_exit(10.0);
            EXPECT_TRUE(end.finished && end.code == 0) << "node " << node;
            waiting.erase(node);
        }
        EXPECT_EQ(players, 1) << "round " << round;
        // Those turned away wrote nothing; the one who played added a noble.
        std::set<std::string> before = users_on_roster(roster_before), after = users_on_roster(kingdom.read("vd2/users.vdl"));
        for (const std::string& user : before) EXPECT_TRUE(after.count(user)) << user << " was lost in round " << round;
        EXPECT_EQ(after.size(), before.size() + 1) << "round " << round;
    }
    std::set<std::string> users = users_on_roster(kingdom.read("vd2/users.vdl"));
    for (int node = 0; node < kNodes; ++node)
        EXPECT_TRUE(users.count("Knight " + caller_last_name(node))) << "node " << node << "'s noble is missing";
    std::string problems;
    for (const std::string& p : sysop::check_kingdom(kingdom.dir)) problems += p + "\n";
    EXPECT_EQ(problems, "");
}

} // namespace
} // namespace vd::e2e

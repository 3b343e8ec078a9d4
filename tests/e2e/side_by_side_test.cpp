// Several callers play one kingdom at the same time, each command holding the
// kingdom only while it runs: they see each other's changes at their next
// command, a command that finds the kingdom busy waits and says so, nothing a
// finished command did is lost, a caller killed mid-command loses only that
// command, and the same noble cannot be played from two nodes at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "kingdom/kingdom_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/e2e/door_process.h"
#include "tools/sysop/check.h"

namespace vd::e2e {
namespace {

const char kMenu[] = "Enter your selection : ";
const char kWaitNotice[] = "A moment, another noble is at the royal scribe...";

std::string last_name(int node) { return std::string(1, static_cast<char>('A' + node)) + "ster"; }
std::string user_name(int node) { return "Knight " + last_name(node); }

std::string drop_file(const KingdomDir& kingdom, int node) {
    std::string name = "node" + std::to_string(node) + ".def";
    std::ofstream out(kingdom.dir / name, std::ios::binary);
    out << "Avalon BBS\r\nMerlin\r\nAmbrosius\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\n"
        << "Knight\r\n" << last_name(node) << "\r\nTintagel\r\n1\r\n100\r\n60\r\n";
    return name;
}

std::unique_ptr<Door> start_node(const KingdomDir& kingdom, int node) {
    return std::make_unique<Door>(kingdom, Setup::socket, std::vector<std::string>{drop_file(kingdom, node)});
}

// A newcomer's arrival up to the Camelot menu.
bool arrive_newcomer(Door& door) {
    const std::pair<const char*, const char*> steps[] = {
        {"Press a Key", " "}, {"Press a Key", " "}, {"(Y/N)", "y"}, {"a Lord or a Lady?'", "Lord\r"},
        {"alias in our kingdom? (y/N) ", "n"}, {"ANSI?  (Y/N) ", "n"}, {"80 characters per line?  (Y/N) ", "y"}};
    for (const auto& [prompt, keys] : steps) {
        if (!door.wait_for(prompt)) return false;
        door.send(keys);
    }
    return door.reach_menu();
}

// From the Camelot menu to the knight shop's question, which the command
// holds the kingdom through.
bool open_knight_shop(Door& door, char deal) {
    door.send("k");
    if (!door.wait_for("it the Shoppe?   ")) return false;
    door.send(std::string(1, deal));
    return door.wait_for(deal == 'h' ? "wouldst thou hire?" : "wouldst thou sell to ");
}

bool finish_deal(Door& door, int count) {
    door.send(std::to_string(count) + "\r");
    return door.reach_menu();
}

bool quit(Door& door) {
    door.send("x");
    ExitStatus end = door.wait_exit(10.0);
    return end.finished && end.code == 0;
}

std::map<std::string, PlayerRecord> roster_of(const KingdomDir& kingdom) {
    std::map<std::string, PlayerRecord> out;
    std::string bytes = kingdom.read("vd2/users.vdl");
    for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
        PlayerRecord r = decode_player(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
        out[r.user_name] = r;
    }
    return out;
}

int camelot_garrison(const KingdomDir& kingdom) {
    std::string bytes = kingdom.read("vd2/counties.vdl");
    CountiesDecode decoded = decode_counties(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return decoded.file.counties[kCamelotIndex].garrison;
}

std::string problems_of(const KingdomDir& kingdom) {
    std::string problems;
    for (const std::string& p : sysop::check_kingdom(kingdom.dir)) problems += p + "\n";
    return problems;
}

TEST(SideBySide, TwoCallersSeeEachOthersChangesAndBothAreSaved) {
    KingdomDir kingdom;
    auto a = start_node(kingdom, 0);
    ASSERT_TRUE(arrive_newcomer(*a)) << a->transcript;
    auto b = start_node(kingdom, 1);
    ASSERT_TRUE(arrive_newcomer(*b)) << b->transcript;

    // B's rankings list A, who arrived a moment ago; A's next command lists B.
    b->send("r");
    ASSERT_TRUE(b->reach_menu()) << b->transcript;
    EXPECT_NE(b->transcript.find("Knight Aster"), std::string::npos);
    a->send("r");
    ASSERT_TRUE(a->reach_menu()) << a->transcript;
    EXPECT_NE(a->transcript.find("Knight Bster"), std::string::npos);

    // Commands interleave: A hires, B sells, A sells; each works from the
    // kingdom the other left (Camelot's guard counts both sales).
    int guard = camelot_garrison(kingdom);
    ASSERT_TRUE(open_knight_shop(*a, 'h') && finish_deal(*a, 5)) << a->transcript;
    ASSERT_TRUE(open_knight_shop(*b, 's') && finish_deal(*b, 3)) << b->transcript;
    ASSERT_TRUE(open_knight_shop(*a, 's') && finish_deal(*a, 2)) << a->transcript;
    EXPECT_EQ(camelot_garrison(kingdom), guard + 5);
    ASSERT_TRUE(quit(*b));
    ASSERT_TRUE(quit(*a));

    auto roster = roster_of(kingdom);
    ASSERT_TRUE(roster.count(user_name(0)) && roster.count(user_name(1)));
    EXPECT_EQ(roster[user_name(0)].retinue, 20 + 5 - 2);
    EXPECT_EQ(roster[user_name(0)].purse, 300 - 5 * 20 + 2 * 10);
    EXPECT_EQ(roster[user_name(1)].retinue, 20 - 3);
    EXPECT_EQ(roster[user_name(1)].purse, 300 + 3 * 10);
    EXPECT_EQ(problems_of(kingdom), "");
}

// Random interleavings of hires and sales by four callers; now and then a
// command is left at its question (holding the kingdom) while another caller
// starts one, which waits, is told so, and goes on once the first is done.
// The ledger of finished commands must be exactly what the kingdom holds.
TEST(SideBySide, RandomInterleavingsLoseNoFinishedCommand) {
    constexpr int kCallers = 4;
    KingdomDir kingdom;
    std::vector<std::unique_ptr<Door>> doors;
    for (int node = 0; node < kCallers; ++node) {
        doors.push_back(start_node(kingdom, node));
        ASSERT_TRUE(arrive_newcomer(*doors.back())) << doors.back()->transcript;
    }
    int guard = camelot_garrison(kingdom);
    std::vector<int> knights(kCallers, 20), purse(kCallers, 300);
    int sold_to_crown = 0;
    bool waited = false;
    std::mt19937 rng(23);
    for (int step = 0; step < 24; ++step) {
        int who = static_cast<int>(rng() % kCallers);
        Door& door = *doors[static_cast<std::size_t>(who)];
        bool hire = knights[static_cast<std::size_t>(who)] < 3 || rng() % 2 == 0;
        int count = 1 + static_cast<int>(rng() % 3);
        ASSERT_TRUE(open_knight_shop(door, hire ? 'h' : 's')) << door.transcript;
        if (step % 5 == 4) {
            // Another caller's command meets the kingdom held at this question.
            int other = (who + 1) % kCallers;
            Door& second = *doors[static_cast<std::size_t>(other)];
            second.send("k");
            ASSERT_TRUE(second.wait_for(kWaitNotice, 5.0)) << second.transcript;
            ASSERT_TRUE(finish_deal(door, count)) << door.transcript;
            ASSERT_TRUE(second.wait_for("it the Shoppe?   ")) << second.transcript;
            second.send("x");
            ASSERT_TRUE(second.reach_menu()) << second.transcript;
            waited = true;
        } else {
            ASSERT_TRUE(finish_deal(door, count)) << door.transcript;
        }
        knights[static_cast<std::size_t>(who)] += hire ? count : -count;
        purse[static_cast<std::size_t>(who)] += hire ? -20 * count : 10 * count;
        if (!hire) sold_to_crown += count;
    }
    EXPECT_TRUE(waited);
    for (auto& door : doors) ASSERT_TRUE(quit(*door)) << door->transcript;

    auto roster = roster_of(kingdom);
    for (int node = 0; node < kCallers; ++node) {
        ASSERT_TRUE(roster.count(user_name(node))) << user_name(node);
        EXPECT_EQ(roster[user_name(node)].retinue, knights[static_cast<std::size_t>(node)]) << user_name(node);
        EXPECT_EQ(roster[user_name(node)].purse, purse[static_cast<std::size_t>(node)]) << user_name(node);
    }
    EXPECT_EQ(camelot_garrison(kingdom), guard + sold_to_crown);
    EXPECT_EQ(problems_of(kingdom), "");
}

// A door killed while its command holds the kingdom loses that command only:
// the lock dies with it, the other caller's waiting command goes on, and the
// killed caller's earlier commands and the next caller are unharmed.
TEST(SideBySide, ADoorKilledMidCommandLosesOnlyThatCommand) {
    KingdomDir kingdom;
    auto a = start_node(kingdom, 0);
    ASSERT_TRUE(arrive_newcomer(*a)) << a->transcript;
    auto b = start_node(kingdom, 1);
    ASSERT_TRUE(arrive_newcomer(*b)) << b->transcript;
    ASSERT_TRUE(open_knight_shop(*a, 'h') && finish_deal(*a, 4)) << a->transcript;
    ASSERT_TRUE(open_knight_shop(*a, 'h')) << a->transcript;  // holds the kingdom at the question
    b->send("k");
    ASSERT_TRUE(b->wait_for(kWaitNotice, 5.0)) << b->transcript;
    ::kill(a->pid, SIGKILL);
    ExitStatus killed = a->wait_exit(5.0);
    ASSERT_TRUE(killed.finished);
    EXPECT_EQ(killed.signal, SIGKILL);
    ASSERT_TRUE(b->wait_for("it the Shoppe?   ", 5.0)) << b->transcript;
    b->send("h");
    ASSERT_TRUE(b->wait_for("wouldst thou hire?") && finish_deal(*b, 2)) << b->transcript;
    ASSERT_TRUE(quit(*b));

    auto roster = roster_of(kingdom);
    EXPECT_EQ(roster[user_name(0)].retinue, 24) << "the finished hire is kept, the unfinished one is not";
    EXPECT_EQ(roster[user_name(1)].retinue, 22);
    // The killed caller comes back and plays.
    auto again = start_node(kingdom, 0);
    ASSERT_TRUE(again->reach_menu()) << again->transcript;
    ASSERT_TRUE(quit(*again));
    EXPECT_EQ(problems_of(kingdom), "");
}

TEST(SideBySide, TheSameNobleOnASecondNodeIsRefused) {
    KingdomDir kingdom;
    auto first = start_node(kingdom, 0);
    ASSERT_TRUE(arrive_newcomer(*first)) << first->transcript;
    std::string roster = kingdom.read("vd2/users.vdl");
    auto second = start_node(kingdom, 0);
    ASSERT_TRUE(second->wait_for("Thy noble is abroad in the kingdom from another node")) << second->transcript;
    second->send(" ");  // the notice waits for a key (or five seconds)
    ExitStatus end = second->wait_exit(5.0);
    EXPECT_TRUE(end.finished && end.code == 0);
    EXPECT_EQ(kingdom.read("vd2/users.vdl"), roster);
    // The first plays on, and once it has left the noble may call again.
    first->send("r");
    ASSERT_TRUE(first->reach_menu()) << first->transcript;
    ASSERT_TRUE(quit(*first));
    auto third = start_node(kingdom, 0);
    ASSERT_TRUE(third->reach_menu()) << third->transcript;
    ASSERT_TRUE(quit(*third));
}

// The sysop takes a noble off the roster while its caller plays: the caller's
// next command finds it gone, says so and leaves, writing nothing back.
TEST(SideBySide, ANobleRemovedWhilePlayingIsToldAndLeaves) {
    KingdomDir kingdom;
    auto a = start_node(kingdom, 0);
    ASSERT_TRUE(arrive_newcomer(*a)) << a->transcript;
    auto b = start_node(kingdom, 1);
    ASSERT_TRUE(arrive_newcomer(*b)) << b->transcript;
    std::string remove = std::string("'") + VD_SYSOP_BINARY + "' remove '" + kingdom.dir.string() + "' '" +
                         user_name(1) + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(remove.c_str()), 0);
    b->send("r");
    ASSERT_TRUE(b->wait_for("struck from the scrolls of the kingdom")) << b->transcript;
    ExitStatus end = b->wait_exit(5.0);
    EXPECT_TRUE(end.finished && end.code == 0);
    ASSERT_TRUE(open_knight_shop(*a, 'h') && finish_deal(*a, 1)) << a->transcript;
    ASSERT_TRUE(quit(*a));
    auto roster = roster_of(kingdom);
    EXPECT_FALSE(roster.count(user_name(1)));
    EXPECT_EQ(roster[user_name(0)].retinue, 21);
    EXPECT_EQ(problems_of(kingdom), "");
}

// A caller who hangs up while a command waits for the kingdom leaves at once.
TEST(SideBySide, AHangUpWhileWaitingForTheKingdomEndsTheVisitAtOnce) {
    KingdomDir kingdom;
    auto a = start_node(kingdom, 0);
    ASSERT_TRUE(arrive_newcomer(*a)) << a->transcript;
    auto b = start_node(kingdom, 1);
    ASSERT_TRUE(arrive_newcomer(*b)) << b->transcript;
    ASSERT_TRUE(open_knight_shop(*a, 'h')) << a->transcript;
    b->send("r");
    ASSERT_TRUE(b->wait_for(kWaitNotice, 5.0)) << b->transcript;
    b->hang_up();
    ExitStatus end = b->wait_exit(5.0);
    ASSERT_TRUE(end.finished) << "the waiting door did not notice the hang-up";
    EXPECT_EQ(end.code, 0);
    EXPECT_LT(end.seconds, 2.0);
    ASSERT_TRUE(finish_deal(*a, 1)) << a->transcript;
    ASSERT_TRUE(quit(*a));
    auto roster = roster_of(kingdom);
    EXPECT_EQ(roster[user_name(0)].retinue, 21);
    EXPECT_TRUE(roster.count(user_name(1))) << "the hung-up caller's arrival was saved when it ended";
}

} // namespace
} // namespace vd::e2e

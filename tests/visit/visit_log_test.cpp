// What the BBS log tells a sysop about each visit: every line stamped with
// the date, the time and the node, and a closing line with the caller and
// how the visit ended; the busy notice that stays on screen long enough to
// be read; and the word for a door started where there is no kingdom.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <unistd.h>

#include "kingdom/kingdom_files.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

// The log's last line, without its stamp.
std::string last_line(const std::string& log) {
    std::size_t from = log.size() > 1 ? log.rfind('\n', log.size() - 2) : std::string::npos;
    return log.substr(from == std::string::npos ? 0 : from + 1);
}

class VisitLogTest : public ::testing::Test {
public:  // the table cases below set the visit up
    void SetUp() override {
        h.install_sample_kingdom();
        h.channel = Channel::fossil;
        h.write_dorinfo("Gawain", "Orkney", 1, 60, "DORINFO2.DEF");
    }
    int visit() { return h.run({"DORINFO2.DEF"}); }
    void pass_welcome() { h.type(" ").type(" "); }
    void become_lord() {
        pass_welcome();
        h.type("y").line_then("Lord").type("n").type("y").type("y");
    }
    Harness h;
};

TEST_F(VisitLogTest, TheClosingLineSaysHowEachVisitEnded) {
    struct Case {
        const char* what;
        std::function<void(VisitLogTest&)> script;
        const char* ending;  // the closing line from "Visit ended: "
    } cases[] = {
        {"quit from the menu",
         [](VisitLogTest& t) {
             t.become_lord();
             t.h.at("Enter your selection : ", "x");
         },
         "Gawain Orkney: quit"},
        {"hung up at the introduction", [](VisitLogTest& t) { t.h.hang_up(); }, "Gawain Orkney: hung up, nothing saved"},
        {"refused citizenship", [](VisitLogTest& t) { t.h.type(" ").type(" ").type("n"); },
         "Gawain Orkney: refused citizenship"},
        {"silent for three minutes at the menu",
         [](VisitLogTest& t) {
             t.become_lord();
             t.h.at("Enter your selection : ", "");
             t.h.script_end = WhenScriptEnds::stay_silent;
         },
         "Gawain Orkney: idle: three minutes without a key"},
        {"out of time",
         [](VisitLogTest& t) {
             t.h.write_dorinfo("Gawain", "Orkney", 1, 2, "DORINFO2.DEF");
             t.become_lord();
             t.h.at("Enter your selection : ", "");
             t.h.pause(130).type("?");
         },
         "Gawain Orkney: time up"},
        {"an alias hung up at the menu",
         [](VisitLogTest& t) {
             t.pass_welcome();
             t.h.type("y").line_then("Lord").type("y").line_then("Sir Kay").type("y").type("y").type("y");
             t.h.at("Enter your selection : ", "");
             t.h.hang_up();
         },
         "Gawain Orkney as Lord Sir Kay: hung up"},
    };
    for (const Case& c : cases) {
        SetUp();
        h.script.clear();
        h.script_end = WhenScriptEnds::hang_up;
        fs::remove(h.path("sysmsgs.vd2"));
        c.script(*this);
        EXPECT_EQ(visit(), 0) << c.what;
        std::string log = h.log();
        EXPECT_NE(log.find("Gawain Orkney played Valdremor!\n"), std::string::npos) << c.what << "\n" << log;
        std::string last = last_line(log);
        EXPECT_EQ(last.substr(0, last.find(" (")), std::string("Visit ended: ") + c.ending) << c.what << "\n" << log;
        EXPECT_TRUE(std::regex_search(last, std::regex(R"( \(\d+:\d\d on the line\)\n$)"))) << last;
        // Every line of the visit carries the stamp, the node from the drop file's name.
        std::string raw = h.raw_log();
        std::size_t lines = 0;
        for (std::size_t at = 0; at < raw.size(); at = raw.find('\n', at) + 1, ++lines)
            EXPECT_EQ(raw.compare(at, 27, "1999-03-01 12:34:56 node 2 "), 0) << c.what << ": " << raw.substr(at, 60);
        EXPECT_GE(lines, 2u) << c.what;
    }
}

// Both notices that send a caller straight back to the BBS: the kingdom held
// by a whole visit (--one-at-a-time), and the caller's noble in play on
// another node.
TEST_F(VisitLogTest, AVisitTurnedAwayLetsTheNoticeBeReadThenLeaves) {
    struct Refusal {
        bool one_at_a_time;
        std::function<int()> hold;  // takes the lock another node would hold
        const char* notice;
        std::string logged;
    } refusals[] = {
        {true,
         [&] {
             bool elsewhere = false;
             return lock_kingdom(h.path("vd2"), elsewhere);
         },
         "Pray return in a few minutes, when the realm is free.",
         "Gawain Orkney found the kingdom busy with another visit.\nVisit ended: Gawain Orkney: kingdom busy"},
        {false,
         [&] {
             bool elsewhere = false;
             return lock_noble(h.path("vd2"), "Gawain Orkney", elsewhere);
         },
         "Pray return when that visit is done.",
         "Gawain Orkney is already playing on another node; this visit was refused.\n"
         "Visit ended: Gawain Orkney: refused: the noble is playing on another node"},
    };
    struct Case {
        const char* what;
        std::function<void(Harness&)> script;
        double lasts;  // seconds on the clock when the door leaves
        const char* shown;
    } cases[] = {
        {"nobody presses a key", [](Harness& x) { x.script_end = WhenScriptEnds::stay_silent; }, 5.0, "0:05"},
        {"a key after a second", [](Harness& x) { x.pause(1.0).type(" "); }, 1.0, "0:01"},
        {"a hang-up after two seconds", [](Harness& x) { x.pause(2.0).hang_up(); }, 2.0, "0:02"},
    };
    for (const Refusal& r : refusals) {
        int fd = r.hold();
        ASSERT_GE(fd, 0);
        for (const Case& c : cases) {
            h.script.clear();
            h.script_end = WhenScriptEnds::hang_up;
            h.one_at_a_time = r.one_at_a_time;
            fs::remove(h.path("sysmsgs.vd2"));
            c.script(h);
            EXPECT_EQ(visit(), 0) << c.what;
            EXPECT_NEAR(h.clock.now(), c.lasts, 0.5) << r.notice << ": " << c.what;
            EXPECT_NE(h.remote_out().find(r.notice), std::string::npos);
            EXPECT_EQ(h.log(), r.logged + " (" + c.shown + " on the line)\n") << c.what;
            EXPECT_EQ(h.remote_out().find("Returning you to your BBS"), std::string::npos) << "no farewell of a visit";
        }
        ::close(fd);
    }
}

TEST_F(VisitLogTest, ADoorStartedWhereThereIsNoKingdomSaysWhereItLookedAndWhatMakesOne) {
    std::string dir = fs::absolute(h.dir).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string told;
        std::string ending;
    } cases[] = {
        {"no vd2/ at all", [&] { fs::remove_all(h.path("vd2")); },
         "No kingdom in " + dir + ": it holds no vd2/ directory. Start the door in the directory that holds vd2/, "
         "or make a kingdom there with: valdremor-sysop new-kingdom " + dir,
         "refused, not operational: no kingdom in " + dir},
        {"vd2/ without its map", [&] { fs::remove(h.path("vd2/counties.vdl")); },
         "The map " + dir + "/vd2/counties.vdl is missing; valdremor-sysop check " + dir +
             " tells what else is wrong (valdremor-sysop new-kingdom makes a new kingdom)",
         "refused, not operational: " + dir + "/vd2/counties.vdl is missing"},
    };
    for (const Case& c : cases) {
        SetUp();
        fs::remove(h.path("sysmsgs.vd2"));
        c.damage();
        EXPECT_EQ(visit(), 0) << c.what;
        EXPECT_NE(h.remote_out().find("Sorry, Valdremor! is not operational at this time."), std::string::npos);
        EXPECT_EQ(h.log_before_end(), "Failed to open COUNTIES.VDL\n" + c.told + "\n") << c.what;
        std::string last = last_line(h.log());
        EXPECT_EQ(last.substr(0, last.find(" (0:")), "Visit ended: Gawain Orkney: " + c.ending) << c.what;
        EXPECT_EQ(h.visit->sysop_notes, std::vector<std::string>{c.told}) << c.what;
    }
}

} // namespace
} // namespace vd::test

// The visit's ends and its small services: start-up failures and their exit
// codes, the three exits, the BBS log, and the personal options screen.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "door/output.h"
#include "tests/harness.h"
#include "visit/lifecycle.h"

namespace vd {
namespace {

using test::Channel;
using test::Harness;
using test::visit_end_code;

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs start-up on the harness's devices exactly as they are set (no reset).
int run_as_set(Harness& h, std::vector<std::string> args = {}) {
    h.visit = test::make_visit(h, false);
    std::vector<const char*> argv{"valdremor"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return run_visit(*h.visit, static_cast<int>(argv.size()), argv.data());
}

const char kNotice[] = "Sorry, Valdremor! is not operational at this time.  Please try later\r\n\r\n";

TEST(StartUp, MissingDropFileEndsWithTheNotice) {
    Harness h;
    h.channel = Channel::fossil;
    EXPECT_EQ(run_as_set(h), 0);
    EXPECT_EQ(h.log(), "Failed to open dorinfo1.def\n"
                       "Visit ended: (no caller named): refused, not operational: cannot open dorinfo1.def (0:00 on the line)\n");
    EXPECT_EQ(h.local_out(), kNotice);
    EXPECT_FALSE(std::filesystem::exists(h.path("vd2/users.vdl")));
}

TEST(StartUp, PortThatCannotBeOpenedExitsWithCode1) {
    Harness h;
    h.channel = Channel::serial;
    h.serial.open_result = -1;
    h.write_dorinfo("Gawain", "Orkney", 2);
    EXPECT_EQ(run_as_set(h), 1);
    EXPECT_EQ(h.serial.opened_port, 2);
    EXPECT_EQ(h.log(), "Error opening port 2\n\nVisit ended: Gawain Orkney: the caller's port could not be opened (0:00 on the line)\n");
    EXPECT_EQ(h.local_out(), "") << "no notice: there is no line to give it on";
    EXPECT_EQ(h.serial.sent, "");
    EXPECT_FALSE(h.serial.closed);
}

TEST(StartUp, CarrierAlreadyGoneIsReportedLocallyOnly) {
    for (Channel channel : {Channel::fossil, Channel::serial}) {
        Harness h;
        h.channel = channel;
        h.line.hung_up = true;
        h.serial.drop_from = 0;
        h.write_dorinfo("Gawain", "Orkney", 1);
        EXPECT_EQ(run_as_set(h), 0);
        EXPECT_EQ(h.local_out(), "\r\nERROR!  No Carrier!\r\n");
        EXPECT_EQ(h.log_before_end(), "No caller on the line: the connection was already closed when the visit began\n");
        EXPECT_NE(h.log().find("Visit ended: Gawain Orkney: hung up before the visit began"), std::string::npos);
        EXPECT_EQ(h.line.sent + h.serial.sent, "");
        EXPECT_EQ(h.line.releases, channel == Channel::fossil ? 1 : 0);
        EXPECT_EQ(h.serial.closed && h.serial.kept_dtr, channel == Channel::serial);
        EXPECT_EQ(h.visit->st.today, "") << "the visit ended before the date was taken";
    }
}

TEST(Exits, AbortVisitShowsTheNoticeAndKeepsTheLine) {
    for (Channel channel : {Channel::fossil, Channel::serial, Channel::local}) {
        Harness h;
        h.channel = channel;
        bool remote = channel != Channel::local;
        auto v = test::make_visit(h, remote);
        v->st.saving_off = false;
        EXPECT_EQ(visit_end_code([&] { abort_visit(*v); }), 0);
        EXPECT_EQ(h.local_out(), kNotice);
        EXPECT_EQ(h.line.sent + h.serial.sent, remote ? kNotice : "");
        EXPECT_EQ(h.line.releases, channel == Channel::fossil ? 1 : 0);
        EXPECT_EQ(h.serial.closed, channel == Channel::serial);
        EXPECT_EQ(h.serial.kept_dtr, channel == Channel::serial);
        EXPECT_FALSE(std::filesystem::exists(h.path("vd2/users.vdl"))) << "nothing is saved";
    }
}

// However the line misbehaves while the notice goes out, an aborted visit
// ends without the farewell and without saving what it half did.
TEST(Exits, AbortVisitNeverSavesWhateverTheLineDoes) {
    struct Case {
        const char* what;
        Channel channel;
        bool stalled, full, dropped;
    } cases[] = {
        {"stalled line", Channel::fossil, true, false, false},
        {"hung-up line", Channel::fossil, false, false, true},
        {"full ring", Channel::serial, false, true, false},
        {"ring not draining", Channel::serial, false, false, false},
    };
    for (const Case& c : cases) {
        Harness h;
        h.install_sample_kingdom();
        std::string users_before, counties_before;
        {
            std::ifstream u(h.path("vd2/users.vdl"), std::ios::binary), m(h.path("vd2/counties.vdl"), std::ios::binary);
            users_before.assign(std::istreambuf_iterator<char>(u), {});
            counties_before.assign(std::istreambuf_iterator<char>(m), {});
        }
        h.channel = c.channel;
        auto v = test::make_visit(h, true);
        v->st.saving_off = false;
        v->st.roster_count = 1;
        h.line.stalled = c.stalled;
        h.line.hung_up = c.dropped;
        h.serial.full = c.full;
        h.serial.output_count = (c.channel == Channel::serial && !c.full) ? 500 : 0;
        EXPECT_EQ(visit_end_code([&] { abort_visit(*v); }), 0) << c.what;
        EXPECT_LT(h.clock.now(), 5.0) << c.what;
        EXPECT_EQ(h.local_out().find("Returning you to your BBS"), std::string::npos) << c.what;
        std::ifstream u(h.path("vd2/users.vdl"), std::ios::binary), m(h.path("vd2/counties.vdl"), std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(u), {}) == users_before) << c.what;
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(m), {}) == counties_before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(h.path("vd2/users.bak"))) << c.what;
    }
}

TEST(Exits, LeaveDoorSaysFarewellAndClears) {
    Harness h;
    h.channel = Channel::fossil;
    auto v = test::make_visit(h, true);
    EXPECT_EQ(visit_end_code([&] { leave_door(*v); }), 0);
    std::string farewell = "\r\n\r\n\r\nReturning you to your BBS...\r\n\r\n";
    std::string scroll;
    for (int i = 0; i < 24; ++i) scroll += "\r\n";
    EXPECT_EQ(h.line.sent, farewell + scroll);
    EXPECT_EQ(h.console.clears, 1);
    EXPECT_TRUE(v->st.leaving);
    EXPECT_EQ(h.line.releases, 1);
}

// A line that dies while the farewell goes out: the way out runs once, to
// the end, well inside the few seconds a BBS allows after a hang-up.
TEST(Exits, LeaveDoorFinishesOnADeadLine) {
    struct Case {
        const char* what;
        Channel channel;
        bool stalled, full, dropped;
    } cases[] = {
        {"stalled line", Channel::fossil, true, false, false},
        {"hung-up line", Channel::fossil, false, false, true},
        {"full ring", Channel::serial, false, true, false},
        {"ring not draining", Channel::serial, false, false, false},
        {"carrier dropped", Channel::serial, false, false, true},
    };
    for (const Case& c : cases) {
        Harness h;
        h.channel = c.channel;
        auto v = test::make_visit(h, true);
        v->st.ansi = true;
        h.line.stalled = c.stalled;
        h.line.hung_up = c.dropped;
        h.serial.full = c.full;
        h.serial.output_count = (c.channel == Channel::serial && !c.full && !c.dropped) ? 500 : 0;
        if (c.dropped) h.serial.drop_from = 0;
        EXPECT_EQ(visit_end_code([&] { leave_door(*v); }), 0) << c.what;
        EXPECT_LT(h.clock.now(), 5.0) << c.what;
        EXPECT_NE(h.local_out().find("Returning you to your BBS..."), std::string::npos) << c.what;
        EXPECT_EQ(h.console.clears, 1) << c.what;
    }
}

TEST(LogLine, AppendsOneLineOrNothing) {
    Harness h;
    auto v = test::make_visit(h, false);
    log_line(*v, "Gawain played\n");
    EXPECT_TRUE(std::filesystem::is_empty(h.dir)) << "\"NULL\" names no log";

    v->st.log_file = "sysmsgs.vd2";
    log_line(*v, "Gawain played\n");
    log_line(*v, "second");
    EXPECT_EQ(h.log(), "Gawain played\n\nsecond\n");

    v->st.drop_kind = "WWIV";
    v->st.log_file = "gfiles/sysop.log";
    std::filesystem::create_directories(h.path("gfiles"));
    log_line(*v, "wwiv");
    // Every line carries the date, the time and the node (none is known here:
    // a local visit).
    EXPECT_EQ(read_file(h.path("gfiles/sysop.log")), "1999-03-01 12:34:56 local wwiv\n");
    v->st.remote = true;
    log_line(*v, "remote");
    v->st.node = 12;
    log_line(*v, "node \x1b[2J");
    EXPECT_EQ(read_file(h.path("gfiles/sysop.log")), "1999-03-01 12:34:56 local wwiv\n"
                                                     "1999-03-01 12:34:56 node ? remote\n"
                                                     "1999-03-01 12:34:56 node 12 node ^[[2J\n");

    v->st.log_file = "gfiles";  // a directory: cannot be opened, silently skipped
    log_line(*v, "lost");

    v->st.log_file = "sysmsgs.vd2";
    failed_to_open(*v, std::string(100, 'n'));
    std::string log = h.log();
    std::string last = log.substr(log.rfind("Failed to open "));
    EXPECT_EQ(last, "Failed to open " + std::string(64, 'n') + "\n") << "the line holds 79 characters";
}

TEST(OptionsMenu, TogglesTheCallersSettings) {
    Harness h;
    h.type("z").type("x").type("l").type("a").type("q");
    auto v = test::make_visit(h, false);
    v->k.me.flags = kFlagMale;
    options_menu(*v);
    EXPECT_EQ(v->k.me.flags, kFlagMale | kFlagExpert | kFlagForty | kFlagAnsi);
    EXPECT_TRUE(v->st.ansi) << "ANSI changes at once";
    EXPECT_EQ(v->st.line_width, 80) << "the new width waits for the next visit";
    EXPECT_EQ(h.console.clears, 4);

    std::string out = h.local_out();
    auto centred = [](const std::string& text) {
        std::string before((80 - text.size()) / 2, ' ');
        return before + text + std::string(78 - before.size() - text.size(), ' ') + "\r\n";
    };
    EXPECT_NE(out.find(centred("Enter the Option to Change")), std::string::npos);
    EXPECT_NE(out.find(centred("X   Expert mode, currently set to OFF     ")), std::string::npos);
    EXPECT_NE(out.find(centred("X   Expert mode, currently set to ON      ")), std::string::npos);
    EXPECT_NE(out.find(centred("L   Length of a line, currently set to 80 ")), std::string::npos);
    EXPECT_NE(out.find(centred("L   Length of a line, currently set to 40 ")), std::string::npos);
    EXPECT_NE(out.find(centred("A   ANSI mode, currently set to OFF       ")), std::string::npos);
    EXPECT_NE(out.find(centred("A   ANSI mode, currently set to ON        ")), std::string::npos);
    EXPECT_NE(out.find(centred("Q   Quit                                  ")), std::string::npos);
    EXPECT_NE(out.find("\r\nEnter selection : x\r\n\r\n"), std::string::npos);
    EXPECT_EQ(out.find("Enter selection : z"), std::string::npos);
    // Colours reach the screen only once ANSI is on: from the last screen.
    EXPECT_EQ(h.console.colors, (std::vector<int>{10, 15, 14}));
}

} // namespace
} // namespace vd

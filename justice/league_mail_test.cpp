// D in a league: NAME@KINGDOM queues a league pigeon, the kingdom's own name
// is the kingdom itself, and a kingdom in no league sees D as it always was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "justice/league_mail.h"
#include "justice/pigeons.h"
#include "kingdom/league.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LeagueMail : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(h.dir / "vd2");
        std::ofstream(h.dir / "vd2/textmsg.vdl", std::ios::binary) << "@ENTERIT\nwrite four lines\n~\n";
        v = make_visit(h, false);
        v->st.today = "3/1/99";
        v->st.caller_title = "Lord";
        init_player(v->k.me, "Galahad", "Galahad", false, false, true, "3/1/99");
        init_player(v->k.roster[0], "Percival", "Percival", false, false, true, "3/1/99");
        v->st.roster_count = 2;
    }
    void join_league() {
        LeagueSettings s;
        s.league = "ROUND TABLE";
        s.kingdom = "Lyonesse";
        s.address = s.hub = {1, 2, 1};
        s.outbound = "/o";
        s.inbound = "/i";
        std::vector<char> b(kLeagueSettingsSize);
        encode_league_settings(s, reinterpret_cast<std::uint8_t*>(b.data()));
        std::ofstream(h.dir / "vd2/league.vdl", std::ios::binary).write(b.data(), static_cast<long>(b.size()));
    }
    void write_to(const std::string& addressee) {
        h.line_then(addressee).line_then("hail").line_then("").line_then("").line_then("").type("y").type(" ");
        send_pigeon(*v);
    }
    std::string queued() const { return file_text(h.dir / "vd2/leaguemsg.vdl"); }

    Harness h;
    std::unique_ptr<Visit> v;
};

TEST_F(LeagueMail, WithoutALeagueAnAtSignIsNoNobleAndDLooksAsItAlwaysDid) {
    h.line_then("lord percival@avalon").type(" ");
    send_pigeon(*v);
    EXPECT_NE(h.console.screen.find("There is no such person in the kingdom."), std::string::npos);
    EXPECT_EQ(h.console.screen.find("@KINGDOM"), std::string::npos);
    EXPECT_FALSE(fs::exists(h.dir / "vd2/leaguemsg.vdl"));
    EXPECT_FALSE(fs::exists(h.dir / "vd2/messages.vdl"));
}

TEST_F(LeagueMail, AnotherKingdomsNobleGetsALeaguePigeon) {
    join_league();
    // Longer than the 36 characters D reads outside a league.
    write_to("  Lord Lancelot du Lac of Benwick@ avalon ");
    EXPECT_NE(h.console.screen.find("add  @KINGDOM  to the name"), std::string::npos);
    EXPECT_NE(h.console.screen.find("The carrier pigeon is on its way."), std::string::npos);
    std::string bytes = queued();
    ASSERT_EQ(bytes.size(), kLeaguePigeonSize);
    LeaguePigeon p = decode_league_pigeon(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    EXPECT_EQ(p.to_kingdom, "AVALON");
    EXPECT_EQ(p.from_kingdom, "Lyonesse");
    EXPECT_EQ(p.recipient, "LORD LANCELOT DU LAC OF BENWICK");
    EXPECT_EQ(p.sender, "Lord Galahad");
    EXPECT_EQ(p.lines[0], "hail");
    EXPECT_FALSE(fs::exists(h.dir / "vd2/messages.vdl"));
    EXPECT_TRUE(h.script.empty());
}

TEST_F(LeagueMail, ThisKingdomsOwnNameAndGroupAddressesStayAtHome) {
    join_league();
    write_to("lord percival@LYONESSE");
    EXPECT_EQ(file_text(h.dir / "vd2/messages.vdl").size(), kPigeonRecordSize);
    EXPECT_FALSE(fs::exists(h.dir / "vd2/leaguemsg.vdl"));

    h.line_then("my subjects@avalon").type(" ");
    send_pigeon(*v);
    EXPECT_NE(h.console.screen.find("There is no such person in the kingdom."), std::string::npos);
    EXPECT_FALSE(fs::exists(h.dir / "vd2/leaguemsg.vdl"));
}

} // namespace
} // namespace vd::test

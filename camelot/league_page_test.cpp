// The league's page after the rankings: this kingdom as it stands, then the
// others as last reported, with names from outside shown printable; a
// kingdom in no league ends R where it always did.
#include <gtest/gtest.h>

#include <fstream>

#include "camelot/rankings.h"
#include "kingdom/league.h"
#include "tests/test_kingdom.h"

namespace vd::test {
namespace {

class LeaguePage : public KingdomTest {
protected:
    void join_league() {
        LeagueSettings s;
        s.league = "ROUND TABLE";
        s.kingdom = "Lyonesse";
        s.address = {1, 2, 1};
        s.hub = s.address;
        s.outbound = "/o";
        s.inbound = "/i";
        std::vector<std::uint8_t> b(kLeagueSettingsSize);
        encode_league_settings(s, b.data());
        KingdomStanding avalon;
        avalon.kingdom = "Avalon";
        avalon.address = {1, 2, 2};
        avalon.reported = "2/27/99";
        avalon.ruler = "King Percival";
        avalon.top[0] = {"Lord \x1b[2JBors", 90000};
        std::vector<std::uint8_t> table = league_kingdoms_image({avalon});
        std::ofstream(h.dir / "vd2/league.vdl", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
        std::ofstream(h.dir / "vd2/kingdoms.vdl", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), static_cast<long>(table.size()));
    }
};

TEST_F(LeaguePage, FollowsTheRankingsOnlyInALeague) {
    h.type(" ");
    show_rankings(*v);
    std::string alone = h.console.screen;
    EXPECT_EQ(alone.find("The League of Kingdoms"), std::string::npos);

    SetUp();
    join_league();
    h.type(" ").type(" ");
    show_rankings(*v);
    std::string league = h.console.screen;
    // The rankings themselves are untouched; the page comes after them.
    ASSERT_TRUE(league.starts_with(alone));
    std::string page = league.substr(alone.size());
    EXPECT_NE(page.find("The League of Kingdoms"), std::string::npos);
    EXPECT_NE(page.find("Lyonesse          King Uther                King Uther                   3/1/99"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("Avalon            King Percival             Lord Bors                   2/27/99"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find('\x1b'), std::string::npos);
    EXPECT_TRUE(h.script.empty());
}

} // namespace
} // namespace vd::test

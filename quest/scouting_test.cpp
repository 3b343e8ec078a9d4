// Scouts, hunts, rivals and patrols: the edge of the world, a flayed scout,
// heralds seen, the hunt's odds and costs, a banner on a plain against
// battle elsewhere, and a patrol posted over abandoned knights.
#include <gtest/gtest.h>

#include "quest/scouting.h"
#include "tests/test_kingdom.h"

namespace vd::test {
namespace {

// The tests drive the errands of the road through scripted keystrokes and check both the captured
// screen and the records left behind. scout plays keys into send_scout, noble plants a rival in a
// chosen roster slot, and charted reads back the map bit for a square. Tests that need a fresh
// kingdom midway call SetUp again; where they don't, later steps build on the state the earlier
// ones left. Text in double angle brackets stands for a text shown by name.
class ScoutingTest : public KingdomTest {
public:
    std::string scout(const std::string& keys) { return play(keys, [&] { send_scout(*v); }); }
    PlayerRecord& noble(int i, const std::string& name, const std::string& square) {
        PlayerRecord& r = v->k.roster[static_cast<std::size_t>(i)];
        init_player(r, name, name, false, false, true, "3/1/99");
        r.location = square;
        // The count is raised to at least i + 2 and is not lowered, so nobles can be planted in
        // any order: slot 1 alone gives 3, and slot 4 gives 6.
        v->st.roster_count = static_cast<std::uint16_t>(std::max<int>(v->st.roster_count, i + 2));
        return r;
    }
    bool charted(const std::string& square) {
        // The digit picks the row and the letter the bit, so "B3" tests bit 1 of map_known[3].
        return (me().map_known[static_cast<std::size_t>(square[1] - '0')] >> (square[0] - 'A')) & 1u;
    }
};

TEST_F(ScoutingTest, AScoutSentOffTheMapIsLostWithOneKnightAndOneMove) {
    // The cases cross all four edges, alone and at corners. "ne" from Z4 has a valid row and fails
    // on the column alone, and lower case checks that the entry is folded first.
    struct Case {
        const char* from;
        const char* direction;
    } cases[] = {{"A0", "NW"}, {"A0", "n"}, {"A5", "W"}, {"Z9", "SE"}, {"Z4", "ne"}, {"C9", "S"}};
    for (const Case& c : cases) {
        SetUp();
        me().location = c.from;
        me().retinue = 20;
        me().moves_used = 3;
        // This is a copy taken before the scout leaves, so the comparison below shows that a lost
        // scout charts nothing.
        auto charts = me().map_known;
        // The first return ends the direction and the second answers the pause after the report.
        std::string screen = scout(std::string(c.direction) + "\r\r");
        EXPECT_NE(screen.find("Your scout dropped off the edge of the\r\nworld and is lost forever!"),
                  std::string::npos)
            << c.from << c.direction;
        EXPECT_EQ(me().retinue, 19) << c.from << c.direction;
        EXPECT_EQ(me().moves_used, 4) << c.from << c.direction;
        EXPECT_EQ(me().map_known, charts) << c.from << c.direction;
        EXPECT_EQ(screen.find("Your scout comes riding back"), std::string::npos);
    }
}

TEST_F(ScoutingTest, TheLoneKnightScoutingACityIsFlayed) {
    me().location = "C3";
    me().retinue = 1;
    // Two moves from 19 would make 21, so this start shows the cap at 20.
    me().moves_used = 19;
    CountyRecord& tintagel = city("D2", "Lord Percival", 1);
    tintagel.county_name = "Tintagel";
    tintagel.city->tax_on_hand = 250;
    // The rival stands on the scouted square and his display name matches the city's owner, which
    // brings up the line saying he is in the city.
    noble(1, "Percival", "D2");
    std::string screen = scout("ne\r\r");
    EXPECT_EQ(me().retinue, 0);
    EXPECT_EQ(me().moves_used, 20) << "two moves, but never past the day's budget";
    EXPECT_TRUE(charted("D2"));
    EXPECT_NE(screen.find("<<SCOUTLATE>>"), std::string::npos);
    EXPECT_NE(screen.find("Tintagel located at D2.\r\nwhich is owned by Lord Percival\r\n"
                          "and defended by 1 warrior.\r\nThey have collected 250 coins for their owner\r\n"
                          "who is in the city at this time.\r\nTheir daily tax rate is 10 gold pieces.\r\n"),
              std::string::npos);
    EXPECT_NE(screen.find("<<FLAYED>>"), std::string::npos);

    // A free city shows only its rate; an absent owner is "not there".
    SetUp();
    me().location = "C3";
    city("C2", "", 0);
    city("C4", "Lord Percival", 7);
    noble(1, "Percival", "H8");
    screen = scout("N\r\r");
    EXPECT_EQ(screen.find("which is owned by"), std::string::npos);
    EXPECT_NE(screen.find("Their daily tax rate is 10 gold pieces."), std::string::npos);
    screen = scout("s\r\r");
    EXPECT_NE(screen.find("and defended by 7 warriors.\r\n"), std::string::npos);
    EXPECT_NE(screen.find("Who is not there at present.\r\n"), std::string::npos);
    // Two scouts went to two cities and neither came back, so 20 knights become 18.
    EXPECT_EQ(me().retinue, 18);
}

TEST_F(ScoutingTest, AScoutReportsEveryHeraldOnTheSquareForOneMove) {
    me().location = "C3";
    me().moves_used = 0;
    noble(1, "Percival", "B3");
    // Kay stands one square south of the scout's start, so his herald must stay out of the report
    // from B3.
    noble(2, "Kay", "C4");
    noble(3, "Bors", "B3");
    std::string screen = scout("x\rw\r\r");  // a bad direction is asked again
    EXPECT_EQ(count(screen, "Direction? (+ to quit)  "), 2);
    EXPECT_EQ(count(screen, "<<COMPASS>>"), 2);
    EXPECT_NE(screen.find("dismounts, salutes, and says \"My Lord,\r\nI went to B3 and found Moor B3!\r\n"
                          "I saw also the herald of Lord Percival\r\nwho must be somewhere in the vicinity.\r\n\r\n"
                          "I saw also the herald of Lord Bors\r\n"),
              std::string::npos);
    EXPECT_EQ(screen.find("Kay"), std::string::npos);
    EXPECT_NE(screen.find("His excursion cost you only one move.\r\n"), std::string::npos);
    // Two heralds were reported for a single move, and the rejected "x" cost nothing.
    EXPECT_EQ(me().moves_used, 1);
    EXPECT_EQ(me().retinue, 20);
    EXPECT_TRUE(charted("B3"));
}

TEST_F(ScoutingTest, QuittingSpendsNothingAndExpertsSeeNoCompass) {
    me().location = "C3";
    me().flags |= kFlagExpert;
    std::string screen = scout("+\r");
    EXPECT_EQ(screen.find("<<COMPASS>>"), std::string::npos);
    EXPECT_EQ(me().moves_used, 0);
    EXPECT_EQ(me().retinue, 20);
    // With no knights the errand ends before any direction is asked, so the one return answers the
    // pause.
    me().retinue = 0;
    screen = scout("\r");
    EXPECT_NE(screen.find("Thou hast no knights to send scouting!"), std::string::npos);
}

// Each hiding noble is found with one chance in two, in roster order: the
// first with 1/2, the second with 1/4, the third with 1/8. The hunt costs
// 100 gold and 5 moves whether or not anyone is found.
TEST_F(ScoutingTest, TheHuntsOddsHalveForEachNobleInTurn) {
    struct Case {
        std::vector<Draw> draws;
        const char* found;  // null: nobody
    } cases[] = {
        {{exactly(2, 0)}, "Percival"},
        {{exactly(2, 1), exactly(2, 0)}, "Kay"},
        {{exactly(2, 1), exactly(2, 1), exactly(2, 0)}, "Bors"},
        {{exactly(2, 1), exactly(2, 1), exactly(2, 1)}, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        city("F6", "");
        me().location = "F6";
        me().purse = 150;
        noble(1, "Percival", "F6");
        noble(2, "Galahad", "A1");  // elsewhere: not searched, no draw
        noble(3, "Kay", "F6");
        noble(4, "Bors", "F6");
        force(c.draws);
        // The caller hangs up when the battle asks for knights.
        std::string screen = play("y\r", [&] { hunt_noble(*v); });
        EXPECT_EQ(me().purse, 50);
        EXPECT_EQ(me().moves_used, 5);
        if (c.found == nullptr) {
            EXPECT_NE(screen.find("Sorry, your Grace, we were unable to uncover any noble in hiding."),
                      std::string::npos);
        } else {
            EXPECT_NE(screen.find(std::string("It is Lord ") + c.found + "!"), std::string::npos) << c.found;
            EXPECT_EQ(count(screen, "You have encountered one of your rivals!"), 1) << c.found;
        }
    }
    // Over many hunts the shares come out near 1/2, 1/4, 1/8 and 1/8.
    int found[4] = {};
    for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
        seed_random(*v, seed);
        int who = 3;
        for (int i = 0; i < 3; ++i)
            if (random_below(*v, 2) == 0) {
                who = i;
                break;
            }
        ++found[who];
    }
    EXPECT_NEAR(found[0] / 4000.0, 0.5, 0.03);
    EXPECT_NEAR(found[1] / 4000.0, 0.25, 0.03);
    EXPECT_NEAR(found[2] / 4000.0, 0.125, 0.03);
    EXPECT_NEAR(found[3] / 4000.0, 0.125, 0.03);

    SetUp();
    city("F6", "");
    me().location = "F6";
    me().purse = 150;
    play("n", [&] { hunt_noble(*v); });
    EXPECT_EQ(me().purse, 150) << "declined: nothing spent";
    EXPECT_EQ(me().moves_used, 0);
}

TEST_F(ScoutingTest, ABannerOnAPlainAndBattleInAForest) {
    // D3 is left as the fixture builds it, and the test needs that to be a plain; the second half
    // turns the same square into forest.
    noble(1, "Percival", "D3");
    me().location = "D3";
    std::string screen = play("\r", [&] { meet_rival(*v, 1); });
    EXPECT_NE(screen.find("Off across the plain you see a fluttering banner"), std::string::npos);
    EXPECT_NE(screen.find("bearing the coat of arms of Lord Percival."), std::string::npos);
    EXPECT_TRUE(v->st.rival_met);
    EXPECT_EQ(screen.find("You have encountered"), std::string::npos) << "no battle on a plain";

    SetUp();
    place("D3", kTerrainForest);
    noble(1, "Percival", "D3");
    me().location = "D3";
    me().retinue = 42;
    // The extra returns carry the play through the battle's own pauses after the meeting's.
    screen = play("\r\r\r\r\r\r", [&] { meet_rival(*v, 1); });
    EXPECT_FALSE(v->st.rival_met);
    EXPECT_EQ(screen.find("fluttering banner"), std::string::npos);
    // The later searches start from this position, so the name and guard count must follow the
    // encounter line.
    auto at = screen.find("You have encountered one of your rivals!");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(screen.find("It is Lord Percival!", at), std::string::npos);
    EXPECT_NE(screen.find("Your guard is made up of 42 knights.", at), std::string::npos);
}

TEST_F(ScoutingTest, APatrolCostsAHundredKnightsAndClearsAbandonedOnes) {
    crown_caller();
    me().location = "G2";
    me().retinue = 150;
    // The 30 knights on the square are neither counted towards the hundred nor given to the
    // caller: 150 becomes 50 and the garrison becomes the mark -1.
    place("G2", kTerrainForest, 30);
    std::string screen = play("y\r", [&] { post_patrol(*v); });
    EXPECT_EQ(at("G2").garrison, -1);
    EXPECT_EQ(me().retinue, 50);
    EXPECT_NE(screen.find("<<COST100>>"), std::string::npos);
    EXPECT_NE(screen.find("Thy vassals thank thee for thy gallant sacrifices\r\nin the interest of crime reduction.\r\n"
                          "Thou hast 50 knights remaining with thee.\r\n"),
              std::string::npos);

    // There is no new SetUp here, so the caller comes with the 50 knights left over, too few for a
    // second patrol.
    place("G3", kTerrainMountains, 5);
    me().location = "G3";
    screen = play("y\r", [&] { post_patrol(*v); });
    EXPECT_NE(screen.find("Thou hast insufficient knights for thy decree!"), std::string::npos);
    EXPECT_EQ(at("G3").garrison, 5);
    EXPECT_EQ(me().retinue, 50);
    // With 500 knights the decree could be paid for, so the unchanged numbers below come from the
    // refusal alone.
    me().retinue = 500;
    play("n", [&] { post_patrol(*v); });
    EXPECT_EQ(at("G3").garrison, 5);
    EXPECT_EQ(me().retinue, 500);
}

} // namespace
} // namespace vd::test

// The road: marching and staying put, the edge of the world, potion trips
// with the knights they leave behind, and each terrain's events with the
// draws that decide them.
#include "quest/travel.h"

#include <gtest/gtest.h>

#include "camelot/duel.h"
#include "tests/test_kingdom.h"
#include "visit/camelot_menu.h"
#include "visit/questing_menu.h"

namespace vd {
namespace {

using test::any;
using test::Draw;
using test::exactly;
using test::KingdomTest;

// Row digit picks the word of `map_known` and the column letter picks the bit, so "D4" reads bit 3
// of entry 4. The square must be a capital letter followed by a digit, because nothing here checks
// the length or the range.
bool charted(const PlayerRecord& me, const std::string& square) {
    return (me.map_known[static_cast<std::size_t>(square[1] - '0')] >> (square[0] - 'A')) & 1u;
}

class TravelTest : public KingdomTest {
public:
    // Both helpers call the command directly, so `keys` starts with the answer to its first prompt
    // and not with the menu's T or P. Carriage returns left over at the end of a key string answer
    // later prompts and pauses.
    std::string walk(const std::string& keys) { return play(keys, [&] { march(*v); }); }
    std::string quaff(const std::string& keys) { return play(keys, [&] { quaff_potion(*v); }); }
    // Puts the caller on `square` of `terrain`, ready to march east onto D3.
    void before_d3(std::uint16_t terrain, int garrison = 0) {
        // The garrison number carries more than a head count. A positive value is knights standing
        // on the square, -1 marks a road under the ruler's patrol, and `kDragonLairGarrison` marks
        // the dragon's lair, so a test picks the square's event by choosing this value.
        me().location = "C3";
        place("D3", terrain, garrison);
    }
};

// Eight knights is a small enough band for Robin Hood, and the starting values are all non-zero,
// so a gain or a loss of moves, knights, potions or gold would show up in the checks.
TEST_F(TravelTest, StayingPutChargesNoMoveAndRisksNothing) {
    const std::uint16_t terrains[] = {kTerrainDesert, kTerrainSwamp, kTerrainForest, kTerrainPlain,
                                      kTerrainMountains};
    for (std::uint16_t terrain : terrains) {
        // GoogleTest runs SetUp once per test, not once per loop pass. Calling it again gives each
        // case a fresh kingdom, so it must come before any state is set for that case.
        SetUp();
        place("C3", terrain);
        me().location = "C3";
        me().moves_used = 5;
        me().retinue = 8;
        me().potions = 1;
        v->st.desert_streak = 2;
        // The draws that would bring Robin Hood, potions or a free move.
        force({exactly(30, 0)});
        std::string screen = walk("+\r\r");
        SCOPED_TRACE(terrain_letter(terrain));
        EXPECT_EQ(me().moves_used, 5);
        EXPECT_EQ(me().retinue, 8);
        EXPECT_EQ(me().potions, 1);
        EXPECT_EQ(me().purse, 300);
        EXPECT_EQ(me().location, "C3");
        // Waiting on desert still counts as another desert square, taking the streak from 2 to 3,
        // although no bandits strike. Waiting on any of the other terrains listed resets it to 0.
        EXPECT_EQ(v->st.desert_streak, terrain == kTerrainDesert ? 3 : 0);
        EXPECT_EQ(screen.find("of thy knights were slain"), std::string::npos);
        EXPECT_EQ(screen.find("Happily"), std::string::npos);
        EXPECT_EQ(screen.find("ROBINHOOD"), std::string::npos);
        EXPECT_NE(screen.find("Thou art at C3 which is Moor C3."), std::string::npos);
    }
}

TEST_F(TravelTest, StayingPutStillOffersAbandonedKnights) {
    place("C3", kTerrainDesert, 5);
    me().location = "C3";
    // After "+", the answer 9 exceeds the 5 knights present and the offer is repeated. The answer
    // 3 is then accepted, taking the retinue from 20 to 23 and leaving 2 on the square.
    std::string screen = walk("+\r9\r3\r\r");
    EXPECT_EQ(count(screen, "There are 5 knights who hath been"), 2);  // 9 is more than there are
    EXPECT_EQ(me().retinue, 23);
    EXPECT_EQ(at("C3").garrison, 2);
    EXPECT_NE(screen.find("<<DESERT>>"), std::string::npos);
}

// The noble is told once where the whole step ends: the rest of a step goes
// on from the square a jump landed on, which is named only when the step
// stops there.
TEST_F(TravelTest, MarchingOffTheEdgeThrowsTheNobleOntoARandomSquare) {
    struct Case {
        const char* name;
        const char* direction;
        std::vector<Draw> draws;
        const char* lands;
        std::vector<std::string> charted_squares;
        int retinue_left;
        int throws;
    };
    const std::vector<Case> cases = {
        // N off row 0 lands on D4 (every knight lost); the W part then steps to C4.
        {"thrown once", "nw", {exactly(9, 0), exactly(26, 3), exactly(10, 4), exactly(10, 9)}, "C4", {"D4", "C4"}, 0,
         1},
        // N lands on A7 (2 of 18 lost); W off column A throws again, onto F2 (1 more lost).
        {"thrown twice", "nw",
         {exactly(9, 8), exactly(26, 0), exactly(10, 7), exactly(9, 8), exactly(26, 5), exactly(10, 2),
          exactly(10, 9)},
         "F2",
         {"A7", "F2"},
         15,
         2},
        // N alone off row 0: the step stops where the jump lands, on U9.
        {"the step stops on the jump", "n", {exactly(9, 8), exactly(26, 20), exactly(10, 9), exactly(10, 9)}, "U9",
         {"U9"}, 16, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        me().location = "A0";
        me().retinue = 18;
        force(c.draws);
        std::string screen = walk(std::string(c.direction) + "\r\r\r\r\r");
        EXPECT_EQ(me().location, c.lands);
        EXPECT_EQ(me().moves_used, 1);
        EXPECT_EQ(me().retinue, c.retinue_left);
        for (const std::string& square : c.charted_squares) EXPECT_TRUE(charted(me(), square)) << square;
        EXPECT_EQ(count(screen, "Thou hast wandered into the realm of wizards and dragons."), c.throws);
        EXPECT_EQ(count(screen, "Thou and thy retinue hath magically"), 1);
        std::string lands = c.lands;
        auto told = screen.find("reappeared in the kingdom at " + lands + ".");
        auto there = screen.find("Thou art at " + lands + " which is");
        ASSERT_NE(told, std::string::npos);
        EXPECT_LT(told, there);
        EXPECT_EQ(count(screen, "reappeared in the kingdom at"), 1);
    }
    EXPECT_NE(h.console.screen.find("Sadly, 2 of thy knights were lost.\r\nThou hast but 16 of thy retinue left."),
              std::string::npos);
}

TEST_F(TravelTest, DirectionIsAskedUntilValid) {
    me().location = "C3";
    force({any(10)});
    // "X" is refused and the question is put again, while lower-case "ne" is accepted. Rows count
    // downward from the north, so north-east of C3 is D2.
    std::string screen = walk("X\rne\r\r");
    EXPECT_EQ(count(screen, "Direction? (+ to remain)  "), 2);
    EXPECT_EQ(me().location, "D2");
    EXPECT_NE(screen.find("<<COMPASS>>"), std::string::npos);
}

// Goes through the questing menu to show that T leads into a march that charges the move, from 3
// to 4. Camelot's own menu is then run by a separate call, because the march only puts the noble
// on M5 and leaves the choice of menu to the caller.
TEST_F(TravelTest, MarchOntoCamelotReachesTheCamelotMenu) {
    me().location = "M6";
    me().moves_used = 3;
    force({exactly(10, 9)});
    std::string screen = play("tn\r\r", [&] { questing_menu(*v); });
    EXPECT_EQ(me().location, "M5");
    EXPECT_EQ(me().moves_used, 4);
    EXPECT_EQ(screen.find("which is Camelot"), std::string::npos);
    // What the main loop looks at: on M5, not banished, not questing from Camelot.
    EXPECT_FALSE(v->st.quest_at_camelot);
    screen = play("x", [&] { camelot_menu(*v); });
    EXPECT_NE(screen.find("THOU ART IN CAMELOT"), std::string::npos);
}

// Twenty moves is the whole allowance of a noble who does not rule. The check comes before the
// march takes place, so the session ends with the noble still on C3.
TEST_F(TravelTest, MarchWithNoMovesLeftLogsTheNobleOff) {
    me().location = "C3";
    me().moves_used = 20;
    std::string screen = walk("\r");
    EXPECT_TRUE(ended);
    EXPECT_NE(screen.find("logged off for today...Fare thee well!"), std::string::npos);
    EXPECT_EQ(me().location, "C3");
}

// A swamp charges a second move, but the total stops at the day's allowance: 20 for a noble, 30
// for a ruler. At 19 used, a noble therefore ends on 20 while a ruler goes on to 21. Draws are
// left unforced because losses to bandits do not change the move count.
TEST_F(TravelTest, SwampCostsTwoMovesWithinTheBudget) {
    struct Case {
        bool ruler;
        int before, after;
    };
    const Case cases[] = {{false, 10, 12}, {false, 19, 20}, {true, 29, 30}, {true, 19, 21}};
    for (const Case& c : cases) {
        SetUp();
        if (c.ruler) crown_caller();
        before_d3(kTerrainSwamp);
        me().moves_used = static_cast<std::uint16_t>(c.before);
        walk("e\r\r");
        EXPECT_EQ(me().moves_used, c.after) << c.before;
    }
}

TEST_F(TravelTest, RobinHoodVisitsOnlySmallBandsOnTheMove) {
    struct Case {
        const char* name;
        int draw, retinue, good_deeds, purse;
        int garrison;
        const char* seen;  // null: Robin Hood does not come
        int purse_after, deeds_after;
    };
    // The rows sit on either side of each limit. He comes on a draw of 0 or 1 in 10, and only to
    // ten knights or fewer. Above 50 good deeds he gives 300 gold to a purse of up to 500 and
    // leaves a fuller one alone, and in both cases 30 deeds are spent, 51 becoming 21. With few
    // deeds, an empty purse gets 100 gold and any other is emptied.
    const Case cases[] = {
        {"eleven knights are too many", 0, 11, 0, 300, 0, nullptr, 300, 0},
        {"ten knights lose their gold", 0, 10, 0, 300, 0, "that your gold is gone", 0, 0},
        {"second chance in ten", 1, 10, 0, 300, 0, "that your gold is gone", 0, 0},
        {"third value is no chance", 2, 10, 0, 300, 0, nullptr, 300, 0},
        {"an empty purse is filled", 0, 10, 0, 0, 0, "filled it with 100 gold", 100, 0},
        {"the good are given 300", 0, 10, 51, 500, 0, "<<300GP>>", 800, 21},
        {"the rich good keep their purse", 0, 10, 51, 501, 0, "<<KEEPYOURPURSE>>", 501, 21},
        {"a patrolled road", 0, 10, 0, 300, -1, nullptr, 300, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        before_d3(kTerrainForest, c.garrison);
        me().retinue = static_cast<std::uint16_t>(c.retinue);
        me().good_deeds = static_cast<std::int16_t>(c.good_deeds);
        me().purse = c.purse;
        // The first and last rows force a draw that would bring him, so his absence there must
        // come from the size of the band or from the patrol and not from luck.
        force({exactly(10, c.draw)});
        std::string screen = walk("e\r\r");
        EXPECT_EQ(screen.find("<<ROBINHOOD>>") != std::string::npos, c.seen != nullptr) << c.name;
        if (c.seen != nullptr) {
            EXPECT_NE(screen.find(c.seen), std::string::npos) << c.name;
        }
        EXPECT_EQ(me().purse, c.purse_after) << c.name;
        EXPECT_EQ(me().good_deeds, c.deeds_after) << c.name;
        EXPECT_EQ(me().retinue, c.retinue) << c.name;  // the forest is safe from bandits
        if (c.garrison < 0) {
            EXPECT_NE(screen.find("King Uther has placed a patrol upon these roads, and"), std::string::npos);
        }
    }
}

// The bandits' draw of 5 is added to 6 to give a divisor, and the retinue divided by it is one
// share of loss. Desert takes one share more than the length of the streak, counting the square
// just entered, while swamp and mountains take a single share.
TEST_F(TravelTest, BanditsTakeMoreOnEachDesertSquareInARow) {
    struct Case {
        const char* name;
        std::uint16_t terrain;
        int streak_before;
        std::vector<Draw> draws;
        int retinue, left;
    };
    // With 30 knights and a draw of 0 a share is 30 / 6 = 5. A streak going from 4 to 5 costs six
    // shares, which is all 30, and a first desert square costs two, leaving 20. A draw of 4 makes
    // the divisor 10, so the swamp takes 3, and a band of 4 loses nothing. The mountain row first
    // draws 29 of 30 so that no potions turn up.
    const std::vector<Case> cases = {
        {"fifth desert square, divisor 6", kTerrainDesert, 4, {exactly(5, 0)}, 30, 0},
        {"first desert square counts twice", kTerrainDesert, 0, {exactly(5, 0)}, 30, 20},
        {"a small loss rounds to nothing", kTerrainDesert, 0, {exactly(5, 4)}, 4, 4},
        {"a swamp ends the streak", kTerrainSwamp, 6, {exactly(5, 4)}, 30, 27},
        {"mountain road", kTerrainMountains, 0, {exactly(30, 29), exactly(5, 0)}, 30, 25},
    };
    for (const Case& c : cases) {
        SetUp();
        before_d3(c.terrain);
        me().retinue = static_cast<std::uint16_t>(c.retinue);
        v->st.desert_streak = c.streak_before;
        force(c.draws);
        std::string screen = walk("e\r\r");
        EXPECT_EQ(me().retinue, c.left) << c.name;
        if (c.left == c.retinue) {
            EXPECT_NE(screen.find("Happily, no knights were lost this move.\r\n"), std::string::npos) << c.name;
        } else {
            std::string lines = "Alas! " + std::to_string(c.retinue - c.left) +
                                " of thy knights were slain this move.\r\nThou hast but " + std::to_string(c.left) +
                                " of thy retinue left.\r\n";
            EXPECT_NE(screen.find(lines), std::string::npos) << c.name;
        }
    }
    }

TEST_F(TravelTest, MountainsHidePotionsAndPlainsGiveFreeMoves) {
    before_d3(kTerrainMountains);
    me().potions = 2;
    // The potion draw is made before the bandits' draw, and the find is the draw plus one, so 4
    // yields 5 potions and 2 + 5 = 7. The bandits' value is left open because only potions are
    // checked.
    force({exactly(30, 4), any(5)});
    std::string screen = walk("e\r\r");
    EXPECT_NE(screen.find("Lucky you!  5 of them are unbroken!\r\nYour potion inventory is now 7\r\n"),
              std::string::npos);
    EXPECT_EQ(me().potions, 7);

    SetUp();
    before_d3(kTerrainMountains, -1);
    // Comparing the generator's state catches a draw even if its result would have changed nothing
    // visible, which checking the retinue alone could not do.
    auto seed = v->rng_state;
    screen = walk("e\r\r");
    EXPECT_EQ(v->rng_state, seed);  // a patrolled road has no chances at all
    EXPECT_EQ(me().retinue, 20);
    EXPECT_EQ(screen.find("<<MOUNTAINS>>"), std::string::npos);
    EXPECT_NE(screen.find("they are safe from bandits for the duration of this reign."), std::string::npos);

    // On a plain, 2 of 10 is the value that returns the move and its neighbour 3 does not, so the
    // count stays at 7 or rises to 8.
    for (int draw : {2, 3}) {
        SetUp();
        before_d3(kTerrainPlain);
        me().moves_used = 7;
        force({exactly(10, draw)});
        screen = walk("e\r\r");
        EXPECT_EQ(me().moves_used, draw == 2 ? 7 : 8);
        EXPECT_EQ(screen.find("quickly that this move is not counted.") != std::string::npos, draw == 2);
    }
}

// The lair's mark is dealt with before the terrain. The noble does arrive on D3, but pays one move
// instead of the swamp's two, meets no bandits, uses no draws and never sees the swamp's own
// picture.
TEST_F(TravelTest, DragonCostsTheMoveButNoKnights) {
    before_d3(kTerrainSwamp, kDragonLairGarrison);
    auto seed = v->rng_state;
    std::string screen = walk("e\r\r");
    EXPECT_EQ(me().location, "D3");
    EXPECT_EQ(me().moves_used, 1);
    EXPECT_EQ(me().retinue, 20);
    EXPECT_EQ(v->rng_state, seed);
    EXPECT_NE(screen.find("comes racing toward you from the swamp.  Your agile steed carries you"),
              std::string::npos);
    EXPECT_NE(screen.find("<<BONEYARD>>"), std::string::npos);
    EXPECT_EQ(screen.find("<<SWAMP>>"), std::string::npos);
}

// Two rivals stand on D3 and the one in the lower roster slot is met, after which the search
// stops. `roster_count` has to cover both slots, or the test would not show that Kay was passed
// over.
TEST_F(TravelTest, FirstRivalOnTheSquareIsMet) {
    before_d3(kTerrainForest);
    init_player(v->k.roster[1], "Percival", "Percival", false, false, true, "3/1/99");
    init_player(v->k.roster[2], "Kay", "Kay", false, false, true, "3/1/99");
    v->k.roster[1].location = "D3";
    v->k.roster[2].location = "D3";
    v->st.roster_count = 4;
    // Set beforehand to show that a meeting recorded earlier does not hide the rival on the square
    // now being entered.
    v->st.rival_met = true;
    std::string screen = walk("e\r\r");
    EXPECT_EQ(count(screen, "You have encountered one of your rivals!"), 1);
    EXPECT_NE(screen.find("It is Lord Percival!"), std::string::npos);
    EXPECT_EQ(screen.find("Kay"), std::string::npos);
}

// On a plain the banner seen is the noble a duel there would fight, and with
// only the ruler there no duel is offered; off the plains the ruler is met,
// and fought, like anyone else.
TEST_F(TravelTest, TheBannerOnAPlainNamesTheNobleTheDuelFights) {
    struct Case {
        const char* name;
        std::uint16_t terrain;
        bool percival_there;
        const char* banner;  // nullptr: no banner, no duel offered
        bool battle;
    };
    const Case cases[] = {
        {"ruler first, then a rival", kTerrainPlain, true, "bearing the coat of arms of Lord Percival.", false},
        {"the ruler alone", kTerrainPlain, false, nullptr, false},
        {"the ruler alone in a forest", kTerrainForest, false, nullptr, true},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        before_d3(c.terrain);
        init_player(v->k.roster[1], "Percival", "Percival", false, false, true, "3/1/99");
        v->k.roster[0].location = "D3";  // King Uther, first in the roster
        v->k.roster[1].location = c.percival_there ? "D3" : "K8";
        v->st.roster_count = 3;
        force({any(10)});  // no free move on the plain
        std::string screen = walk("e\r\r\r\r\r\r");
        EXPECT_EQ(me().location, "D3");
        EXPECT_EQ(v->st.rival_met, c.banner != nullptr);
        EXPECT_EQ(count(screen, "fluttering banner"), c.banner != nullptr ? 1 : 0);
        if (c.banner != nullptr) {
            EXPECT_NE(screen.find(c.banner), std::string::npos);
            EXPECT_EQ(screen.find("Uther"), std::string::npos);
            // The gauntlet flung at once, with a purse too light to wager.
            std::ofstream(h.dir / "vd2/textmsg1.vdl", std::ios::binary | std::ios::app)
                << "@FARMERS_DAUGHTER\n<<FARMERS_DAUGHTER>>\n~\n@TITTERING\n<<TITTERING>>\n~\n"
                << "@SCORNED\n<<SCORNED>>\n~\n";
            me().purse = 0;
            std::string duel_screen = play("  ", [&] { duel(*v); }).substr(screen.size());
            EXPECT_NE(duel_screen.find("<<SCORNED>>"), std::string::npos);
            EXPECT_NE(duel_screen.find("challenge him to test steel"), std::string::npos);
            EXPECT_NE(duel_screen.find("Lord Percival comes stumbling out of his tent"), std::string::npos);
            EXPECT_EQ(duel_screen.find("Uther"), std::string::npos);
        }
        EXPECT_EQ(screen.find("You have encountered one of your rivals!") != std::string::npos, c.battle);
    }
}

TEST_F(TravelTest, OldManWarnsAThreatenedNobleOncePerVisit) {
    struct Case {
        std::uint16_t flags;
        int good_deeds;
        bool warns;
    };
    // Either hired villain is enough for a warning, but the noble also needs at least 4 good
    // deeds. The last row shows that good deeds alone bring no one when no villain is out.
    const Case cases[] = {{kFlagHighwaymenOut, 4, true}, {kFlagCutpurseOut, 4, true}, {kFlagCutpurseOut, 3, false},
                          {0, 10, false}};
    for (const Case& c : cases) {
        SetUp();
        before_d3(kTerrainPlain);
        me().flags |= c.flags;
        me().good_deeds = static_cast<std::int16_t>(c.good_deeds);
        force({exactly(10, 9)});
        std::string screen = walk("e\r\r\r");
        EXPECT_EQ(screen.find("too late already, but if thou shouldst travel to Q7 and type") != std::string::npos,
                  c.warns);
    }
    // The same visit, a new day's first move: he does not come again.
    me().location = "C3";
    // SetUp is deliberately not run between the two walks below, so what the visit remembers
    // carries over from the first to the second. The loop's last case gave no warning, which
    // leaves the first walk free to give one.
    me().moves_used = 0;
    me().flags |= kFlagCutpurseOut;
    me().good_deeds = 4;
    h.console.screen.clear();
    force({exactly(10, 9)});
    EXPECT_NE(walk("e\r\r\r").find("familiar-looking old man"), std::string::npos);
    me().location = "C3";
    me().moves_used = 0;
    h.console.screen.clear();
    force({exactly(10, 9)});
    EXPECT_EQ(walk("e\r\r\r").find("familiar-looking old man"), std::string::npos);
}

// The price is one potion for the noble and one for each knight taken, so an escort of 4 costs 5.
// The other 6 knights join the garrison of the square being left, and arriving clears
// `duel_fought`.
TEST_F(TravelTest, PotionTripLeavesTheOtherKnightsBehind) {
    me().location = "D4";
    me().potions = 10;
    me().retinue = 10;
    v->st.duel_fought = true;
    force({any(26), exactly(10, 9)});
    std::string screen = quaff("4\rf6\ry\r");
    EXPECT_NE(screen.find("Thou art leaving behind 6 knights\r\n"), std::string::npos);
    EXPECT_NE(screen.find("The trip will cost thee 5 potions.\r\n"), std::string::npos);
    EXPECT_EQ(me().potions, 5);
    EXPECT_EQ(me().retinue, 4);
    EXPECT_EQ(at("D4").garrison, 6);
    EXPECT_EQ(me().location, "F6");
    EXPECT_EQ(me().moves_used, 1);
    EXPECT_TRUE(charted(me(), "F6"));
    EXPECT_FALSE(v->st.duel_fought);

    SetUp();
    // With no knights the escort question is skipped, so the keys begin with the square itself and
    // the trip costs a single potion.
    me().location = "D4";
    me().potions = 3;
    me().retinue = 0;
    force({any(26), exactly(10, 9)});
    screen = quaff("F6\ry\r");
    EXPECT_EQ(screen.find("How many knights"), std::string::npos);
    EXPECT_EQ(me().potions, 2);
    EXPECT_EQ(me().location, "F6");
}

// Six knights are left on D4 in each case. 5 + 6 gives 11, a lair's mark is not added to, and
// 32765 + 6 would pass the 16-bit signed limit, so it is held at 32767 instead of turning negative
// and reading as another kind of mark. The noble departs with 4 either way.
TEST_F(TravelTest, KnightsLeftBehindNeverDisturbAMark) {
    struct Case {
        const char* name;
        int before, after;
    };
    const Case cases[] = {
        {"abandoned knights join those already there", 5, 11},
        {"the dragon's lair keeps its mark", kDragonLairGarrison, kDragonLairGarrison},
        {"a full garrison stops short of wrapping", 32765, 32767},
    };
    for (const Case& c : cases) {
        SetUp();
        place("D4", kTerrainPlain, c.before);
        me().location = "D4";
        me().potions = 10;
        me().retinue = 10;
        force({any(26), exactly(10, 9)});
        quaff("4\rF6\ry\r");
        EXPECT_EQ(at("D4").garrison, c.after) << c.name;
        EXPECT_EQ(me().retinue, 4) << c.name;
        EXPECT_EQ(me().location, "F6") << c.name;
    }
}

// Both refusals come before any question about knights or destination, so the only key needed is
// the one that dismisses the message, and no potion is spent.
TEST_F(TravelTest, PotionsAreRefusedInCitiesAndUnderPatrols) {
    city("C3", "");
    me().location = "C3";
    me().potions = 5;
    std::string screen = quaff("\r");
    EXPECT_NE(screen.find("\"Thou mayest not quaff potions within city limits!"), std::string::npos);
    EXPECT_EQ(me().potions, 5);

    SetUp();
    place("C3", kTerrainForest, -1);
    me().location = "C3";
    me().potions = 5;
    screen = quaff("\r");
    EXPECT_NE(screen.find("Thou mayest not quaff potions in regions under the protection of"), std::string::npos);
    EXPECT_NE(screen.find(" King Uther "), std::string::npos);
    EXPECT_EQ(me().potions, 5);
    EXPECT_EQ(me().location, "C3");
}

// Nothing is paid and no knight is set down until the trip is confirmed with "y". Each way out,
// early or late, must leave potions, retinue, location and the garrison of D4 as they were.
TEST_F(TravelTest, PotionTripCanBeCalledOffOrRefused) {
    struct Case {
        const char* name;
        int potions, retinue;
        const char* keys;
        const char* seen;
    };
    // "XX" in either case returns to the menu, while "M" and "9Z" are not squares and only repeat
    // the question. Four knights need 5 potions, so holding 4 is refused. An escort of -1 would
    // work out at a price of 0 and is turned away too. The last row has potions enough for 5
    // knights, so it is the head count that stops it.
    const Case cases[] = {
        {"menu instead of a square", 10, 10, "4\rxx\r", "Where dost thou wish to go?"},
        {"not a square, then menu", 10, 10, "4\rM\r9Z\rXX\r", "Where dost thou wish to go?"},
        {"answer no", 10, 10, "4\rF6\rn", "Is this correct?"},
        {"quit to menu", 10, 10, "4\rF6\rq", "Is this correct?"},
        {"Enter means no", 10, 10, "4\rF6\r\r", "Is this correct?"},
        {"one potion per knight and one more", 4, 10, "4\r\r", "Thou hast not enough potions.\r\n"},
        {"a negative escort", 10, 10, "-1\r\r", "Thou hast not enough potions.\r\n"},
        {"more knights than are here", 10, 3, "5\r\r", "There are not that many warriors with thee!"},
    };
    for (const Case& c : cases) {
        SetUp();
        me().location = "D4";
        me().potions = static_cast<std::uint16_t>(c.potions);
        me().retinue = static_cast<std::uint16_t>(c.retinue);
        std::string screen = quaff(c.keys);
        EXPECT_NE(screen.find(c.seen), std::string::npos) << c.name;
        EXPECT_FALSE(ended) << c.name;
        EXPECT_EQ(me().potions, c.potions) << c.name;
        EXPECT_EQ(me().retinue, c.retinue) << c.name;
        EXPECT_EQ(me().location, "D4") << c.name;
        EXPECT_EQ(at("D4").garrison, 0) << c.name;
    }
}

// An escort of 9 costs all 10 potions whether or not the potion spoils. When it does, the party
// lands on a random square and some knights split off to the square that was typed.
TEST_F(TravelTest, AHeavyPurseSpoilsThePotion) {
    struct Case {
        const char* name;
        int purse, spoil_draw;
        int typed_garrison;
        bool spoils;
        int typed_after;
    };
    // The 499 row uses the lowest draw and still arrives, whereas at 3100 even the highest of the
    // 26 values spoils the trip. The strays obey the same rule as knights left behind: they add to
    // a garrison of 0 or more, 7 becoming 10, but a patrol's -1 stays as it is.
    const Case cases[] = {
        {"499 gold never spoils", 499, 0, 0, false, 0},
        {"600 gold and the lowest draw", 600, 0, 0, true, 3},
        {"3100 gold always spoils", 3100, 25, 0, true, 3},
        {"strays onto a city join its guard", 3100, 25, 7, true, 10},
        {"strays onto a patrol leave it standing", 3100, 25, -1, true, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        me().location = "D4";
        me().potions = 10;
        me().retinue = 9;
        me().purse = c.purse;
        if (c.typed_garrison > 0) city("G2", "", c.typed_garrison);
        else place("G2", kTerrainForest, c.typed_garrison);
        // The order matters: the spoiling draw, then column 7 (H) and row 2 for the landing
        // square, then the draw of 8 that here sends 3 of the 9 knights astray. The closing draw
        // of 10 belongs to the square reached. Its value is left open, so the purse, which an
        // event there might change, is not checked.
        if (c.spoils) force({exactly(26, c.spoil_draw), exactly(26, 7), exactly(10, 2), exactly(8, 0), any(10)});
        else force({exactly(26, c.spoil_draw), any(10)});
        std::string screen = quaff("9\rG2\ry\r\r\r\r");
        EXPECT_EQ(me().location, c.spoils ? "H2" : "G2") << c.name;
        EXPECT_EQ(me().retinue, c.spoils ? 6 : 9) << c.name;
        EXPECT_EQ(at("G2").garrison, c.typed_after) << c.name;
        EXPECT_EQ(me().potions, 0) << c.name;
        if (c.spoils) {
            EXPECT_NE(screen.find("My Lord, the potion hath gone BAD!"), std::string::npos) << c.name;
            EXPECT_NE(screen.find("3 of thy knights went where they should have"), std::string::npos) << c.name;
            EXPECT_NE(screen.find("and only 6 came with thee!"), std::string::npos) << c.name;
        }
    }
}

} // namespace
} // namespace vd

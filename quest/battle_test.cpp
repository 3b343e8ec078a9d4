// Battles: a field with no defenders won at once, knights committed beyond the
// defenders' number, the first bout without the run-or-fight question, the
// ransom, the plunder of a taken city, the rallied city, retreat with its
// pigeon, cowardice and desertion, the loser whisked to Camelot, the ruler's
// invincible guard outside Camelot, the throne's minimum, and the capture of
// free and dragon-left cities.
#include <gtest/gtest.h>

#include <fstream>

#include "justice/pigeons.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "quest/battle.h"
#include "tests/test_kingdom.h"
#include "visit/camelot_menu.h"

namespace vd::test {
namespace {

// Plays battles from a string of typed keys, then compares the screen text and the changed kingdom
// records with what the rules demand. The fixture puts the caller, Lord Gawain, and a rival, Lord
// Bors, on the same square, and a test adjusts knights, gold or a city before it starts. Where
// casualties matter, force() must come before play, since its draws are consumed in the order the
// battle asks for them. Some tests call SetUp again midway to begin a second case from a fresh
// kingdom.
class BattleTest : public KingdomTest {
public:
    void SetUp() override {
        KingdomTest::SetUp();
        // Opened for append so the passages already in the file survive. Each added passage prints
        // its own name in double angle brackets, so a test can tell which one was shown without
        // depending on real prose.
        std::ofstream(h.dir / "vd2/textmsg.vdl", std::ios::binary | std::ios::app)
            << "@HONORKING\n<<HONORKING>>\n~\n@PLOWSHARES\n<<PLOWSHARES>>\n~\n@BEATEM\n<<BEATEM>>\n~\n"
               "@DRAGONSPOOR\n<<DRAGONSPOOR>>\n~\n@CAPTURED\n<<CAPTURED>>\n~\n@UPTHINE\n<<UPTHINE>>\n~\n"
               "@ROUNDUP\n<<ROUNDUP>>\n~\n@FOLLY\n<<FOLLY>>\n~\n@RETREAT\n<<RETREAT>>\n~\n@PIGEONS\n<<PIGEONS>>\n~\n";
        std::ofstream(h.dir / "vd2/textmsg1.vdl", std::ios::binary | std::ios::app)
            << "@LEADERFATE\n<<LEADERFATE>>\n~\n@ROTINHELL\n<<ROTINHELL>>\n~\n";
        init_player(bors(), "Bors", "Bors", false, false, true, "3/1/99");
        bors().location = "C3";
        // Bors is written straight into slot 1 of the roster, so the count has to be set by hand
        // to cover him.
        v->st.roster_count = 3;
        // Both nobles must stand on one square, because a battle is fought where the caller is.
        // Tests that need Bors absent or elsewhere move him afterwards.
        me().location = "C3";
    }
    // Looks the record up through v on each call, so it stays usable after a test runs SetUp a
    // second time, where a reference kept from before might not.
    PlayerRecord& bors() { return v->k.roster[1]; }
    // The result is assigned only when fight_battle returns. If the visit ends inside the battle,
    // the earlier value stays, so such tests should check the records and not the result.
    std::string fight(const std::string& keys, const std::string& name = "Lord Bors") {
        return play(keys, [&] { result = fight_battle(*v, name); });
    }
    std::string capture(const std::string& keys) { return play(keys, [&] { capture_fief(*v); }); }
    // Reads the message file back in stored order, so sent[0] is the first pigeon in it. A file
    // that cannot be read gives an empty list, which a test may take as no pigeons sent.
    std::vector<PigeonMessage> pigeons() {
        std::vector<std::uint8_t> bytes;
        std::vector<PigeonMessage> out;
        if (!read_whole_file(h.dir / "vd2/messages.vdl", bytes)) return out;
        // Adding the record size to the offset, instead of subtracting it from the file size,
        // keeps the unsigned arithmetic from wrapping on a short file; a partial record at the end
        // is ignored.
        for (std::size_t at = 0; at + kPigeonRecordSize <= bytes.size(); at += kPigeonRecordSize)
            out.push_back(decode_pigeon(bytes.data() + at));
        return out;
    }
    bool result = false;
};

// With no defenders the battle is won before the knights question, so the one key typed answers a
// pause. The ransom moves purse, vault and potions whole: 5 + 120 = 125 coins, and the vault's
// starting 100 + 800 = 900.
TEST_F(BattleTest, ARivalWithNoKnightsIsBeatenAtOnceAndRansomed) {
    bors().retinue = 0;
    bors().purse = 120;
    bors().vault = 800;
    bors().potions = 4;
    me().purse = 5;
    std::string screen = fight(" ");
    EXPECT_TRUE(result);
    EXPECT_FALSE(ended);
    EXPECT_EQ(std::string::npos, screen.find("wilt thou risk"));
    EXPECT_NE(std::string::npos, screen.find("Thou hast captured Lord Bors\r\n"
                                             "As ransom, thou receivest the following : \r\n"
                                             "In thy opponent's purse are 120 coins\r\n"
                                             "And thy opponent had 800 gold coins in the vault.\r\n"
                                             "Thou hast also won 4 potions.\r\n"
                                             "Thy money will do thee little good outside of Camelot, however.\r\n"));
    EXPECT_EQ(125, me().purse);
    EXPECT_EQ(900, me().vault);
    EXPECT_EQ(4, me().potions);
    EXPECT_EQ(0, bors().purse);
    EXPECT_EQ(0, bors().vault);
    EXPECT_EQ(0, bors().potions);
    EXPECT_EQ("M5", bors().location);
    std::vector<PigeonMessage> sent = pigeons();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("Lord Bors", sent[0].recipient);
    EXPECT_EQ("Thou wast captured in battle!", sent[0].lines[0]);
    EXPECT_EQ("Lord Gawain", sent[0].sender);
}

// The raw name, control bytes included, must still match the noble in the roster; the screen gets
// it with the whole clear-screen sequence dropped, leaving plain Bors.
TEST_F(BattleTest, AnOpponentsNameReachesTheScreenOnlyAsPrintableText) {
    bors().noble_name = "Bo\x1b[2Jrs";
    bors().retinue = 0;
    std::string screen = fight(" ", "Lord Bo\x1b[2Jrs");
    EXPECT_TRUE(result);
    EXPECT_NE(std::string::npos, screen.find("Thou hast captured Lord Bors\r\n"));
    EXPECT_EQ(std::string::npos, screen.find("\x1b[2J"));
}

TEST_F(BattleTest, KnightsCommittedBeyondTheDefendersAreCutToTheirNumber) {
    bors().retinue = 5;
    me().retinue = 20;
    // Twelve knights are cut to five, so both draws run from 0 to 5, a bound of 6. The first draw
    // is the enemy's dead, the second the caller's: 5 - 5 = 0 defenders and 20 - 2 = 18 knights
    // remain.
    force({exactly(6, 5), exactly(6, 2)});
    std::string screen = fight("12\r ");
    EXPECT_TRUE(result);
    EXPECT_EQ(std::string::npos, screen.find("What do you do?"));  // never in the first bout
    EXPECT_NE(std::string::npos, screen.find("That would be unchivalrous, therefore 5 of\r\n"
                                             "thy knights are advancing upon the enemy.\r\n"));
    EXPECT_NE(std::string::npos, screen.find("     STATUS of the BATTLE\r\n"
                                             "    ~~~~~~~~~~~~~~~~~~~~~~\r\n"
                                             "   YOU               THEM\r\n"
                                             "     2     dead         5\r\n"
                                             "    18    remain        0\r\n"));
    EXPECT_EQ(18, me().retinue);
    EXPECT_EQ(0, bors().retinue);
}

TEST_F(BattleTest, RefusedCountsAreAskedAgain) {
    bors().retinue = 5;
    me().retinue = 20;
    force({exactly(6, 5), exactly(6, 0)});
    // 21 is more than the 20 knights owned and -3 is below zero. Both get the same refusal, and 5
    // is then accepted, so the question appears three times.
    std::string screen = fight("21\r-3\r5\r ");
    EXPECT_TRUE(result);
    EXPECT_EQ(2, count(screen, "You don't HAVE that many!\r\n\r\n"));
    EXPECT_EQ(3, count(screen, "How many of thy 20 knights wilt thou risk this battle? "));
}

TEST_F(BattleTest, ALoserWithNoKnightsIsWhiskedToCamelotAndLosesHisGold) {
    struct Case {
        const char* what;
        bool ruler;
    };
    for (Case c : {Case{"a Lord", false}, Case{"the ruler", true}}) {
        // Starts each case from a fresh kingdom; otherwise the gold and knights moved by the first
        // would spoil the second's sums.
        SetUp();
        if (c.ruler) crown_caller();
        bors().retinue = 50;
        me().retinue = 3;
        me().purse = 70;
        me().vault = 30;
        me().potions = 2;
        me().moves_used = 4;
        // All three knights fall while one defender does, so Bors keeps 49. With nobody left to
        // flee with, the loser is captured and his gold goes to Bors: 300 + 70 = 370 in the purse
        // and 100 + 30 = 130 in the vault.
        force({exactly(4, 1), exactly(4, 3)});
        std::string screen = fight("3\r ");
        EXPECT_FALSE(result) << c.what;
        EXPECT_NE(std::string::npos, screen.find("<<CAPTURED>>")) << c.what;
        EXPECT_NE(std::string::npos, screen.find("Thou art whisked back to Camelot!\r\n")) << c.what;
        EXPECT_EQ("M5", me().location) << c.what;
        // Defeat pushes the move count from 4 straight to 20, not to 5 as one spent move would.
        EXPECT_EQ(20, me().moves_used) << c.what;
        EXPECT_EQ(0, me().purse) << c.what;
        EXPECT_EQ(0, me().vault) << c.what;
        EXPECT_EQ(0, me().potions) << c.what;
        EXPECT_EQ(370, bors().purse) << c.what;
        EXPECT_EQ(130, bors().vault) << c.what;
        EXPECT_EQ(2, bors().potions) << c.what;
        EXPECT_EQ(49, bors().retinue) << c.what;
    }
}

TEST_F(BattleTest, ACityDefendedByGuardsAndItsLordIsTakenAndPlundered) {
    // The city's owner must be spelled as the noble's display name, since that is how the battle
    // links Bors to the guards here.
    CountyRecord& keep = city("C3", "Lord Bors", 4);
    keep.county_name = "Carbonek";
    keep.city->tax_on_hand = 101;
    keep.city->tax_rate = 20;
    bors().retinue = 3;
    me().retinue = 30;
    // Four guards and three of Bors's knights make seven defenders, matched by the seven
    // committed, hence the bound of 8. All seven fall, which empties both the garrison and the
    // retinue.
    force({exactly(8, 7), exactly(8, 1)});
    // After the count and a pause, the s spares the city's leaders, which is what sets the flag
    // checked below.
    std::string screen = fight("7\r s ");
    EXPECT_TRUE(result);
    EXPECT_NE(std::string::npos, screen.find("Lord Bors hast rallied both retinue and city guards"));
    EXPECT_NE(std::string::npos, screen.find("The total number of defenders is 7"));
    EXPECT_NE(std::string::npos, screen.find("Thou hast captured Lord Bors\r\n"));
    EXPECT_NE(std::string::npos, screen.find("Thou hast captured Carbonek!\r\n"
                                             "Please relax whilst thy lackeys plunder and pillage!\r\n"
                                             "Half the city treasury was stolen during\r\n"
                                             "the battle, but thou hast won 50 gold\r\n"
                                             "pieces from the remainder.\r\n"));
    EXPECT_EQ("Lord Gawain", keep.city->owner);
    EXPECT_EQ(0, keep.garrison);
    // The coffers are emptied though the victor gains just half, rounded down: 101 / 2 = 50, and
    // the rest counts as stolen.
    EXPECT_EQ(0, keep.city->tax_on_hand);
    EXPECT_TRUE(keep.city->city_flags & kCityLeadersSpared);
    EXPECT_EQ(300 + 300 + 50, me().purse);  // his own, the ransom, half the coffers
    std::vector<PigeonMessage> sent = pigeons();
    // Bors gets two messages, one for his own capture and then one for the loss of the city.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("Carbonek at C3 was taken!", sent[1].lines[1]);
}

TEST_F(BattleTest, ALostDefenceOfACityLeavesTheSurvivorsWhereTheyStood) {
    // Bors away: the survivors are the city's guard.
    city("C3", "Lord Bors", 10);
    bors().location = "Q8";
    bors().retinue = 40;
    me().retinue = 2;
    // Two of the ten guards fall, leaving 8 in the garrison. Bors's 40 knights are on another
    // square and must neither fight nor be counted.
    force({exactly(3, 2), exactly(3, 2)});
    fight("2\r ");
    EXPECT_FALSE(result);
    EXPECT_EQ(8, at("C3").garrison);
    EXPECT_EQ(40, bors().retinue);

    // Bors at home: all survivors stand in his retinue.
    SetUp();
    city("C3", "Lord Bors", 10);
    bors().retinue = 5;
    me().retinue = 2;
    // Ten guards and five knights make 15 defenders; one falls, and the 14 left all end up in his
    // retinue, with the garrison at 0.
    force({exactly(3, 1), exactly(3, 2)});
    fight("2\r ");
    EXPECT_EQ(0, at("C3").garrison);
    EXPECT_EQ(14, bors().retinue);
}

TEST_F(BattleTest, ARetreatCostsAtMostAQuarterAndTellsTheDefender) {
    place("C3", kTerrainPlain);
    bors().retinue = 50;
    me().retinue = 40;
    me().flags |= kFlagExpert;  // the flight's march without the compass passage
    // First bout: 10 committed, 4 of theirs and 6 of ours fall; then the retreat
    // loses 7 of 34 (at most a quarter: a draw below 35 / 4).
    force({exactly(11, 4), exactly(11, 6), exactly((34 + 1) / 4, 7)});
    // The r answers the run-or-fight question, which is first asked before the second bout. The +
    // at the end stays put when the flight offers a march.
    std::string screen = fight("10\rr  +\r");
    EXPECT_FALSE(result);
    EXPECT_EQ(1, count(screen, "What do you do?"));
    EXPECT_NE(std::string::npos, screen.find("<<ROUNDUP>>"));
    EXPECT_NE(std::string::npos, screen.find("     REPORT on the RETREAT\r\n"));
    EXPECT_NE(std::string::npos, screen.find("     7     dead         0\r\n    27    remain       46"));
    EXPECT_NE(std::string::npos, screen.find("Direction? (+ to remain)"));  // the flight
    EXPECT_EQ(27, me().retinue);
    EXPECT_EQ(46, bors().retinue);
    std::vector<PigeonMessage> sent = pigeons();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("Your Grace, thou wast attacked at C3", sent[0].lines[0]);
    EXPECT_EQ("and 4 of thy knights were slain!", sent[0].lines[1]);
    // The message adds the losses of the bout and of the retreat: 6 + 7 = 13. The four on the line
    // before are Bors's own dead.
    EXPECT_EQ("Thy knights slew 13 of the vile enemy", sent[0].lines[2]);
    EXPECT_EQ("and the scurvy coward ran away!  It was", sent[0].lines[3]);
}

// The keys run out and the caller hangs up at a question of the battle: what
// the records then hold is what the visit saves, every bout fought so far
// counted on both sides.
TEST_F(BattleTest, AHangUpMidBattleKeepsEveryBoutsDeadOnBothSides) {
    struct Case {
        const char* keys;
        int mine, theirs;  // knights when the visit ends
    } cases[] = {
        {"10\r", 34, 46},   // at the run-or-fight question after the first bout
        {"10\rr", 27, 46},  // at the key pause after the retreat's losses
    };
    for (const Case& c : cases) {
        SetUp();
        place("C3", kTerrainPlain);
        bors().retinue = 50;
        me().retinue = 40;
        force({exactly(11, 4), exactly(11, 6), exactly((34 + 1) / 4, 7)});
        fight(c.keys);
        EXPECT_TRUE(ended) << c.keys;
        EXPECT_EQ(c.mine, me().retinue) << c.keys;
        EXPECT_EQ(c.theirs, bors().retinue) << c.keys;
    }
}

TEST_F(BattleTest, AWarWonIsACoronationEvenWhenTheCallerHangsUpBeforeItIsTold) {
    me().location = "M5";
    me().retinue = 20;
    at("M5").garrison = 5;
    force({exactly(6, 5), exactly(6, 0)});  // the five guards fall, none of ours
    fight("15\r", "King Uther");  // the pause after the last bout is answered by hanging up
    EXPECT_TRUE(ended);
    EXPECT_EQ("King Gawain", v->st.ruler_display);
    EXPECT_EQ("", crown_fault(*v));
}

TEST_F(BattleTest, ANobleConfinedToCamelotWhoLosesTheWarStaysThere) {
    me().location = "M5";
    me().flags |= kFlagConfined | kFlagExpert;
    me().retinue = 20;
    at("M5").garrison = 30;
    // First bout: 15 committed, none fall on either side; then the run costs 3.
    force({exactly(16, 0), exactly(16, 0), exactly(21, 3)});
    std::string screen = fight("15\rr e\r", "King Uther");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, screen.find("You have nowhere to run, therefore King Uther\r\n"));
    EXPECT_EQ(std::string::npos, screen.find("Direction?")) << "no flight out of Camelot";
    EXPECT_EQ("M5", me().location);
    EXPECT_EQ(17, me().retinue);
    EXPECT_EQ(30, at("M5").garrison);
}

// Committing no knights is a legal answer but a shameful one: two warnings, then desertion. No
// bout is fought, so no draws are forced, and Bors ends with 10 + 12 = 22 knights.
TEST_F(BattleTest, ThreeCowardlyAnswersHandTheRetinueToTheEnemy) {
    bors().retinue = 10;
    me().retinue = 12;
    std::string screen = fight("0\r0\r0\r ");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, screen.find("Your knights grow restive at your display of cowardice.\r\n"));
    EXPECT_NE(std::string::npos, screen.find("Your retinue threatens to abandon you it you continue to shame them.\r\n"));
    EXPECT_NE(std::string::npos, screen.find("Your knights have abandoned you and driven you away in disgrace!\r\n"
                                             "They have joined the forces of Lord Bors!\r\n"));
    EXPECT_EQ(0, me().retinue);
    EXPECT_EQ(22, bors().retinue);
    EXPECT_EQ("M5", me().location);
}

TEST_F(BattleTest, TheRulersGuardCannotFallOutsideCamelot) {
    PlayerRecord& uther = v->k.roster[0];
    uther.location = "C3";
    uther.retinue = 10;
    me().retinue = 40;
    me().flags |= kFlagExpert;
    // The first draw would kill nine of the ten guards, yet the report must show ten remaining and
    // Uther's retinue must not shrink. The caller's three losses do count, leaving 37.
    force({exactly(11, 9), exactly(11, 3), exactly(37 / 4, 1)});
    std::string screen = fight("10\rf10\r", "King Uther");
    // The third bout's question is answered by hanging up.
    EXPECT_NE(std::string::npos, screen.find("Be thou warned that the king's personal guards are INVINCIBLE!\r\n"));
    EXPECT_EQ(2, count(screen, "<<FOLLY>>"));
    EXPECT_EQ(2, count(screen, "remain       10"));
    EXPECT_EQ(std::string::npos, screen.find("That would be unchivalrous"));
    EXPECT_EQ(10, uther.retinue);
    EXPECT_TRUE(uther.flags & kFlagRuler);
}

// Beating the ruler leads to a coronation in place of a ransom, so Uther keeps his 500 coins. The
// 0 typed after the pause posts no guard.
TEST_F(BattleTest, ARulerWithNoKnightsBeatenOnTheRoadLosesTheCrownButNoRansom) {
    PlayerRecord& uther = v->k.roster[0];
    uther.location = "C3";
    uther.retinue = 0;
    uther.purse = 500;
    me().retinue = 20;
    std::string screen = fight(" 0\r", "King Uther");
    EXPECT_TRUE(result);
    EXPECT_NE(std::string::npos, screen.find("Thou art whisked back to Camelot for the coronation."));
    EXPECT_EQ(std::string::npos, screen.find("As ransom"));
    EXPECT_EQ(500, uther.purse);
    EXPECT_EQ("M5", uther.location);
    EXPECT_EQ("M5", me().location);
    EXPECT_EQ("", crown_fault(*v));
}

TEST_F(BattleTest, FewerThanFifteenKnightsWillNotFightTheRuler) {
    PlayerRecord& uther = v->k.roster[0];
    uther.location = "C3";
    uther.retinue = 10;
    me().retinue = 14;
    me().flags |= kFlagExpert;
    force({exactly(11, 0), exactly(11, 0), exactly(15 / 4, 0)});
    // The first bout is allowed with 14 knights. Choosing f afterwards does not lead to a second
    // one: the knights refuse and the retreat follows, with its loss drawn below (14 + 1) / 4 = 3.
    std::string screen = fight("10\rf  +\r", "King Uther");
    EXPECT_NE(std::string::npos, screen.find("realizing there are but 14 of them left alive."));
    EXPECT_NE(std::string::npos, screen.find("<<ROUNDUP>>"));
    EXPECT_FALSE(result);
}

TEST_F(BattleTest, WarOnCamelotDemandsFifteenAndAnEmptyPalaceFallsAtOnce) {
    me().location = "M5";
    me().retinue = 20;
    at("M5").garrison = 30;
    v->st.beggar_rest = true;  // the menu's pass draws nothing before the battle
    force({exactly(16, 0), exactly(16, 0)});
    // Goes through the menu, where w declares war. Three knights are refused and fifteen accepted,
    // which gives the two draws their bound of 16.
    std::string screen = play("w3\r15\r", [&] { camelot_menu(*v); });
    EXPECT_NE(std::string::npos,
              screen.find("You must risk at LEAST fifteen knights if you expect to win the throne!\r\n"))
        << screen;

    SetUp();
    me().location = "M5";
    me().retinue = 20;
    at("M5").garrison = 0;
    v->st.beggar_rest = true;
    // An empty palace asks for no knights to risk, so the 7 answers the guard question after the
    // victory: 7 are posted at M5 and 20 - 7 = 13 stay with the new king.
    screen = play("w 7\r ", [&] { camelot_menu(*v); });
    EXPECT_EQ(std::string::npos, screen.find("wilt thou risk"));
    EXPECT_NE(std::string::npos, screen.find("THOU ART VICTORIOUS!"));
    EXPECT_EQ("King Gawain", v->st.ruler_display);
    EXPECT_EQ(7, at("M5").garrison);
    EXPECT_EQ(13, me().retinue);
    EXPECT_EQ("", crown_fault(*v));
    // The menu's pause after a won war keeps the outcome readable.
    EXPECT_FALSE(ended);
}

TEST_F(BattleTest, AFreeCityCaptureThatFailsCostsNoKnightsButTheMove) {
    city("C3", "", 0).county_name = "Bogsbury";
    me().retinue = 1;
    me().moves_used = 3;
    // The townsfolk number the draw plus two, as the next test's ten from a draw of 8 shows, so
    // even a draw of 0 is too many for a single knight.
    force({exactly(9, 0)});
    std::string screen = capture(" ");
    EXPECT_NE(std::string::npos, screen.find("They have proven to be too powerful for thy small band of warriors.\r\n"
                                             "Thou art driven from Bogsbury and thou art\r\n"
                                             "lucky to escape with thy life!\r\n"));
    EXPECT_EQ(1, me().retinue);
    EXPECT_EQ("", at("C3").city->owner);
    EXPECT_EQ(4, me().moves_used);
}

TEST_F(BattleTest, AFreeCityTakenByStrengthIsGuardedAtOnce) {
    city("C3", "", 0).county_name = "Bogsbury";
    me().retinue = 10;
    force({exactly(9, 8)});  // ten townsfolk, and Gawain has ten
    // An equal number is enough to win. The k denies the leaders mercy, so the spared flag must
    // stay clear, and the 4 moves four knights from the retinue to the garrison.
    std::string screen = capture("k 4\r 1\r ");
    EXPECT_NE(std::string::npos, screen.find("<<BEATEM>>"));
    EXPECT_NE(std::string::npos, screen.find("It would be wise to post a guard, Sire\r\n"));
    EXPECT_NE(std::string::npos, screen.find("How many guards wouldst thou have protecting thy city?"));
    EXPECT_EQ("Lord Gawain", at("C3").city->owner);
    EXPECT_EQ(4, at("C3").garrison);
    EXPECT_EQ(6, me().retinue);
    EXPECT_FALSE(at("C3").city->city_flags & kCityLeadersSpared);
    EXPECT_EQ(1, me().moves_used);
}

// A reigning caller does not take these cities for himself. Being honoured by the free city leaves
// the move count at 2, while the liberation spends a move and pays half of the 900 in the coffers:
// 300 + 450 = 750.
TEST_F(BattleTest, TheRulerHonoursAFreeCityAndLiberatesTheDragonsLeavings) {
    crown_caller();
    city("C3", "", 0);
    me().moves_used = 2;
    std::string screen = capture(" ");
    EXPECT_NE(std::string::npos, screen.find("<<HONORKING>>"));
    EXPECT_EQ(2, me().moves_used);

    SetUp();
    crown_caller();
    CountyRecord& left = city("C3", "The Dragon", 0);
    left.county_name = "Wyrmhold";
    left.city->tax_on_hand = 900;
    screen = capture("  ");
    EXPECT_NE(std::string::npos, screen.find("<<DRAGONSPOOR>>"));
    EXPECT_NE(std::string::npos, screen.find("Thou hast liberated Wyrmhold!\r\n"));
    EXPECT_NE(std::string::npos, screen.find("dragon, but you manage to locate 450 gold\r\n"));
    EXPECT_EQ("", left.city->owner);
    EXPECT_EQ(750, me().purse);
    EXPECT_EQ(1, me().moves_used);
    // The city's former owner was the dragon and not a noble, so no pigeon goes out.
    EXPECT_TRUE(pigeons().empty());
}

} // namespace
} // namespace vd::test

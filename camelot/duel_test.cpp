// The duel: every answer of the rival with its stake arithmetic, the best of
// three with its progress lines, both endings with their pigeons, the arms
// outcomes and jousting passages that never repeat within a duel.
#include "camelot/duel.h"

#include <gtest/gtest.h>

#include "door/output.h"
#include "tests/trade_kingdom.h"

namespace vd {
namespace {

using test::any;
using test::Draw;
using test::exactly;
using test::TradeTest;

// Two jousting passages the challenger wins with: 0 and 1.
const std::vector<Draw> kTwoWins = {exactly(6, 0), exactly(6, 1)};

// Puts the caller on C3 with a rival already met and fights whole duels from scripted keys and
// forced draws. fight sets both sides' wealth first, so a test can work out the stakes and final
// purses by hand, and the tests then compare screen, records and posted pigeons with those
// figures. Draws are used up in order, one for each jousting passage tried, so a repeated passage
// needs an extra one.
class DuelTest : public TradeTest {
public:
    void SetUp() override {
        TradeTest::SetUp();
        me().location = "C3";
        v->st.rival_met = true;
    }
    // Sets both purses, then fights the duel with `keys` after the opening
    // key pause; the jousts are chosen and the rounds go as `rounds` says.
    std::string fight(std::int32_t gold, std::uint16_t potions, std::int32_t rival_gold,
                      std::uint16_t rival_potions, const std::string& answer,
                      const std::vector<Draw>& rounds = kTwoWins) {
        me().purse = gold;
        me().potions = potions;
        mordred().purse = rival_gold;
        mordred().potions = rival_potions;
        force(rounds);
        // The first space answers the pause that ends the challenge and j picks the joust. A full
        // match of three rounds has three passage pauses, two progress pauses and a closing one,
        // so eight spaces leave some to spare.
        return play(" " + answer + "j" + std::string(8, ' '), [&] { duel(*v); });
    }
};

TEST_F(DuelTest, RivalsAnswerAndTheStakes) {
    // One answer of the rival with the arithmetic it should lead to. The rounds default to two
    // wins, so in the fought cases the caller's final wealth is whatever was not staked plus both
    // stakes.
    struct Case {
        const char* name;
        std::int32_t gold;
        std::uint16_t potions;
        std::int32_t rival_gold;
        std::uint16_t rival_potions;
        const char* answer;
        const char* seen;
        bool fought;
        // The stakes as the victory shows them, and what each keeps at the end.
        std::int32_t my_stake_gold;
        // The stake fields are compared only when the duel is fought; the other rows fill them
        // with zeros.
        unsigned my_stake_potions;
        std::int32_t their_stake_gold;
        unsigned their_stake_potions;
        // The rival loses every fought case here, so these two are simply what was held back from
        // the stake, including any change.
        std::int32_t rival_gold_after;
        unsigned rival_potions_after;
        std::int32_t gold_after;
        unsigned potions_after;
    };
    // Worked through for the offer taken: 500 gold meets 100 gold and 2 potions. The caller has no
    // potions and adds 50 gold for them, staking 150 and keeping 350. Winning returns the 150 and
    // brings 100 gold and 2 potions, which makes 600 and 2.
    const Case cases[] = {
        {"worth 200 is enough", 150, 2, 1000, 10, "", "You interpret this as acceptance.", true,
         150, 2, 150, 2, 850, 8, 300, 4},
        {"worth 195 is scorned", 170, 1, 1000, 10, "", "<<SCORNED>>", false, 0, 0, 0, 0, 1000, 10, 170, 1},
        {"gold for the potions the rival lacks", 300, 4, 1000, 0, "",
         "pieces of gold for each potion that I am shy,", true, 300, 4, 400, 0, 600, 0, 700, 4},
        {"potions for the gold, with change", 300, 4, 10, 20, "",
         "\"Therefore I am putting up 16 potions and 10 pieces of gold.\"", true, 300, 4, 10, 16, 10, 4, 310, 20},
        {"a poorer rival's offer taken", 500, 0, 100, 2, "y", "Is this good enough?\" (y/N)", true,
         150, 0, 100, 2, 0, 0, 600, 2},
        {"the challenger's potions cover a shortfall of gold", 100, 10, 130, 1, "y", "I offer all I have, 130", true,
         100, 3, 130, 1, 0, 0, 250, 11},
        {"a poorer rival's offer refused", 500, 0, 100, 2, "n",
         "'Tis as I suspected, thou art a greedy knave without honor!", false, 0, 0, 0, 0, 100, 2, 500, 0},
        {"enter refuses", 500, 0, 100, 2, "\r", "greedy knave", false, 0, 0, 0, 0, 100, 2, 500, 0},
        {"a rival with nothing", 500, 0, 0, 0, "", "I have no gold or", false, 0, 0, 0, 0, 0, 0, 500, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string screen = fight(c.gold, c.potions, c.rival_gold, c.rival_potions, c.answer);
        // The supplied keys must be enough on every path, including those where the duel is called
        // off early.
        EXPECT_FALSE(ended) << c.name;
        EXPECT_NE(screen.find(c.seen), std::string::npos) << c.name;
        EXPECT_TRUE(v->st.duel_fought) << c.name;
        EXPECT_EQ(mordred().purse, c.rival_gold_after) << c.name;
        EXPECT_EQ(mordred().potions, c.rival_potions_after) << c.name;
        EXPECT_EQ(me().purse, c.gold_after) << c.name;
        EXPECT_EQ(me().potions, c.potions_after) << c.name;
        // When no duel takes place, the terms must not be offered and no news may go out. The
        // purses were already compared above, so the refund is covered too.
        if (!c.fought) {
            EXPECT_EQ(screen.find("<<OKTERMS>>"), std::string::npos) << c.name;
            EXPECT_TRUE(pigeons().empty()) << c.name;
            continue;
        }
        EXPECT_NE(screen.find(format_line("Thou receivest thy own wager of %d gold pieces and %u potions,",
                                          c.my_stake_gold, c.my_stake_potions)),
                  std::string::npos)
            << c.name;
        EXPECT_NE(screen.find(format_line("as well as thy opponent's bet of %d gold pieces and %u potions.",
                                          c.their_stake_gold, c.their_stake_potions)),
                  std::string::npos)
            << c.name;
    }
}

TEST_F(DuelTest, ThreeRoundsWonLostWon) {
    // Passage 0 again is drawn anew: no passage is shown twice.
    std::string screen = fight(300, 0, 1000, 0, "", {exactly(6, 0), exactly(6, 3), exactly(6, 0), exactly(6, 1)});
    EXPECT_FALSE(ended);
    // Exactly one showing of each passage proves that the repeated draw of 0 was thrown away and
    // not told again.
    for (const char* passage : {"<<JOUST0>>", "<<JOUST3>>", "<<JOUST1>>"}) EXPECT_EQ(count(screen, passage), 1) << passage;
    EXPECT_NE(screen.find("Thou hast thus far won 1 out of 1."), std::string::npos);
    EXPECT_NE(screen.find("Thou hast thus far won 1 out of 2."), std::string::npos);
    // Two lines for three rounds: the deciding round announces the result instead of a score.
    EXPECT_EQ(count(screen, "Thou hast thus far"), 2);
    EXPECT_NE(screen.find("CONGRATULATIONS!!!  YOU WON!!!"), std::string::npos);
    EXPECT_NE(screen.find("Thou hast defeated Lord Mordred!"), std::string::npos);
    EXPECT_NE(screen.find("Thy purse containest 600 gp's, and thou hast 0 potions."), std::string::npos);
    EXPECT_NE(screen.find("companion, the farmer's daughter, beams up at you"), std::string::npos);
    // Both staked 300: the caller's whole purse, and 300 out of the rival's 1000. The winner
    // therefore ends with 600 and the loser with 700.
    EXPECT_EQ(me().purse, 600);
    EXPECT_EQ(mordred().purse, 700);
    std::vector<PigeonMessage> posted = pigeons();
    // The news goes to the absent loser alone; the caller has seen the result on the screen.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].recipient, "Lord Mordred");
    EXPECT_EQ(posted[0].lines[0], "Thy aide informs thee that while thou");
    EXPECT_EQ(posted[0].lines[2], "a duel to Lord Gawain");
    EXPECT_EQ(posted[0].lines[3], "costing thee 300 gp's and 0 Potions.");
    EXPECT_EQ(posted[0].sender, "Such is the price of intemperance!");
    // The closing words stay on the screen until a key is pressed.
    EXPECT_NE(screen.find("Press a Key", screen.find("dally a bit longer upon the plain.")), std::string::npos);
}

TEST_F(DuelTest, TwoLostRoundsEndTheDuel) {
    std::string screen = fight(300, 2, 1000, 5, "", {exactly(6, 3), exactly(6, 4), any(6)});
    EXPECT_FALSE(ended);
    EXPECT_NE(screen.find("Thou hast thus far lost 1 out of 1."), std::string::npos);
    EXPECT_EQ(count(screen, "Thou hast thus far"), 1);
    // The second loss settles the match, so a third passage must not appear.
    EXPECT_EQ(count(screen, "<<JOUST"), 2);
    EXPECT_NE(screen.find("THY OPPONENT HAST DEFEATED THEE!!!!"), std::string::npos);
    EXPECT_NE(screen.find("Thou hast been shamed before thy knights!"), std::string::npos);
    EXPECT_NE(screen.find("Thy opponent rides off with 300 of thy gold pieces and 2 of thy Potions!"), std::string::npos);
    EXPECT_NE(screen.find("Thy purse containest 0 gp's, and thou hast 0 potions."), std::string::npos);
    EXPECT_EQ(me().purse, 0);
    // The rival puts up 300 gold and 2 potions, leaving 700 and 3, then collects both stakes, 600
    // and 4, and so ends with 1300 and 7.
    EXPECT_EQ(mordred().purse, 1300);
    EXPECT_EQ(mordred().potions, 7);
    std::vector<PigeonMessage> posted = pigeons();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].lines[1], "Lord Gawain");
    EXPECT_EQ(posted[0].lines[3], "hast thus won 300 gp's and 2 potions.");
    EXPECT_EQ(posted[0].sender, "Thy honor is unsullied!");
}

TEST_F(DuelTest, EveryLineOfTheDuelFitsAndTheProgressIsCentred) {
    // The rival short of potions puts up gold: the offer is a line of its
    // own and breaks no word at the screen's edge.
    std::string screen = fight(300, 4, 1000, 0, "", {exactly(6, 0), exactly(6, 3), exactly(6, 1)});
    std::string said = line_with(screen, "saith thy opponent.");
    // Comparing the complete line shows that the offer which follows has not run on into it.
    EXPECT_EQ(said, "pieces of gold for each potion that I am shy,\" saith thy opponent.");
    EXPECT_LT(line_with(screen, "Therefore I am putting up").size(), 80u);
    // "Thou hast thus far won 1 out of 1." stands centred under the centred
    // jousting passage.
    for (const char* progress : {"Thou hast thus far won 1 out of 1.", "Thou hast thus far won 1 out of 2."}) {
        std::string line = line_with(screen, progress);
        std::size_t indent = line.find('T');
        // The line is padded with spaces, so its first T is where the text begins. The progress
        // text has 34 characters, which gives an indent of (80 - 34) / 2 = 23.
        EXPECT_EQ(indent, (80 - std::string(progress).size()) / 2) << line;
    }
}

TEST_F(DuelTest, AHangUpBeforeTheMatchIsDecidedLeavesBothPursesWhole) {
    // The keys run out at a prompt and the caller hangs up; what is in the
    // records then is what the visit saves.
    struct Case {
        const char* name;
        std::int32_t rival_gold;
        std::uint16_t rival_potions;
        const char* keys;
        bool settled;  // the match was decided before the cut
    };
    const Case cases[] = {
        {"at the choice of jousts or arms", 1000, 10, " ", false},
        {"at a poorer rival's offer", 100, 2, " ", false},
        {"after the rival's potions made change", 10, 20, " ", false},
        {"after the first round", 1000, 10, " j", false},
        {"at the progress line", 1000, 10, " j ", false},
        {"at the last key pause, the match decided", 1000, 10, " j   ", true},
    };
    for (const Case& c : cases) {
        SetUp();
        me().purse = 300;
        me().potions = 4;
        mordred().purse = c.rival_gold;
        mordred().potions = c.rival_potions;
        force(kTwoWins);
        std::string screen = play(c.keys, [&] { duel(*v); });
        ASSERT_TRUE(ended) << c.name;
        if (c.settled) {
            EXPECT_NE(screen.find("CONGRATULATIONS"), std::string::npos) << c.name;
            EXPECT_EQ(me().purse, 600) << c.name;
            EXPECT_EQ(me().potions, 8) << c.name;
            EXPECT_EQ(mordred().purse, 700) << c.name;
            EXPECT_EQ(pigeons().size(), 1u) << c.name;
            continue;
        }
        EXPECT_EQ(me().purse, 300) << c.name;
        EXPECT_EQ(me().potions, 4) << c.name;
        EXPECT_EQ(mordred().purse, c.rival_gold) << c.name;
        EXPECT_EQ(mordred().potions, c.rival_potions) << c.name;
        EXPECT_TRUE(pigeons().empty()) << c.name;
    }
}

TEST_F(DuelTest, OnlyANonRulingNobleOnTheSquareIsChallenged) {
    mordred().location = "D4";
    uther().location = "C3";  // the ruler is never challenged
    std::string screen = play(" ", [&] { duel(*v); });
    EXPECT_TRUE(v->st.duel_fought);
    // With the ruler alone on the square the duel returns before printing anything, yet the flag
    // checked above is set all the same.
    EXPECT_EQ(screen, "");

    // A Lady meets a Lady: the lad is her companion, and the rival is "her".
    SetUp();
    // The complement is an int, so it is cast back to the 16-bit width before it masks the flags.
    me().flags &= static_cast<std::uint16_t>(~kFlagMale);
    // Set by hand because duel chooses the companion from this title and not from the caller's
    // flags. The rival's pronouns come from the display name instead, so for Mordred clearing the
    // flag is enough.
    v->st.caller_title = "Lady";
    mordred().flags &= static_cast<std::uint16_t>(~kFlagMale);
    screen = fight(300, 0, 1000, 0, "");
    EXPECT_NE(screen.find("<<STRAPPING_FARM_LAD>>"), std::string::npos);
    EXPECT_NE(screen.find("you challenge her to test steel with"), std::string::npos);
    EXPECT_NE(screen.find("begins donning her battle trappings."), std::string::npos);
}

TEST_F(DuelTest, ArmsOutcomes) {
    struct Case {
        char mine;     // 1 mace, 2 net, 3 sword
        int theirs;    // the rival's draw, 0..2
        // 0 expects the bare key, 1 the ending A and 2 the ending B.
        int variant;
        const char* passage;
        bool won;
    };
    // All six untied pairings appear. Sword against net is listed with each of its three variants,
    // because there the variant changes who wins.
    const Case cases[] = {
        {'1', 1, 0, "<<DUEL1>>", false}, {'1', 2, 1, "<<DUEL2A>>", true}, {'2', 0, 1, "<<DUEL3A>>", true},
        {'2', 2, 0, "<<DUEL5>>", false}, {'3', 0, 1, "<<DUEL6A>>", false}, {'3', 1, 0, "<<DUEL7>>", true},
        {'3', 1, 1, "<<DUEL7A>>", true}, {'3', 1, 2, "<<DUEL7B>>", false},
    };
    for (const Case& c : cases) {
        SetUp();
        // A tie first (mace against mace), chosen again.
        force({exactly(3, 0), exactly(3, c.theirs), exactly(c.mine == '3' && c.theirs == 1 ? 3 : 2, c.variant)});
        bool won = false;
        // The first 1 and space play the tie and its pause; the arm under test and the last space
        // then play the round that counts.
        std::string screen = play(std::string("1 ") + c.mine + " ", [&] { won = arms_round(*v); });
        EXPECT_FALSE(ended) << c.passage;
        EXPECT_NE(screen.find("<<DUELTIE>>"), std::string::npos) << c.passage;
        EXPECT_NE(screen.find(c.passage), std::string::npos) << c.passage;
        EXPECT_EQ(won, c.won) << c.passage;
    }
}

} // namespace
} // namespace vd

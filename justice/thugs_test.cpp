// Hired thugs: the contract's bytes, hiring with its refunds and its
// questions, arming at arrival, both strikes with amulets, reach, the put-off
// first attempt and the apologies, and the pruning of the file.
#include "justice/thugs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "records/codec.h"
#include "tests/trade_kingdom.h"

namespace vd {
namespace {

using test::exactly;
using test::TradeTest;

// Drives hiring, arming, striking and pruning with scripted keys and checks the purses, the file,
// the pigeons and the screen. The caller is Gawain, the hirer in prepared contracts is Mordred,
// and the day is 3/1/99. Most tests write contracts straight to the file, arm them and then
// strike, so hiring is needed only where it is the subject. This helper gives them moves 4 and 8,
// which the reach test depends on. Because arming works once a visit, tests that run several cases
// call SetUp again between them.
ThugContract contract(const std::string& victim, char kind, int band, const std::string& hired_on = "3/1/99") {
    ThugContract c;
    c.victim = victim;
    c.thug_kind = kind;
    c.hired_on = hired_on;
    c.band = static_cast<std::int16_t>(band);
    c.first_move = 4;
    c.second_move = 8;
    c.hirer = "Lord Mordred";
    c.taunt = "Remember Camlann!";
    return c;
}

// Writes and reads the contract file directly, so a test can set up records that hiring would
// refuse, such as a band of 0 or an old date.
class ThugTest : public TradeTest {
public:
    // Replaces the whole file, so contracts from an earlier call are gone. The order of the list
    // is the order on file, which decides which contract is armed.
    void write_contracts(const std::vector<ThugContract>& contracts) {
        std::vector<std::uint8_t> bytes(contracts.size() * kThugContractSize);
        for (std::size_t i = 0; i < contracts.size(); ++i)
            encode_thug_contract(contracts[i], bytes.data() + i * kThugContractSize);
        std::string error;
        ASSERT_TRUE(replace_file(h.dir / "vd2" / "thugs.vdl", bytes, error)) << error;
    }
    // Gives an empty list when the file cannot be read, so "no contract was made" needs no file to
    // exist. The size check would show a record written only in part.
    std::vector<ThugContract> contracts() const {
        std::vector<std::uint8_t> bytes;
        std::vector<ThugContract> out;
        if (!read_whole_file(h.dir / "vd2" / "thugs.vdl", bytes)) return out;
        EXPECT_EQ(bytes.size() % kThugContractSize, 0u);
        for (std::size_t at = 0; at + kThugContractSize <= bytes.size(); at += kThugContractSize)
            out.push_back(decode_thug_contract(bytes.data() + at));
        return out;
    }
    // Arms `c` against the caller, as the arrival review would.
    void armed_with(const ThugContract& c) {
        write_contracts({c});
        // Works only on a visit that has not been armed yet. The check that follows stops this
        // helper early if the contract was not taken up, but does not end the test that called it.
        arm_thugs(*v);
        ASSERT_EQ(v->st.thug_mark, 1);
    }
    // Returns what the player saw. A strike waits for a key after each bout and once more at the
    // end, so the six blanks suit short fights and a long battle must pass more.
    std::string strike(bool cutpurse, const std::string& keys = "      ") {
        return play(keys, [&] { cutpurse ? cutpurse_strike(*v) : highwaymen_strike(*v); });
    }
};

TEST_F(ThugTest, ContractLayout) {
    // A band of -1 is never hired; it is used to show that the field keeps its sign.
    ThugContract c = contract("Gawain", 't', -1, "12/25/92");
    c.first_move = 3;
    c.second_move = 20;
    std::uint8_t bytes[kThugContractSize];
    // Filled with a value other than zero, so that the zeros found later must have been written by
    // the encoder and were not there by luck.
    std::memset(bytes, 0xAA, sizeof bytes);
    encode_thug_contract(c, bytes);
    // Reading the field as a C string also proves that a zero byte ends it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "Gawain");
    EXPECT_EQ(bytes[31], 't');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 32)), "12/25/92");
    // Both bytes of -1 are 0xFF, so this holds in either byte order.
    EXPECT_EQ(bytes[41], 0xFF);
    EXPECT_EQ(bytes[42], 0xFF);
    EXPECT_EQ(bytes[43], 3);
    EXPECT_EQ(bytes[44], 20);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 45)), "Lord Mordred");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 82)), "Remember Camlann!");
    // The last byte of the taunt and of the record: 82 + 76 - 1 = 157.
    EXPECT_EQ(bytes[157], 0);

    // Longer than its field of 76, so 75 characters survive and the last byte stays zero. The
    // fields before it must come back unharmed.
    c.taunt = std::string(90, 'x');
    encode_thug_contract(c, bytes);
    ThugContract back = decode_thug_contract(bytes);
    EXPECT_EQ(back.taunt, std::string(75, 'x'));
    EXPECT_EQ(back.band, -1);
    EXPECT_EQ(back.hirer, "Lord Mordred");
    EXPECT_EQ(back.hired_on, "12/25/92");
    EXPECT_EQ(back.victim, "Gawain");
}

TEST_F(ThugTest, HiringRefundsAndRefusals) {
    // Each case gives the purse before and after, the keys typed in the alley and a piece of the
    // text that must appear.
    struct Case {
        const char* name;
        std::int32_t purse;
        const char* keys;
        std::int32_t purse_after;
        const char* seen;
    };
    // The half refunds are worked out from the whole fee, rounded down: 300 - 75 + 37 = 262 for
    // one man, 2000 - 1125 + 562 = 1437 for fifteen, and 300 - 200 + 100 = 200 for the cutpurse.
    // The purses of 149 and 199 are each one coin short of the price.
    const Case cases[] = {
        {"nobody named keeps half of one highwayman's fee", 300, "l1\rMerlin\r ", 262,
         "There is no such person, but I will keep half the money for my trouble!\r\n"},
        {"nobody named keeps half of fifteen", 2000, "l15\rMerlin\r ", 2000 - 1125 + 562, "keep half the money"},
        {"nobody named keeps half the cutpurse's fee", 300, "ryMerlin\r ", 200, "keep half the money"},
        {"the ruler named returns the fee", 300, "l2\ruther\r ", 300,
         "Away with thee!  Think I be foolish enough to move against royalty?\r\nHe throws"},
        {"the ruler named returns the cutpurse's fee", 300, "ryUTHER\r ", 300, "He throws your money back at you"},
        {"too poor for two highwaymen", 149, "l2\r ", 149, "Thou art a Rogue"},
        {"too poor for a cutpurse", 199, "ry ", 199, "Thou art a Rogue"},
        {"no highwaymen after all", 300, "l16\r-1\r 0\r ", 300, "are quite annoyed for having been disturbed unnecessarily."},
        {"the cutpurse declined", 300, "rn ", 300, "are quite annoyed at having been disturbed unnecessarily."},
        {"the alley left", 300, "\r", 300, "(E)xit? : "},
    };
    for (const Case& c : cases) {
        // The framework calls this once for the whole test, so each case asks for its own fresh
        // visit and kingdom.
        SetUp();
        me().purse = c.purse;
        std::string screen = play(c.keys, [&] { hire_thugs(*v); });
        EXPECT_EQ(me().purse, c.purse_after) << c.name;
        EXPECT_NE(screen.find(c.seen), std::string::npos) << c.name;
        // None of these ways out may leave a record behind, whether or not money changed hands.
        EXPECT_TRUE(contracts().empty()) << c.name;
        EXPECT_FALSE(ended) << c.name;
    }
}

TEST_F(ThugTest, AContractThatCannotBeWrittenReturnsTheFee) {
    // A directory stands where the file should be, so the append cannot open it, while all the
    // questions before it still work.
    std::filesystem::create_directories(h.dir / "vd2" / "thugs.vdl");
    // Both villains are tried, because each has its own fee to return. The keys give valid moves 3
    // and 4 and an empty taunt, so the write is the only thing that can fail.
    for (const char* keys : {"l2\rmordred\r3\r4\r\r ", "rymordred\r3\r4\r\r "}) {
        me().purse = 300;
        std::string screen = play(keys, [&] { hire_thugs(*v); });
        EXPECT_EQ(me().purse, 300) << keys;
        EXPECT_NE(screen.find("thy gold is returned"), std::string::npos) << keys;
        // The cutpurse's closing words depend on a contract having been made, so they must be
        // missing here.
        EXPECT_EQ(screen.find("If my quarry"), std::string::npos) << keys;
        EXPECT_FALSE(ended) << keys;
    }
}

TEST_F(ThugTest, HighwaymenHiredWithTwoValidMoves) {
    // Enough for three men at 225 coins, with 75 left over, which is too little for the cutpurse
    // tried further down.
    me().purse = 300;
    // Moves below 1, of 1 or 2, a first of 20, a second not above the first
    // and one past 20 are all asked again.
    std::string keys = "l3\rmordred\r0\r 2\r20\r5\r5\r21\r9\rThou art doomed!\r";
    std::string screen = play(keys, [&] { hire_thugs(*v); });
    EXPECT_FALSE(ended);
    EXPECT_EQ(me().purse, 75);
    // The answers 0, 2, 20 and 5 take four questions, and only the last is accepted.
    EXPECT_EQ(count(screen, "Select the move for attempt #1?  "), 4);
    // The answers 5, 21 and 9 take three: 5 is not above the first move and 21 is past the end.
    EXPECT_EQ(count(screen, "Select the move for attempt #2?  "), 3);
    // Only the 2 earns this line. The 0 is rebuked instead, and the answers that are too high are
    // asked again without a word.
    EXPECT_EQ(count(screen, "Uh-uhnh!  Not enough time to sober up before battle!  Try again."), 1);
    EXPECT_NE(screen.find("Thy wit draws thee"), std::string::npos);
    EXPECT_NE(screen.find("So be it!"), std::string::npos);
    // The pause goes through the visit's clock, so the test can read how long was slept.
    EXPECT_GE(h.clock.slept, 2.0);
    // The ruffian's question breaks its line where a word ends, and the
    // answer typed after it still fits the screen.
    EXPECT_EQ(line_with(screen, "\"Whom doesest"), "\"Whom doesest thou wisht done in, m'Lord?  ");
    EXPECT_LT(line_with(screen, "SPIT on titles!").size(), 80u);
    std::vector<ThugContract> made = contracts();
    ASSERT_EQ(made.size(), 1u);
    // Typed in small letters, but stored as the roster spells it.
    EXPECT_EQ(made[0].victim, "Mordred");
    EXPECT_EQ(made[0].thug_kind, 't');
    EXPECT_EQ(made[0].band, 3);
    EXPECT_EQ(made[0].first_move, 5);
    EXPECT_EQ(made[0].second_move, 9);
    // The hirer is kept with the title, although the victim's name is kept without one.
    EXPECT_EQ(made[0].hirer, "Lord Gawain");
    EXPECT_EQ(made[0].hired_on, "3/1/99");
    EXPECT_EQ(made[0].taunt, "Thou art doomed!");

    // A cutpurse is appended behind it, and says where he may keep silent.
    screen = play("rymordred\r3\r4\r\r ", [&] { hire_thugs(*v); });
    EXPECT_EQ(me().purse, 75);  // too poor for the cutpurse
    // Now the fee of 200 can be paid, which leaves 50.
    me().purse = 250;
    screen = play("rymordred\r3\r4\r\r ", [&] { hire_thugs(*v); });
    EXPECT_NE(screen.find("If my quarry is in Camelot or has left Valdremor! by my second attempt,"), std::string::npos);
    EXPECT_EQ(me().purse, 50);
    made = contracts();
    // The refused try in between added nothing, and the highwaymen's contract still comes first.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].thug_kind, 'c');
    EXPECT_EQ(made[1].band, 0);
    EXPECT_EQ(made[1].taunt, "");
    EXPECT_FALSE(ended);
}

TEST_F(ThugTest, ArmingTakesTheCallersFirstContractOnce) {
    // Right kind and right victim, but no men. It is used in the second part, where it stands in
    // front of a good contract.
    ThugContract broken = contract("GAWAIN", 't', 0);
    // The first record is for somebody else. The second matches in spite of its small letter, and
    // the third must not be reached.
    write_contracts({contract("Percival", 't', 5), contract("gawain", 'c', 0), contract("Gawain", 't', 5)});
    // A flag left from an earlier visit, which arming has to clear because today's villain is a
    // cutpurse.
    me().flags |= kFlagHighwaymenOut;
    arm_thugs(*v);
    EXPECT_EQ(v->st.thug_mark, 1);
    EXPECT_EQ(me().flags & (kFlagHighwaymenOut | kFlagCutpurseOut), kFlagCutpurseOut);
    EXPECT_EQ(v->st.thug_first_move, 4);
    EXPECT_EQ(v->st.thug_second_move, 8);
    EXPECT_EQ(v->st.thug_hirer, "Lord Mordred");
    // A later status report in the same visit changes nothing.
    v->st.thug_mark = 2;
    arm_thugs(*v);
    EXPECT_EQ(v->st.thug_mark, 2);

    // A band of no highwaymen is never armed, though its kind is marked.
    SetUp();
    // The good contract behind the broken one is not armed either, because the search ends at the
    // first match.
    write_contracts({broken, contract("Gawain", 't', 5)});
    arm_thugs(*v);
    EXPECT_EQ(v->st.thug_mark, 0);
    EXPECT_EQ(v->st.thug_band, -1);
    EXPECT_EQ(me().flags & (kFlagHighwaymenOut | kFlagCutpurseOut), kFlagHighwaymenOut);

    SetUp();
    arm_thugs(*v);  // no file at all
    EXPECT_EQ(v->st.thug_mark, 0);
}

TEST_F(ThugTest, HighwaymenAgainstNoKnights) {
    me().location = "C3";
    // With no knights the smaller side is 0, so nobody can fall in the single bout and no random
    // outcome affects this test.
    me().retinue = 0;
    me().purse = 500;
    me().potions = 3;
    mordred().potions = 1;
    armed_with(contract("Gawain", 't', 4));
    std::string screen = strike(false);
    EXPECT_FALSE(ended);
    EXPECT_NE(screen.find("Thou hast been attacked by a band of 4 highwaymen!"), std::string::npos);
    // The battle loop tests its condition at the end, so one table is shown even though there is
    // nobody to fight.
    EXPECT_EQ(count(screen, "STATUS of the BATTLE"), 1);
    EXPECT_NE(screen.find("   0    dead       0"), std::string::npos);
    EXPECT_NE(screen.find("   0   remain      4"), std::string::npos);
    EXPECT_NE(screen.find("Thou hast no knights left to defend thee!"), std::string::npos);
    EXPECT_NE(screen.find("They spare thy life, but relieve thee of thy gold and potions."), std::string::npos);
    EXPECT_NE(screen.find("\"Remember Camlann!\""), std::string::npos);
    EXPECT_EQ(me().purse, 0);
    EXPECT_EQ(me().potions, 0);
    // Mordred had 1 potion and receives the caller's 3.
    EXPECT_EQ(mordred().potions, 4);
    EXPECT_EQ(v->st.thug_mark, 2);
    EXPECT_EQ(v->st.thug_band, -1);
    std::vector<PigeonMessage> posted = pigeons();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].recipient, "Lord Mordred");
    EXPECT_EQ(posted[0].date, "3/1/99");
    EXPECT_EQ(posted[0].lines[0], "Lord Gawain at C3");
    EXPECT_EQ(posted[0].lines[1], "was attacked by your highwaymen, who");
    // The report has to name the amounts from before the purse and the potions were emptied.
    EXPECT_EQ(posted[0].lines[2], "slew 0 knights.  They stole 500 coins,");
    EXPECT_EQ(posted[0].lines[3], "and delivered 3 potions to thee.");
    EXPECT_EQ(posted[0].sender, "Congratulations!");
}

TEST_F(ThugTest, HighwaymenBattleBouts) {
    // Fifteen against three: neither side ever loses more than three in a bout.
    for (std::uint32_t seed : {1u, 7u, 99u, 4242u}) {
        SetUp();
        seed_random(*v, seed);
        me().location = "C3";
        me().retinue = 3;
        armed_with(contract("Gawain", 't', 15));
        // The number of bouts differs from seed to seed, and each one waits for a key.
        std::string screen = strike(false, std::string(80, ' '));
        for (auto at = screen.find("dead"); at != std::string::npos; at = screen.find("dead", at + 1)) {
            // In the table four digits and four blanks stand before the word, so the caller's
            // losses begin 8 places to its left. The word and four more blanks put the other
            // side's losses 8 places to its right.
            int mine = std::stoi(screen.substr(at - 8, 4));
            int theirs = std::stoi(screen.substr(at + 8, 4));
            EXPECT_LE(mine, 3) << seed;
            EXPECT_LE(theirs, 3) << seed;
        }
        EXPECT_LE(me().retinue, 3) << seed;
    }

    // The victim slays them all at no cost: the hirer hears his mission failed.
    SetUp();
    me().location = "C3";
    me().purse = 500;
    armed_with(contract("Gawain", 't', 2));
    // The smaller side is 2, so each draw has three outcomes, 0 to 2. The first draw is the
    // highwaymen slain and the second the knights fallen, so both villains die in one bout at no
    // cost. Swapping the draws in the battle would break this.
    force({exactly(3, 2), exactly(3, 0)});
    std::string screen = strike(false);
    EXPECT_NE(screen.find("Thou hast slain the rogues!"), std::string::npos);
    // The line about the cost is left out when no knight was lost.
    EXPECT_EQ(screen.find("But alas, at a cost of"), std::string::npos);
    EXPECT_NE(screen.find("What a shame thou didst not own an amulet!"), std::string::npos);
    EXPECT_EQ(me().retinue, 20);
    // Beaten highwaymen take nothing.
    EXPECT_EQ(me().purse, 500);
    std::vector<PigeonMessage> posted = pigeons();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].lines[2], "slew 0 knights, but alas, they too");
    EXPECT_EQ(posted[0].lines[3], "were slain!  Thy mission hast failed.");
    EXPECT_EQ(posted[0].sender, "Better Luck Next Time!");
}

TEST_F(ThugTest, AmuletsTurnTheVillainsOnce) {
    // Holds what differs between the two villains: where each can strike, which amulet turns him
    // and how his message is worded.
    struct Case {
        const char* name;
        bool cutpurse;
        const char* square;
        std::uint16_t amulet;
        std::uint16_t retinue_after;
        const char* first_line;
        const char* third_line;
    };
    // Starting from 20 knights, the six highwaymen make 26 and the cutpurse makes 21.
    const Case cases[] = {
        {"highwaymen", false, "C3", kFlagAmuletHighwaymen, 26, "I was attacked by your highwaymen at C3",
         "my magic.  They hath told me thy name,"},
        {"a cutpurse", true, "B3", kFlagAmuletCutpurse, 21, "I was accosted by your cutpurse at B3",
         "my magic.  He hast told me thy name,"},
    };
    for (const Case& c : cases) {
        SetUp();
        // A cutpurse strikes only in a city, so the square has to become one first. The highwaymen
        // need it left as open land.
        if (c.cutpurse) city(c.square, "");
        me().location = c.square;
        me().purse = 400;
        // Both amulets are worn, so the test can show that only the matching one is used up.
        me().flags |= kFlagAmuletHighwaymen | kFlagAmuletCutpurse;
        // Hired on another day than today, so the date on the pigeon shows which of the two was
        // used.
        ThugContract hired = contract("Gawain", c.cutpurse ? 'c' : 't', c.cutpurse ? 0 : 6, "2/20/99");
        armed_with(hired);
        std::string screen = strike(c.cutpurse);
        EXPECT_NE(screen.find("sent by Lord Mordred"), std::string::npos) << c.name;
        EXPECT_EQ(me().retinue, c.retinue_after) << c.name;
        // The amulet saves the purse as well as the knights.
        EXPECT_EQ(me().purse, 400) << c.name;
        EXPECT_EQ(me().flags & c.amulet, 0) << c.name;
        const int both = kFlagAmuletHighwaymen | kFlagAmuletCutpurse;
        EXPECT_EQ(me().flags & both, both & ~c.amulet) << c.name << ": the other amulet stays";
        EXPECT_EQ(v->st.thug_band, -1) << c.name;
        std::vector<PigeonMessage> posted = pigeons();
        ASSERT_EQ(posted.size(), 1u) << c.name;
        EXPECT_EQ(posted[0].recipient, "Lord Mordred") << c.name;
        EXPECT_EQ(posted[0].sender, "Lord Gawain") << c.name;
        EXPECT_EQ(posted[0].lines[0], c.first_line) << c.name;
        EXPECT_EQ(posted[0].lines[2], c.third_line) << c.name;
        EXPECT_EQ(posted[0].lines[3], "and thou canst be assured of my wrath!") << c.name;
        // Dated like every pigeon, the day it is sent, not the day of hiring.
        EXPECT_EQ(posted[0].date, "3/1/99") << c.name;
    }
}

TEST_F(ThugTest, CutpurseTakesThePurseInACity) {
    city("B3", "");
    me().location = "B3";
    // An odd sum, to fix the rounding: Mordred gets 301 / 2 = 150 and goes from 10 to 160, while
    // the caller loses all 301.
    me().purse = 301;
    mordred().purse = 10;
    armed_with(contract("Gawain", 'c', 0));
    std::string screen = strike(true);
    EXPECT_NE(screen.find("Thou hast had thy gold snatched by a clever cutpurse!"), std::string::npos);
    EXPECT_NE(screen.find("he shouts back"), std::string::npos);
    EXPECT_NE(screen.find("\"Remember Camlann!\""), std::string::npos);
    EXPECT_EQ(me().purse, 0);
    EXPECT_EQ(mordred().purse, 160);
    std::vector<PigeonMessage> posted = pigeons();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].lines[0], "Lord Gawain at B3");
    EXPECT_EQ(posted[0].lines[1], "hast met mishap with thy cutpurse!");
    EXPECT_EQ(posted[0].lines[2], "301 gold pieces were taken, of which");
    EXPECT_EQ(posted[0].sender, "Congratulations!");
}

// The villains' reach at the two attempts: out of reach at the first, they
// wait for the second; out of reach at both, they apologise to the hirer.
TEST_F(ThugTest, ReachAtBothAttempts) {
    // The two squares are where the victim stands at the first and the second attempt. The sender
    // is null where the villains strike, since no apology is due then.
    struct Case {
        const char* name;
        bool cutpurse;
        const char* first_square;
        const char* second_square;
        bool struck;
        const char* sender;  // of the apology, when there is one
    };
    // B3 is made a city below, C3 is open land and M5 is Camelot, which shelters the victim from
    // both kinds.
    const Case cases[] = {
        {"highwaymen against a victim in a city twice", false, "B3", "M5", false, "The Highwaymen"},
        {"highwaymen at the second attempt on the road", false, "B3", "C3", true, nullptr},
        {"a cutpurse never strikes in Camelot", true, "M5", "M5", false, "Your Cutpurse"},
        {"a cutpurse and a victim on open land", true, "C3", "M5", false, "Your Cutpurse"},
        {"a cutpurse at the second attempt in a city", true, "C3", "B3", true, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        city("B3", "");
        me().purse = 100;
        armed_with(contract("Gawain", c.cutpurse ? 'c' : 't', c.cutpurse ? 0 : 3));
        me().location = c.first_square;
        // Equals the contract's first move, which is how the code tells a put-off attempt from the
        // last one.
        me().moves_used = 4;
        std::string first = strike(c.cutpurse);
        EXPECT_EQ(first, "") << c.name << ": nothing is seen at a put-off attempt";
        // Still armed: being out of reach once must not use up the contract.
        EXPECT_EQ(v->st.thug_mark, 1) << c.name;
        EXPECT_TRUE(pigeons().empty()) << c.name;

        me().location = c.second_square;
        // The second move, where the matter ends one way or the other.
        me().moves_used = 8;
        std::string second = strike(c.cutpurse);
        EXPECT_EQ(v->st.thug_mark, 2) << c.name;
        EXPECT_EQ(v->st.thug_band, -1) << c.name;
        // An apology goes to the hirer only; the victim sees nothing and does not learn of the
        // attempt.
        EXPECT_EQ(second.empty(), !c.struck) << c.name;
        std::vector<PigeonMessage> posted = pigeons();
        // One pigeon in either case, a report of the strike or an apology.
        ASSERT_EQ(posted.size(), 1u) << c.name;
        EXPECT_EQ(posted[0].recipient, "Lord Mordred") << c.name;
        if (c.sender != nullptr) {
            EXPECT_EQ(posted[0].sender, c.sender) << c.name;
            // The two apologies break their lines differently, so the victim's name stands in a
            // different phrase in each.
            EXPECT_EQ(posted[0].lines[1], c.cutpurse ? "but Lord Gawain" : "Lord Gawain wast within") << c.name;
        }
        EXPECT_FALSE(ended) << c.name;
    }
}

TEST_F(ThugTest, PruningDropsTheFinishedContractAndThoseAMonthOld) {
    // The four records cover both reasons for dropping and both for keeping: too old or finished,
    // and still within the month or a second contract against the same noble.
    write_contracts({contract("Percival", 't', 2, "1/30/99"),   // exactly 30 days before 3/1/99
                     contract("Bors", 'c', 0, "1/29/99"),       // 31 days
                     contract("Gawain", 't', 3), contract("GAWAIN", 'c', 0)});
    arm_thugs(*v);
    // Sets by hand the state a strike or an apology leaves behind, so the pruning is tested
    // without a fight.
    v->st.thug_mark = 2;
    v->st.thug_band = -1;
    prune_thugs(*v);
    std::vector<ThugContract> kept = contracts();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].victim, "Percival");
    // Only the first match is dropped. This later contract has the same victim and must wait for
    // another visit.
    EXPECT_EQ(kept[1].victim, "GAWAIN");
    EXPECT_EQ(v->st.thug_mark, 0);
    // The new contents pass through a second file, which must not be left lying there.
    EXPECT_FALSE(std::filesystem::exists(h.dir / "vd2" / "newthugs.vdl"));

    // An armed contract whose moves never came stays for the next visit.
    SetUp();
    write_contracts({contract("Gawain", 't', 3)});
    arm_thugs(*v);
    // The mark is 1 and the band still 3, so the contract does not count as finished.
    prune_thugs(*v);
    EXPECT_EQ(contracts().size(), 1u);

    // A record torn by a crash is dropped, and the sysop is told.
    SetUp();
    v->st.log_file = "sysmsgs.vd2";
    write_contracts({contract("Percival", 't', 3)});
    // Ten bytes behind one whole record. The stream is a temporary and closes at the end of the
    // statement, so the bytes are on disk before the pruning reads them.
    std::ofstream(h.dir / "vd2" / "thugs.vdl", std::ios::binary | std::ios::app) << "torn piece";
    prune_thugs(*v);
    // The whole record in front of the torn piece must survive.
    EXPECT_EQ(std::filesystem::file_size(h.dir / "vd2" / "thugs.vdl"), kThugContractSize);
    EXPECT_NE(h.log().find("vd2/thugs.vdl: partial record of 10 bytes dropped"), std::string::npos);
}

// A whole visit ends by pruning the file: a contract past its month is gone.
TEST(ThugVisit, SavedVisitPrunesTheThugFile) {
    // Runs the program from login to exit, to show that saving a visit really calls the pruning.
    test::Harness h;
    h.install_sample_kingdom();
    h.write_dorinfo("Gawain", "Orkney");
    std::vector<std::uint8_t> bytes(2 * kThugContractSize);
    // Neither victim is the caller, so age alone decides: 31 days is one too many and 30 is still
    // allowed.
    encode_thug_contract(contract("Lancelot", 't', 2, "1/29/99"), bytes.data());
    encode_thug_contract(contract("Galahad", 't', 2, "1/30/99"), bytes.data() + kThugContractSize);
    std::string error;
    ASSERT_TRUE(replace_file(h.path("vd2/thugs.vdl"), bytes, error)) << error;
    h.type(" ").type(" ").type("y").line_then("Lord").type("n").type("y").type("y");
    h.at("Enter your selection : ", "x");
    // The file is worth checking only if the visit ended in good order.
    ASSERT_EQ(h.run(), 0);
    ASSERT_TRUE(read_whole_file(h.path("vd2/thugs.vdl"), bytes));
    ASSERT_EQ(bytes.size(), kThugContractSize);
    EXPECT_EQ(decode_thug_contract(bytes.data()).victim, "Galahad");
}

} // namespace
} // namespace vd

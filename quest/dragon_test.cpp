// The dragon: its wrap-around wanderings, the first step clearing the old
// lair, redraws off Camelot, the hoard's 16-bit intake and its floor, a new
// dragon after a slaying; the fight's odds, the lone attack, a failure's
// losses and moves, and a slaying that takes the hoard and the throne.
#include <gtest/gtest.h>

#include <fstream>

#include "door/output.h"
#include "justice/pigeons.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "quest/dragon.h"
#include "tests/test_kingdom.h"

namespace vd::test {
namespace {

class DragonTest : public KingdomTest {
public:
    void lair(const std::string& square) {
        at(square).garrison = kDragonLairGarrison;
        v->st.dragon_square = square;
        v->st.dragon_hoard = 5000;
    }
    void move_from(const std::string& square) { dragon_daily_move(*v, index_of(square)); }
    int marks() {
        int n = 0;
        for (const CountyRecord& c : v->k.counties) n += c.garrison == kDragonLairGarrison;
        return n;
    }
};

TEST_F(DragonTest, StepsWrapAroundEveryEdgeOfTheMap) {
    struct Case {
        const char* from;
        int d;
        const char* to;
    };
    const Case cases[] = {
        {"A3", 4, "Z3"}, {"Z3", 5, "A3"}, {"C0", 2, "C9"}, {"C9", 7, "C0"},
        {"A0", 1, "Z9"}, {"Z9", 8, "A0"}, {"Z0", 3, "A9"}, {"A9", 6, "Z0"}, {"F4", 3, "G3"},
    };
    for (const Case& c : cases) {
        SetUp();
        lair(c.from);
        force({exactly(9, c.d)});
        move_from(c.from);
        EXPECT_EQ(c.to, v->st.dragon_square) << c.from << " " << c.d;
        EXPECT_EQ(kDragonLairGarrison, at(c.to).garrison) << c.from;
        EXPECT_EQ(0, at(c.from).garrison) << c.from;
        EXPECT_EQ(1, marks()) << c.from;
    }
}

TEST_F(DragonTest, AFirstDrawOfNothingLeavesTheLairAndTakesTheDaysCoffers) {
    CountyRecord& home = city("D1", "Lord Bors", 0);
    home.city->tax_on_hand = 300;
    lair("D1");
    force({exactly(9, 0)});
    move_from("D1");
    EXPECT_EQ("D1", v->st.dragon_square);
    EXPECT_EQ(kDragonLairGarrison, home.garrison);
    EXPECT_EQ("The Dragon", home.city->owner);
    EXPECT_EQ(5300, v->st.dragon_hoard);
    EXPECT_EQ(0, home.city->tax_on_hand);
}

TEST_F(DragonTest, TheFirstRealStepFreesTheOldCityAndRedrawsOffCamelot) {
    CountyRecord& old = city("L4", "The Dragon", kDragonLairGarrison);
    lair("L4");
    // South-east onto M5, then nothing (still M5), then east to N5.
    force({exactly(9, 8), exactly(9, 0), exactly(9, 5)});
    move_from("L4");
    EXPECT_EQ("N5", v->st.dragon_square);
    EXPECT_EQ("", old.city->owner);
    EXPECT_EQ(0, old.garrison);
    EXPECT_EQ(100, at("M5").garrison);
    EXPECT_EQ(1, marks());
}

TEST_F(DragonTest, TheHoardHasAFloorAndTakesCoffersIn32BitArithmetic) {
    CountyRecord& rich = city("E5", "Lord Bors", 0);
    rich.city->tax_on_hand = 32767;
    lair("D5");
    v->st.dragon_hoard = 999;
    force({exactly(9, 5)});
    move_from("D5");
    EXPECT_EQ(1000 + 32767, v->st.dragon_hoard);

    SetUp();
    CountyRecord& next = city("E5", "Lord Bors", 0);
    next.city->tax_on_hand = 1;
    lair("D5");
    v->st.dragon_hoard = 2147483647;
    force({exactly(9, 5)});
    move_from("D5");
    EXPECT_EQ(-2147483647 - 1, v->st.dragon_hoard);
}

TEST_F(DragonTest, ASlainDragonIsFollowedByANewOneAwayFromCamelot) {
    v->st.dragon_square.clear();
    v->st.dragon_hoard = 0;
    force({exactly(26, 12), exactly(10, 5), exactly(26, 2), exactly(10, 7)});  // M5, then C7
    dragon_daily_move(*v, 0);
    EXPECT_EQ("C7", v->st.dragon_square);
    EXPECT_EQ(1000, v->st.dragon_hoard);
    EXPECT_EQ(kDragonLairGarrison, at("C7").garrison);
    EXPECT_EQ(0, at("A0").garrison);
}

class SlayTest : public DragonTest {
public:
    void SetUp() override {
        DragonTest::SetUp();
        std::ofstream(h.dir / "vd2/textmsg.vdl", std::ios::binary | std::ios::app)
            << "@DRAGONCOMES\n<<DRAGONCOMES>>\n~\n@UPTHINE\n<<UPTHINE>>\n~\n@FEARSOME\n<<FEARSOME>>\n~\n"
               "@DRAGONTIRES\n<<DRAGONTIRES>>\n~\n";
        lair("D4");
        me().location = "D4";
    }
    std::string attack(const std::string& keys) { return play(keys, [&] { slay_dragon(*v); }); }
};

TEST_F(SlayTest, OddsFollowTheRetinue) {
    struct Case {
        int retinue, odds;
    };
    for (Case c : {Case{0, 100}, Case{1, 100}, Case{50, 75}, Case{98, 51}, Case{99, 51}, Case{100, 50}, Case{400, 50}}) {
        SetUp();
        me().retinue = static_cast<std::uint16_t>(c.retinue);
        force({exactly(c.odds, 1)});
        std::string screen = attack("  ");
        EXPECT_NE(std::string::npos,
                  screen.find(format_line("knowing thou hast 1 chance in %d of success.", c.odds)))
            << c.retinue;
    }
}

TEST_F(SlayTest, AFailedLoneAttackLosesThePurseToTheHoard) {
    me().retinue = 1;
    me().purse = 750;
    me().moves_used = 4;
    force({exactly(100, 1)});
    std::string screen = attack("  ");
    EXPECT_FALSE(ended);
    EXPECT_NE(std::string::npos, screen.find("<<UPTHINE>>"));
    EXPECT_NE(std::string::npos, screen.find("Alone but undaunted, you urge your reluctant steed toward the foe."));
    EXPECT_NE(std::string::npos, screen.find("The encounter hast cost thee three moves!"));
    EXPECT_NE(std::string::npos, screen.find("Alone, with no retinue to support thee, you realize a dire need for prayer."));
    EXPECT_NE(std::string::npos, screen.find("picking at the shiny coins with a claw."));
    EXPECT_EQ(0, me().retinue);
    EXPECT_EQ(0, me().purse);
    EXPECT_EQ(5750, v->st.dragon_hoard);
    EXPECT_EQ(7, me().moves_used);
    EXPECT_EQ(v->k.roster[0].flags & kFlagRuler, kFlagRuler);
}

TEST_F(SlayTest, AFailedAttackAtTheMoveLimitHalvesTheKnightsAndSpendsTheDay) {
    me().retinue = 7;
    me().purse = 300;
    me().moves_used = 17;
    force({exactly(97, 3)});
    std::string screen = attack("  ");
    EXPECT_NE(std::string::npos, screen.find("<<DRAGONCOMES>>"));
    EXPECT_NE(std::string::npos, screen.find("You discover you have no moves left!"));
    EXPECT_NE(std::string::npos, screen.find("More than half thy knights hath been slain, and but 3 remain."));
    EXPECT_EQ(3, me().retinue);
    EXPECT_EQ(300, me().purse);
    EXPECT_EQ(20, me().moves_used);
    EXPECT_EQ(5000, v->st.dragon_hoard);
    // The outcome is on screen before the closing pause.
    EXPECT_LT(screen.find("but 3 remain."), screen.rfind("<<*>> Press a Key <<*>>"));
}

TEST_F(SlayTest, ASlayerTakesTheHoardAndTheThrone) {
    me().retinue = 100;
    me().purse = 10;
    at("M5").garrison = 0;
    force({exactly(50, 0)});
    std::string screen = attack("  \r\r0\r");
    EXPECT_NE(std::string::npos, screen.find("THOU HAST SLAIN THE DRAGON!!!!!"));
    EXPECT_NE(std::string::npos, screen.find("Long Live our new ruler, Gawain!"));
    EXPECT_NE(std::string::npos, screen.find("THOU ART VICTORIOUS!"));
    EXPECT_EQ(5010, me().purse);
    EXPECT_EQ(0, v->st.dragon_hoard);
    EXPECT_EQ(0, at("D4").garrison);
    EXPECT_EQ("M5", me().location);
    EXPECT_EQ("", crown_fault(*v));
    EXPECT_EQ("King Gawain", v->st.ruler_display);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(h.dir / "vd2/messages.vdl", bytes));
    ASSERT_GE(bytes.size(), kPigeonRecordSize);
    PigeonMessage heralds = decode_pigeon(bytes.data());
    EXPECT_EQ("PUBLIC NOTICE", heralds.recipient);
    EXPECT_EQ("Gawain hast slain the DRAGON!", heralds.lines[0]);
    EXPECT_EQ("!!! Long live the new King !!!", heralds.lines[2]);
    EXPECT_EQ("King Uther hast been dethroned!", heralds.lines[3]);
    EXPECT_EQ("The Royal Heralds", heralds.sender);
}

// The dragon is slain at the draw: a caller who hangs up at the key pause
// after the news, or at the coronation's, is saved as the new ruler with the
// hoard.
TEST_F(SlayTest, AHangUpAfterTheKillKeepsTheHoardAndTheThrone) {
    for (const char* keys : {" ", "  "}) {
        SetUp();
        me().retinue = 100;
        me().purse = 10;
        force({exactly(50, 0)});
        std::string screen = attack(keys);
        EXPECT_TRUE(ended) << keys;
        EXPECT_NE(std::string::npos, screen.find("THOU HAST SLAIN THE DRAGON!!!!!")) << keys;
        EXPECT_EQ(5010, me().purse) << keys;
        EXPECT_EQ(0, v->st.dragon_hoard) << keys;
        EXPECT_EQ("King Gawain", v->st.ruler_display) << keys;
        EXPECT_EQ("", crown_fault(*v)) << keys;
    }
}

TEST_F(SlayTest, ASlainDragonsCityStaysTheDragonsWithoutGuards) {
    CountyRecord& held = city("D4", "The Dragon", kDragonLairGarrison);
    me().retinue = 100;
    at("M5").garrison = 0;
    force({exactly(50, 0)});
    attack("  \r\r0\r");
    EXPECT_EQ("The Dragon", held.city->owner);
    EXPECT_EQ(0, held.garrison);
}

} // namespace
} // namespace vd::test

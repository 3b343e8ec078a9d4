// The Camelot menu: its refusals, setting out on a quest, the beggar's
// rest, the expert command line and the menu file for each line width.
#include "visit/camelot_menu.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/test_kingdom.h"

namespace vd {
namespace {

using test::exactly;
using test::KingdomTest;

class CamelotMenuTest : public KingdomTest {
public:
    std::string pass(const std::string& keys) { return play(keys, [&] { camelot_menu(*v); }); }
    // What the pass printed after the command letter was read.
    static std::string after_choice(const std::string& screen) {
        auto at = screen.rfind("Enter your selection : ");
        return at == std::string::npos ? "" : screen.substr(at + 23);
    }
};

TEST_F(CamelotMenuTest, RefusalsAndTheirAlternatives) {
    struct Case {
        const char* name;
        bool ruler;
        int retinue;
        const char* keys;
        const char* seen;
        bool waits_for_more = false;  // the command is still asking when the keys run out
    };
    const Case cases[] = {
        {"ruler's grievance", true, 20, "g\r", "\r\nYour Majesty, only thy subjects may bring a grievance before thee.\r\n"},
        {"ruler at war with himself", true, 500, "w\r", "Art Thou MAD?  Thou canst not make war upon THYSELF!\r\n"},
        {"fourteen knights", false, 14, "w\r", "Thou canst not attack the castle with less than 15 knights!\r\n"},
        {"fifteen knights go to war", false, 15, "w", "How many of thy 15 knights wilt thou risk this battle? ", true},
        {"ruler sets the tax", true, 20, "t25\r\r", "\"Very well, Your Majesty, the tax rate is now 25 percent.\""},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.ruler) crown_caller();
        me().retinue = static_cast<std::uint16_t>(c.retinue);
        std::string screen = pass(c.keys);
        EXPECT_NE(after_choice(screen).find(c.seen), std::string::npos) << c.name;
        EXPECT_EQ(ended, c.waits_for_more) << c.name;
    }
}

TEST_F(CamelotMenuTest, NoblePressingTGetsNoAnswer) {
    std::string screen = pass("t");
    EXPECT_EQ(after_choice(screen), "t\r\n\r\n");
    EXPECT_FALSE(ended);
}

TEST_F(CamelotMenuTest, SettingOutOnAQuest) {
    struct Case {
        const char* name;
        bool ruler;
        bool confined;
        bool taxed;
        bool questing;
    };
    const Case cases[] = {
        {"a noble pays the Taxman", false, false, true, true},
        {"the ruler passes untaxed", true, false, false, true},
        {"a confined noble stays", false, true, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.ruler) crown_caller();
        if (c.confined) me().flags |= kFlagConfined;
        v->st.desert_streak = 3;
        std::string screen = after_choice(pass("q\rm"));
        EXPECT_EQ(v->st.desert_streak, 0) << c.name;
        EXPECT_EQ(screen.find("Taxman") != std::string::npos, c.taxed) << c.name;
        EXPECT_EQ(screen.find("on a quest for adventure") != std::string::npos, c.questing) << c.name;
        EXPECT_EQ(v->st.quest_at_camelot, c.questing) << c.name;
        EXPECT_EQ(screen.find("permitted to leave Camelot until thy sentence of confinement is ended.") !=
                      std::string::npos,
                  c.confined)
            << c.name;
        if (c.taxed) {
            EXPECT_LT(screen.find("Taxman"), screen.find("on a quest for adventure")) << c.name;
        }
        EXPECT_EQ(me().location, "M5") << c.name;
    }
}

TEST_F(CamelotMenuTest, BeggarNeverComesOnTwoPassesInARow) {
    std::ofstream(h.dir / "vd2" / "textmsg.vdl", std::ios::binary | std::ios::app) << "[BEGGAR]\n<<BEGGAR>>\n~\n";
    const char* plea = "Do you give him a piece of gold?  ";
    force({exactly(12, 0)});
    std::string screen = pass("n\rt");  // refuse him, past his pause, then T
    EXPECT_NE(screen.find(plea), std::string::npos);
    EXPECT_EQ(count(screen, "THOU ART IN CAMELOT"), 2);  // the title is drawn again after him
    EXPECT_TRUE(v->st.beggar_rest);
    EXPECT_FALSE(ended);

    h.console.screen.clear();
    auto seed = v->rng_state;
    screen = pass("t");
    EXPECT_EQ(v->rng_state, seed);  // no roll at all on the resting pass
    EXPECT_EQ(screen.find(plea), std::string::npos);
    EXPECT_FALSE(v->st.beggar_rest);

    force({exactly(12, 0)});
    h.console.screen.clear();
    EXPECT_NE(pass("n\rt").find(plea), std::string::npos);
}

TEST_F(CamelotMenuTest, QuestionMarkTogglesExpertModeBothWays) {
    std::string screen = pass("??t");
    auto first_menu = screen.find("[eighty-column menu]");
    auto expert = screen.find("\r\nCommands: S,F,G,C,R,Q,M,I,K,V,J,P,D,H,X,A,L,E,W (? for help)\r\n");
    auto second_menu = screen.find("[eighty-column menu]", expert);
    ASSERT_NE(first_menu, std::string::npos);
    ASSERT_NE(expert, std::string::npos);
    EXPECT_LT(first_menu, expert);
    EXPECT_NE(second_menu, std::string::npos);
    EXPECT_EQ(count(screen, "Enter your selection : "), 3);
    EXPECT_EQ(me().flags & kFlagExpert, 0);

    SetUp();
    crown_caller();
    me().flags |= kFlagExpert;
    screen = pass("t");
    EXPECT_NE(screen.find("Commands: S,F,G,C,R,Q,M,I,K,V,J,P,D,H,X,A,L,E,T (? for help)"), std::string::npos);
    EXPECT_EQ(screen.find("column menu]"), std::string::npos);
}

TEST_F(CamelotMenuTest, MenuFileAndTaxLineFollowTheLineWidth) {
    crown_caller();
    std::string screen = pass("x");
    EXPECT_NE(screen.find("[eighty-column menu]\r\n   (T)  Set the Tax Rate in Camelot\r\n"), std::string::npos);
    EXPECT_TRUE(ended);

    SetUp();
    crown_caller();
    me().flags |= kFlagForty;
    screen = pass("x");
    EXPECT_NE(screen.find("[forty-column menu]\r\n     (T)  Set the Tax Rate in Camelot\r\n"), std::string::npos);

    SetUp();
    me().flags |= kFlagForty;
    screen = pass("x");
    EXPECT_NE(screen.find("[forty-column menu]"), std::string::npos);
    EXPECT_EQ(screen.find("Set the Tax Rate"), std::string::npos);
}

} // namespace
} // namespace vd

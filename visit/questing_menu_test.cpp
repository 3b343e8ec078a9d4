// The questing menu's gating: which commands a square offers in the expert
// prompt and the list, which letters are accepted, the refusals, and the
// thug strike before the screen.
#include "visit/questing_menu.h"

#include <gtest/gtest.h>

#include "tests/test_kingdom.h"

namespace vd {
namespace {

using test::KingdomTest;

class QuestingMenuTest : public KingdomTest {
public:
    // The screen of one menu call answered by `keys` (ending, as a rule, in x).
    std::string menu(const std::string& keys) {
        return play(keys, [&] { questing_menu(*v); });
    }
    // The expert prompt's letters, e.g. "M,X,D,A,E,T,S,?".
    std::string prompt() {
        me().flags |= kFlagExpert;
        std::string screen = menu("x");
        auto from = screen.find("Enter Choice : ");
        if (from == std::string::npos) return "(no prompt)";
        from += 15;
        return screen.substr(from, screen.find('\r', from) - from);
    }
    // The letters of the command list in the order shown.
    std::string listed(const std::string& screen) {
        std::string letters;
        for (auto at = screen.find("\n    ("); at != std::string::npos; at = screen.find("\n    (", at + 1))
            letters += screen[at + 6];
        return letters;
    }
    std::string allowed() {
        std::string keys;
        play("", [&] { quest_keys(*v, false, keys); });
        return keys;
    }
};

TEST_F(QuestingMenuTest, ExpertPromptOffersWhatTheSquareAllows) {
    struct Case {
        const char* name;
        std::function<void(QuestingMenuTest&)> setup;
        const char* prompt;
    };
    const std::vector<Case> cases = {
        {"lord with no moves left in a free city",
         [](QuestingMenuTest& t) {
             t.city("C3", "");
             t.me().location = "C3";
             t.me().moves_used = 20;
             t.me().potions = 3;
         },
         "M,X,D,A,E,?"},
        {"ruler with 20 moves used in a free city",
         [](QuestingMenuTest& t) {
             t.crown_caller();
             t.city("C3", "");
             t.me().location = "C3";
             t.me().moves_used = 20;
             t.me().potions = 3;
         },
         "M,X,D,A,E,T,S,C,H,?"},
        {"ruler on M5", [](QuestingMenuTest& t) { t.crown_caller(); }, "M,X,D,A,E,R,T,S,G,?"},
        {"lord on M5", [](QuestingMenuTest&) {}, "M,X,D,A,E,R,T,S,?"},
        {"lord with potions on a plain",
         [](QuestingMenuTest& t) {
             t.me().location = "C3";
             t.me().potions = 1;
         },
         "M,X,D,A,E,T,P,S,?"},
        {"dragon with two moves left",
         [](QuestingMenuTest& t) {
             t.place("D4", kTerrainPlain, kDragonLairGarrison);
             t.me().location = "D4";
             t.me().moves_used = 18;
         },
         "M,X,D,A,E,T,S,K,?"},
        {"dragon with one move left",
         [](QuestingMenuTest& t) {
             t.place("D4", kTerrainPlain, kDragonLairGarrison);
             t.me().location = "D4";
             t.me().moves_used = 19;
         },
         "M,X,D,A,E,T,S,?"},
        {"ruler on the dragon",
         [](QuestingMenuTest& t) {
             t.crown_caller();
             t.place("D4", kTerrainPlain, kDragonLairGarrison);
             t.me().location = "D4";
         },
         "M,X,D,A,E,T,S,?"},
        {"black market at A0", [](QuestingMenuTest& t) { t.me().location = "A0"; }, "M,X,D,A,E,T,S,B,?"},
        {"black market under a patrol",
         [](QuestingMenuTest& t) {
             t.place("A0", kTerrainForest, -1);
             t.me().location = "A0";
         },
         "M,X,D,A,E,T,S,?"},
        {"black market under the dragon",
         [](QuestingMenuTest& t) {
             t.place("Z9", kTerrainPlain, kDragonLairGarrison);
             t.me().location = "Z9";
         },
         "M,X,D,A,E,T,S,K,?"},
        {"lord in his own city",
         [](QuestingMenuTest& t) {
             t.city("C3", "Lord Gawain");
             t.me().location = "C3";
         },
         "M,X,D,A,E,T,S,G,H,?"},
        {"hunt needs five moves left",
         [](QuestingMenuTest& t) {
             t.city("C3", "");
             t.me().location = "C3";
             t.me().moves_used = 16;
         },
         "M,X,D,A,E,T,S,C,?"},
        {"rival's banner on a plain",
         [](QuestingMenuTest& t) {
             t.me().location = "C3";
             t.v->st.rival_met = true;
         },
         "M,X,D,A,E,T,S,F,?"},
        {"duel already fought",
         [](QuestingMenuTest& t) {
             t.me().location = "C3";
             t.v->st.rival_met = true;
             t.v->st.duel_fought = true;
         },
         "M,X,D,A,E,T,S,?"},
        {"ruler with 100 knights in a forest",
         [](QuestingMenuTest& t) {
             t.crown_caller();
             t.place("C3", kTerrainForest);
             t.me().location = "C3";
             t.me().retinue = 100;
         },
         "M,X,D,A,E,T,S,+,?"},
        {"ruler with 99 knights in the mountains",
         [](QuestingMenuTest& t) {
             t.crown_caller();
             t.place("C3", kTerrainMountains);
             t.me().location = "C3";
             t.me().retinue = 99;
         },
         "M,X,D,A,E,T,S,?"},
        {"no knights, no scouts",
         [](QuestingMenuTest& t) {
             t.me().location = "C3";
             t.me().retinue = 0;
         },
         "M,X,D,A,E,T,?"},
        {"the wizard's square shows no W",
         [](QuestingMenuTest& t) {
             t.me().location = "Q7";
             t.me().good_deeds = 10;
         },
         "M,X,D,A,E,T,S,?"},
    };
    for (const Case& c : cases) {
        SetUp();
        c.setup(*this);
        EXPECT_EQ(prompt(), c.prompt) << c.name;
    }
}

TEST_F(QuestingMenuTest, ListFollowsItsOwnOrder) {
    city("C3", "");
    me().location = "C3";
    me().potions = 2;
    std::string screen = menu("x");
    EXPECT_EQ(listed(screen), "MPTHSXCDAE?");
    EXPECT_NE(screen.find("Thou hast used 0 of thy 20 moves.\r\n"), std::string::npos);
    EXPECT_NE(screen.find("There are 2 potions with thee.\r\n"), std::string::npos);
    EXPECT_NE(screen.find("20 of thy knights are in thy company.\r\n"), std::string::npos);
    EXPECT_NE(screen.find("In thy purse are 300 pieces of gold\r\n"), std::string::npos);
    EXPECT_EQ(screen.find("Enter Choice"), std::string::npos);
}

TEST_F(QuestingMenuTest, LordWithAllMovesUsedCanNeitherTravelNorAct) {
    city("C3", "");
    me().location = "C3";
    me().moves_used = 20;
    me().potions = 3;
    std::string screen = menu("tpschx");
    EXPECT_NE(screen.find("Thou hast used all of thy 20 moves.\r\n"), std::string::npos);
    EXPECT_EQ(listed(screen), "MXDAE?");
    // The refused letters are not even echoed: one drawing, no command run.
    EXPECT_EQ(count(screen, "on a quest for adventure"), 1);
    EXPECT_EQ(screen.find("Thou art at location"), std::string::npos);
    EXPECT_TRUE(ended);
}

TEST_F(QuestingMenuTest, RulerWithTwentyMovesUsedStillMarches) {
    crown_caller();
    me().location = "C3";
    me().moves_used = 20;
    me().potions = 3;
    std::string screen = menu("t");
    EXPECT_NE(screen.find("Thou hast used 20 of thy 30 moves.\r\n"), std::string::npos);
    EXPECT_EQ(screen.find("potions with thee"), std::string::npos);
    EXPECT_EQ(listed(screen), "MTSXDAE?");
    EXPECT_NE(screen.find("Thou art at location C3"), std::string::npos);
}

TEST_F(QuestingMenuTest, DragonIsAttackedOnlyWithTwoMovesLeft) {
    place("D4", kTerrainPlain, kDragonLairGarrison);
    me().location = "D4";
    me().moves_used = 19;
    EXPECT_EQ(menu("kx").find("SLAY THE FEARSOME DRAGON"), std::string::npos);
    SetUp();
    place("D4", kTerrainPlain, kDragonLairGarrison);
    me().location = "D4";
    me().moves_used = 18;
    std::string screen = menu("k");
    EXPECT_NE(screen.find("THOU HAST CHOSEN TO SLAY THE FEARSOME DRAGON!"), std::string::npos);
}

TEST_F(QuestingMenuTest, BlackMarketIsClosedUnderAPatrol) {
    place("A0", kTerrainForest, -1);
    me().location = "A0";
    EXPECT_EQ(menu("bx").find("black market"), std::string::npos);
    SetUp();
    me().location = "A0";
    EXPECT_NE(menu("br").find("THE CAPITALIST SHOPKEEPERS!"), std::string::npos);
}

TEST_F(QuestingMenuTest, WizardIsMetSilentlyAndOncePerDay) {
    struct Case {
        const char* name;
        const char* square;
        int good_deeds;
        bool met_today;
        bool meets;
        int drawings;  // redrawn when refused, ignored off the square
    };
    const Case cases[] = {
        {"worthy, first time today", "Q7", 4, false, true, 1},
        {"too few good deeds", "Q7", 3, false, false, 2},
        {"already met today", "Q7", 10, true, false, 2},
        {"off the wizard's square", "Q8", 10, false, false, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        me().location = c.square;
        me().good_deeds = static_cast<std::int16_t>(c.good_deeds);
        if (c.met_today) me().flags |= kFlagDayMark;
        EXPECT_EQ(allowed().find('w') != std::string::npos, std::string(c.square) == "Q7") << c.name;
        std::string screen = menu("wn\rx");  // a wizard met is declined
        EXPECT_EQ(screen.find("<<WIZARD>>") != std::string::npos, c.meets) << c.name;
        EXPECT_EQ(count(screen, "on a quest for adventure"), c.drawings) << c.name;
        EXPECT_EQ(listed(screen).find('W'), std::string::npos) << c.name;
    }
}

TEST_F(QuestingMenuTest, QuestionMarkTogglesExpertModeBothWays) {
    me().location = "C3";
    std::string screen = menu("??x");
    EXPECT_EQ(count(screen, "on a quest for adventure"), 3);
    auto first_list = screen.find("(?)  Toggle Expert Mode");
    auto prompt = screen.find("Enter Choice : M,X,D,A,E,T,S,?");
    auto second_list = screen.find("(?)  Toggle Expert Mode", prompt);
    ASSERT_NE(first_list, std::string::npos);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_LT(first_list, prompt);
    EXPECT_NE(second_list, std::string::npos);
    EXPECT_EQ(me().flags & kFlagExpert, 0);
}

TEST_F(QuestingMenuTest, ReturnToCamelotUnlessBanished) {
    std::string screen = menu("r");
    EXPECT_FALSE(ended);
    EXPECT_FALSE(v->st.quest_at_camelot);

    SetUp();
    me().flags |= kFlagBanished;
    screen = menu("rx");
    EXPECT_NE(screen.find("Thou hast been banished from Camelot and art forbidden to enter the city!"),
              std::string::npos);
    EXPECT_EQ(count(screen, "on a quest for adventure"), 2);
    EXPECT_TRUE(v->st.quest_at_camelot);
}

TEST_F(QuestingMenuTest, EveryCallOnCamelotKeepsTheNobleQuesting) {
    std::string screen = menu("m");
    EXPECT_NE(screen.find("Thou art at M5 on a quest for adventure and riches!"), std::string::npos);
    EXPECT_TRUE(v->st.quest_at_camelot);
    me().location = "C3";
    menu("m");
    EXPECT_FALSE(v->st.quest_at_camelot);
}

TEST_F(QuestingMenuTest, HuntNeedsAHundredCoins) {
    city("C3", "");
    me().location = "C3";
    me().purse = 99;
    std::string screen = menu("hx");
    EXPECT_NE(screen.find("Thou must have 100 coins, Your Grace.\r\n"), std::string::npos);
    EXPECT_EQ(screen.find("<<HUNT>>"), std::string::npos);
    SetUp();
    city("C3", "");
    me().location = "C3";
    me().purse = 100;
    EXPECT_NE(menu("h").find("<<HUNT>>"), std::string::npos);
}

TEST_F(QuestingMenuTest, HiredThugsStrikeAtTheirChosenMoves) {
    struct Case {
        const char* name;
        int mark;
        int moves_used;
        std::uint16_t flags;
        const char* seen;  // null: no strike
    };
    const Case cases[] = {
        {"highwaymen at the first move", 1, 3, kFlagHighwaymenOut, "attacked by a band of 3 highwaymen"},
        {"cutpurse at the second move", 1, 7, kFlagCutpurseOut, "snatched by a clever cutpurse"},
        {"between the two moves", 1, 5, kFlagHighwaymenOut, nullptr},
        {"already struck", 2, 3, kFlagHighwaymenOut, nullptr},
        {"the ruler is never attacked", 1, 3, kFlagHighwaymenOut | kFlagRuler, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        me().location = "C3";
        if (c.flags & kFlagCutpurseOut) city("C3", "");  // a cutpurse strikes in a city
        v->st.thug_mark = c.mark;
        v->st.thug_band = (c.flags & kFlagCutpurseOut) ? 0 : 3;
        v->st.thug_hirer = "Lord Mordred";
        v->st.thug_first_move = 3;
        v->st.thug_second_move = 7;
        me().moves_used = static_cast<std::uint16_t>(c.moves_used);
        me().flags |= c.flags;
        std::string screen = menu("x");
        bool struck = screen.find("highwaymen!") != std::string::npos || screen.find("cutpurse!") != std::string::npos;
        EXPECT_EQ(struck, c.seen != nullptr) << c.name;
        if (c.seen != nullptr) {
            EXPECT_LT(screen.find(c.seen), screen.find("on a quest for adventure")) << c.name;
        }
    }
}

TEST_F(QuestingMenuTest, NobleStandingOnNoSquareIsPutBackInCamelot) {
    me().location = "?!";
    v->st.log_file = "sysmsgs.vd2";
    menu("x");
    EXPECT_EQ(me().location, "M5");
    EXPECT_NE(h.log().find("stood on no square"), std::string::npos);
}

} // namespace
} // namespace vd

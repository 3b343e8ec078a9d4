// The tilting arena with a joust file whose every line names its description
// (victories 0-2, passes 3-7, defeats 8-24) and the draws forced as each case
// needs them. Lord Gawain jousts Sir Rodney (key 9, a draw below 10).
#include "camelot/arena.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/test_kingdom.h"

namespace vd {
namespace {

using test::Draw;
using test::exactly;
using test::KingdomTest;

constexpr const char* kPrompt = "<<*>> Press a Key <<*>>";
constexpr int kRodney = 10;  // Sir Rodney's range
const Draw kWin = exactly(kRodney, 0);

class ArenaTest : public KingdomTest {
public:
    void SetUp() override {
        KingdomTest::SetUp();
        std::ofstream(h.dir / "vd2" / "textmsg.vdl", std::ios::binary | std::ios::app) << "[HEROES]\n<<HEROES>>\n~\n";
        std::ofstream(h.dir / "vd2" / "textmsg1.vdl", std::ios::binary | std::ios::app) << "[TILTING]\n<<TILTING>>\n~\n";
        std::ofstream(h.dir / "vd2" / "jousters.vdl", std::ios::binary) << "[the nine champions]\n";
        std::ofstream joust(h.dir / "vd2" / "joust.vdl", std::ios::binary);
        for (int d = 0; d < 25; ++d) {
            const char* kind = d <= 2 ? "Win" : d <= 7 ? "Pass" : "Fall";
            joust << kind << " " << d << " first\r\n" << kind << " " << d << " second\r\n";
        }
        me().purse = 100;
    }
    std::string joust(const std::string& keys) { return play(keys, [&] { tilting_arena(*v); }); }
};

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST_F(ArenaTest, LastJoustOfTheDayThenTheArenaIsShut) {
    me().jousts_used = 11;
    force({kWin});
    // Past the warning, Sir Rodney, the outcome, the farewell.
    std::string out = joust("\r9\r\r");
    EXPECT_FALSE(ended);
    EXPECT_EQ(me().jousts_used, 12);
    EXPECT_EQ(me().purse, 100 - 25 + 75);
    EXPECT_TRUE(shows(out, "Win 0 first\r\nWin 0 second\r\n\r\n\r\n"));
    EXPECT_TRUE(shows(out, "THOU HAST DEFEATED Sir Rodney!"));
    EXPECT_TRUE(shows(out, "(Not to mention a purse of 75 Gold Coins!)"));
    EXPECT_EQ(count(out, "Enter thy opponent's rank (0 to end) "), 1);
    auto farewell = out.find("Thou hast used thy twelve jousts today");
    ASSERT_NE(farewell, std::string::npos);
    EXPECT_TRUE(shows(out.substr(farewell), kPrompt));

    // Coming back the same day: refused before any joust, nothing charged.
    h.console.screen.clear();
    out = joust("\r\r");
    EXPECT_FALSE(ended);
    EXPECT_TRUE(shows(out, "Thou hast used all of thy jousts today"));
    EXPECT_FALSE(shows(out, "Enter thy opponent's rank"));
    EXPECT_EQ(me().purse, 150);
}

TEST_F(ArenaTest, DefeatsCountUntilAVictoryAndTheFifthInARowEndsTheDay) {
    // Against Sir Galahad (key 1, a draw below 25): four defeats (the second
    // after a pass), a victory, then five defeats.
    const Draw fall{25, 8, 24}, pass{25, 3, 7}, win{25, 0, 2};
    force({fall, pass, fall, fall, fall, win, fall, fall, fall, fall, fall});
    me().purse = 1000;
    std::string keys = "\r";
    for (int j = 0; j < 10; ++j) keys += j == 1 ? "1\r\r" : "1\r";
    std::string out = joust(keys);
    EXPECT_FALSE(ended);
    EXPECT_EQ(count(out, "Thou hast been defeated Lord Gawain!"), 9);
    EXPECT_EQ(count(out, "Pass "), 2);  // both lines of the one pass
    EXPECT_EQ(count(out, "Thou hast suffered 2 losses in succession."), 2);
    EXPECT_EQ(count(out, "Thou hast suffered 4 losses in succession."), 2);
    EXPECT_EQ(count(out, "Thou hast suffered 5 losses in succession."), 1);
    EXPECT_FALSE(shows(out, "Thou hast suffered 1 losses"));
    auto won = out.find("THOU HAST DEFEATED Sir Galahad!");
    ASSERT_NE(won, std::string::npos);
    EXPECT_LT(out.find("Thou hast suffered 4 losses in succession."), won);
    auto end = out.find("and that is all thou art allowed.");
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(shows(out.substr(end), "Fare thee well Lord Gawain."));
    EXPECT_TRUE(shows(out.substr(end), kPrompt));
    EXPECT_EQ(me().joust_losses, 5);
    EXPECT_EQ(me().jousts_used, 12);  // closed for the day after ten jousts
    EXPECT_EQ(me().purse, 1000 - 10 * 25 + 1000);
    EXPECT_EQ(count(out, "Enter thy opponent's rank (0 to end) "), 10);

    // A fifth defeat in a row on another day's count still bars the lists.
    SetUp();
    me().joust_losses = 5;
    out = joust("\r\r");
    EXPECT_TRUE(shows(out, "Thou hast suffered five consecutive defeats\r\ntoday, and cannot joust until thy wounds heal.\r\n"));
    EXPECT_EQ(me().jousts_used, 0);
}

TEST_F(ArenaTest, FeesListingsAndLeaving) {
    struct Case {
        const char* name;
        bool ruler;
        int purse;
        const char* keys;
        int want_purse, want_jousts;
        std::vector<const char*> seen, unseen;
    };
    const std::vector<Case> cases = {
        {"too poor for the fee", false, 24, "\r9\r", 24, 0,
         {"Thou art a Rogue and a Scoundrel!", "[the nine champions]"}, {"lightened", "Win 0"}},
        {"the ruler rides free", true, 0, "\r9\r0", 75, 1,
         {"No charge for you, Your Majesty.  This is an honor!\r\n", "May God be with thee King Gawain!\r\n",
          "Your Purse : 75   Jousts Today : 1   Consecutive Defeats : 0\r\n",
          "Choose thy opponent 1-9 (0 to quit, ? for full listing)\r\n"},
         {"lightened"}},
        {"a noble pays", false, 30, "\r9\r0", 80, 1,
         {"Thy purse hast been lightened by 25 Gold Pieces.\r\nMay God be with thee Lord Gawain!\r\n",
          "Thou hast in thine own purse 30 gold coins at present.\r\n"},
         {}},
        {"? brings back the full list", false, 30, "\r9\r?0", 80, 1,
         {"Consecutive Defeats : 0\r\n\r\nChoose thy opponent"}, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.ruler) crown_caller();
        me().purse = c.purse;
        force({kWin});
        std::string out = joust(c.keys);
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ended);
        EXPECT_EQ(me().purse, c.want_purse);
        EXPECT_EQ(me().jousts_used, c.want_jousts);
        for (const char* text : c.seen) EXPECT_TRUE(shows(out, text)) << text;
        for (const char* text : c.unseen) EXPECT_FALSE(shows(out, text)) << text;
    }

    // 0 leaves at once: no pause after the choice; ? shows the champions again
    // and the long purse line, and only the first screen has the heroes.
    SetUp();
    force({kWin});
    std::string out = joust("\r9\r?0");
    EXPECT_EQ(count(out, "[the nine champions]"), 2);
    EXPECT_EQ(count(out, "<<HEROES>>"), 1);
    EXPECT_EQ(count(out, "Thou hast in thine own purse"), 2);
    auto last = out.rfind("Enter thy opponent's rank (0 to end) ");
    EXPECT_FALSE(shows(out.substr(last), kPrompt));
    EXPECT_TRUE(v->st.arena_short_listing == false);
}

TEST_F(ArenaTest, ShortJoustFileTellsTheMissingLinesAsNothing) {
    std::ofstream file(h.dir / "vd2" / "joust.vdl", std::ios::binary | std::ios::trunc);
    for (int line = 0; line < 20; ++line) file << "Line " << line << "\n";
    file.close();
    v->st.log_file = "sysmsgs.vd2";
    force({exactly(25, 20)});  // a defeat told by lines 40 and 41, which are not there
    std::string out = joust("\r1\r0");
    EXPECT_FALSE(ended);
    EXPECT_TRUE(shows(out, "spur your charger to the gallop...\r\n\r\n\r\n\r\n"));
    EXPECT_TRUE(shows(out, "Thou hast been defeated Lord Gawain!"));
    EXPECT_EQ(me().joust_losses, 1);
    EXPECT_NE(h.log().find("vd2/joust.vdl: 20 of 50 lines; the rest are told as nothing"), std::string::npos);
}

TEST_F(ArenaTest, MissingJoustFileEndsTheVisitUnsaved) {
    std::filesystem::remove(h.dir / "vd2" / "joust.vdl");
    v->st.log_file = "sysmsgs.vd2";
    std::string out = joust("\r9\r");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(shows(out, "Sorry, Valdremor! is not operational at this time."));
    EXPECT_NE(h.log().find("Failed to open JOUST.VDL"), std::string::npos);
    EXPECT_EQ(me().purse, 100);
}

} // namespace
} // namespace vd

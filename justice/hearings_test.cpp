// The hearings at Camelot: the neglected case dropped, the accused's plea,
// the votes on the voting day and who may cast them, and a hearing cut off
// half-way keeping what was already recorded.
#include <gtest/gtest.h>

#include "justice/court.h"
#include "justice/court_test_support.h"

namespace vd::test {
namespace {

class HearingsTest : public CourtTest {
public:
    std::string hear(const std::string& keys) { return play(keys, [&] { hold_hearings(*v); }); }
};

TEST_F(HearingsTest, ACaseTheRulerNeverSawIsDroppedAfterAWeek) {
    CourtCase neglected = filed("Lady Elaine", "Lord Bors", 8);
    CourtCase week_old = filed("Lord Bors", "Lady Elaine", 7);
    write_docket({neglected, week_old});
    std::string screen = hear("    ");
    EXPECT_TRUE(v->st.hearings_done);
    EXPECT_TRUE(shows(screen, "in pursuing this case further.  The charges hath been dropped.\r\n"));
    EXPECT_TRUE(shows(screen, "We await the decision of the King on whether to prosecute.\r\n"));

    auto cases = docket();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].plaintiff, "Lord Bors");
    EXPECT_EQ(cases[0].case_day, week_old.case_day);

    auto decided = judgments();
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided[0].court_case.plaintiff, "Lady Elaine");
    EXPECT_EQ(decided[0].court_case.stage, -1);
    EXPECT_EQ(decided[0].judged_on, "3/10/99");
    EXPECT_EQ(decided[0].verdict, "*Case dismissed for lack of action by the King.");
    EXPECT_EQ(decided[0].comment[0], "Our ruler hast not responded to this case,");

    auto mail = pigeons();
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].recipient, "Lady Elaine");
    EXPECT_EQ(mail[0].sender, "King Uther");
    // The two lines of 42 and 45 characters are carried on within the four.
    EXPECT_EQ(mail[0].lines, (std::array<std::string, 4>{"We dismissed the charges thou hast made",
                                                          "against Lord Bors Our ruler hath serious",
                                                          "matters of state to consider and cannot",
                                                          "be bothered with trifles!"}));
}

TEST_F(HearingsTest, TheAccusedPleadsAndTheVoteIsTomorrow) {
    write_docket({prosecuted("Lady Elaine", "LORD gawain")});
    // The first plea is withdrawn; Enter alone accepts the second.
    std::string keys = " ";
    keys += "wrong\r\r\r\r";
    keys += "n";
    keys += "I was \x1b[5mabroad\r\x1b]2;x\x1b\\\r\r\r";
    keys += "\r ";
    std::string screen = hear(keys);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(shows(screen, "King Uther hast chosen to prosecute, and sayeth:"));
    EXPECT_TRUE(shows(screen, "Before thou art judged, thou mayest issue a brief plea in thine own defense.\r\n"));
    EXPECT_TRUE(readable(screen, "It hast been thus recorded, m'Lord"));
    auto cases = docket();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].stage, today() + 1);
    EXPECT_EQ(cases[0].defence[0], "I was abroad");
    EXPECT_EQ(cases[0].defence[1], "");

    // Someone else on the same day is told to come back tomorrow.
    SetUp();
    write_docket({defended("Lady Elaine", "Lord Bors", 1)});
    screen = hear("   ");
    EXPECT_TRUE(shows(screen, "Nobles will vote their decisions in this case on the morrow.\r\n"));
}

TEST_F(HearingsTest, WhoMayVoteAndWhatOthersAreTold) {
    struct Case {
        const char* name;
        CourtCase c;
        bool caller_accused;
        const char* keys;
        const char* seen;
        int guilty, innocent;
    };
    const Case cases[] = {
        {"the plaintiff votes guilty", defended("Lord Gawain", "Lord Bors", 0, 1, 0), false, "  g ",
         "Thy vote hast been recorded, M'Lord", 2, 0},
        {"another votes innocent", defended("Lady Elaine", "Lord Bors", 0), false, "  i ",
         "Thy vote hast been recorded, M'Lord", 0, 1},
        {"the accused cannot vote", defended("Lady Elaine", "lord gawain", 0), true, "   ",
         "Thy peers are passing judgement upon thee this very day!.\r\n", 0, 0},
        {"the day is past", defended("Lady Elaine", "Lord Bors", -1), false, "   ",
         "The results of this case are being reviewed by the King\r\nand will be announced very soon.\r\n", 0, 0},
        {"no defence yet", prosecuted("Lady Elaine", "Lord Bors"), false, "  ",
         "We await a statement from the accused in\r\nthis matter before seeking a verdict.\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        write_docket({c.c});
        std::string screen = hear(c.keys);
        EXPECT_TRUE(readable(screen, c.seen)) << c.name;
        EXPECT_EQ(screen.find("(G)uilty or (I)nnocent?") == std::string::npos, c.caller_accused ||
                                                                                  c.c.stage != today())
            << c.name;
        auto cases_now = docket();
        ASSERT_EQ(cases_now.size(), 1u) << c.name;
        EXPECT_EQ(cases_now[0].guilty_votes, c.guilty) << c.name;
        EXPECT_EQ(cases_now[0].innocent_votes, c.innocent) << c.name;
        EXPECT_EQ(cases_now[0].stage, c.c.stage) << c.name;
    }
}

TEST_F(HearingsTest, AVoteIsKeptWhenTheCallerHangsUpAtTheNextCase) {
    write_docket({defended("Lady Elaine", "Lord Bors", 0), defended("Lord Bors", "Lady Elaine", 0)});
    std::string screen = hear("  g  ");  // gone before voting on the second case
    EXPECT_TRUE(ended);
    auto cases = docket();
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].guilty_votes, 1);
    EXPECT_EQ(cases[1].guilty_votes + cases[1].innocent_votes, 0);
}

TEST_F(HearingsTest, APleaThatCannotBeRecordedIsToldBeforeTheScreenClears) {
    write_docket({prosecuted("Lady Elaine", "Lord Gawain")});
    auto before = bytes("docket.vdl");
    std::string screen;
    {
        DocketStopsTakingRewrites disk(1);
        UseFileSystem use(disk);
        screen = hear("  " "Not I.\r\r\r\r" "y" " ");
    }
    EXPECT_TRUE(readable(screen, "cannot record the proceedings this day; the court rises.\r\n"));
    EXPECT_FALSE(shows(screen, "It hast been thus recorded"));
    EXPECT_EQ(bytes("docket.vdl"), before);
}

TEST_F(HearingsTest, AScratchFileThatCannotBeMadeLeavesTheDocketAlone) {
    write_docket({filed("Lady Elaine", "Lord Bors", 9)});
    auto before = bytes("docket.vdl");
    std::filesystem::create_directories(file("newdock.vdl"));
    std::string screen = hear("    ");
    EXPECT_EQ(bytes("docket.vdl"), before);
    EXPECT_FALSE(std::filesystem::exists(file("judgment.vdl")));
    EXPECT_TRUE(pigeons().empty());
    EXPECT_TRUE(v->st.hearings_done);
    EXPECT_NE(h.log().find("vd2/docket.vdl: cannot rewrite"), std::string::npos);
}

} // namespace
} // namespace vd::test

// The monarch's court: the three answers to a new case, the forfeited
// defence, verdicts from the votes, the five sentences with their bounds and
// what they do to other nobles, and a court cut off half-way deciding
// nothing twice.
#include <gtest/gtest.h>

#include "justice/court.h"
#include "justice/court_test_support.h"

namespace vd::test {
namespace {

class MonarchsCourtTest : public CourtTest {
public:
    void SetUp() override {
        CourtTest::SetUp();
        crown_caller();  // King Gawain judges; Lord Uther, Lord Bors and Lady Elaine are his subjects
    }
    std::string judge(const std::string& keys) { return play(keys, [&] { hold_court(*v); }); }
    // One case whose voting day was yesterday, judged with `keys` after the
    // opening, the defence and the tally have each had their key.
    std::string verdict(int guilty, int innocent, const std::string& keys) {
        write_docket({defended("Lady Elaine", "Lord Bors", -1, guilty, innocent)});
        return judge("   " + keys);
    }
};

TEST_F(MonarchsCourtTest, ANewCaseIsDismissedFinedOrProsecuted) {
    // Dismissed.
    write_docket({filed("Lady Elaine", "Lord Bors", 3)});
    std::string screen = judge(" d");
    EXPECT_TRUE(shows(screen, "Thou hast 1 case to consider."));
    EXPECT_TRUE(shows(screen, "Case #1 : Lady Elaine vs. Lord Bors\r\n"));
    EXPECT_FALSE(shows(screen, "Here is thy statement to review"));
    EXPECT_TRUE(docket().empty());
    EXPECT_TRUE(std::filesystem::exists(file("docket.vdl")));
    auto decided = judgments();
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided[0].verdict, "*Case dismissed");
    EXPECT_EQ(decided[0].court_case.stage, today());
    EXPECT_EQ(decided[0].court_case.case_day, today());
    auto mail = pigeons();
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].recipient, "Lady Elaine");
    EXPECT_EQ(mail[0].sender, "King Gawain");
    EXPECT_EQ(mail[0].lines[0], "We dismissed the charges thou hast made");
    EXPECT_TRUE(penalties().empty());

    // Dismissed with costs for the plaintiff.
    SetUp();
    write_docket({filed("Lady Elaine", "Lord Bors"), filed("Lord Bors", "Lady Elaine")});
    screen = judge(" f d");
    EXPECT_TRUE(shows(screen, "Thou hast 2 cases to consider."));
    EXPECT_TRUE(readable(screen, "of thy decision upon next arriving in thy kingdom, my Liege.\r\n"));
    decided = judgments();
    ASSERT_EQ(decided.size(), 2u);
    EXPECT_EQ(decided[0].verdict, "*Case dismissed, accuser fined 500 gold pieces.");
    auto sentences = penalties();
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0].name, "Lady Elaine");
    EXPECT_EQ(sentences[0].kind, 'f');
    EXPECT_EQ(sentences[0].amount, 500);
    EXPECT_EQ(sentences[0].date, "3/10/99");
    EXPECT_EQ(pigeons()[0].lines[2], "Thou art assessed 500 gp's court costs.");

    // Prosecuted, after the first statement is rewritten.
    SetUp();
    write_docket({filed("Lady Elaine", "Lord Bors", 5)});
    screen = judge(" i" "draft\r\r\r\r" "n" "Bors is a \x1b[1mthief\r\r\rtruly\r" "y ");
    auto cases = docket();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].stage, 0);
    EXPECT_EQ(cases[0].case_day, today());
    EXPECT_EQ(cases[0].statement[0], "Bors is a thief");
    EXPECT_EQ(cases[0].statement[3], "truly");
    EXPECT_EQ(cases[0].defence[0], "pending");
    EXPECT_TRUE(readable(screen, "So shall it be, your Highness."));
    EXPECT_FALSE(std::filesystem::exists(file("judgment.vdl")));
}

TEST_F(MonarchsCourtTest, ADefenceNotGivenInAWeekIsForfeitAndTheVoteIsNextDay) {
    CourtCase late = prosecuted("Lady Elaine", "Lord Bors", 8);
    CourtCase in_time = prosecuted("Lord Uther", "Lady Elaine", 7);
    write_docket({late, in_time});
    std::string screen = judge("   ");
    EXPECT_TRUE(shows(screen, "Here is thy statement to review, my King"));
    EXPECT_EQ(count(screen, "We are still awaiting the defendant to plead a defense, Majesty.\r\n"), 2);
    EXPECT_EQ(count(screen, "the right to a defense is forfeit!  The case shall continue.\r\n"), 1);
    auto cases = docket();
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].defence[0], "The accused spaketh naught in defense.\n");
    EXPECT_EQ(cases[0].stage, today() + 1);
    EXPECT_EQ(cases[1].defence[0], "pending");
    EXPECT_EQ(cases[1].stage, 0);

    // The next day Lord Uther comes to Camelot and votes on the forfeited case.
    v->k.me = uther();
    v->st.caller_title = "Lord";
    v->st.ruler = &bors();  // anyone but the caller
    move_to(11);
    screen = play("  g   ", [&] { hold_hearings(*v); });
    cases = docket();
    EXPECT_EQ(cases[0].guilty_votes, 1);
    EXPECT_TRUE(shows(screen, "The accused spaketh naught in defense.\r\n\r\n"));
}

TEST_F(MonarchsCourtTest, VotesDecideAndTheHeaviestSentenceNeedsFourInFive) {
    struct Case {
        const char* name;
        int guilty, innocent;
        const char* keys;
        const char* verdict;
        bool refused_five;
    };
    const Case cases[] = {
        {"a tie acquits", 2, 2, "", "innocent", false},
        {"no votes acquit", 0, 0, "", "innocent", false},
        {"three to one may not reduce", 3, 1, "52" "11\r" "10\r" " ", "guilty", true},
        {"four to one may", 4, 1, "5 ", "guilty", false},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string screen = verdict(c.guilty, c.innocent, c.keys);
        EXPECT_FALSE(ended) << c.name;
        auto decided = judgments();
        ASSERT_EQ(decided.size(), 1u) << c.name;
        EXPECT_EQ(decided[0].verdict, c.verdict) << c.name;
        EXPECT_TRUE(docket().empty()) << c.name;
        EXPECT_EQ(shows(screen, "Not enough guilty votes were cast to justify this verdict.\r\n"), c.refused_five)
            << c.name;
        if (c.guilty + c.innocent == 0) {
            // With no votes the tally is all the ruler sees; it waits for a key.
            EXPECT_TRUE(readable(screen, "of all players   (0 of 3)\r\n")) << c.name;
        }
        if (std::string(c.verdict) == "innocent") {
            EXPECT_EQ(decided[0].comment[1], "The accused is absolved of all blame.") << c.name;
            EXPECT_TRUE(penalties().empty()) << c.name;
        }
    }

    SetUp();
    std::string screen = verdict(3, 1, "52" "11\r" "10\r" " ");
    EXPECT_TRUE(shows(screen, "                Total Votes : 133%  of all players   (4 of 3)\r\n"));
    EXPECT_TRUE(shows(screen, "                        Innocent : 25%   = 1 \r\n"));
    EXPECT_TRUE(shows(screen, "                          Guilty : 75%   = 3 \r\n"));
    auto sentences = penalties();
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0].kind, 'b');
    EXPECT_EQ(sentences[0].amount, 10);
    EXPECT_EQ(judgments()[0].comment[0], "The knave hast been banished from Camelot for 10 days!");
    EXPECT_EQ(pigeons()[0].lines[1], "crimes in Valdremor!  75% of your peers");
    EXPECT_EQ(pigeons()[0].lines[3], "banishment from Camelot for 10 days!");

    // Reduction: the accused starts again and his cities go free.
    SetUp();
    CountyRecord& fief = city("C3", "LORD BORS", 7);
    fief.city->tax_on_hand = 50;
    bors().retinue = 400;
    bors().purse = 9000;
    bors().vault = 9000;
    bors().potions = 9;
    screen = verdict(4, 1, "5 ");
    EXPECT_TRUE(readable(screen, "It is done!\r\n"));
    EXPECT_EQ(bors().retinue, 20);
    EXPECT_EQ(bors().vault, 100);
    EXPECT_EQ(bors().purse, 200);
    EXPECT_EQ(bors().potions, 0);
    EXPECT_EQ(fief.city->owner, "");
    EXPECT_EQ(fief.city->tax_on_hand, 0);
    EXPECT_EQ(fief.garrison, 7);
    EXPECT_TRUE(penalties().empty());
    EXPECT_EQ(pigeons()[0].lines[3], "begin anew.  Thou mayest keep thy map.");
}

TEST_F(MonarchsCourtTest, FinesAndTheAdvanceToThePlaintiff) {
    // The largest fine at the full share.
    me().purse = 6000;
    elaine().vault = 10;
    std::string screen = verdict(3, 0, "1" "-5\r" "5001\r" "5000\r" "-1\r" "101\r" "100\r" " ");
    EXPECT_EQ(count(screen, "Please input the amount of the fine, Your Majesty (0-5000) : "), 3);
    EXPECT_EQ(count(screen, "What percentage will be paid to the plaintiff? (0-100) : "), 3);
    EXPECT_TRUE(readable(screen, "account of Lady Elaine.\r\n"));
    EXPECT_EQ(elaine().vault, 5010);
    EXPECT_EQ(me().purse, 1000);
    auto sentences = penalties();
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0].name, "Lord Bors");
    EXPECT_EQ(sentences[0].amount, 5000);
    auto decided = judgments();
    EXPECT_EQ(decided[0].comment[0], "On 3/10/99 the King Gawain levied a fine of 5000 gold pieces.");
    EXPECT_EQ(decided[0].comment[1], "100 percent goeth to the plaintiff, and the remainder to the Crown.");
    EXPECT_EQ(pigeons()[0].lines[2], "5000 gold pieces upon thee.  Failure to");

    // A fine of nothing asks no share and advances nothing, but is written.
    SetUp();
    me().purse = 6000;
    screen = verdict(3, 0, "1" "\r" " ");
    EXPECT_FALSE(shows(screen, "What percentage will be paid to the plaintiff?"));
    EXPECT_EQ(me().purse, 6000);
    sentences = penalties();
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0].amount, 0);
    EXPECT_EQ(judgments()[0].comment[1], "100 percent goeth to the plaintiff, and the remainder to the Crown.");

    // A plaintiff who has left the kingdom gets nothing; the fine stands.
    SetUp();
    elaine().noble_name = "Vivien";
    me().purse = 6000;
    screen = verdict(3, 0, "1" "200\r" "50\r" " ");
    EXPECT_TRUE(shows(screen, "The guttersnipe deserted Valdremor! after wasting thy time!  The fine\r\n"));
    EXPECT_EQ(me().purse, 6000);
    EXPECT_EQ(penalties()[0].amount, 200);
}

TEST_F(MonarchsCourtTest, APoorRulersAdvanceIsPaidInKnightsThenGuards) {
    struct Case {
        int retinue;
        int want_retinue, want_guard;
    };
    for (const Case& c : {Case{10, 7, 100}, Case{2, 0, 99}}) {
        SetUp();
        me().purse = 10;
        me().vault = 20;
        me().retinue = static_cast<std::uint16_t>(c.retinue);
        std::string screen = verdict(3, 0, "1" "100\r" "100\r" " ");
        EXPECT_TRUE(shows(screen, "Thou hadst but 30 gold pieces in thy purse and in the vault, combined,\r\n"));
        EXPECT_EQ(me().purse, 0);
        EXPECT_EQ(me().vault, 0);
        EXPECT_EQ(me().retinue, c.want_retinue);
        EXPECT_EQ(at("M5").garrison, c.want_guard);
        EXPECT_EQ(elaine().vault, 100 + 100);  // a new noble's vault holds 100
    }
}

TEST_F(MonarchsCourtTest, SentencesInDaysKeepTheirBounds) {
    std::string screen = verdict(3, 0, "4" "6\r" "0\r" "5\r" " ");
    EXPECT_EQ(count(screen, "For how many days (including today) ? "), 3);
    ASSERT_EQ(penalties().size(), 1u);
    EXPECT_EQ(penalties()[0].kind, 'o');
    EXPECT_EQ(penalties()[0].amount, 5);
    EXPECT_EQ(pigeons()[0].lines[3], "banishment from the game for 5 days!");

    // Confinement brings the accused to Camelot at once.
    SetUp();
    screen = verdict(3, 0, "3" "2\r" " ");
    EXPECT_EQ(bors().location, "M5");
    EXPECT_EQ(penalties()[0].kind, 'c');
    EXPECT_EQ(judgments()[0].comment[0], "The rascal hast been confined to Camelot for 2 days!");

    // Unless he is no longer in the kingdom; the sentence stands.
    SetUp();
    bors().noble_name = "Lamorak";
    screen = verdict(3, 0, "3" "2\r" " ");
    EXPECT_TRUE(shows(screen, "Your Majesty, it would appear that Lord Bors\r\n"));
    EXPECT_EQ(bors().location, "B2");
    EXPECT_EQ(penalties()[0].amount, 2);
}

TEST_F(MonarchsCourtTest, ACourtCutOffHalfWayDecidesNothingTwice) {
    write_docket({filed("Lady Elaine", "Lord Bors"), filed("Lord Bors", "Lady Elaine")});
    judge(" f");  // gone at the pause after the first decision
    EXPECT_TRUE(ended);
    ASSERT_EQ(docket().size(), 1u);
    EXPECT_EQ(docket()[0].plaintiff, "Lord Bors");
    EXPECT_EQ(penalties().size(), 1u);
    EXPECT_EQ(judgments().size(), 1u);

    // Gone while choosing the fine: nothing of that case has happened.
    SetUp();
    me().purse = 6000;
    write_docket({defended("Lady Elaine", "Lord Bors", -1, 3, 0)});
    auto before = bytes("docket.vdl");
    judge("   1" "300\r" "50");
    EXPECT_TRUE(ended);
    EXPECT_EQ(bytes("docket.vdl"), before);
    EXPECT_EQ(me().purse, 6000);
    EXPECT_EQ(elaine().vault, 100);
    EXPECT_FALSE(std::filesystem::exists(file("penaltys.vdl")));
    EXPECT_FALSE(std::filesystem::exists(file("judgment.vdl")));
    EXPECT_FALSE(std::filesystem::exists(file("messages.vdl")));
}

TEST_F(MonarchsCourtTest, ADecisionThatCannotBeRecordedIsToldAndWaitsForAKey) {
    // Prosecuted, but the docket takes no rewrite after the opening one: the
    // ruler reads why, and is not told "So shall it be".
    write_docket({filed("Lady Elaine", "Lord Bors")});
    auto before = bytes("docket.vdl");
    std::string screen;
    {
        DocketStopsTakingRewrites disk(1);
        UseFileSystem use(disk);
        screen = judge(" i" "A thief.\r\r\r\r" "y" "  ");
    }
    EXPECT_TRUE(readable(screen, "cannot record thy decision; the case awaits thy next court.\r\n"));
    EXPECT_FALSE(shows(screen, "So shall it be, your Highness."));
    EXPECT_EQ(bytes("docket.vdl"), before);

    // Dismissed: the refusal is all the ruler sees of it, and it stays.
    SetUp();
    write_docket({filed("Lady Elaine", "Lord Bors")});
    {
        DocketStopsTakingRewrites disk(1);
        UseFileSystem use(disk);
        screen = judge(" d" " ");
    }
    EXPECT_TRUE(readable(screen, "cannot record thy decision; the case awaits thy next court.\r\n"));
    EXPECT_EQ(docket().size(), 1u);
    // Still waiting, so nothing of the decision has happened yet: the next
    // court carries it out once.
    EXPECT_FALSE(std::filesystem::exists(file("judgment.vdl")));
    EXPECT_TRUE(pigeons().empty());
}

TEST_F(MonarchsCourtTest, FilesThatCannotBeWrittenLeaveTheCaseAsItWas) {
    // No scratch file for the docket: the court does not sit.
    write_docket({filed("Lady Elaine", "Lord Bors")});
    auto before = bytes("docket.vdl");
    std::filesystem::create_directories(file("newdock.vdl"));
    std::string screen = judge(" d");
    EXPECT_EQ(bytes("docket.vdl"), before);
    EXPECT_FALSE(shows(screen, "Case #1"));
    EXPECT_FALSE(std::filesystem::exists(file("judgment.vdl")));
    std::filesystem::remove(file("newdock.vdl"));

    // A sentence that cannot be written: the case waits for the next court.
    SetUp();
    write_docket({defended("Lady Elaine", "Lord Bors", -1, 3, 0)});
    before = bytes("docket.vdl");
    std::filesystem::create_directories(file("penaltys.vdl"));
    screen = judge("   2" "3\r" " ");
    EXPECT_EQ(bytes("docket.vdl"), before);
    EXPECT_FALSE(std::filesystem::exists(file("judgment.vdl")));
    EXPECT_TRUE(pigeons().empty());
    EXPECT_NE(h.log().find("Failed to open VD2\\PENALTYS.VDL"), std::string::npos);
    std::filesystem::remove(file("penaltys.vdl"));
}

} // namespace
} // namespace vd::test

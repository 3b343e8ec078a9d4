// The court results: what each kind of judgment shows, and the pruning that
// shows a judgment one last time before it goes.
#include <gtest/gtest.h>

#include "justice/court_results.h"
#include "justice/court_test_support.h"

namespace vd::test {
namespace {

// Drives the listing over judgment files written straight to disk, then checks both the screen
// text and what is left of the file, since showing the listing also prunes it.
class CourtResultsTest : public CourtTest {
public:
    // The six spaces are keys for the pauses in the listing, so one string holds every screen
    // shown.
    std::string results() { return play(std::string(6, ' '), [&] { show_court_results(*v); }); }
    // Stamps the judgment with the day current at the time of the call; a later move_to does not
    // change it.
    Judgment judged(const CourtCase& c, const std::string& verdict, const std::string& first = "",
                    const std::string& second = "") {
        Judgment j;
        j.court_case = c;
        j.judged_on = v->st.today;
        j.comment = {first, second};
        j.verdict = verdict;
        return j;
    }
};

TEST_F(CourtResultsTest, EachKindOfJudgmentShowsWhatItIs) {
    CourtCase guilty = defended("Lady Elaine", "Lord Bors", 0, 3, 1);
    guilty.defence[1] = "\x1b[2Jand so I \x1b]0;took\x07kept it";
    CourtCase forfeited = defended("Lord Uther", "Lady Elaine", 0);
    forfeited.defence = {"The accused spaketh naught in defense.\n", "", "", ""};
    CourtCase neglected = filed("Lord Bors", "Lady Elaine", 9);
    write_judgments({judged(guilty, "guilty", "The knave hast been banished from Camelot for 3 days!"),
                     judged(forfeited, "innocent", "The case hast been dismissed.", "The accused is absolved of all blame."),
                     judged(neglected, "*Case dismissed for lack of action by the King.")});
    // The judgments are already on disk, so the name expected below can come only from the current
    // state, not from the record.
    v->st.ruler_display = "Queen Morgan";  // the throne changed since
    std::string screen = results();

    EXPECT_TRUE(shows(screen, "Lady Elaine vs Lord Bors   3/10/99"));
    EXPECT_TRUE(shows(screen, "Queen Morgan added the following comment :\r\n"));
    EXPECT_TRUE(shows(screen, "Lord Bors spake in defense the following :\r\n"));
    EXPECT_TRUE(shows(screen, "and so I kept it"));
    EXPECT_TRUE(shows(screen, "There were 3 guilty votes and 1 innocent votes cast."));
    EXPECT_TRUE(readable(screen, "The knave hast been banished from Camelot for 3 days!"));
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);

    EXPECT_TRUE(readable(screen, "The accused was found innocent of all charges.\r\n"));
    // An acquittal shows its verdict line but not the second comment stored with it.
    EXPECT_FALSE(shows(screen, "The accused is absolved of all blame."));

    EXPECT_TRUE(readable(screen, "Case dismissed for lack of action by the King.\r\n"));
    // The leading star marks a verdict that is a full sentence of its own; it is dropped before
    // printing.
    EXPECT_FALSE(shows(screen, "*Case"));
    // Two, not three: the neglected case was only filed, so its statement is still the pending
    // placeholder.
    EXPECT_EQ(count(screen, "added the following comment"), 2);
}

TEST_F(CourtResultsTest, AJudgmentIsShownOnceMoreByTheListingThatRemovesIt) {
    CourtCase voted = defended("Lady Elaine", "Lord Bors", 0);  // voted on 3/10
    write_judgments({judged(voted, "innocent"), judged(filed("Lord Bors", "Lady Elaine", 1), "*Case dismissed for lack of action by the King.")});
    std::string screen = results();
    EXPECT_EQ(count(screen, " vs "), 2);
    auto kept = judgments();
    ASSERT_EQ(kept.size(), 1u);  // the one with no voting day goes at once
    EXPECT_EQ(kept[0].court_case.plaintiff, "Lady Elaine");

    // Voted on 3/10, the judgment is still kept eleven days later, on 3/21; the listing on 3/22 is
    // the one that removes it.
    move_to(21);
    screen = results();
    EXPECT_EQ(judgments().size(), 1u);
    move_to(22);
    screen = results();
    EXPECT_TRUE(shows(screen, "Lady Elaine vs Lord Bors"));
    // Once the last judgment goes, the file itself is removed rather than left empty.
    EXPECT_FALSE(std::filesystem::exists(file("judgment.vdl")));
    screen = results();
    EXPECT_TRUE(readable(screen, "There are no cases currently in the records.\r\n"));
}

TEST_F(CourtResultsTest, APruningThatCannotBeWrittenKeepsEveryJudgment) {
    CourtCase dismissed = filed("Lord Bors", "Lady Elaine", 1);
    // filed() leaves the stage at -1, which would let the judgment go at once; today's day number
    // keeps it.
    dismissed.stage = day16(today());
    write_judgments({judged(dismissed, "*Case dismissed")});
    auto before = bytes("judgment.vdl");
    // A directory under the scratch file's name makes it impossible to open that name for writing.
    std::filesystem::create_directories(file("tempjudg.vdl"));
    // Only a file left with some judgments needs the scratch file; this one
    // keeps its only judgment (decided today) and is not rewritten at all.
    results();
    EXPECT_EQ(bytes("judgment.vdl"), before);

    std::vector<std::uint8_t> torn = before;
    // Ten stray bytes after the last whole record, so the length no longer fits a whole number of
    // judgments.
    torn.resize(torn.size() + 10, 'x');
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the listing reads them.
    std::ofstream(file("judgment.vdl"), std::ios::binary)
        .write(reinterpret_cast<const char*>(torn.data()), static_cast<std::streamsize>(torn.size()));
    results();
    EXPECT_EQ(bytes("judgment.vdl"), torn);
    EXPECT_NE(h.log().find("vd2/judgment.vdl: cannot prune"), std::string::npos);
}

} // namespace
} // namespace vd::test

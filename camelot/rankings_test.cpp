// Rankings: the ruler first even when poorer, the alias mark, the screen's
// pauses at the end of a full page, the bulletins byte for byte with at most
// ten nobles, and the roll of rulers with its reign lengths.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "camelot/rankings.h"
#include "kingdom/rulers_roll.h"
#include "records/wrap.h"
#include "tests/test_kingdom.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

// Runs the ranking, the bulletins and the roll against a small test kingdom and checks what
// reaches the screen or the disk. Screen tests pass keys to play, which returns the output, and
// count the pause prompt in it; bulletin tests read the files back from the fixture's directory.
// RankingsTest fills the roster directly, while RollTest builds its roll through append_ruler, so
// the entries pass through the real file code in both directions.
constexpr const char* kPause = "<<*>> Press a Key <<*>>";

// Reads in binary so that comparisons are byte for byte; a missing file yields an empty string.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RankingsTest : public KingdomTest {
public:
    // Adds nobles to the roster: "Noble 1", "Noble 2", ... each worth
    // `base` less 1,000 per place, standing on a plain.
    void add_nobles(int count, std::int32_t base = 50000) {
        for (int i = 0; i < count; ++i) {
            // The caller is included in roster_count but kept in k.me, so the first free roster
            // slot is roster_count - 1. With a count of 1, the first noble added goes into slot 0.
            PlayerRecord& r = v->k.roster[static_cast<std::size_t>(v->st.roster_count - 1)];
            std::string name = "Noble " + std::to_string(i + 1);
            // The same text serves as noble name and player name, so these nobles get no alias
            // mark.
            init_player(r, name, name, false, false, true, "3/1/99");
            r.location = "C3";
            // With no retinue and an empty vault, worth is the purse alone: 50000 for Noble 1,
            // 49000 for Noble 2.
            r.retinue = 0;
            r.purse = base - 1000 * i;
            r.vault = 0;
            ++v->st.roster_count;
        }
    }
};

TEST_F(RankingsTest, TheRulerLeadsThoughPoorerAndTheRichestComesSecond) {
    // Stripped down to a purse of 10, Uther is the poorest of the four, so only the ruler's flag
    // can put him first.
    v->k.roster[0].purse = 10;  // King Uther is poor
    v->k.roster[0].vault = 0;
    v->k.roster[0].retinue = 0;
    at("M5").garrison = 0;
    add_nobles(2);
    me().noble_name = "The Green Knight";  // unlike the player's own name "Gawain"
    std::vector<RankEntry> order;
    ASSERT_EQ(-1, ranking_order(*v, order));
    ASSERT_EQ(4u, order.size());
    EXPECT_EQ("Uther", order[0].noble->noble_name);
    EXPECT_EQ("Noble 1", order[1].noble->noble_name);
    EXPECT_EQ("Noble 2", order[2].noble->noble_name);
    // Compares addresses: the list must point at the caller's live record, not at a copy of it.
    EXPECT_EQ(&me(), order[3].noble);
    // "Uther" is unlike his player's name "Uther Pendragon": marked as an alias.
    EXPECT_EQ("King Uther                           *      10      In Camelot       0\n", ranking_line(order[0]));
    EXPECT_EQ("Lord Noble 1                             50000      Questing         0\n", ranking_line(order[1]));
    EXPECT_EQ("Lord The Green Knight                *     800      In Camelot       0\n", ranking_line(order[3]));
}

TEST_F(RankingsTest, ScreenPausesAfterTheLastLineOfAFullPageAndNotAgain) {
    struct Case {
        int nobles;
        int pauses;
        bool last_is_pause;  // the screen ends on a pause
    };
    for (Case c : {Case{17, 1, true}, Case{16, 1, true}, Case{1, 1, true}, Case{33, 2, true}, Case{20, 2, true}}) {
        // Sets the fixture up afresh so that nobles and output from one case do not carry into the
        // next.
        SetUp();
        v->st.roster_count = 1;  // only the caller; the table builds the rest
        v->k.roster[0].flags = 0;
        // The crown passes to the caller, who then takes the first line, so "Noble k" stands on
        // line k + 1.
        me().flags |= kFlagRuler;
        v->st.ruler = &me();
        add_nobles(c.nobles - 1);
        // Supplies one key for each pause expected.
        std::string screen = play(std::string(static_cast<std::size_t>(c.pauses), ' '), [&] { show_rankings(*v); });
        EXPECT_FALSE(ended) << c.nobles;
        EXPECT_EQ(c.pauses, count(screen, kPause)) << c.nobles;
        // Every ranking line carries exactly one of the two situations, so their sum is the number
        // of lines shown.
        EXPECT_EQ(c.nobles, count(screen, "      Questing  ") + count(screen, "      In Camelot")) << c.nobles;
        if (c.nobles == 17) {
            // The one pause follows the 17th line.
            std::size_t pause = screen.find(kPause);
            // Noble 16 is the 17th line, so it must come before the pause, and no noble may follow
            // it.
            EXPECT_NE(std::string::npos, screen.rfind("Lord Noble 16", pause));
            EXPECT_EQ(std::string::npos, screen.find("Lord Noble", pause));
        }
        if (c.nobles == 16) {
            // Noble 15 is the 16th and last line; the pause must come after it.
            EXPECT_NE(std::string::npos, screen.find(kPause, screen.find("Lord Noble 15")));
        }
    }
}

TEST_F(RankingsTest, BulletinsHoldTenLinesForElevenNoblesByteForByte) {
    add_nobles(9);  // Uther, nine nobles and Gawain: eleven
    write_stats_files(*v);
    std::string plain = file_text(h.dir / "vd2stats.txt");
    std::string ansi = file_text(h.dir / "vd2stats.ans");
    std::vector<RankEntry> order;
    ranking_order(*v, order);
    std::string lines;
    // Expected rows come from ranking_line itself, so this test pins the frame, the colour codes
    // and the limit of ten; the row layout is spelled out in the first ranking test.
    for (std::size_t i = 0; i < 10; ++i) lines += ranking_line(order[i]);
    const std::string head =
        "                                VALDREMOR TOP TEN\n\n";
    const std::string header = "     PLAYER                (alias=*)   WEALTH      SITUATION     FIEFS\n";
    const std::string rule = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~  ~~~~~~~~    ~~~~~~~~~~~    ~~~~~\n";
    EXPECT_EQ("\n\n" + head + header + rule + lines, plain);
    EXPECT_EQ("\n\n\x1b[0;1;31;40m" + head + "\x1b[0;1;34;40m" + header + "\x1b[0;34;40m" + rule + "\x1b[0;1;33;40m" +
                  lines + "\x1b[0;37;40m",
              ansi);
    // The eleventh in the order must be left out.
    EXPECT_EQ(std::string::npos, plain.find(noble_display_name(*order[10].noble)));
    // No temporary file may remain once the bulletin has been replaced.
    EXPECT_FALSE(fs::exists(h.dir / "vd2stats.txt.new"));
}

TEST_F(RankingsTest, BulletinsOfThreeNoblesHoldThreeLinesAndReplaceTheOldOnes) {
    // The old file is far longer than the new text and made of a letter the new text lacks, so any
    // remnant of it would show.
    write_file(h, "vd2stats.txt", std::string(5000, 'x'));
    add_nobles(1);
    write_stats_files(*v);
    std::string plain = file_text(h.dir / "vd2stats.txt");
    EXPECT_EQ(3, count(plain, "Camelot ") + count(plain, "Questing "));
    EXPECT_EQ(std::string::npos, plain.find('x'));
}

// A bulletin's text with the file's inode: a rewrite renames a new file in.
std::string bulletin_and_inode(const fs::path& path) {
    // The inode tells a rewrite with equal text from a file left alone, which the text by itself
    // could not.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return file_text(path) + "@" + std::to_string(st.st_ino);
}

TEST_F(RankingsTest, BulletinsAreRewrittenOnlyWhenTheTopTenChanged) {
    add_nobles(2);
    write_stats_files(*v);
    std::string txt = bulletin_and_inode(h.dir / "vd2stats.txt"), ans = bulletin_and_inode(h.dir / "vd2stats.ans");
    write_stats_files(*v);
    EXPECT_EQ(bulletin_and_inode(h.dir / "vd2stats.txt"), txt) << "an unchanged bulletin was written again";
    EXPECT_EQ(bulletin_and_inode(h.dir / "vd2stats.ans"), ans);
    // A richer caller changes a row within the top ten, so both files must now differ.
    v->k.me.purse = add32(v->k.me.purse, 12345);
    write_stats_files(*v);
    EXPECT_NE(bulletin_and_inode(h.dir / "vd2stats.txt"), txt);
    EXPECT_NE(bulletin_and_inode(h.dir / "vd2stats.ans"), ans);
    std::vector<RankEntry> order;
    ranking_order(*v, order);
    EXPECT_NE(std::string::npos, file_text(h.dir / "vd2stats.txt").find(ranking_line(order[0])));
}

TEST_F(RankingsTest, ASavedVisitWritesTheBulletins) {
    // The fixture has saving off by default, which the unsaved visit below relies on.
    v->st.saving_off = false;
    fs::create_directories(h.dir / "vd2");
    play("", [&] { leave_door(*v); });
    EXPECT_NE(std::string::npos, file_text(h.dir / "vd2stats.txt").find("King Uther"));
    EXPECT_TRUE(fs::exists(h.dir / "vd2stats.ans"));
    EXPECT_TRUE(fs::exists(h.dir / "vd2/users.vdl"));
}

TEST_F(RankingsTest, AnUnsavedVisitLeavesNoBulletins) {
    play("", [&] { leave_door(*v); });
    EXPECT_FALSE(fs::exists(h.dir / "vd2stats.txt"));
}

class RollTest : public KingdomTest {
public:
    // append_ruler takes the name and date from the visit's state, so both are set first. This
    // leaves today at the last coronation; a test that needs a later day sets it afterwards.
    void crowned(const std::string& name, const std::string& date) {
        v->st.ruler_display = name;
        v->st.today = date;
        ASSERT_TRUE(append_ruler(*v));
    }
    std::string roll(const std::string& keys) { return play(keys, [&] { show_rulers_roll(*v); }); }
};

TEST_F(RollTest, AnEmptyRollSaysSoAndPausesOnce) {
    std::string screen = roll(" ");
    EXPECT_FALSE(ended);
    EXPECT_NE(std::string::npos, screen.find("No true king or queen has yet ascended the throne!\r\n\r\n"));
    // Just one pause: the check at the end of the roll must not add a second for an empty list.
    EXPECT_EQ(1, count(screen, kPause));
}

TEST_F(RollTest, TwoEntriesShowTheFirstReignAndTheReigningMonarchsDaysSoFar) {
    crowned("King Arthur", "01/01/94");
    crowned("Queen Morgana", "01/11/94");
    // From 01/01 to 01/11 is 10 days for Arthur; from 01/11 to 1/31 is 20 for Morgana, who still
    // reigns.
    v->st.today = "1/31/94";
    std::string screen = roll(" ");
    EXPECT_FALSE(ended);
    EXPECT_NE(std::string::npos, screen.find("RULERS of CAMELOT"));
    EXPECT_NE(std::string::npos,
              screen.find("King Arthur                             01/01/94          10\r\n"
                          "Queen Morgana                           01/11/94          20\r\n"));
    EXPECT_EQ(1, count(screen, kPause));
}

TEST_F(RollTest, FourteenEntriesFillAPageAndNeedNoPauseAtTheEnd) {
    for (int i = 1; i <= 14; ++i) crowned("King Number " + std::to_string(i), "1/" + std::to_string(i) + "/99");
    v->st.today = "1/20/99";
    std::string screen = roll(" ");
    EXPECT_FALSE(ended);
    EXPECT_EQ(1, count(screen, kPause));
    std::size_t more = screen.find("RULERS of CAMELOT (continued)");
    ASSERT_NE(std::string::npos, more);
    // The first page holds 13 rows. The 14th entry waits for its reign, 1/14 to 1/20 or 6 days,
    // and lands on the continued page.
    EXPECT_LT(screen.find("King Number 13 "), more);
    EXPECT_GT(screen.find("King Number 14                           1/14/99           6"), more);
}

TEST_F(RollTest, NamesFromTheRollPassThePrintableRule) {
    // The name hides a terminal control sequence. All of it must go, not just the escape byte,
    // leaving "King Evil".
    crowned("King \x1b[2JEvil", "1/1/99");
    std::string screen = roll(" ");
    EXPECT_EQ(std::string::npos, screen.find("\x1b[2J"));
    EXPECT_NE(std::string::npos, screen.find("King Evil"));
}

} // namespace
} // namespace vd::test

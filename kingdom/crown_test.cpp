// The shared change of ruler: the flag and the ruler's names move together,
// the successor's old fiefs are given up (and only those), the pardon lifts
// every sentence and deletes the court files, and the check names each way
// the crown can be left wrong.
#include <gtest/gtest.h>

#include <fstream>

#include "kingdom/court_file_names.h"
#include "kingdom/crown.h"
#include "tests/test_kingdom.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

using Crown = KingdomTest;

// The successor is the visiting player, turned into a lady first so that both the title and the
// returned former name must follow her sex.
TEST_F(Crown, MovingTheCrownToALadyMakesHerQueenAndUtherALord) {
    me().flags &= static_cast<std::uint16_t>(~kFlagMale);
    me().noble_name = "Morgana";
    // Confirms that the kingdom starts out sound, so the last check speaks for the move alone.
    EXPECT_EQ("", crown_fault(*v));
    EXPECT_EQ("Lady Morgana", move_crown(*v, me()));
    EXPECT_TRUE(me().flags & kFlagRuler);
    // roster[0] is the ruler the fixture starts with, and must lose the flag.
    EXPECT_FALSE(v->k.roster[0].flags & kFlagRuler);
    EXPECT_EQ(&me(), v->st.ruler);
    EXPECT_EQ("Queen", v->st.ruler_title);
    EXPECT_EQ("Queen Morgana", v->st.ruler_display);
    EXPECT_EQ("", crown_fault(*v));
}

TEST_F(Crown, MovingTheCrownToAnotherNobleOfTheRoster) {
    init_player(v->k.roster[1], "Kay", "Kay", false, false, true, "3/1/99");
    // At a count of 3, roster[0] and roster[1] are in use and roster[2] is not, which the pardon
    // test also relies on. Without it Kay would not be looked at as a noble.
    v->st.roster_count = 3;
    EXPECT_EQ("Lord Kay", move_crown(*v, v->k.roster[1]));
    // The pointer must lead to the roster's own record.
    EXPECT_EQ(&v->k.roster[1], v->st.ruler);
    EXPECT_EQ("King Kay", v->st.ruler_display);
    EXPECT_EQ("", crown_fault(*v));
}

TEST_F(Crown, ReleasingFiefsFreesOnlyTheCitiesHeldUnderThatName) {
    city("B1", "Lord Gawain", 10).city->tax_on_hand = 500;
    city("C2", "Lord Gawain", 20).city->tax_on_hand = 7;
    // A fief without guards is released too and adds 0 to the sum.
    city("D3", "Lord Gawain", 0);
    // One letter longer than the released name, so a comparison by prefix would wrongly free this
    // city.
    city("E4", "Lord Gawaine", 40).city->tax_on_hand = 9;
    // Camelot is put under the same name with 100 guards. If it were not skipped, the sum would be
    // 130 instead of 10 + 20 + 0 = 30.
    at("M5").city->owner = "Lord Gawain";
    at("M5").garrison = 100;
    EXPECT_EQ(30, release_fiefs(*v, "Lord Gawain"));
    for (const char* square : {"B1", "C2", "D3"}) {
        EXPECT_EQ("", at(square).city->owner) << square;
        EXPECT_EQ(0, at(square).garrison) << square;
        EXPECT_EQ(0, at(square).city->tax_on_hand) << square;
    }
    EXPECT_EQ("Lord Gawaine", at("E4").city->owner);
    EXPECT_EQ(40, at("E4").garrison);
    EXPECT_EQ(9, at("E4").city->tax_on_hand);
    EXPECT_EQ(100, at("M5").garrison);
    EXPECT_EQ("Lord Gawain", at("M5").city->owner);
}

TEST_F(Crown, ThePardonLiftsEverySentenceAndDeletesTheCourtFilesButNotTheFines) {
    init_player(v->k.roster[1], "Kay", "Kay", false, false, true, "3/1/99");
    // kFlagExpert is no sentence and has to survive the pardon.
    v->k.roster[1].flags |= kFlagConfined | kFlagBanished | kFlagExpert;
    v->k.roster[2].flags = kFlagConfined;  // beyond the roster in use: not a noble
    v->st.roster_count = 3;
    me().flags |= kFlagBanished;
    const std::vector<std::string> pardoned = {"bookings.vdl", "penaltys.vdl", "docket.vdl", "judgment.vdl"};
    for (const std::string& name : pardoned) write_file(h, "vd2/" + name, "case");
    write_file(h, "vd2/fines.vdl", "fine");
    fs::remove(h.dir / "vd2/judgment.vdl");  // a missing file is no error
    EXPECT_TRUE(general_pardon(*v));
    // Compares the whole flag word, so a lost or added bit fails as well as a sentence left
    // standing.
    EXPECT_EQ(kFlagMale | kFlagExpert, v->k.roster[1].flags);
    EXPECT_FALSE(me().flags & kFlagBanished);
    EXPECT_EQ(kFlagConfined, v->k.roster[2].flags);
    for (const std::string& name : pardoned) EXPECT_FALSE(fs::exists(h.dir / "vd2" / name)) << name;
    EXPECT_TRUE(fs::exists(h.dir / "vd2/fines.vdl"));
}

TEST_F(Crown, ThePardonGoesOnPastAFileItCannotDelete) {
    v->st.log_file = "sysmsgs.vd2";
    // With an entry inside, docket.vdl is a directory that is not empty, which makes its deletion
    // fail. It comes first in kPardonedFiles, so penaltys.vdl disappearing shows that the loop
    // went on after the failure.
    fs::create_directories(h.dir / "vd2/docket.vdl/stuck");  // a directory is not deleted
    write_file(h, "vd2/penaltys.vdl", "sentence");
    me().flags |= kFlagConfined;
    EXPECT_FALSE(general_pardon(*v));
    EXPECT_FALSE(fs::exists(h.dir / "vd2/penaltys.vdl"));
    EXPECT_FALSE(me().flags & kFlagConfined);
    EXPECT_NE(std::string::npos, h.log().find("docket.vdl")) << h.log();
}

TEST_F(Crown, TheCheckNamesEachWayTheCrownCanBeLeftWrong) {
    // `spoil` breaks one thing in a sound kingdom, and `fault` is a piece of the sentence
    // crown_fault must then return.
    struct Case {
        const char* what;
        std::function<void(KingdomTest&)> spoil;
        const char* fault;
    };
    // Each spoiling leaves the checks that come earlier in crown_fault satisfied, so the fault
    // meant is the one reported. A flag on roster[1], beyond the records in use, does not count,
    // hence 0 nobles and not 1.
    const Case cases[] = {
        {"two rulers", [](KingdomTest& t) { t.me().flags |= kFlagRuler; }, "2 nobles carry the ruler flag"},
        {"no ruler", [](KingdomTest& t) { t.v->k.roster[0].flags &= static_cast<std::uint16_t>(~kFlagRuler); },
         "0 nobles carry the ruler flag"},
        {"flag beyond the roster in use",
         [](KingdomTest& t) { t.v->k.roster[1].flags |= kFlagRuler; t.v->k.roster[0].flags = 0; },
         "0 nobles carry the ruler flag"},
        {"pointer astray", [](KingdomTest& t) { t.v->st.ruler = &t.me(); }, "not the noble who carries"},
        {"title", [](KingdomTest& t) { t.v->st.ruler_title = "Queen"; }, "title is \"Queen\""},
        {"display", [](KingdomTest& t) { t.v->st.ruler_display = "King Arthur"; }, "shown as \"King Arthur\""},
        {"old fief", [](KingdomTest& t) { t.city("Q2", "Lord Uther", 5); }, "Q2 is still held by \"Lord Uther\""},
    };
    for (const Case& c : cases) {
        // Sets the fixture up again for each case, so the damage of one does not reach the next;
        // the assertion after it confirms a faultless start.
        SetUp();
        ASSERT_EQ("", crown_fault(*v)) << c.what;
        c.spoil(*this);
        EXPECT_NE(std::string::npos, crown_fault(*v).find(c.fault)) << c.what << ": " << crown_fault(*v);
    }
    // Camelot itself under the old name is no fault: it is the crown's city.
    SetUp();
    // Lord Uther is the ruler's former name, the same that is a fault on Q2 above.
    at("M5").city->owner = "Lord Uther";
    EXPECT_EQ("", crown_fault(*v));
}

} // namespace
} // namespace vd::test

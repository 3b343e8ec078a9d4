// Whole visits through arrival: the new noble's dialogue, the day's turnover,
// the renewal gate, and what reaches the kingdom files.
#include <gtest/gtest.h>

#include <cstring>

#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/fault_fs.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    std::vector<std::uint8_t> b;
    read_whole_file(p, b);
    return b;
}

std::vector<PlayerRecord> roster_on_disk(Harness& h, const char* name = "vd2/users.vdl") {
    auto b = bytes_of(h.path(name));
    std::vector<PlayerRecord> out;
    for (std::size_t i = 0; i + kPlayerRecordSize <= b.size(); i += kPlayerRecordSize)
        out.push_back(decode_player(b.data() + i));
    return out;
}

void write_roster(Harness& h, const std::vector<PlayerRecord>& nobles) {
    std::vector<std::uint8_t> b(nobles.size() * kPlayerRecordSize);
    for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], b.data() + i * kPlayerRecordSize);
    std::string error;
    ASSERT_TRUE(replace_file(h.path("vd2/users.vdl"), b, error)) << error;
}

CountiesFile counties_on_disk(Harness& h) {
    auto decoded = decode_counties(bytes_of(h.path("vd2/counties.vdl")));
    EXPECT_EQ(decoded.status, CountiesStatus::ok);
    return decoded.file;
}

PlayerRecord noble(const std::string& user, const std::string& name, const std::string& last_visit) {
    PlayerRecord r;
    init_player(r, user, name, true, false, true, last_visit);
    return r;
}

class ArrivalTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.install_sample_kingdom();
        h.write_dorinfo("Gawain", "Orkney");
    }
    // Keys through the welcome screens: intro, optional note, welcome.
    void pass_welcome() { h.type(" ").type(" "); }
    // A newcomer who takes citizenship as a Lord under their own name.
    void become_lord() {
        pass_welcome();
        h.type("y").line_then("Lord").type("n").type("y").type("y");
    }
    Harness h;
};

TEST_F(ArrivalTest, SavedVisitPutsCallerLastAndKeepsPreviousGenerationAsBackup) {
    auto roster_before = bytes_of(h.path("vd2/users.vdl"));
    auto counties_before = bytes_of(h.path("vd2/counties.vdl"));
    become_lord();
    h.at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);

    auto nobles = roster_on_disk(h);
    ASSERT_EQ(nobles.size(), 2u);
    EXPECT_EQ(nobles[0].noble_name, "Arthur the Impotent");
    EXPECT_EQ(nobles[1].user_name, "Gawain Orkney");
    EXPECT_EQ(nobles[1].noble_name, "Gawain Orkney");
    EXPECT_EQ(nobles[1].location, "M5");
    EXPECT_EQ(bytes_of(h.path("vd2/users.bak")), roster_before);
    EXPECT_EQ(bytes_of(h.path("vd2/counties.bak")), counties_before);
    EXPECT_FALSE(std::filesystem::exists(h.path("vd2/users.vdl.new")));

    // The placeholder King moves up front; the returning caller goes last again.
    h.type(" ").type(" ").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    nobles = roster_on_disk(h);
    ASSERT_EQ(nobles.size(), 2u);
    EXPECT_EQ(nobles[1].user_name, "Gawain Orkney");
}

TEST_F(ArrivalTest, VisitsThatEndBeforeArrivalWriteNoKingdomFile) {
    auto roster_before = bytes_of(h.path("vd2/users.vdl"));
    auto counties_before = bytes_of(h.path("vd2/counties.vdl"));
    struct Case {
        const char* what;
        std::function<void(Harness&)> script;
    } cases[] = {
        {"refused citizenship", [](Harness& x) { x.type(" ").type(" ").type("n"); }},
        {"hang-up in the introduction", [](Harness& x) { x.hang_up(); }},
        {"hang-up while choosing a title", [](Harness& x) { x.type(" ").type(" ").type("y").type("Lo").hang_up(); }},
    };
    for (const auto& c : cases) {
        c.script(h);
        EXPECT_EQ(h.run(), 0) << c.what;
        EXPECT_EQ(bytes_of(h.path("vd2/users.vdl")), roster_before) << c.what;
        EXPECT_EQ(bytes_of(h.path("vd2/counties.vdl")), counties_before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(h.path("vd2/users.bak"))) << c.what;
        h.script.clear();
    }
    EXPECT_NE(h.log().find("Refused citizenship."), std::string::npos);
}

TEST_F(ArrivalTest, KingdomHoldsFiftyFiveNoblesAtMost) {
    for (int others : {54, 55}) {
        std::vector<PlayerRecord> nobles = roster_on_disk(h);
        nobles.resize(1);
        for (int i = 1; i < others; ++i)
            nobles.push_back(noble("User " + std::to_string(i), "Noble " + std::to_string(i), "1/1/70"));
        write_roster(h, nobles);
        auto before = bytes_of(h.path("vd2/users.vdl"));
        h.script.clear();
        become_lord();
        h.at("Enter your selection : ", "x");
        ASSERT_EQ(h.run(), 0);
        auto after = roster_on_disk(h);
        if (others == 54) {
            EXPECT_EQ(after.size(), 55u);
            EXPECT_EQ(after.back().user_name, "Gawain Orkney");
        } else {
            EXPECT_EQ(bytes_of(h.path("vd2/users.vdl")), before);
            EXPECT_NE(h.log().find("Valdremor! full, new player turned away."), std::string::npos) << h.log() << h.local_out().substr(h.local_out().size() > 600 ? h.local_out().size() - 600 : 0);
        }
    }
}

TEST_F(ArrivalTest, TitleAnswerIsReadInAnyCase) {
    pass_welcome();
    h.type("y").line_then("Sir").line_then("lAdY").type("n").type("y").type("y").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    EXPECT_NE(h.local_out().find("Eh?  My ears must be going bad as well."), std::string::npos);
    auto me = roster_on_disk(h).back();
    EXPECT_EQ(me.flags & kFlagMale, 0);
    EXPECT_EQ(h.visit->st.caller_title, "Lady");
}

TEST_F(ArrivalTest, AliasLosesControlCharactersAndDuplicatesAreRefused) {
    std::vector<PlayerRecord> nobles = roster_on_disk(h);
    nobles.push_back(noble("Other", "Percival", "1/1/70"));
    write_roster(h, nobles);
    pass_welcome();
    // First alias copies an existing name exactly; the second carries a TAB
    // and two ESCs in a row, which must vanish.
    h.type("y").line_then("Lord");
    h.type("y").line_then("Percival").type("y");
    h.type("y").line_then("Sir\tBors\x1b\x1b").type("y");
    h.type("y").type("y").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    EXPECT_NE(h.local_out().find("Sorry, that name is unacceptable.  Try again!"), std::string::npos);
    EXPECT_EQ(roster_on_disk(h).back().noble_name, "SirBors");
}

TEST_F(ArrivalTest, NameInOtherCaseIsNotADuplicate) {
    std::vector<PlayerRecord> nobles = roster_on_disk(h);
    nobles.push_back(noble("Other", "Percival", "1/1/70"));
    write_roster(h, nobles);
    pass_welcome();
    h.type("y").line_then("Lord").type("y").line_then("PERCIVAL").type("y").type("y").type("y").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    EXPECT_EQ(roster_on_disk(h).back().noble_name, "PERCIVAL");
    EXPECT_EQ(h.local_out().find("unacceptable"), std::string::npos);
}

TEST_F(ArrivalTest, TwoLetterCallerMustTakeAnAlias) {
    h.write_dorinfo("Al", "");
    pass_welcome();
    h.type("y").line_then("Lord").line_then("Alaric").type("y").type("y").type("y").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    std::string out = h.local_out();
    EXPECT_NE(out.find("Thy name is too brief, we must have at least three characters!"), std::string::npos);
    EXPECT_NE(out.find("This time use more than two characters!"), std::string::npos);
    EXPECT_EQ(out.find("Wouldst thou prefer an alias"), std::string::npos);
    EXPECT_EQ(roster_on_disk(h).back().noble_name, "Alaric");
}

TEST_F(ArrivalTest, IncognitoRemarkOnlyForAnUnlikeName) {
    pass_welcome();
    h.type("y").line_then("Lord").type("y").line_then("Mordred the Black").type("y").type("y").type("y").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    EXPECT_NE(h.local_out().find("I see thou playest incognito!"), std::string::npos);

    Harness plain;
    plain.install_sample_kingdom();
    plain.write_dorinfo("Gawain", "Orkney");
    plain.type(" ").type(" ").type("y").line_then("Lord").type("n").type("y").type("y").at("Enter your selection : ", "x");
    ASSERT_EQ(plain.run(), 0);
    EXPECT_EQ(plain.local_out().find("incognito"), std::string::npos);
}

TEST_F(ArrivalTest, TurnoverRunsOncePerVisitedDate) {
    // A week away still counts one day of wages; a second visit that day none.
    auto nobles = roster_on_disk(h);
    nobles[0].last_visit = "2/22/99";
    nobles.push_back(noble("Gawain Orkney", "Gawain Orkney", "2/22/99"));
    nobles.back().moves_used = 20;
    write_roster(h, nobles);
    std::int16_t wages_before = counties_on_disk(h).counties[kCamelotIndex].city->tax_on_hand;

    h.type(" ").type(" ").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    auto after = roster_on_disk(h);
    EXPECT_EQ(counties_on_disk(h).counties[kCamelotIndex].city->tax_on_hand, wages_before + 1);
    EXPECT_EQ(after[0].last_visit, "3/1/99");
    EXPECT_TRUE(after[0].flags & kFlagDayMark);
    EXPECT_EQ(after.back().moves_used, 0);  // yesterday's 20 moves renewed

    h.type(" ").type(" ").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    EXPECT_EQ(counties_on_disk(h).counties[kCamelotIndex].city->tax_on_hand, wages_before + 1);
}

TEST_F(ArrivalTest, NobleWithNoMovesLeftIsTurnedAwayUnsaved) {
    auto nobles = roster_on_disk(h);
    nobles[0].last_visit = "3/1/99";
    nobles.push_back(noble("Gawain Orkney", "Gawain Orkney", "3/1/99"));
    nobles.back().moves_used = 20;
    write_roster(h, nobles);
    auto before = bytes_of(h.path("vd2/users.vdl"));
    h.type(" ").type(" ").type(" ");
    ASSERT_EQ(h.run(), 0);
    EXPECT_EQ(bytes_of(h.path("vd2/users.vdl")), before);
    EXPECT_FALSE(std::filesystem::exists(h.path("vd2/users.bak")));
}

TEST_F(ArrivalTest, RulerRenewsThroughTheDayMarkAndIsNeverTurnedAway) {
    auto nobles = roster_on_disk(h);
    nobles[0].last_visit = "3/1/99";  // another noble turned the day over
    nobles[0].flags |= kFlagDayMark;
    nobles[0].moves_used = 25;
    nobles[0].user_name = "King Arthur";  // the sample's placeholder belongs to no caller
    write_roster(h, nobles);
    h.write_dorinfo("King", "Arthur");
    h.type(" ").type(" ").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    auto king = roster_on_disk(h).back();
    EXPECT_EQ(king.moves_used, 0);
    EXPECT_FALSE(king.flags & kFlagDayMark);

    // Later that day with moves spent the ruler still comes in.
    nobles = roster_on_disk(h);
    nobles.back().moves_used = 30;
    write_roster(h, nobles);
    h.type(" ").type(" ").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    EXPECT_NE(h.local_out().find("WELCOME, YOUR MAJESTY!"), std::string::npos);
}

TEST_F(ArrivalTest, DamagedKingdomFilesEndTheVisitAndLoseNothing) {
    auto roster = bytes_of(h.path("vd2/users.vdl"));
    auto counties = bytes_of(h.path("vd2/counties.vdl"));
    std::string error;
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* log_text;
    } cases[] = {
        {"short map", [&] { replace_file(h.path("vd2/counties.vdl"), {counties.begin(), counties.begin() + 500}, error); },
         "Failed to open COUNTIES.VDL"},
        {"bad terrain at D7", [&] {
             auto bad = counties;
             // County 37 sits after 37 county records plus the cities before it.
             std::size_t at = 0;
             auto decoded = decode_counties(counties);
             for (int i = 0; i < 37; ++i) at += kCountyRecordSize + (decoded.file.counties[i].city ? kCityRecordSize : 0);
             bad[at + kCountyTerrainOffset] = 9;
             replace_file(h.path("vd2/counties.vdl"), bad, error);
         }, "Error in map at location D7!"},
        {"a city's terrain bit flipped", [&] {
             // Every record after the city shifts by its 43 city bytes; the
             // terrains may all still read as terrains.
             auto bad = counties;
             auto decoded = decode_counties(counties);
             std::size_t at = 0;
             int i = 0;
             for (; !decoded.file.counties[i].city || i == kCamelotIndex; ++i)
                 at += kCountyRecordSize + (decoded.file.counties[i].city ? kCityRecordSize : 0);
             bad[at + kCountyTerrainOffset] ^= 0x01;
             replace_file(h.path("vd2/counties.vdl"), bad, error);
         }, "vd2/counties.vdl: county"},
        {"no ruler", [&] {
             auto r = roster;
             auto rec = decode_player(r.data());
             rec.flags &= ~kFlagRuler;
             encode_player(rec, r.data());
             replace_file(h.path("vd2/users.vdl"), r, error);
         }, "There is no designated king!"},
        {"too many nobles", [&] {
             std::vector<std::uint8_t> r;
             for (int i = 0; i < 57; ++i) r.insert(r.end(), roster.begin(), roster.end());
             for (std::size_t at = roster.size(); at < r.size(); at += kPlayerRecordSize) {
                 auto rec = decode_player(r.data() + at);
                 rec.flags &= ~kFlagRuler;
                 encode_player(rec, r.data() + at);
             }
             replace_file(h.path("vd2/users.vdl"), r, error);
         }, "vd2/users.vdl: 57 nobles; the kingdom holds at most 55; the kingdom is not loaded."},
        {"two rulers", [&] {
             auto r = roster;
             PlayerRecord queen;
             init_player(queen, "Guinevere", "Guinevere", true, false, false, "3/1/99");
             queen.flags |= kFlagRuler;
             r.resize(r.size() + kPlayerRecordSize);
             encode_player(queen, r.data() + roster.size());
             replace_file(h.path("vd2/users.vdl"), r, error);
         }, "vd2/users.vdl: 2 rulers (flag 0x0008); exactly one is allowed; the kingdom is not loaded."},
        {"roster one byte short", [&] {
             replace_file(h.path("vd2/users.vdl"), {roster.begin(), roster.end() - 1}, error);
         }, "vd2/users.vdl ends inside a record: 135 stray bytes after record 0; the kingdom is not loaded."},
        {"roster grown by garbage", [&] {
             auto r = roster;
             r.insert(r.end(), {0xde, 0xad, 0xbe, 0xef});
             replace_file(h.path("vd2/users.vdl"), r, error);
         }, "vd2/users.vdl ends inside a record: 4 stray bytes"},
        {"empty roster", [&] { replace_file(h.path("vd2/users.vdl"), {}, error); }, "There is no designated king!"},
        {"missing roster", [&] { std::filesystem::remove(h.path("vd2/users.vdl")); }, "Failed to open USERS.VDL"},
    };
    for (const auto& c : cases) {
        c.damage();
        auto damaged_roster = bytes_of(h.path("vd2/users.vdl"));
        auto damaged_map = bytes_of(h.path("vd2/counties.vdl"));
        become_lord();
        h.at("Enter your selection : ", "x");
        EXPECT_EQ(h.run(), 0) << c.what;
        EXPECT_NE(h.log().find(c.log_text), std::string::npos) << c.what << "\n" << h.log();
        EXPECT_NE(h.local_out().find("not operational"), std::string::npos) << c.what;
        EXPECT_EQ(bytes_of(h.path("vd2/users.vdl")), damaged_roster) << c.what;
        EXPECT_EQ(bytes_of(h.path("vd2/counties.vdl")), damaged_map) << c.what;
        EXPECT_FALSE(std::filesystem::exists(h.path("vd2/users.bak"))) << c.what;
        replace_file(h.path("vd2/users.vdl"), roster, error);
        replace_file(h.path("vd2/counties.vdl"), counties, error);
        h.script.clear();
        h.console.screen.clear();
        std::filesystem::remove(h.path("sysmsgs.vd2"));
    }
}

// A save cut short after its commit record, whose record was then damaged on
// disk: the visit undoes that save, says so in the log, and plays on the
// previous kingdom instead of turning every caller away.
TEST_F(ArrivalTest, ADamagedCommitRecordIsUndoneAndTheVisitPlays) {
    auto counties = bytes_of(h.path("vd2/counties.vdl"));
    auto roster = bytes_of(h.path("vd2/users.vdl"));
    std::string error;
    replace_file(h.path("vd2/counties.vdl.new"), counties, error);
    replace_file(h.path("vd2/users.vdl.new"), roster, error);
    std::vector<std::uint8_t> record(28, 0);
    std::memcpy(record.data(), "VDSAVE01", 8);
    replace_file(h.path("vd2/kingdom.cmt"), record, error);
    become_lord();
    h.at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    EXPECT_NE(h.log().find("vd2/kingdom.cmt was damaged: the save it began never completed and was undone"),
              std::string::npos) << h.log();
    EXPECT_EQ(h.local_out().find("not operational"), std::string::npos);
    EXPECT_EQ(roster_on_disk(h).back().user_name, "Gawain Orkney");
    for (const char* left : {"vd2/kingdom.cmt", "vd2/counties.vdl.new", "vd2/users.vdl.new"})
        EXPECT_FALSE(std::filesystem::exists(h.path(left))) << left;
}

TEST_F(ArrivalTest, FailedSaveKeepsThePreviousKingdom) {
    auto roster = bytes_of(h.path("vd2/users.vdl"));
    // The disk fills up while the new roster is written.
    FaultyFileSystem faulty;
    faulty.fail_at = 0;
    faulty.fault = Fault::no_space;
    become_lord();
    h.at("Enter your selection : ", "x");
    {
        UseFileSystem use(faulty);
        ASSERT_EQ(h.run(), 0);
    }
    EXPECT_TRUE(faulty.fired);
    EXPECT_EQ(bytes_of(h.path("vd2/users.vdl")), roster);
    EXPECT_FALSE(std::filesystem::exists(h.path("vd2/counties.vdl.new")));
    EXPECT_NE(h.log().find("The kingdom could not be saved"), std::string::npos);
}

TEST_F(ArrivalTest, SecondVisitWhileTheKingdomIsHeldIsTurnedAway) {
    h.one_at_a_time = true;
    bool elsewhere = false;
    int fd = lock_kingdom(h.path("vd2"), elsewhere);
    ASSERT_GE(fd, 0);
    auto roster = bytes_of(h.path("vd2/users.vdl"));
    become_lord();
    h.at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    unlock_kingdom(fd);
    EXPECT_NE(h.local_out().find("Another noble is abroad in the kingdom"), std::string::npos);
    EXPECT_EQ(bytes_of(h.path("vd2/users.vdl")), roster);
}

} // namespace
} // namespace vd::test

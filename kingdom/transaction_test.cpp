// One command's hold of a kingdom two visits share: the map and the roster
// are read again only once the other visit has saved them, and a save
// stopped by a kill before its commit record leaves nothing in the way of the
// next command's save.
#include "kingdom/transaction.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kingdom/county_map.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/roster.h"
#include "tests/trade_kingdom.h"
#include "visit/command.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

class SharedHold : public TradeTest {
public:
    void SetUp() override {
        TradeTest::SetUp();
        v->st.caller_name = "Gawain";
        v->st.saving_off = false;
        std::string error;
        ASSERT_TRUE(save_kingdom_files(vd2(), counties_image(*v), roster_image(*v), error)) << error;
        v->hold = KingdomHold::per_command;
        note_map_read(*v);
        note_roster_read(*v);
        other = make_visit(other_h, false);
        other->work_dir = h.dir;
        other->st.time_allowance = 3600;
        other->st.today = "3/1/99";
        other->st.caller_name = "Mordred";
        other->st.saving_off = false;
        other->hold = KingdomHold::per_command;
        read_counties(*other);
        ASSERT_TRUE(load_roster(*other, "Mordred"));
        name_ruler(*other);
        note_map_read(*other);
        note_roster_read(*other);
    }

    fs::path vd2() const { return h.dir / "vd2"; }

    Harness other_h;
    std::unique_ptr<Visit> other;
};

TEST_F(SharedHold, TheKingdomIsReadAgainOnlyAfterAnotherVisitSavedIt) {
    // Nobody has saved since both visits read the kingdom. A visit's first
    // hold looks for an interrupted save; after it, the kingdom is as left.
    EXPECT_FALSE(kingdom_as_left(*v));
    EXPECT_EQ(take_kingdom(*v), KingdomTaken::same);
    release_kingdom(*v);
    EXPECT_TRUE(kingdom_as_left(*v));

    // A save of the other visit: both files are new, and the first visit sees
    // them (and the change in them) at its next command.
    run_command(*other, [&] {
        other->k.me.purse += 7;
        other->k.counties[kCamelotIndex].garrison += 3;
    });
    EXPECT_TRUE(kingdom_as_left(*other)) << "a visit's own save needs no reading back";
    EXPECT_FALSE(kingdom_as_left(*v));
    std::int16_t garrison = v->k.counties[kCamelotIndex].garrison;
    std::int32_t purse = mordred().purse;
    EXPECT_EQ(take_kingdom(*v), KingdomTaken::changed);
    EXPECT_EQ(v->k.counties[kCamelotIndex].garrison, garrison + 3);
    EXPECT_EQ(mordred().purse, purse + 7);
    release_kingdom(*v);
    EXPECT_TRUE(kingdom_as_left(*v));

    // The same bytes saved again are new files all the same: read, found
    // equal, and nothing is reported changed.
    std::vector<std::uint8_t> counties, users;
    ASSERT_TRUE(read_whole_file(vd2() / "counties.vdl", counties));
    ASSERT_TRUE(read_whole_file(vd2() / "users.vdl", users));
    std::string error;
    ASSERT_TRUE(save_kingdom_files(vd2(), counties, users, error)) << error;
    EXPECT_FALSE(kingdom_as_left(*v));
    EXPECT_EQ(take_kingdom(*v), KingdomTaken::same);
    release_kingdom(*v);
    EXPECT_TRUE(kingdom_as_left(*v));
}

TEST_F(SharedHold, ScratchFilesOfAStoppedSaveDoNotHinderTheNextCommand) {
    // The visit's first command has looked for an interrupted save; another
    // door is then killed in the middle of writing its save, before its
    // commit record, leaving stale scratch files of every name.
    EXPECT_EQ(take_kingdom(*v), KingdomTaken::same);
    release_kingdom(*v);
    const char* names[] = {"counties.vdl.new", "users.vdl.new", "counties.bak.new", "users.bak.new", "kingdom.cmt.new"};
    for (const char* name : names) std::ofstream(vd2() / name, std::ios::binary) << "half a save";
    std::int32_t purse = me().purse;
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(read_whole_file(vd2() / "users.vdl", before));
    run_command(*v, [&] { me().purse += 5; });

    // The save went through whole: the kingdom loads with the change, its
    // backups are the generation before, and nothing is left to recover.
    auto fresh = make_visit(other_h, false);
    fresh->work_dir = h.dir;
    read_counties(*fresh);
    ASSERT_TRUE(load_roster(*fresh, "Gawain"));
    EXPECT_EQ(fresh->k.me.purse, purse + 5);
    std::vector<std::uint8_t> backup;
    ASSERT_TRUE(read_whole_file(vd2() / "users.bak", backup));
    EXPECT_EQ(backup, before);
    std::string error;
    EXPECT_EQ(recover_kingdom_save(vd2(), error), SaveRecovery::clean) << error;
    for (const char* name : names) EXPECT_FALSE(fs::exists(vd2() / name)) << name;
}

} // namespace
} // namespace vd::test

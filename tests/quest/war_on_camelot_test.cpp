// Whole visits on the sample kingdom: a Lord makes war on Camelot from the
// menu, is crowned, mans the palace and leaves; the saved roster, map, roll of
// rulers, notices and bulletins are checked on disk. Also the sample kingdom
// as shipped: free cities without guards, and a placeholder King whom no
// caller can play.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "justice/pigeons.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/rulers_roll.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    std::vector<std::uint8_t> b;
    read_whole_file(p, b);
    return b;
}

std::vector<PlayerRecord> roster_on_disk(Harness& h) {
    auto b = bytes_of(h.path("vd2/users.vdl"));
    std::vector<PlayerRecord> out;
    for (std::size_t i = 0; i + kPlayerRecordSize <= b.size(); i += kPlayerRecordSize)
        out.push_back(decode_player(b.data() + i));
    return out;
}

CountiesFile counties_on_disk(Harness& h) {
    auto decoded = decode_counties(bytes_of(h.path("vd2/counties.vdl")));
    EXPECT_EQ(decoded.status, CountiesStatus::ok);
    return decoded.file;
}

void save(Harness& h, const std::vector<PlayerRecord>& nobles, const CountiesFile& map) {
    std::vector<std::uint8_t> b(nobles.size() * kPlayerRecordSize);
    for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], b.data() + i * kPlayerRecordSize);
    std::string error;
    ASSERT_TRUE(replace_file(h.path("vd2/users.vdl"), b, error)) << error;
    ASSERT_TRUE(replace_file(h.path("vd2/counties.vdl"), encode_counties(map), error)) << error;
}

TEST(WarOnCamelot, ALordTakesTheEmptyPalaceFromTheMenuAndIsCrowned) {
    Harness h;
    h.install_sample_kingdom();
    h.write_dorinfo("Gawain", "Orkney");
    std::vector<PlayerRecord> nobles = roster_on_disk(h);
    ASSERT_EQ(1u, nobles.size());
    nobles[0].last_visit = "3/1/99";  // the day has turned already
    PlayerRecord gawain;
    init_player(gawain, "Gawain Orkney", "Gawain Orkney", false, false, true, "3/1/99");
    gawain.retinue = 60;
    nobles.push_back(gawain);
    CountiesFile map = counties_on_disk(h);
    map.counties[kCamelotIndex].garrison = 0;  // the King's guard has ridden out
    save(h, nobles, map);

    h.type(" ").type(" ");
    h.at("Enter your selection : ", "w");
    h.at("wouldst thou have defending Camelot? ", "25\r");
    h.at("Enter your selection : ", "x");
    ASSERT_EQ(0, h.run());
    std::string screen = h.screen();
    EXPECT_NE(std::string::npos, screen.find("King Arthur the Impotent is OVERTHROWN!"));
    EXPECT_NE(std::string::npos, screen.find("LONG LIVE King Gawain Orkney!"));
    EXPECT_NE(std::string::npos, screen.find("Ruled by the Magnificent King Gawain Orkney!"));

    // The placeholder has left the roster; the new King is its only noble.
    std::vector<PlayerRecord> after = roster_on_disk(h);
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ("Gawain Orkney", after[0].noble_name);
    EXPECT_TRUE(after[0].flags & kFlagRuler);
    EXPECT_EQ("M5", after[0].location);
    EXPECT_EQ(35, after[0].retinue);
    EXPECT_EQ(100 + 5000, after[0].vault);  // the old vault won

    CountiesFile saved = counties_on_disk(h);
    EXPECT_EQ(25, saved.counties[kCamelotIndex].garrison);
    EXPECT_EQ("King Gawain Orkney", saved.counties[kCamelotIndex].city->owner);
    EXPECT_EQ(10, saved.counties[kCamelotIndex].city->tax_rate);

    std::vector<std::uint8_t> roll = bytes_of(h.path("vd2/monarchs.vdl"));
    ASSERT_EQ(kRulerEntrySize, roll.size());
    RulerEntry entry = decode_ruler(roll.data());
    EXPECT_EQ("King Gawain Orkney", entry.name);
    EXPECT_EQ("3/1/99", entry.date);

    std::vector<std::uint8_t> notes = bytes_of(h.path("vd2/messages.vdl"));
    ASSERT_EQ(kPigeonRecordSize, notes.size());
    EXPECT_EQ("Arthur the Impotent is ousted", decode_pigeon(notes.data()).lines[0]);

    std::ifstream bulletin(h.path("vd2stats.txt"), std::ios::binary);
    std::stringstream text;
    text << bulletin.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("King Gawain Orkney"));
    EXPECT_EQ(std::string::npos, text.str().find("Arthur"));
}

TEST(SampleKingdom, FreeCitiesHaveNoGuardsAndNoCallerPlaysThePlaceholderKing) {
    Harness h;
    h.install_sample_kingdom();
    CountiesFile map = counties_on_disk(h);
    int free_cities = 0;
    for (int i = 0; i < kCountyCount; ++i) {
        const CountyRecord& c = map.counties[static_cast<std::size_t>(i)];
        if (!c.city || i == kCamelotIndex) continue;
        EXPECT_TRUE(c.city->owner.empty()) << c.location;
        EXPECT_EQ(0, c.garrison) << c.location;
        EXPECT_EQ(0, c.city->tax_on_hand) << c.location;
        ++free_cities;
    }
    EXPECT_EQ(32, free_cities);
    EXPECT_EQ(50, map.counties[kCamelotIndex].garrison);

    std::vector<PlayerRecord> nobles = roster_on_disk(h);
    ASSERT_EQ(1u, nobles.size());
    EXPECT_EQ("Arthur the Impotent", nobles[0].noble_name);

    // Callers named after him, even as his user_name is spelled, are newcomers.
    struct Name {
        const char *first, *last, *caller;
    };
    for (Name n : {Name{"King", "Arthur", "King Arthur"}, Name{" (the", "placeholder King)", "(the placeholder King)"}}) {
        h.write_dorinfo(n.first, n.last);
        h.type(" ").type(" ");
        EXPECT_EQ(0, h.run());
        EXPECT_EQ(n.caller, h.visit->st.caller_name);
        EXPECT_EQ("", h.visit->k.me.noble_name) << n.caller;  // not found: asked to become a citizen
        EXPECT_FALSE(h.visit->k.me.flags & kFlagRuler) << n.caller;
        EXPECT_EQ(std::string::npos, h.screen().find("WELCOME, YOUR MAJESTY!")) << n.caller;
    }
}

} // namespace
} // namespace vd::test

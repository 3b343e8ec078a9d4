// A whole visit on the sample kingdom to a city the slain dragon left behind:
// it must still be the dragon's when the caller arrives, so that taking it is
// won without a fight and pays half its coffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kingdom/kingdom_files.h"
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

TEST(DragonCity, OutlastsTheArrivalAndIsTakenForHalfItsCoffers) {
    Harness h;
    h.install_sample_kingdom();
    h.write_dorinfo("Gawain", "Orkney");

    std::vector<std::uint8_t> users = bytes_of(h.path("vd2/users.vdl"));
    ASSERT_EQ(users.size(), kPlayerRecordSize);
    PlayerRecord king = decode_player(users.data());
    king.last_visit = "3/1/99";  // the day has turned already: the coffers stay at 77
    encode_player(king, users.data());
    PlayerRecord gawain;
    init_player(gawain, "Gawain Orkney", "Gawain", false, false, true, "3/1/99");  // in already today
    gawain.location = "L6";
    gawain.retinue = 30;
    gawain.purse = 10;
    users.resize(users.size() + kPlayerRecordSize);
    encode_player(gawain, users.data() + users.size() - kPlayerRecordSize);
    auto decoded = decode_counties(bytes_of(h.path("vd2/counties.vdl")));
    ASSERT_EQ(decoded.status, CountiesStatus::ok);
    CountiesFile map = decoded.file;
    CountyRecord& joyous_gard = map.counties[static_cast<std::size_t>(index_of("L6"))];
    ASSERT_TRUE(joyous_gard.city);
    joyous_gard.garrison = 0;
    joyous_gard.city->owner = "The Dragon";
    joyous_gard.city->tax_on_hand = 77;
    std::string error;
    ASSERT_TRUE(replace_file(h.path("vd2/users.vdl"), users, error)) << error;
    ASSERT_TRUE(replace_file(h.path("vd2/counties.vdl"), encode_counties(map), error)) << error;

    h.at("What wouldst thou do now?", "c");
    h.at("(S)pare them", "s");
    h.at("What wouldst thou do now?", "x");
    ASSERT_EQ(h.run(), 0);

    std::string screen = h.screen();
    EXPECT_NE(screen.find("Thou hast captured Joyous Gard!"), std::string::npos) << screen;
    EXPECT_NE(screen.find("dragon, but you manage to locate 38 gold"), std::string::npos);
    EXPECT_EQ(screen.find("They have proven to be too powerful"), std::string::npos);

    auto saved = decode_counties(bytes_of(h.path("vd2/counties.vdl")));
    ASSERT_EQ(saved.status, CountiesStatus::ok);
    EXPECT_EQ(saved.file.counties[static_cast<std::size_t>(index_of("L6"))].city->owner, "Lord Gawain");
    std::vector<std::uint8_t> after = bytes_of(h.path("vd2/users.vdl"));
    ASSERT_GE(after.size(), kPlayerRecordSize);
    EXPECT_EQ(decode_player(after.data() + after.size() - kPlayerRecordSize).purse, 10 + 38);
}

} // namespace
} // namespace vd::test

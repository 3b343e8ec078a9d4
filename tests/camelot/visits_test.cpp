// Whole visits on the sample kingdom through Camelot's treasury and sport:
// the caller's keys go in, the saved roster and counties files come out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kingdom/counties.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/player.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

constexpr const char* kToday = "3/1/99";  // the harness clock's date

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    std::vector<std::uint8_t> b;
    read_whole_file(p, b);
    return b;
}

class CamelotVisitTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.install_sample_kingdom();
        h.write_dorinfo("Gawain", "Orkney");
    }

    std::vector<PlayerRecord> roster() {
        auto b = bytes_of(h.path("vd2/users.vdl"));
        std::vector<PlayerRecord> out;
        for (std::size_t i = 0; i + kPlayerRecordSize <= b.size(); i += kPlayerRecordSize)
            out.push_back(decode_player(b.data() + i));
        return out;
    }
    void write_roster(const std::vector<PlayerRecord>& nobles) {
        std::vector<std::uint8_t> b(nobles.size() * kPlayerRecordSize);
        for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], b.data() + i * kPlayerRecordSize);
        std::string error;
        ASSERT_TRUE(replace_file(h.path("vd2/users.vdl"), b, error)) << error;
    }
    CountiesFile counties() {
        auto decoded = decode_counties(bytes_of(h.path("vd2/counties.vdl")));
        EXPECT_EQ(decoded.status, CountiesStatus::ok);
        return decoded.file;
    }
    void write_counties(const CountiesFile& file) {
        std::string error;
        ASSERT_TRUE(replace_file(h.path("vd2/counties.vdl"), encode_counties(file), error)) << error;
    }
    // The sample King and Lord Gawain, who has been in today already (so the
    // day's money is settled) and stands in Camelot.
    PlayerRecord gawain() {
        PlayerRecord r;
        init_player(r, "Gawain Orkney", "Gawain", false, false, true, kToday);
        return r;
    }

    Harness h;
};

TEST_F(CamelotVisitTest, LeavingThroughTheTaxmanIsSaved) {
    auto nobles = roster();
    ASSERT_EQ(nobles.size(), 1u);
    PlayerRecord arthur = nobles[0];
    PlayerRecord me = gawain();
    me.vault = 40;
    me.purse = 25;
    me.retinue = 30;
    nobles.push_back(me);
    write_roster(nobles);
    CountiesFile map = counties();
    map.counties[kCamelotIndex].city->tax_rate = 20;
    int guard = map.counties[kCamelotIndex].garrison;
    write_counties(map);

    h.type(" ").type(" ");
    h.at("Enter your selection : ", "q");
    h.at("Have a pleasant journey!", " ");
    h.at("Exit the Game", "x");
    ASSERT_EQ(h.run(), 0);

    // Worth 20 + 25 + 300 = 345 at 20%: 69 owed. The vault's 40 and the
    // purse's 25 go to the King; the last 4 gold cost one knight.
    std::string screen = h.screen();
    EXPECT_NE(screen.find("Thy tax is 69 gold pieces, based on a total of                      345"),
              std::string::npos);
    auto after = roster();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].noble_name, "Gawain");
    EXPECT_EQ(after[1].vault, 0);
    EXPECT_EQ(after[1].purse, 0);
    EXPECT_EQ(after[1].retinue, 29);
    EXPECT_EQ(after[0].vault, arthur.vault + 40);
    EXPECT_EQ(after[0].purse, arthur.purse + 25);
    EXPECT_EQ(counties().counties[kCamelotIndex].garrison, guard + 1);
}

} // namespace
} // namespace vd::test

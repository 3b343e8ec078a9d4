// Whole visits on the sample kingdom through Camelot's treasury and sport:
// the caller's keys go in, the saved roster and counties files come out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kingdom/kingdom_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

constexpr const char* kToday = "3/1/99";  // the harness clock's date

// The result of the read is dropped, so a file that could not be read shows up only in what the
// caller checks next: the roster's size or the counties' status.
std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    std::vector<std::uint8_t> b;
    read_whole_file(p, b);
    return b;
}

// Each test edits the kingdom's files first, scripts its keys, then calls h.run() and decodes the
// files again. GoogleTest builds a new fixture for every test, so edits to the roster or the
// counties must be made before the run.
class CamelotVisitTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.install_sample_kingdom();
        // The caller's name must agree with the "Gawain Orkney" that gawain() gives its record;
        // the tests rely on the visit using that record, not adding another.
        h.write_dorinfo("Gawain", "Orkney");
    }

    std::vector<PlayerRecord> roster() {
        auto b = bytes_of(h.path("vd2/users.vdl"));
        std::vector<PlayerRecord> out;
        // Only whole records are decoded; bytes left over at the end are passed by. The order is
        // the file's, so a noble keeps the index he was pushed at.
        for (std::size_t i = 0; i + kPlayerRecordSize <= b.size(); i += kPlayerRecordSize)
            out.push_back(decode_player(b.data() + i));
        return out;
    }
    void write_roster(const std::vector<PlayerRecord>& nobles) {
        std::vector<std::uint8_t> b(nobles.size() * kPlayerRecordSize);
        for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], b.data() + i * kPlayerRecordSize);
        std::string error;
        // ASSERT here returns from this helper only: a failed write marks the test as failed, but
        // its body still runs on.
        ASSERT_TRUE(replace_file(h.path("vd2/users.vdl"), b, error)) << error;
    }
    CountiesFile counties() {
        auto decoded = decode_counties(bytes_of(h.path("vd2/counties.vdl")));
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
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
    // A copy, not a reference: the push_back below may move the records, and the King's gains are
    // measured against his vault and purse before the visit.
    PlayerRecord arthur = nobles[0];
    PlayerRecord me = gawain();
    // The vault counts at half (40 gives 20) and a knight at ten (30 give 300), which makes the
    // 345 below. Vault and purse cover 65 of the 69, so a knight must go for the rest, and he
    // joins Camelot's garrison.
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

TEST_F(CamelotVisitTest, KingWhoAbdicatesLeavesALadyOnTheThrone) {
    auto nobles = roster();
    // Gawain is given the ruler's flag below, so Arthur must lose his to leave one ruler in the
    // roster.
    nobles[0].flags &= static_cast<std::uint16_t>(~kFlagRuler);  // Arthur is a Lord now
    PlayerRecord elaine;
    // The last flag differs from the one in gawain() and makes her a Lady, later a Queen. Her last
    // visit is before kToday, so the date checked afterwards must have been written by the
    // succession.
    init_player(elaine, "Elaine Astolat", "Elaine", false, false, false, "2/27/99");
    elaine.vault = 20000;
    elaine.location = "H0";
    nobles.push_back(elaine);
    PlayerRecord me = gawain();
    me.flags |= kFlagRuler;
    nobles.push_back(me);
    write_roster(nobles);
    CountiesFile map = counties();
    int frosthold = index_of("H0");
    // The owner is stored as title and noble name, so this must match Elaine's record, as H0
    // matches her location.
    map.counties[frosthold].city->owner = "Lady Elaine";
    map.counties[frosthold].garrison = 12;
    // Any rate but 10 would do: it lets the check below see the rate being reset.
    map.counties[kCamelotIndex].city->tax_rate = 40;
    write_counties(map);

    h.type(" ").type(" ");
    h.at("Dost thou wish to abdicate the throne?", "y");
    h.type("y");
    h.at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);

    auto after = roster();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].flags & kFlagRuler, 0);
    EXPECT_EQ(after[1].noble_name, "Elaine");
    EXPECT_TRUE(after[1].flags & kFlagRuler);
    EXPECT_EQ(after[1].location, "M5");
    EXPECT_EQ(after[1].last_visit, kToday);
    EXPECT_EQ(after[2].noble_name, "Gawain");
    EXPECT_EQ(after[2].flags & kFlagRuler, 0);
    EXPECT_EQ(after[2].retinue, 20);
    EXPECT_EQ(after[2].purse, 200);
    EXPECT_EQ(after[2].vault, 100);
    CountiesFile saved = counties();
    EXPECT_EQ(saved.counties[frosthold].city->owner, "");
    // Frosthold's 12 knights come to Camelot with its new Queen, on top of 20 already counted
    // there: 32.
    EXPECT_EQ(saved.counties[kCamelotIndex].garrison, 20 + 12);
    EXPECT_EQ(saved.counties[kCamelotIndex].city->tax_rate, 10);

    // The caller plays on as a Lord: the next Camelot menu names the new Queen.
    std::string screen = h.screen();
    auto turmoil = screen.find("Please be patient while the government is thrown into turmoil.");
    ASSERT_NE(turmoil, std::string::npos);
    // The search starts at the turmoil message, so a menu shown before the abdication cannot
    // satisfy it.
    EXPECT_NE(screen.find("Ruled by the Magnificent Queen Elaine!", turmoil), std::string::npos);
    std::vector<std::uint8_t> roll;
    ASSERT_TRUE(read_whole_file(h.path("vd2/monarchs.vdl"), roll));
    // One entry of 46 bytes: the name from byte 0 and the date from byte 37, which leaves 9 bytes,
    // enough for "12/31/99" and its NUL. Both strings are read up to their NUL.
    ASSERT_EQ(roll.size(), 46u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(roll.data())), "Queen Elaine");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(roll.data() + 37)), kToday);
}

TEST_F(CamelotVisitTest, JoustingAndTheMapAreSaved) {
    auto nobles = roster();
    PlayerRecord me = gawain();
    // The index is the map's row and the bit its column, A being bit 0: L and N are bits 11 and
    // 13, the squares on either side of Camelot at M5.
    me.map_known[5] |= 1u << ('L' - 'A') | 1u << ('N' - 'A');
    me.map_known[0] |= 1u << ('H' - 'A');  // Frosthold, a free city
    nobles.push_back(me);
    write_roster(nobles);

    h.type(" ").type(" ");
    h.at("Enter your selection : ", "j");
    h.at("Enter thy opponent's rank (0 to end) ", "9");
    h.at("Enter thy opponent's rank (0 to end) ", "0");
    h.at("Enter your selection : ", "m");
    h.at("Map of the Kingdom of Valdremor!", "");
    h.at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);

    std::string screen = h.screen();
    bool won = screen.find("THOU HAST DEFEATED Sir Rodney!") != std::string::npos;
    // The joust's outcome is not forced, so either may come, but exactly one of the two messages
    // must appear.
    EXPECT_NE(won, screen.find("Thou hast been defeated Lord Gawain!") != std::string::npos);
    EXPECT_NE(screen.find("Thy purse hast been lightened by 25 Gold Pieces."), std::string::npos);
    auto map = screen.find("Map of the Kingdom of Valdremor!");
    ASSERT_NE(map, std::string::npos);
    EXPECT_NE(screen.find("             0| | | | | | | |C| | | | | | | | | | | | | | | | | | |", map), std::string::npos);
    // Eleven blank cells stand for A to K, then L, M and N: the two known squares show as P with
    // Camelot's C between them.
    EXPECT_NE(screen.find("             5| | | | | | | | | | | |P|C|P| | | | | | | | | | | | |", map), std::string::npos);
    EXPECT_NE(screen.find("C = a city    @ = a city of thine own", map), std::string::npos);

    auto after = roster();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].noble_name, "Gawain");
    EXPECT_EQ(after[1].jousts_used, 1);
    EXPECT_EQ(after[1].joust_losses, won ? 0 : 1);
    // The 25 gold is paid whatever the outcome and a win brings 75, so the purse of 300 ends at
    // 350 or 275.
    EXPECT_EQ(after[1].purse, 300 - 25 + (won ? 75 : 0));
    EXPECT_EQ(after[1].map_known, me.map_known);
}

// The mapmaker is asked by name for every city of the sample map, as a caller
// would type it: each name fits what he listens to and finds its city.
TEST_F(CamelotVisitTest, TheMapmakerKnowsEverySampleCityByItsName) {
    auto nobles = roster();
    nobles[0].flags &= static_cast<std::uint16_t>(~kFlagRuler);
    PlayerRecord me = gawain();
    me.flags |= kFlagRuler;  // Their Majesties ask for nothing
    nobles.push_back(me);
    write_roster(nobles);
    std::vector<const CountyRecord*> cities;
    CountiesFile map = counties();
    for (const CountyRecord& county : map.counties)
        if (county.city && county.location != "M5") cities.push_back(&county);
    ASSERT_GT(cities.size(), 10u);

    h.always_answer("Do you give him a piece of gold?  ", "n");  // the beggar may come at any pass
    h.type(" ").type(" ");
    for (const CountyRecord* city : cities) {
        h.at("Enter your selection : ", "i");
        h.at("or (Q)uit to menu?", "c");
        h.at("Their Majesties pay nothing.", "");
        h.line_then(city->county_name);
    }
    h.at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
    std::string screen = h.screen();
    for (const CountyRecord* city : cities)
        EXPECT_NE(screen.find("Location : " + city->location), std::string::npos) << city->county_name;
    EXPECT_EQ(screen.find("there is no such city"), std::string::npos);
}

} // namespace
} // namespace vd::test

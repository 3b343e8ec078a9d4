// Cities: the ruler's tribute in gold and in knights with its pigeon to the
// owner, the empty city's toll, a rebellious captain, an owner's collection,
// the G command's guard counts and orders, and the fate of taken leaders.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "justice/pigeons.h"
#include "quest/cities.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

// The square of the test city. It also appears in the sheriff's report as "at B3", so the two must
// change together.
constexpr const char* kSquare = "B3";

// Sets kFlagRuler on top of an ordinary noble, which is how a test chooses between the ruler's and
// the noble's path in visit_city.
PlayerRecord noble(const std::string& name, bool male, bool ruler) {
    PlayerRecord r;
    init_player(r, name, name, false, false, male, "3/31/99");
    if (ruler) r.flags |= kFlagRuler;
    return r;
}

// Tintagel at B3, owned by Lord Percival; Camelot at M5. The caller is set
// by the test: the ruler (King Arthur) or the owner.
class CityTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(h.dir / "vd2");
        // Each passage has its own short text, so shown() can tell which one was chosen. The
        // passages are split over two files to match the number given to show_text: 0 for
        // textmsg.vdl, 1 for textmsg1.vdl.
        std::ofstream(h.dir / "vd2/textmsg.vdl", std::ios::binary)
            << "@INN\nat the inn\n~\n@MANYKNIGHTS\nmany knights passage\n~\n"
               "@NOLEADERS\nno leaders passage\n~\n@PIGEONS\nspared passage\n~\n";
        std::ofstream(h.dir / "vd2/textmsg1.vdl", std::ios::binary)
            << "@CITYKEY\ncity key passage\n~\n@LEADERFATE\nfate passage\n~\n@ROTINHELL\nrot passage\n~\n";
        v = make_visit(h, false);
        v->st.today = "3/31/99";
        v->st.ruler_title = "King";
        v->st.ruler_display = "King Arthur";
        // Every county needs its own square name because the code under test reads
        // county.location, both for the report and to recognise Camelot. The two cities are set up
        // afterwards, as this loop makes everything plain.
        for (int i = 0; i < kCountyCount; ++i) {
            CountyRecord& c = v->k.counties[static_cast<std::size_t>(i)];
            c.location = square_of(i);
            c.terrain = kTerrainPlain;
            c.county_name = "Fields";
        }
        CountyRecord& camelot = v->k.counties[kCamelotIndex];
        camelot.terrain = kTerrainCity;
        camelot.county_name = "Camelot";
        camelot.city = CityRecord{};
        city_county().terrain = kTerrainCity;
        city_county().county_name = "Tintagel";
        // Coffers and flags start at zero, so a test that sets guards and nothing else reaches the
        // tribute in knights.
        city_county().city = CityRecord{"Lord Percival", 20, 0, 0};
    }
    // A fresh kingdom for the next case of a table.
    void again() {
        // The pigeon file and the screen outlive a single visit, so both are emptied here;
        // otherwise a later case would count earlier pigeons or find an earlier passage.
        fs::remove(h.dir / "vd2/messages.vdl");
        h.console.screen.clear();
        SetUp();
    }
    void be_ruler(std::uint16_t retinue, std::int32_t purse = 1000) {
        v->k.me = noble("Arthur", true, true);
        v->k.me.retinue = retinue;
        v->k.me.purse = purse;
        v->k.me.location = kSquare;
        v->st.caller_title = "King";
    }
    // A male noble named Percival is displayed as "Lord Percival", which matches the owner set in
    // SetUp. The purse starts at zero so that whatever is collected stands out.
    void be_owner(std::uint16_t retinue) {
        v->k.me = noble("Percival", true, false);
        v->k.me.retinue = retinue;
        v->k.me.purse = 0;
        v->k.me.location = kSquare;
        v->st.caller_title = "Lord";
    }
    // Looks the county up through v on each call. A reference kept across again() would dangle,
    // because SetUp replaces the visit.
    CountyRecord& city_county() { return v->k.counties[static_cast<std::size_t>(index_of(kSquare))]; }
    CityRecord& city() { return *city_county().city; }
    // Reads the file back in fixed-size records. A missing file gives an empty list, and an
    // incomplete record at the end is ignored.
    std::vector<PigeonMessage> pigeons() const {
        std::ifstream in(h.dir / "vd2/messages.vdl", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string bytes = ss.str();
        std::vector<PigeonMessage> out;
        for (std::size_t at = 0; at + kPigeonRecordSize <= bytes.size(); at += kPigeonRecordSize)
            out.push_back(decode_pigeon(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
        return out;
    }
    // Searches everything printed since the screen was last cleared, so a check that text is
    // absent may need a clear before the visit.
    bool shown(std::string_view text) const { return h.console.screen.find(text) != std::string::npos; }

    // Declared before v so that it is destroyed after it; the visit is made from this harness.
    Harness h;
    std::unique_ptr<Visit> v;
};

TEST_F(CityTest, GoldTributeIsAQuarterRoundedAndMarksTheDay) {
    // The shares follow (coffers + 2) / 4: 3 / 4 = 0, 4 / 4 = 1 and 12 / 4 = 3. The first case
    // shows that a share of nothing still marks the city and sends a pigeon.
    struct Case {
        std::int16_t coffers;
        int share;
    } cases[] = {{1, 0}, {2, 1}, {10, 3}};
    for (const auto& c : cases) {
        again();
        be_ruler(10);
        city().tax_on_hand = c.coffers;
        // Guards are present as well, to prove that gold is taken instead of knights and not along
        // with them.
        city_county().garrison = 8;
        h.type(" ");
        visit_city(*v);
        EXPECT_EQ(city().tax_on_hand, c.coffers - c.share) << c.coffers;
        EXPECT_EQ(v->k.me.purse, 1000 + c.share) << c.coffers;
        EXPECT_EQ(city_county().garrison, 8);
        EXPECT_TRUE(city().city_flags & kCityTributeTaken) << c.coffers;
        auto sent = pigeons();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].recipient, "Lord Percival");
        EXPECT_EQ(sent[0].sender, "The Sheriff");
        EXPECT_EQ(sent[0].lines[0], "King Arthur");
        EXPECT_EQ(sent[0].lines[1], "visited Tintagel at B3");
        EXPECT_EQ(sent[0].lines[2], "and took " + std::to_string(c.share) + " gold pieces in tribute.");
        // An empty script shows that each key was used, so the visit paused exactly as often as
        // expected.
        EXPECT_TRUE(h.script.empty());
    }
}

TEST_F(CityTest, EmptyCoffersPayInKnights) {
    // 46 and 45 stand on either side of the limit: 51 / 10 = 5 with the long passage, then 47 / 4
    // = 11 with the key to the city. One guard gives 3 / 4 = 0 and stays.
    struct Case {
        std::int16_t guards;
        int taken, left;
        const char* passage;
    } cases[] = {{50, 5, 44, "many knights passage"}, {46, 5, 40, "many knights passage"},
                 {45, 11, 34, "city key passage"}, {1, 0, 1, "city key passage"}};
    for (const auto& c : cases) {
        again();
        be_ruler(10);
        city_county().garrison = c.guards;
        h.type(" ");
        visit_city(*v);
        EXPECT_EQ(v->k.me.retinue, 10 + c.taken) << c.guards;
        EXPECT_EQ(city_county().garrison, c.left) << c.guards;
        EXPECT_TRUE(shown(c.passage)) << c.guards;
        EXPECT_TRUE(city().city_flags & kCityTributeTaken);
        auto sent = pigeons();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].lines[2], "and took " + std::to_string(c.taken) + " knights in tribute.");
    }
}

TEST_F(CityTest, ARulerWithoutKnightsTakesNothingButPaysForAnEmptyCity) {
    be_ruler(0, 100);
    // Gold in the coffers also keeps the upkeep toll away, so this first visit must leave the city
    // entirely unchanged.
    city().tax_on_hand = 50;
    h.type(" ");
    visit_city(*v);
    EXPECT_EQ(city().tax_on_hand, 50);
    EXPECT_EQ(city().city_flags, 0);
    EXPECT_FALSE(fs::exists(h.dir / "vd2/messages.vdl"));

    // Nobody in the city at all: a quarter of the purse, rounded, whoever owns it.
    city().tax_on_hand = 0;
    city().owner.clear();
    h.type(" ");
    visit_city(*v);
    EXPECT_TRUE(shown("no leaders passage"));
    // The toll is (100 + 2) / 4 = 25.
    EXPECT_EQ(v->k.me.purse, 100 - 25);
    EXPECT_TRUE(city().city_flags & kCityTributeTaken);

    // Once marked, a second visit that day costs nothing more.
    h.type(" ");
    // Coffers and garrison are still empty, so the bit set by the first toll is all that prevents
    // another.
    visit_city(*v);
    EXPECT_EQ(v->k.me.purse, 75);
    EXPECT_TRUE(h.script.empty());
}

TEST_F(CityTest, TributeAlreadyTakenTodayIsNotTakenAgain) {
    be_ruler(10);
    // The 40 coins would yield a tribute of 10 if the bit were ignored.
    city().tax_on_hand = 40;
    city().city_flags = kCityTributeTaken;
    h.type(" ");
    visit_city(*v);
    EXPECT_EQ(city().tax_on_hand, 40);
    EXPECT_EQ(v->k.me.purse, 1000);
    EXPECT_FALSE(fs::exists(h.dir / "vd2/messages.vdl"));
}

TEST_F(CityTest, ARefusingCityShowsItsCaptainOnlyWhenGuarded) {
    be_ruler(10);
    city().tax_on_hand = 40;
    city().city_flags = kCityRefusesTribute;
    city_county().garrison = 12;
    // One key for the pause that ends every ruler's visit, and one for the pause after the
    // captain's speech.
    h.type(" ").type(" ");
    visit_city(*v);
    EXPECT_TRUE(shown("The city coffers contain 40 gold pieces, and there are 12 guards present."));
    EXPECT_TRUE(shown("Lord Percival, refuses to pay even a single sou in"));
    EXPECT_EQ(city().tax_on_hand, 40);
    EXPECT_TRUE(h.script.empty());

    // The captain's words from the first visit would otherwise still be found by the check below.
    h.console.screen.clear();
    city_county().garrison = 0;
    h.type(" ");
    visit_city(*v);
    EXPECT_FALSE(shown("captain of the guard"));
    EXPECT_EQ(city().tax_on_hand, 40);
    EXPECT_TRUE(h.script.empty());
}

TEST_F(CityTest, TheOwnerEmptiesHisCoffersAndHearsOfTheRulersVisit) {
    be_owner(5);
    // A title that does not begin with K leads to "her tribute" in the captain's report.
    v->st.ruler_title = "Queen";
    city().tax_on_hand = 40;
    city().city_flags = kCityTributeTaken;
    h.type(" ").type(" ");
    visit_city(*v);
    EXPECT_EQ(v->k.me.purse, 40);
    EXPECT_EQ(city().tax_on_hand, 0);
    EXPECT_TRUE(shown("The captain of the guard reports that the Queen hast visited thy city"));
    EXPECT_TRUE(shown("already this day, and hast collected her tribute."));
    EXPECT_TRUE(shown("Thy purse now containest 40 gold coins."));
    // The inn belongs to a stranger's visit; an owner is never shown it, whatever his expert flag.
    EXPECT_FALSE(shown("at the inn"));
    EXPECT_TRUE(h.script.empty());
}

TEST_F(CityTest, AStrangerStopsAtTheInn) {
    be_owner(5);
    // Renaming the owner turns the same caller into a stranger, since ownership rests on the
    // display name alone.
    city().owner = "Lady Elaine";
    city().tax_on_hand = 40;
    h.type(" ");
    visit_city(*v);
    EXPECT_TRUE(shown("at the inn"));
    EXPECT_TRUE(shown("Lady Elaine"));
    EXPECT_EQ(city().tax_on_hand, 40);
    EXPECT_EQ(v->k.me.purse, 0);
    EXPECT_TRUE(h.script.empty());
}

TEST_F(CityTest, NoGuardsMeansNoOrdersAndTributeIsPaidAgain) {
    be_owner(5);
    city_county().garrison = 10;
    city().city_flags = kCityRefusesTribute | kCityLeadersSpared;
    // One line for the count and one key for the summary. Nothing is typed for the captain, so a
    // question from him would find no input.
    h.line_then("0").type(" ");
    set_city_guard(*v);
    EXPECT_EQ(city_county().garrison, 0);
    // All 10 guards join the 5 already riding.
    EXPECT_EQ(v->k.me.retinue, 15);
    EXPECT_EQ(city().city_flags, kCityLeadersSpared);
    EXPECT_FALSE(shown("instructions"));
    EXPECT_TRUE(h.script.empty());
}

TEST_F(CityTest, GuardsAreCountedAndTheCaptainTakesOrders) {
    be_owner(5);
    city_county().garrison = 10;
    // Too many first, then a valid count; the orders accept only 1 or 2.
    h.line_then("16").type(" ").line_then("14").type(" ").line_then("3").line_then("2").type(" ");
    set_city_guard(*v);
    EXPECT_TRUE(shown("Thou hast not enough military to meet thy needs, my Lord."));
    EXPECT_EQ(city_county().garrison, 14);
    EXPECT_EQ(v->k.me.retinue, 1);
    // One knight is left, 5 + 10 - 14, so the singular form must be used.
    EXPECT_TRUE(shown("knight to attend thee upon thy journey."));
    EXPECT_TRUE(city().city_flags & kCityRefusesTribute);
    EXPECT_TRUE(shown("Very well, my Lord.  We will defend thy coffers to the death!"));
    EXPECT_TRUE(h.script.empty());
}

TEST_F(CityTest, TheRulersGuardCommandServesOnlyCamelot) {
    be_ruler(10);
    city_county().garrison = 10;
    set_city_guard(*v);
    // An empty screen proves that the command returned before asking anything.
    EXPECT_EQ(h.console.screen, "");
    EXPECT_EQ(v->k.me.retinue, 10);
    EXPECT_EQ(city_county().garrison, 10);

    v->k.me.location = "M5";
    v->k.counties[kCamelotIndex].garrison = -3;  // a damaged guard counts as none
    // The pool is 10 + 0, so 11 is refused and 7 leaves 3; without the correction of -3 the pool
    // would be 7 and nobody would ride. No key follows the accepted count, because palace_guard
    // returns without a pause.
    h.line_then("11").type(" ").line_then("7");
    set_city_guard(*v);
    EXPECT_TRUE(shown("Thou hast not enough military to meet thy needs, my King."));
    EXPECT_EQ(v->k.counties[kCamelotIndex].garrison, 7);
    EXPECT_EQ(v->k.me.retinue, 3);
    EXPECT_TRUE(h.script.empty());
}

TEST_F(CityTest, OnlyTheOwnerPostsGuards) {
    be_owner(5);
    city().owner = "Lady Elaine";
    set_city_guard(*v);
    // The second attempt is at Camelot, where a noble is turned away as well. Nothing is typed, so
    // neither attempt may reach a question.
    v->k.me.location = "M5";
    set_city_guard(*v);
    EXPECT_EQ(h.console.screen, "");
    EXPECT_EQ(v->k.me.retinue, 5);
}

TEST_F(CityTest, TheLeadersFateDecidesTheTaxShown) {
    // The scene needs a title to address the caller by, but no city, owner or position, as
    // leader_fate works from its arguments and the visit's title.
    v->st.caller_title = "Lady";
    h.type("k");
    EXPECT_FALSE(leader_fate(*v, 25));
    EXPECT_TRUE(shown("\"Oh, spare them, spare them, merciful Lady!\""));
    // Half of 25 with the fraction dropped.
    EXPECT_TRUE(shown("Thou mayest collect 12 GP's in taxes each day thou visit,"));

    // x is not among the choices and is passed over; the capital S counts as s.
    h.type("x").type("S");
    EXPECT_TRUE(leader_fate(*v, 25));
    EXPECT_TRUE(shown("spared passage"));
    EXPECT_TRUE(shown("25 GP's in taxes each day you visit, for"));
    EXPECT_TRUE(h.script.empty());
}

} // namespace
} // namespace vd::test

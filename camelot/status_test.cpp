// The status reports on a small kingdom: Camelot at M5 with its guard, a
// King, and a Lord as the caller, with cities placed by each test.
#include "camelot/status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "door/output.h"
#include "justice/penalty_file.h"
#include "tests/harness.h"

namespace vd {
namespace {

using test::Harness;
using test::make_visit;

// Runs both reports from start to finish and checks two results: the text left on the scripted
// console and the records left in the visit. A test arranges fiefs, gold and flags on the visit
// that SetUp built, then calls noble() or royal(), which queue the keys, run the report and return
// the screen. Arranging must come after SetUp, because SetUp replaces the visit. Tests of the
// ruler's report first copy the ruler's record over the caller's and point st.ruler at it. Table
// tests call SetUp again for each case.
constexpr int kAvalon = 23;  // C3

// The harness lasts for a whole test while each SetUp builds a new visit, so a reference from
// city() or crown() must not be kept across a SetUp call.
class StatusTest : public ::testing::Test {
protected:
    // Also called again inside table tests: every case starts from a clean
    // kingdom, an empty screen and no keys left over.
    void SetUp() override {
        // The helpers queue a fixed run of Enters whatever the report uses; any left over would
        // answer the next case's prompts.
        h.script.clear();
        h.console.visible.clear();
        h.console.screen.clear();
        v = make_visit(h, false);
        for (int i = 0; i < kCountyCount; ++i) {
            CountyRecord& c = v->k.counties[static_cast<std::size_t>(i)];
            // The square is part of the name, so a city placed without a name of its own still
            // shows where it lies: city() leaves the county name alone.
            c.county_name = "Moor " + square_of(i);
            c.location = square_of(i);
            c.terrain = kTerrainPlain;
        }
        v->k.counties[kAvalon].county_name = "Avalon";
        // Placed after the loop, which would otherwise turn the square back to plain land. The
        // empty owner does not cost Camelot its guard in a noble's report, because tidy_city
        // returns at once for this index.
        CountyRecord& camelot = city(kCamelotIndex, "", 100, 0, 15);
        camelot.county_name = "Camelot";
        ruler = &v->k.roster[0];
        init_player(*ruler, "Uther Pendragon", "Uther", false, false, true, "3/1/99");
        ruler->flags |= kFlagRuler;
        // Together with the 100 guards in Camelot this makes the royal army of 150 that the day's
        // money test expects.
        ruler->retinue = 50;
        init_player(v->k.me, "Gawain", "Gawain", false, false, true, "2/28/99");
        // The abdication is offered only when the count is above one, so two is the lowest value
        // that brings up the question.
        v->st.roster_count = 2;
        v->st.ruler = ruler;
        v->st.ruler_title = "King";
        v->st.ruler_display = "King Uther";
        v->st.caller_title = "Lord";
        v->st.today = "3/1/99";
        v->st.dragon_square = "B3";
        // Any hoard other than zero makes put_dragon name the square; zero selects the slain text.
        v->st.dragon_hoard = 5000;
    }

    // Replaces the whole city record but keeps the county's name. Treasury and rate are passed in
    // the opposite order to the fields of CityRecord. With flags left at 0 the leaders are not
    // spared, so show_fief halves the shown rate and takes no knights by chance.
    CountyRecord& city(int index, const std::string& owner, int garrison, int treasury, int rate,
                       std::uint16_t flags = 0) {
        CountyRecord& c = v->k.counties[static_cast<std::size_t>(index)];
        c.terrain = kTerrainCity;
        c.garrison = static_cast<std::int16_t>(garrison);
        c.city = CityRecord{owner, static_cast<std::int16_t>(rate), static_cast<std::int16_t>(treasury), flags};
        return c;
    }

    // For Camelot tax_on_hand is a count of unpaid days, not gold: royal_status hands it to
    // pay_royal_army as the days owed. The dereference relies on SetUp having placed the city.
    CityRecord& crown() { return *v->k.counties[kCamelotIndex].city; }

    // A three-day sentence on the caller, passed today, which the report's
    // penalty review turns into the caller's flag.
    void sentence(char kind) {
        std::filesystem::create_directories(h.dir / "vd2");
        PenaltyRecord p{"LORD GAWAIN", kind, "3/1/99", 3};
        std::uint8_t record[kPenaltyRecordSize];
        encode_penalty(p, record);
        // Opening without append mode empties the file, so it holds this one record and a second
        // sentence in the same test replaces the first.
        std::ofstream(h.dir / "vd2/penaltys.vdl", std::ios::binary)
            .write(reinterpret_cast<const char*>(record), kPenaltyRecordSize);
    }

    // Every prompt answered with Enter (N to the abdication questions).
    std::string noble() {
        h.type(std::string(12, '\r'));
        noble_status(*v);
        // The text builds up across clear_screen, which is why a test can still find lines of the
        // first page after the later pages are drawn.
        return h.console.screen;
    }
    // The first Enter passes the pause after the dragon line, so the answers meet the abdication
    // questions; the last six serve the pauses that follow. Pass an empty string when no question
    // is expected.
    std::string royal(const std::string& answers = "\r") {
        h.type("\r").type(answers).type(std::string(6, '\r'));
        royal_status(*v);
        return h.console.screen;
    }

    // A seed whose first draw of random_below(10) + 1 is `a`.
    static std::uint32_t seed_drawing(int a) {
        // Tries seeds upward on a throwaway visit, making the same draw as show_fief. The value
        // asked for must be one from 1 to 10, or the loop finds no match. The seed serves its
        // purpose only if nothing else draws before the first fief is shown.
        for (std::uint32_t s = 1;; ++s) {
            Visit probe;
            seed_random(probe, s);
            if (random_below(probe, 10) + 1 == a) return s;
        }
    }

    // Declared before v, so it is destroyed after the visit that was built from it.
    Harness h;
    std::unique_ptr<Visit> v;
    PlayerRecord* ruler = nullptr;
};

// Matches anywhere in the text gathered since the last SetUp, so a false result means that no page
// of the report showed it.
bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// Only fiefs held under the caller's display name count: 20 in the retinue plus 7 in Avalon make
// 27, without the 9 of Lord Bors or Camelot's 100. The cap on moves is written back to the record;
// without it 20 - 25 would print as a huge unsigned number.
TEST_F(StatusTest, HeaderCountsFiefGuardsAndCapsMoves) {
    v->k.me.flags |= kFlagAmuletCutpurse;
    v->k.me.moves_used = 25;
    // The header adds up the guards before the fiefs page runs, so a chance loss in this spared
    // city could not change the 7.
    city(kAvalon, "Lord Gawain", 7, 0, 20, kCityLeadersSpared);
    city(40, "Lord Bors", 9, 0, 20);
    std::string out = noble();
    EXPECT_TRUE(shows(out, "You have an amulet to protect you from cutpurses.\r\n"));
    EXPECT_FALSE(shows(out, "highwaymen"));
    EXPECT_TRUE(shows(out, "Thy army consists of       : 27\r\n"));
    EXPECT_TRUE(shows(out, "Knights guarding thy fiefs : 7\r\n"));
    EXPECT_TRUE(shows(out, "Royal Guards in Camelot    : 100\r\n"));
    EXPECT_TRUE(shows(out, "Moves remaining today      : 0\r\n"));
    EXPECT_EQ(v->k.me.moves_used, 20);
    EXPECT_TRUE(shows(out, "Our Ruler is the Magnificent King Uther!"));
}

TEST_F(StatusTest, DayMoneyPaysStipendAndWagesThenDeserters) {
    struct Case {
        int retinue, vault, purse;
        int want_vault, want_purse, want_retinue;
        bool deficit;
        int deserters;  // -1: nobody walks out
    };
    const Case cases[] = {
        {30, 1000, 50, 900, 50, 30, false, -1},
        {30, 0, 500, 0, 400, 30, true, -1},
        {30, 0, 0, 0, 0, 20, true, 10},
        {31, 0, 95, 0, 0, 29, true, 2},
        // An old debt larger than the whole retinue's worth empties it, no
        // more, and the message counts the five who were there.
        {5, -1000, 0, 0, 0, 0, true, 5},
    };
    for (const Case& c : cases) {
        SetUp();
        v->k.me.retinue = static_cast<std::uint16_t>(c.retinue);
        v->k.me.vault = c.vault;
        v->k.me.purse = c.purse;
        std::string out = noble();
        SCOPED_TRACE(c.retinue * 100000 + c.vault);
        EXPECT_EQ(v->k.me.vault, c.want_vault);
        EXPECT_EQ(v->k.me.purse, c.want_purse);
        EXPECT_EQ(v->k.me.retinue, c.want_retinue);
        EXPECT_TRUE(shows(out, "Thy daily stipend is       :    200\r\n"));
        EXPECT_TRUE(shows(out, format_line("Wages for thy retinue      :- %5d\r\n", 10 * c.retinue)));
        EXPECT_TRUE(shows(out, "The royal army numbers     :    150\r\n"));
        EXPECT_TRUE(shows(out, "The crown's tax rate is    :     15%\r\n"));
        EXPECT_EQ(shows(out, "Thou hast a deficit, therefore thou must settle from thy purse.\r\n"), c.deficit);
        if (c.deserters < 0) {
            EXPECT_FALSE(shows(out, "walked out"));
            EXPECT_TRUE(shows(out, format_line("Thou hast in the vaults : %d pieces of gold.\r\n", c.want_vault)));
        } else {
            EXPECT_TRUE(shows(out, format_line("and %d of thy knights walked out in disgust!\r\n", c.deserters)));
            EXPECT_FALSE(shows(out, "Thou hast in the vaults"));
        }
    }
}

// With last_visit equal to today, noble_status never calls settle_noble_day. The negative vault is
// simply set to zero, and the 5 gold is not taken from the purse.
TEST_F(StatusTest, LaterReportOfTheDayChargesNothing) {
    v->k.me.last_visit = "3/1/99";
    v->k.me.vault = -5;
    v->k.me.purse = 70;
    std::string out = noble();
    EXPECT_FALSE(shows(out, "stipend"));
    EXPECT_EQ(v->k.me.purse, 70);
    EXPECT_EQ(v->k.me.vault, 0);
    EXPECT_TRUE(shows(out, "Thou hast in the vaults : 0 pieces of gold.\r\nThou hast in thy purse  : 70 pieces of gold.\r\n"));
}

TEST_F(StatusTest, FiefsPageKeepsEveryCityInOrder) {
    v->k.me.flags &= static_cast<std::uint16_t>(~kFlagMale);
    v->st.caller_title = "Lady";
    crown().tax_on_hand = 3;
    city(10, "", 5, 40, 20);              // free city: no guard, no treasury
    city(11, "Lord Bors", 0, 30, 20);     // unguarded: falls free
    city(12, "Lord Uther", 10, 30, 20);   // the ruler's old title: freed
    city(13, "Lady Uther", 3, 30, 20);
    city(14, "The Dragon", -100, 77, 20);
    city(15, "Lord Uther", -100, 77, 20); // the dragon's lair is never touched
    city(16, "Lord Bors", 7, 30, 20);
    city(17, "The Dragon", 0, 77, 20);    // left by the slain dragon: kept for its taker
    noble();
    auto& k = v->k.counties;
    auto owner = [&](int i) { return k[static_cast<std::size_t>(i)].city->owner; };
    auto treasury = [&](int i) { return k[static_cast<std::size_t>(i)].city->tax_on_hand; };
    EXPECT_EQ(k[10].garrison, 0);
    EXPECT_EQ(treasury(10), 0);
    EXPECT_EQ(owner(11), "");
    EXPECT_EQ(treasury(11), 0);
    for (int i : {12, 13}) {
        EXPECT_EQ(owner(i), "") << i;
        EXPECT_EQ(k[static_cast<std::size_t>(i)].garrison, 0) << i;
        EXPECT_EQ(treasury(i), 0) << i;
    }
    for (int i : {14, 15}) {
        EXPECT_EQ(k[static_cast<std::size_t>(i)].garrison, -100) << i;
        EXPECT_EQ(treasury(i), 77) << i;
    }
    EXPECT_EQ(owner(15), "Lord Uther");
    EXPECT_EQ(owner(16), "Lord Bors");
    EXPECT_EQ(owner(17), "The Dragon");
    EXPECT_EQ(treasury(17), 77);
    EXPECT_EQ(treasury(16), 30);
    EXPECT_EQ(k[kCamelotIndex].garrison, 100);
    EXPECT_EQ(crown().tax_on_hand, 3);
    EXPECT_TRUE(shows(h.console.screen, "Thou hast no fiefs of thy own, m'Lady.\r\n"));
}

TEST_F(StatusTest, FiefLineShowsTheRateAsTheAccrualUsesIt) {
    // Without spared leaders the rate is halved in whole numbers, 25 / 2 = 12; the spared city
    // below shows the full 25.
    city(kAvalon, "Lord Gawain", 5, 40, 25);
    city(40, "Lord Gawain", 5, 40, 25, kCityLeadersSpared);
    v->k.counties[40].county_name = "Tintagel";
    std::string out = noble();
    EXPECT_TRUE(shows(out, "Avalon            C3    Tax accrued:   40    Knights:     5    Tax rate:  12\r\n"));
    EXPECT_TRUE(shows(out, "Tintagel          E0    Tax accrued:   40    Knights:     5    Tax rate:  25\r\n"));
    EXPECT_FALSE(shows(out, "no fiefs"));
}

TEST_F(StatusTest, FiefLossesOnlyOnFirstVisitInContentCities) {
    struct Case {
        bool first_visit;
        std::uint16_t flags;
        int garrison, draw;
        int want_garrison;
        const char* lost_line;  // nullptr: no knights lost
    };
    // Only a draw of 1 or 2 takes knights, and never more than the garrison: a draw of 2 against
    // one knight loses 1 and leaves the fief to the peasants. The last two rows use draws that
    // would cost knights, to show that a later visit or unspared leaders prevent the loss.
    const Case cases[] = {
        {true, kCityLeadersSpared, 5, 2, 3, "2 of thy knights in Avalon hath disappeared!"},
        {true, kCityLeadersSpared, 1, 2, 0, "1 of thy knights in Avalon hath disappeared!"},
        {true, kCityLeadersSpared, 5, 3, 5, nullptr},
        {false, kCityLeadersSpared, 5, 2, 5, nullptr},
        {true, 0, 5, 1, 5, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        // Seeding follows SetUp because the random state belongs to the visit, which SetUp has
        // just replaced.
        seed_random(*v, seed_drawing(c.draw));
        v->st.first_visit_today = c.first_visit;
        city(kAvalon, "Lord Gawain", c.garrison, 40, 20, c.flags);
        std::string out = noble();
        SCOPED_TRACE(c.garrison * 100 + c.draw);
        const CountyRecord& avalon = v->k.counties[kAvalon];
        EXPECT_EQ(avalon.garrison, c.want_garrison);
        EXPECT_EQ(shows(out, "hath disappeared!"), c.lost_line != nullptr);
        if (c.lost_line != nullptr) {
            EXPECT_TRUE(shows(out, c.lost_line));
        }
        bool retaken = c.want_garrison == 0;
        EXPECT_EQ(shows(out, "** The peasants hath retaken Avalon!"), retaken);
        // The city passes tidy_city with its one knight still there, so it is show_fief's own
        // check after the loss that clears the owner and the treasury.
        EXPECT_EQ(avalon.city->owner, retaken ? "" : "Lord Gawain");
        if (retaken) {
            EXPECT_EQ(avalon.city->tax_on_hand, 0);
        }
    }
}

TEST_F(StatusTest, ReportEndsTheArrivalBookkeeping) {
    for (bool first : {true, false}) {
        SetUp();
        v->st.first_visit_today = first;
        // Set to the opposite of the expected value, so the check passes only if the report writes
        // it. noble_status must derive hearings_done before it clears first_visit_today, or the
        // result would be true in both cases.
        v->st.hearings_done = first;
        noble();
        EXPECT_EQ(v->k.me.last_visit, "3/1/99");
        EXPECT_EQ(v->st.hearings_done, !first);
        EXPECT_FALSE(v->st.first_visit_today);
    }
}

TEST_F(StatusTest, DecreesMoveAConfinedNobleAndWarnATheBanished) {
    city(kAvalon, "", 0, 0, 20);
    v->k.me.location = "C3";
    // The sentence must be on file before noble() runs, since the penalty review is the report's
    // first step. The move to M5 comes before the place is named, so the report already speaks of
    // Camelot and the visit to Avalon is skipped.
    sentence('c');
    std::string out = noble();
    EXPECT_TRUE(shows(out, "Thou wast confined to Camelot for 3 days from 3/1/99.\r\n"));
    EXPECT_EQ(v->k.me.location, "M5");
    EXPECT_TRUE(shows(out, "By Royal Decree, thou art confined to Camelot!\r\n"));
    EXPECT_TRUE(shows(out, "Thou art at M5 which is the city of Camelot"));

    SetUp();
    // Banishment only prints a warning at M5; noble_status does not move the noble.
    sentence('b');
    out = noble();
    EXPECT_TRUE(shows(out, "By Royal Decree, thou mayest not remain in Camelot!\r\n"));
}

TEST_F(StatusTest, RulerPaysTheArmyForEveryUnpaidDay) {
    struct Case {
        int retinue, guard, days, vault, purse;
        int want_retinue, want_guard, want_vault, want_purse;
        bool deficit, loyal;
        int deserters;  // -1: nobody walks out
    };
    const Case cases[] = {
        {10, 20, 2, 1000, 0, 10, 20, 400, 0, false, false, -1},
        {10, 20, 2, 100, 1000, 10, 20, 0, 500, true, false, -1},
        {50, 20, 1, 0, 200, 0, 20, 0, 0, true, false, 50},
        {40, 100, 3, 3000, 0, 0, 20, 0, 0, true, false, 120},
        // The shortfall counts unpaid knight-days (210 here, 219 below), more
        // than the knights there are; the message tells those who left, the
        // twenty loyal guards staying behind.
        {40, 30, 3, 0, 0, 0, 20, 0, 0, true, true, 50},
        {35, 100, 2, 510, 0, 0, 20, 0, 0, true, true, 115},
    };
    for (const Case& c : cases) {
        SetUp();
        v->k.me = *ruler;
        v->st.ruler = &v->k.me;
        v->k.me.retinue = static_cast<std::uint16_t>(c.retinue);
        v->k.me.vault = c.vault;
        v->k.me.purse = c.purse;
        v->k.counties[kCamelotIndex].garrison = static_cast<std::int16_t>(c.guard);
        crown().tax_on_hand = static_cast<std::int16_t>(c.days);
        std::string out = royal();
        SCOPED_TRACE(c.retinue * 1000 + c.guard);
        EXPECT_EQ(v->k.me.retinue, c.want_retinue);
        EXPECT_EQ(v->k.counties[kCamelotIndex].garrison, c.want_guard);
        EXPECT_EQ(v->k.me.vault, c.want_vault);
        EXPECT_EQ(v->k.me.purse, c.want_purse);
        EXPECT_EQ(crown().tax_on_hand, 0);
        int wages = 10 * c.days * (c.retinue + c.guard);
        EXPECT_TRUE(shows(out, format_line("Wages for thy knights for %d days is :- %5d\r\n", c.days, wages)));
        EXPECT_EQ(shows(out, "Thou hast a deficit in the vaults, therefore thou must settle from thy purse.\r\n"),
                  c.deficit);
        if (!c.deficit) {
            EXPECT_TRUE(shows(out, format_line("Final balance in the Vault :  %5d\r\n", c.want_vault)));
        }
        EXPECT_EQ(shows(out,
                        "Despite the lack of wages, twenty loyal guards have remained to defend Camelot\r\n"
                        "from the forces of anarchy, urging you to act lest the city be forfeit.\r\n"),
                  c.loyal);
        if (c.deserters < 0) {
            EXPECT_FALSE(shows(out, "walked out"));
        } else {
            EXPECT_TRUE(shows(out, format_line("and %d of thy knights walked out in disgust!\r\n", c.deserters)));
            EXPECT_TRUE(shows(out, format_line("Thy retinue is now %d and thy palace guard is %d\r\n",
                                               c.want_retinue, c.want_guard)));
        }
    }
}

// The day's gold at the ends of the 32-bit fields wraps as the stored field
// does, on every build, and never stops the visit as an overflow.
TEST_F(StatusTest, GoldAtTheFieldLimitsWrapsAtThirtyTwoBits) {
    struct Case {
        const char* what;
        bool ruler;
        int retinue, guard, days;
        std::int32_t vault, purse;
        std::int32_t want_vault, want_purse;
        int want_retinue;
        const char* shown;
    };
    const Case cases[] = {
        {"stipend onto a full vault", false, 0, 100, 0, INT32_MAX, 0, 0, 0, 0,
         "Thou hast a deficit, therefore thou must settle from thy purse.\r\n"
         "\r\nThou hast not enough gold to pay all thy knights!\r\n"
         "The royal vaults are empty, thy purse is empty,\r\n"
         "and 0 of thy knights walked out in disgust!\r\n"},
        {"wages of 65535 knights out of an empty vault", false, 65535, 100, 0, INT32_MIN, 0, 2146828498, 0, 65535,
         "Final balance in the Vault :  2146828498\r\n"},
        {"deficit onto the lowest purse", false, 100, 100, 0, 0, INT32_MIN, 0, 2147482848, 100,
         "Thou hast in thy purse  : 2147482848 pieces of gold.\r\n"},
        {"32767 unpaid days of 65535 knights and 32767 guards", true, 65535, 32767, 32767, 0, 0, 0, 0, 0,
         "Wages for thy knights for 32767 days is :- 2145845268\r\n"},
        {"wages out of the lowest vault", true, 10, 20, 1, INT32_MIN, 0, 2147483348, 0, 10,
         "Final balance in the Vault :  2147483348\r\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.what);
        if (c.ruler) {
            v->k.me = *ruler;
            v->st.ruler = &v->k.me;
            crown().tax_on_hand = static_cast<std::int16_t>(c.days);
        }
        v->k.me.retinue = static_cast<std::uint16_t>(c.retinue);
        v->k.me.vault = c.vault;
        v->k.me.purse = c.purse;
        v->k.counties[kCamelotIndex].garrison = static_cast<std::int16_t>(c.guard);
        std::string out = c.ruler ? royal() : noble();
        EXPECT_EQ(v->k.me.vault, c.want_vault);
        EXPECT_EQ(v->k.me.purse, c.want_purse);
        EXPECT_EQ(v->k.me.retinue, c.want_retinue);
        EXPECT_TRUE(shows(out, c.shown)) << out;
    }
}

TEST_F(StatusTest, RulerWithNoUnpaidDaysPaysNothingAndLosesTheDayMarks) {
    v->k.me = *ruler;
    v->st.ruler = &v->k.me;
    v->k.me.flags |= kFlagDayMark | kFlagHighwaymenOut | kFlagCutpurseOut;
    // royal_status sets a negative purse to zero before anything else, so the old debt costs no
    // knights.
    v->k.me.purse = -50;
    v->k.me.vault = 900;
    v->k.me.retinue = 1;
    std::string out = royal();
    EXPECT_FALSE(shows(out, "paid ten gold pieces"));
    EXPECT_EQ(v->k.me.vault, 900);
    EXPECT_EQ(v->k.me.purse, 0);
    // The two outlaw marks are cleared at the start of the report and the day mark after the wages
    // step, which here is skipped because the crown has 0 days owing.
    EXPECT_EQ(v->k.me.flags & (kFlagDayMark | kFlagHighwaymenOut | kFlagCutpurseOut), 0);
    EXPECT_TRUE(shows(out, "There are 1 knight in thy retinue.\r\nThou hast 100 knights defending Camelot.\r\n"));
    EXPECT_TRUE(shows(out, "Thou art in M5\r\nWhich is the city of Camelot\r\n"));
}

TEST_F(StatusTest, AbdicationNeedsTwoYesAnswers) {
    // This line serves as the sign that abdicate() was reached.
    const char* heralds = "Please be patient while the government is thrown into turmoil.";
    struct Case {
        const char* keys;
        bool asked_again, abdicated;
    };
    // Enter counts as no at either question, and an upper-case Y is accepted. The second question
    // follows only a yes to the first.
    const Case cases[] = {
        {"\r", false, false}, {"n", false, false}, {"y\r", true, false}, {"yn", true, false}, {"Yy", true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        v->k.me = *ruler;
        v->st.ruler = &v->k.me;
        std::string out = royal(c.keys);
        SCOPED_TRACE(c.keys);
        EXPECT_TRUE(shows(out, "Dost thou wish to abdicate the throne?  (Y/N)  "));
        EXPECT_EQ(shows(out, "Are you SURE you want to abdicate? (Y/N) "), c.asked_again);
        EXPECT_EQ(shows(out, heralds), c.abdicated);
    }

    SetUp();
    v->k.me = *ruler;
    v->st.ruler = &v->k.me;
    v->st.roster_count = 1;  // nobody to take the crown
    // Searching for the bare word covers both questions at once.
    EXPECT_FALSE(shows(royal(""), "abdicate"));
}

} // namespace
} // namespace vd

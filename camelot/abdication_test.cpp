// The abdication on a small kingdom where the caller, Gawain, rules: who takes
// the crown, what the former ruler and the successor are left with, the
// successor's fiefs and the patrols, and what reaches the kingdom's files.
#include "camelot/abdication.h"

#include <gtest/gtest.h>

#include <fstream>

#include "justice/pigeons.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/rulers_roll.h"
#include "tests/test_kingdom.h"

namespace vd {
namespace {

using test::KingdomTest;

// Each test arranges the visit in memory, runs abdicate through the fixture and then checks three
// places: the visit's state, the files under vd2 and the text sent to the screen. SetUp crowns the
// caller first and then fills the roster around him, with Elaine holding the largest purse set
// there. The first test follows a single abdication through all its effects, the second varies who
// should succeed, and the third leaves nobody to take the crown.
class AbdicationTest : public KingdomTest {
public:
    // Elaine's place, moves and jousts and the palace tax rate start away from the values abdicate
    // gives them, so a reset that is skipped shows up. The table test calls this again for each of
    // its rows.
    void SetUp() override {
        KingdomTest::SetUp();
        crown_caller();
        init_player(elaine(), "Elaine", "Elaine", false, false, false, "2/20/99");
        init_player(bors(), "Bors", "Bors", false, false, true, "2/20/99");
        v->st.roster_count = 4;
        elaine().purse = 5000;
        elaine().location = "C7";
        elaine().moves_used = 12;
        elaine().jousts_used = 4;
        at("M5").city->tax_rate = 33;
    }
    PlayerRecord& uther() { return v->k.roster[0]; }
    PlayerRecord& elaine() { return v->k.roster[1]; }
    PlayerRecord& bors() { return v->k.roster[2]; }
    // The single Return answers the key prompt that follows the public notice. What comes back is
    // the screen text the tests search.
    std::string abdicate_now() { return play("\r", [&] { abdicate(*v); }); }

    // Steps through the file one fixed-size record at a time, in file order; a tail shorter than a
    // record is not decoded.
    std::vector<PigeonMessage> pigeons() {
        std::vector<std::uint8_t> bytes;
        read_whole_file(h.dir / "vd2" / "messages.vdl", bytes);
        std::vector<PigeonMessage> out;
        for (std::size_t i = 0; i + kPigeonRecordSize <= bytes.size(); i += kPigeonRecordSize)
            out.push_back(decode_pigeon(bytes.data() + i));
        return out;
    }
};

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST_F(AbdicationTest, KingAbdicatesToTheRichestLady) {
    me().vault = 9000;
    me().potions = 7;
    me().jousts_used = 5;
    me().joust_losses = 2;
    me().moves_used = 9;
    // Elaine's fief must be given up and its 15 guards moved to the palace; Bors's fief is the
    // control and must keep its owner and its 5.
    city("B2", "Lady Elaine", 15).city->tax_on_hand = 30;
    city("C3", "Lord Bors", 5).city->tax_on_hand = 8;
    place("D4", kTerrainPlain, -1);  // two royal patrols out
    place("E6", kTerrainForest, -1);
    // One confined noble, one banished noble and four case files give the general pardon something
    // to clear.
    bors().flags |= kFlagConfined;
    uther().flags |= kFlagBanished;
    for (const char* name : {"docket.vdl", "judgment.vdl", "penaltys.vdl", "bookings.vdl"})
        std::ofstream(h.dir / "vd2" / name) << "case";

    std::string out = abdicate_now();
    EXPECT_FALSE(ended);
    EXPECT_EQ(crown_fault(*v), "");

    // Gawain, richest of all with the crown's guard, is passed over for the
    // richest other noble.
    EXPECT_EQ(v->st.ruler, &elaine());
    EXPECT_EQ(v->st.ruler_display, "Queen Elaine");
    EXPECT_EQ(v->st.ruler_title, "Queen");
    EXPECT_EQ(v->st.caller_title, "Lord");
    EXPECT_EQ(noble_display_name(me()), "Lord Gawain");

    // The fresh retinue of 20 plus 100 knights for each of the two patrols called home: 220.
    EXPECT_EQ(me().retinue, 20 + 2 * 100);
    EXPECT_EQ(me().purse, 200);
    EXPECT_EQ(me().vault, 100);
    EXPECT_EQ(me().potions, 0);
    EXPECT_EQ(me().jousts_used + me().joust_losses + me().moves_used, 0);

    EXPECT_EQ(elaine().location, "M5");
    // SetUp gave her 2/20/99; abdicate overwrites it with the visit's current day.
    EXPECT_EQ(elaine().last_visit, "3/1/99");
    EXPECT_EQ(elaine().jousts_used + elaine().moves_used, 0);
    EXPECT_EQ(elaine().purse, 5000);

    EXPECT_EQ(at("B2").city->owner, "");
    EXPECT_EQ(at("B2").garrison, 0);
    EXPECT_EQ(at("B2").city->tax_on_hand, 0);
    EXPECT_EQ(at("C3").city->owner, "Lord Bors");
    EXPECT_EQ(at("C3").garrison, 5);
    // The palace guard is set anew rather than added to: 20 fresh guards and the 15 from B2 make
    // 35.
    EXPECT_EQ(at("M5").garrison, 20 + 15);
    EXPECT_EQ(at("D4").garrison, 0);
    EXPECT_EQ(at("E6").garrison, 0);
    EXPECT_EQ(at("M5").city->tax_rate, 10);

    EXPECT_EQ(bors().flags & kFlagConfined, 0);
    EXPECT_EQ(uther().flags & kFlagBanished, 0);
    for (const char* name : {"docket.vdl", "judgment.vdl", "penaltys.vdl", "bookings.vdl"})
        EXPECT_FALSE(std::filesystem::exists(h.dir / "vd2" / name)) << name;

    std::vector<RulerEntry> roll;
    ASSERT_TRUE(read_rulers_roll(*v, roll));
    ASSERT_EQ(roll.size(), 1u);
    EXPECT_EQ(roll[0].name, "Queen Elaine");
    EXPECT_EQ(roll[0].date, "3/1/99");

    auto mail = pigeons();
    ASSERT_EQ(mail.size(), 2u);
    // Both names are the new ones because the crown and the caller's title change before the
    // notices are posted.
    EXPECT_EQ(mail[0].recipient, "Queen Elaine");
    EXPECT_EQ(mail[0].sender, "Lord Gawain");
    EXPECT_EQ(mail[0].lines[0], "I have abdicated my throne to thee!");
    EXPECT_EQ(mail[1].recipient, "PUBLIC NOTICE");
    EXPECT_EQ(mail[1].lines[1], "is Queen Elaine.");
    EXPECT_EQ(mail[1].lines[2], "LONG LIVE the new Queen!");
    EXPECT_EQ(mail[1].date, "3/1/99");

    // The turmoil, then the public notice, readable before the pause.
    auto turmoil = out.find("\r\nPlease be patient while the government is thrown into turmoil.\r\n");
    auto notice = out.find("LONG LIVE the new Queen!");
    // npos is the largest value of its type, so without this check a missing notice would still
    // count as coming after the turmoil.
    ASSERT_NE(turmoil, std::string::npos);
    ASSERT_NE(notice, std::string::npos);
    EXPECT_LT(turmoil, notice);
    EXPECT_LT(notice, out.find("<<*>> Press a Key <<*>>"));
}

TEST_F(AbdicationTest, SuccessorIsTheWorthiestOtherNobleFiefsIncluded) {
    struct Case {
        const char* name;
        std::function<void(AbdicationTest&)> arrange;
        int successor;  // roster index
        const char* display;
        const char* caller_title;
    };
    const Case cases[] = {
        {"the richest purse", [](AbdicationTest&) {}, 1, "Queen Elaine", "Lord"},
        // 300 knights guarding his fief count 20 gold each: 6000 beats 5000.
        {"a guarded fief outweighs gold", [](AbdicationTest& t) { t.city("F1", "Lord Uther", 300); }, 0,
         "King Uther", "Lord"},
        {"a Queen becomes a Lady",
         [](AbdicationTest& t) {
             // The title strings are set by hand as well, since abdicate chooses Lady or Lord from
             // caller_title and not from this flag.
             t.me().flags &= static_cast<std::uint16_t>(~kFlagMale);
             t.v->st.ruler_display = "Queen Gawain";
             t.v->st.ruler_title = "Queen";
             t.v->st.caller_title = "Queen";
             t.bors().vault = 9000;
         },
         2, "King Bors", "Lady"},
    };
    for (const Case& c : cases) {
        // Gtest has already run SetUp once; running it again for each row keeps one row's riches
        // from deciding the next row's successor.
        SetUp();
        c.arrange(*this);
        abdicate_now();
        SCOPED_TRACE(c.name);
        // Compares addresses: the ruler must be the roster's own record, not an equal copy.
        EXPECT_EQ(v->st.ruler, &v->k.roster[static_cast<std::size_t>(c.successor)]);
        EXPECT_EQ(v->st.ruler_display, c.display);
        EXPECT_EQ(v->st.caller_title, c.caller_title);
        EXPECT_EQ(crown_fault(*v), "");
        // A fief held by the new ruler as Lord is given up with its guard.
        if (c.successor == 0) {
            EXPECT_EQ(at("F1").city->owner, "");
            EXPECT_EQ(at("M5").garrison, 20 + 300);
        }
    }
}

TEST_F(AbdicationTest, LoneRulerKeepsTheCrown) {
    // Only the count drops; the records stay filled in. With no successor, abdicate returns after
    // the turmoil text, before the crown, notices or roll are touched.
    v->st.roster_count = 1;
    std::string out = abdicate_now();
    EXPECT_EQ(v->st.ruler, &me());
    EXPECT_TRUE(me().flags & kFlagRuler);
    EXPECT_EQ(crown_fault(*v), "");
    EXPECT_FALSE(shows(out, "The following message hast been posted:"));
    EXPECT_FALSE(std::filesystem::exists(h.dir / "vd2" / "monarchs.vdl"));
}

} // namespace
} // namespace vd

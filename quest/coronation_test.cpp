// The coronation: potions turned to gold, the old vault won, Camelot reset,
// the new ruler's former fiefs rallied to the palace, patrols released, the
// placeholder King leaving the roster, the pardon, the roll of rulers, both
// notices and the palace-guard question; the crown's rule holds afterwards.
#include <gtest/gtest.h>

#include <fstream>

#include "justice/pigeons.h"
#include "kingdom/crown.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/rulers_roll.h"
#include "quest/coronation.h"
#include "tests/test_kingdom.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

// The tests below rely on the fixture's starting kingdom: King Uther reigns from the first roster
// place and the caller is Lord Gawain.
class CoronationTest : public KingdomTest {
public:
    // The caller stands at `square`; the keys answer the closing pause and
    // the palace-guard question.
    std::string crown(const std::string& keys = " 0\r") { return play(keys, [&] { crown_new_ruler(*v); }); }
    // Decodes the whole file in the order the pigeons were posted, which the tests use to tell the
    // private notice from the public one. A file that cannot be read gives an empty list.
    std::vector<PigeonMessage> pigeons() {
        std::vector<std::uint8_t> bytes;
        std::vector<PigeonMessage> out;
        if (!read_whole_file(h.dir / "vd2/messages.vdl", bytes)) return out;
        for (std::size_t at = 0; at + kPigeonRecordSize <= bytes.size(); at += kPigeonRecordSize)
            out.push_back(decode_pigeon(bytes.data() + at));
        return out;
    }
};

TEST_F(CoronationTest, TheNewRulerTakesCrownVaultAndCamelot) {
    me().potions = 40;
    me().purse = 100;
    me().vault = 50;
    me().location = "C3";
    PlayerRecord& uther = v->k.roster[0];
    uther.vault = 7000;
    uther.purse = 90;
    uther.potions = 3;
    uther.retinue = 60;
    // The old ruler begins away from Camelot, to show that he is moved there too.
    uther.location = "Q8";
    at("M5").garrison = 44;
    at("M5").city->tax_rate = 35;
    at("M5").city->tax_on_hand = 6;
    // The default keys end the closing pause and then post 0 guards, so the palace stays as empty
    // as the coronation left it.
    std::string screen = crown();
    EXPECT_FALSE(ended);
    EXPECT_NE(std::string::npos, screen.find("King Uther is OVERTHROWN!"));
    EXPECT_NE(std::string::npos, screen.find("LONG LIVE King Gawain!"));
    EXPECT_NE(std::string::npos, screen.find("Thou art whisked back to Camelot for the coronation."));
    EXPECT_NE(std::string::npos, screen.find("Thou hast won 7000 gold pieces which"));
    // Each potion adds 25 gold: 100 + 40 * 25 = 1100. The potions themselves are not used up, as
    // the next check shows.
    EXPECT_EQ(1100, me().purse);
    EXPECT_EQ(40, me().potions);
    // The old vault is added to the caller's own, 50 + 7000, and is then emptied so that the gold
    // is not held twice.
    EXPECT_EQ(7050, me().vault);
    EXPECT_EQ(0, uther.vault);
    EXPECT_EQ(90, uther.purse);
    EXPECT_EQ(3, uther.potions);
    EXPECT_EQ(60, uther.retinue);
    EXPECT_EQ("M5", uther.location);
    EXPECT_EQ("M5", me().location);
    EXPECT_EQ(0, at("M5").garrison);
    EXPECT_EQ("King Gawain", at("M5").city->owner);
    EXPECT_EQ(10, at("M5").city->tax_rate);
    EXPECT_EQ(0, at("M5").city->tax_on_hand);
    EXPECT_EQ("King", v->st.caller_title);
    // An empty string from crown_fault means that it found nothing wrong with the crown.
    EXPECT_EQ("", crown_fault(*v));
}

TEST_F(CoronationTest, FormerFiefsRallyToThePalaceAndPatrolsAreReleased) {
    // The three garrisons add up to the 30 knights expected at the palace. D3 has none, to show
    // that an unguarded fief is given up as well.
    for (auto [square, guards] : {std::pair{"B1", 10}, std::pair{"C2", 20}, std::pair{"D3", 0}})
        city(square, "Lord Gawain", guards).city->tax_on_hand = 77;
    // Another noble's city must come through with its owner and guards unchanged.
    city("E4", "Lord Bors", 9).city->tax_on_hand = 5;
    // A garrison of -1 outside a city marks a patrol of the old reign; the coronation turns it
    // into 100 abandoned knights.
    place("F5", kTerrainForest, -1);
    place("G6", kTerrainMountains, -1);
    city("H7", "Lord Bors", -1);  // a city's count is no patrol
    // With the 30 who rally this makes a pool of 35, so the answer of 35 below is the largest
    // allowed and leaves the new ruler riding alone.
    me().retinue = 5;
    // The question shows the rallied guard before it is answered.
    std::string screen = crown(" 35\r");
    EXPECT_NE(std::string::npos, screen.find("Thy guards abandon their former cities and rally in defense of Camelot."));
    EXPECT_NE(std::string::npos, screen.find("Your Highness, thou hast 30 knights defending"));
    for (const char* square : {"B1", "C2", "D3"}) {
        EXPECT_EQ("", at(square).city->owner) << square;
        EXPECT_EQ(0, at(square).garrison) << square;
        EXPECT_EQ(0, at(square).city->tax_on_hand) << square;
    }
    EXPECT_EQ("Lord Bors", at("E4").city->owner);
    EXPECT_EQ(9, at("E4").garrison);
    EXPECT_EQ(100, at("F5").garrison);
    EXPECT_EQ(100, at("G6").garrison);
    EXPECT_EQ(-1, at("H7").garrison);
    EXPECT_EQ(35, at("M5").garrison);
    EXPECT_EQ(0, me().retinue);
    EXPECT_EQ("", crown_fault(*v));
}

TEST_F(CoronationTest, OverthrowingThePlaceholderShrinksTheRosterAndSendsHimNoPigeon) {
    PlayerRecord& arthur = v->k.roster[0];
    init_player(arthur, " (the placeholder King)", "Arthur the Impotent", false, false, true, "1/1/70");
    arthur.flags |= kFlagRuler;
    init_player(v->k.roster[1], "Bors", "Bors", false, false, true, "3/1/99");
    init_player(v->k.roster[2], "Kay", "Kay", false, false, true, "3/1/99");
    v->st.roster_count = 4;
    // Two names have to match. This display name decides that no private pigeon is sent and that
    // the roster is searched; the noble name set above then picks the record to remove.
    v->st.ruler_display = "King Arthur the Impotent";
    crown();
    EXPECT_EQ(3, v->st.roster_count);
    // Both records behind the placeholder move up one place and keep their order.
    EXPECT_EQ("Bors", v->k.roster[0].noble_name);
    EXPECT_EQ("Kay", v->k.roster[1].noble_name);
    EXPECT_EQ("", crown_fault(*v));
    std::vector<PigeonMessage> sent = pigeons();
    // The crier's public notice remains; the private one to the overthrown ruler is left out.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("PUBLIC NOTICE", sent[0].recipient);
    EXPECT_EQ("Arthur the Impotent is ousted", sent[0].lines[0]);
}

TEST_F(CoronationTest, AnOverthrownQueenIsToldAndNamedWithoutHerTitle) {
    PlayerRecord& morgana = v->k.roster[0];
    morgana.noble_name = "Morgana";
    // Clearing the male flag is not enough for the old ruler, whose title and display name are
    // stored in the visit and must be set to match.
    morgana.flags &= static_cast<std::uint16_t>(~kFlagMale);
    v->st.ruler_title = "Queen";
    v->st.ruler_display = "Queen Morgana";
    me().flags &= static_cast<std::uint16_t>(~kFlagMale);
    me().noble_name = "Elaine";
    crown();
    // The new title follows the caller's own flag, cleared above.
    EXPECT_EQ("Queen Elaine", v->st.ruler_display);
    EXPECT_EQ("Queen", v->st.ruler_title);
    std::vector<PigeonMessage> sent = pigeons();
    // The private notice is posted before the public one, so the places in this list are fixed.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("Queen Morgana", sent[0].recipient);
    EXPECT_EQ("Your Grace, thou wast overthrown!", sent[0].lines[0]);
    EXPECT_EQ("retinue.  The new ruler's name is", sent[0].lines[3]);
    EXPECT_EQ("Queen Elaine", sent[0].sender);
    EXPECT_EQ("PUBLIC NOTICE", sent[1].recipient);
    // The title is cut off at the first blank, so "Queen Morgana" becomes "Morgana".
    EXPECT_EQ("Morgana is ousted", sent[1].lines[0]);
    EXPECT_EQ("VIVA Queen Elaine", sent[1].lines[1]);
    EXPECT_EQ("All court cases pending, fines and other", sent[1].lines[2]);
    EXPECT_EQ("punishments have been forgiven!", sent[1].lines[3]);
    EXPECT_EQ("The Town Crier", sent[1].sender);
    EXPECT_EQ("", crown_fault(*v));
}

TEST_F(CoronationTest, ThePardonAndTheRollOfRulersChangeOnDiskAtOnce) {
    // fines.vdl is written with the others as a contrast: the pardon deletes the other four and
    // leaves this one in place.
    for (const char* name : {"docket.vdl", "judgment.vdl", "penaltys.vdl", "bookings.vdl", "fines.vdl"})
        write_file(h, std::string("vd2/") + name, "x");
    // One sentence is laid on the old ruler and another on the caller, to show that the pardon
    // reaches both records.
    v->k.roster[0].flags |= kFlagBanished;
    me().flags |= kFlagConfined;
    v->st.today = "4/2/99";
    crown();
    for (const char* name : {"docket.vdl", "judgment.vdl", "penaltys.vdl", "bookings.vdl"})
        EXPECT_FALSE(fs::exists(h.dir / "vd2" / name)) << name;
    EXPECT_TRUE(fs::exists(h.dir / "vd2/fines.vdl"));
    EXPECT_FALSE(v->k.roster[0].flags & kFlagBanished);
    EXPECT_FALSE(me().flags & kFlagConfined);
    std::vector<RulerEntry> roll;
    // The roll is read back from its file, which proves that it was written during the coronation
    // and not left for a later save.
    ASSERT_TRUE(read_rulers_roll(*v, roll));
    ASSERT_EQ(1u, roll.size());
    EXPECT_EQ("King Gawain", roll[0].name);
    EXPECT_EQ("4/2/99", roll[0].date);
}

} // namespace
} // namespace vd::test

// The royal treasury on a small kingdom: King Uther rules, Lord Gawain is the
// caller. The Regent's prompt, the vault's tally and the Taxman's collection,
// each checked on the screen and in the records it changes.
#include "camelot/treasury.h"

#include <gtest/gtest.h>

#include <fstream>

#include "door/output.h"
#include "tests/test_kingdom.h"

namespace vd {
namespace {

using test::exactly;
using test::KingdomTest;

// Marks the pause made by press_a_key, so a test can compare positions and show that a message
// reached the screen before the wait.
constexpr const char* kPrompt = "<<*>> Press a Key <<*>>";

// Builds on the shared test kingdom. Table-driven tests call SetUp again for each case, because
// the code under test changes the records and one case's payments would otherwise leak into the
// next.
class TreasuryTest : public KingdomTest {
public:
    void SetUp() override {
        KingdomTest::SetUp();
        // The base SetUp must run first, since this adds to the kingdom's passage file instead of
        // replacing it. Each passage is a marker naming its own key, so a search of the screen
        // tells which one was shown.
        std::ofstream out(h.dir / "vd2" / "textmsg.vdl", std::ios::binary | std::ios::app);
        for (const char* key : {"TOOMUCH", "VAULT", "STUNNED", "ALERTGUARDS", "KLUTZ"})
            out << "@" << key << "\n<<" << key << ">>\n~\n";
        crown().tax_rate = 10;
    }
    // Must be the same county that kCamelotIndex selects in the treasury code. The city is
    // dereferenced unchecked, so the test map has to hold one there.
    CityRecord& crown() { return *at("M5").city; }
    PlayerRecord& uther() { return v->k.roster[0]; }
    // The single default Enter answers the closing pause; the Taxman asks for no other input.
    std::string collect(const std::string& keys = "\r") { return play(keys, [&] { taxman(*v); }); }
};

// Looks for the text anywhere on the screen. The code writes a bare newline but the screen carries
// CR LF, so expected text is spelled with both.
bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST_F(TreasuryTest, RegentTakesRatesFromZeroToFiftyOnly) {
    struct Case {
        const char* keys;
        int stored;
        bool too_much, give_away, startled;
    };
    // Every entry ends with one more Enter than the rates need, for the final pause. In the last
    // case -9 and 75 are refused in turn and 25 is stored, which makes three prompts.
    const Case cases[] = {
        {"50\r\r", 50, false, false, false},
        {"51\r50\r\r", 50, true, false, false},
        {"-1\r10\r\r", 10, false, true, false},
        {"\r\r", 0, false, false, true},
        {"9\r\r", 9, false, false, true},
        {"10\r\r", 10, false, false, false},
        {"-9\r75\r25\r\r", 25, true, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        crown_caller();
        // No case stores 33, so a rate that was never written cannot pass for a correct one.
        crown().tax_rate = 33;
        std::string out = play(c.keys, [&] { set_tax_rate(*v); });
        SCOPED_TRACE(c.keys);
        EXPECT_FALSE(ended);
        EXPECT_EQ(crown().tax_rate, c.stored);
        EXPECT_EQ(shows(out, "<<TOOMUCH>>\r\n"), c.too_much);
        EXPECT_EQ(shows(out, "Be serious, your highness!  We haven't enough coins to GIVE AWAY!\r\n\r\n"), c.give_away);
        EXPECT_EQ(shows(out, "Your Regent is startled, fearing his purse will never be full again.\r\n"), c.startled);
        // Every refusal asks again; the answer is shown before the pause.
        EXPECT_EQ(count(out, "between 0 and 50 percent\" "), 1 + c.too_much + c.give_away);
        std::string done = format_line("\"Very well, Your Majesty, the tax rate is now %d percent.\"\r\n\r\n", c.stored);
        ASSERT_TRUE(shows(out, done));
        EXPECT_LT(out.find(done), out.find(kPrompt));
    }
}

// The number typed is what the purse should hold on leaving, not a deposit. Out of 400 in all, 150
// leaves 250 in the vault, while 401 or a negative amount is refused and changes nothing.
TEST_F(TreasuryTest, VaultKeepsWhatThePurseDoesNotTake) {
    struct Case {
        const char* keys;
        int vault, purse;
        bool stunned;
    };
    // 100 in the vault and 300 in the purse to start with.
    const Case cases[] = {
        {"\r", 400, 0, false},     // an empty entry puts the whole purse away
        {"400\r", 0, 400, false},  // exactly everything empties the vault
        {"150\r", 250, 150, false},
        {"401\r", 100, 300, true},
        {"-5\r", 100, 300, true},
    };
    for (const Case& c : cases) {
        SetUp();
        me().vault = 100;
        me().purse = 300;
        // The added Enter is needed on both paths, as a refusal pauses too before it returns.
        std::string out = play(std::string(c.keys) + "\r", [&] { visit_vault(*v); });
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(me().vault, c.vault);
        EXPECT_EQ(me().purse, c.purse);
        // The opening tally comes before the question, so it shows the starting amounts even when
        // the answer is then accepted.
        EXPECT_TRUE(shows(out, "Lord Gawain\r\nThou hast 100 gold coins here\r\nThou hast 300 gold coins in thy purse\r\n"));
        EXPECT_EQ(shows(out, "<<STUNNED>>"), c.stunned);
        if (!c.stunned) {
            // The opening tally words its purse line the same way, so the line about the remaining
            // gold is included to pin this to the closing one.
            std::string tally = "\r\nThou hast " + std::to_string(c.purse) + " gold coins in thy purse\r\n" +
                                "and we shall faithfully guard the remaining " + std::to_string(c.vault) + "\r\n";
            ASSERT_TRUE(shows(out, tally + "in thy best interests.\r\n\r\n"));
            EXPECT_LT(out.find(tally), out.find(kPrompt));
        }
    }
}

// Half of 9 is cut to 4 by integer division. Valuation lines pad the label to 65 and the amount to
// 6, the tax line uses 64 and 7, so both amounts end in column 71.
TEST_F(TreasuryTest, ValuationLinesAreColumnsAndTheVaultCountsHalf) {
    me().vault = 9;
    me().purse = 300;
    me().retinue = 1;  // too few knights to hide potions: they are declared
    me().potions = 2;
    std::string out = collect();
    // 4 + 300 + 10 + 50 = 364 at 10%: 36, all of it from the vault of 9 and then the purse.
    EXPECT_TRUE(shows(out,
                      "Thou hast the following wealth:\r\n"
                      "In the vault, 9 gold pieces taxed at half rate make                   4\r\n"
                      "Thy potions number 2 and at 25 GPs each have worth of                50\r\n"
                      "Thy retinue of 1 knights measured at 10 GPs each is worth            10\r\n"
                      "The contents of thy purse amount to                                 300\r\n"
                      "                                                               ~~~~~~~~~\r\n"
                      "Thy tax is 36 gold pieces, based on a total of                      364\r\n\r\n"));
    EXPECT_TRUE(shows(out, "You haven't enough money in the King's vault to pay thy taxes.\r\n"
                           "Thou hast now no money in the vault, and 273 gold pieces in thy purse.\r\n"
                           "Have a pleasant journey!\r\n\r\n"));
    EXPECT_FALSE(shows(out, "ALERTGUARDS"));
    EXPECT_EQ(me().vault, 0);
    EXPECT_EQ(me().purse, 273);
    // Gold lands in the ruler's matching store: the 9 from the vault goes to his vault, and the
    // remaining 27 of the 36 goes from purse to purse.
    EXPECT_EQ(uther().vault, 100 + 9);
    EXPECT_EQ(uther().purse, 300 + 27);
    EXPECT_LT(out.find("Have a pleasant journey!"), out.find(kPrompt));
}

TEST_F(TreasuryTest, TributeSurchargeFollowsTheShareOfRefusingFiefs) {
    struct Case {
        const char* name;
        int fiefs, refusing;
        int tax;  // 55 before any surcharge
        const char* heard;
    };
    // One refusal in three gives 100 / 3 = 33 percent, and 55 * 133 / 100 = 73. Both divisions
    // drop the fraction.
    const Case cases[] = {
        {"no fiefs", 0, 0, 55, nullptr},
        {"three paying fiefs", 3, 0, 55, nullptr},
        {"one of three refuses", 3, 1, 73, "Increased by 33%, that cometh to 73 gold pieces!\r\n"},
        {"all refuse", 3, 3, 110, "Increased by 100%, that cometh to 110 gold pieces!\r\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < c.fiefs; ++i) {
            // Places the fiefs at B2, C2 and D2. The owner must equal the noble's display name
            // exactly, because that is how the surcharge finds his fiefs.
            CountyRecord& fief = city(std::string(1, static_cast<char>('B' + i)) + "2", "Lord Gawain", 0);
            if (i < c.refusing) fief.city->city_flags |= kCityRefusesTribute;
        }
        // If another noble's refusal were counted, the case without fiefs would be charged 100
        // percent.
        city("H8", "Lady Elaine", 0).city->city_flags |= kCityRefusesTribute;  // not his
        me().purse = 0;
        me().retinue = 10;
        me().potions = 0;
        // 500 + 0 + 100 = 600 at 10% is 60; a vault of 900 makes 450 + 100 = 550 -> 55.
        me().vault = 900;
        std::string out = collect();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(me().vault, 900 - c.tax);
        EXPECT_EQ(uther().vault, 100 + c.tax);
        EXPECT_EQ(shows(out, "One of The Taxman's guards seems to recognize you"), c.heard != nullptr);
        // The share is worked out only when a surcharge is expected, which also keeps the case
        // with zero fiefs from dividing by zero.
        if (c.heard != nullptr) {
            EXPECT_TRUE(shows(out, c.heard));
            EXPECT_TRUE(shows(out, format_line("I hear that %d%% of thy holdings\r\n", c.refusing * 100 / c.fiefs)));
        }
    }
}

// The fief refuses tribute, so the surcharge is announced, but a tax of 0 skips the increase. The
// vault covers 0, so its line is still printed and the purse, knights and potions stay silent.
TEST_F(TreasuryTest, TaxOfNothingStillNamesTheVault) {
    crown().tax_rate = 0;
    city("B2", "Lord Gawain", 0).city->city_flags |= kCityRefusesTribute;
    std::string out = collect();
    EXPECT_TRUE(shows(out, "Thy tax is 0 gold pieces, based on a total of                       550\r\n\r\n"
                           "The tax will be deducted from thy account in the King's vaults.\r\n"
                           "Have a pleasant journey!\r\n\r\n"));
    EXPECT_FALSE(shows(out, "Increased by"));
    EXPECT_EQ(me().vault, 100);
    EXPECT_EQ(me().purse, 300);
}

TEST_F(TreasuryTest, ShortfallsArePaidInKnightsThenPotions) {
    // The want_ fields are what the noble has left; the to_ fields are gains on top of what the
    // ruler and the garrison start with.
    struct Case {
        const char* name;
        int rate, vault, purse, retinue, potions;
        int want_purse, want_retinue, want_potions;
        int to_ruler_vault, to_ruler_purse, to_guard, to_ruler_potions;
        const char* last_line;
    };
    // Knights and potions are rounded up and no change is given. In the third case 20 + 25 + 300 =
    // 345 at 20% is 69; vault and purse pay 65, and the last 4 cost a whole knight. In the fourth
    // the tax is -237, and the vault of -1000 turns that into 763 owed, or 31 potions, capped at
    // the one carried.
    const Case cases[] = {
        // 110 in knights at 10% is 11, nothing in gold: 11 gold costs 2 knights.
        {"eleven gold in knights", 10, 0, 0, 11, 0, 0, 9, 0, 0, 0, 2, 0,
         "Thou hast now no money, and 9 knights in thy retinue.\r\n"},
        // 13 + 10 + 75 = 98 at 50% is 49: 13 from the purse, 10 in the one knight,
        // 26 left cost 2 potions.
        {"twenty-six gold in potions", 50, 0, 13, 1, 3, 0, 0, 1, 0, 13, 1, 2,
         "Thou now hast no money, no retinue, and 1 potions.\r\n"},
        // A purse that covers the rest after the vault.
        {"vault then purse", 20, 40, 25, 30, 0, 0, 29, 0, 40, 25, 1, 0,
         "Thou hast now no money, and 29 knights in thy retinue.\r\n"},
        // A damaged record's negative vault leaves more owing than the potions
        // cover: the one potion is taken, never a count wrapped below zero.
        {"a damaged vault", 50, -1000, 0, 0, 1, 0, 0, 0, -1000, 0, 0, 1,
         "Thou now hast no money, no retinue, and 0 potions.\r\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        crown().tax_rate = static_cast<std::int16_t>(c.rate);
        me().vault = c.vault;
        me().purse = c.purse;
        me().retinue = static_cast<std::uint16_t>(c.retinue);
        me().potions = static_cast<std::uint16_t>(c.potions);
        std::string out = collect();
        SCOPED_TRACE(c.name);
        // Holds for the whole table because each case owes more than its vault contains, so the
        // vault is always emptied.
        EXPECT_EQ(me().vault, 0);
        EXPECT_EQ(me().purse, c.want_purse);
        EXPECT_EQ(me().retinue, c.want_retinue);
        EXPECT_EQ(me().potions, c.want_potions);
        EXPECT_EQ(uther().vault, 100 + c.to_ruler_vault);
        EXPECT_EQ(uther().purse, 300 + c.to_ruler_purse);
        EXPECT_EQ(uther().potions, c.to_ruler_potions);
        // Knights taken as payment join Camelot's garrison, not the ruler's own retinue.
        EXPECT_EQ(at("M5").garrison, 100 + c.to_guard);
        // The farewell must follow directly, which shows that no later stage of the collection
        // printed anything.
        EXPECT_TRUE(shows(out, std::string(c.last_line) + "Have a pleasant journey!\r\n"));
    }
}

TEST_F(TreasuryTest, KnightsHidePotionsUnlessOneIsDropped) {
    me().potions = 4;
    me().retinue = 20;
    // Any roll from 1 to 11 keeps the potions hidden; only 0 out of 12 drops one.
    force({{12, 1, 11}});
    std::string out = collect();
    EXPECT_TRUE(shows(out, "<<ALERTGUARDS>>"));
    EXPECT_FALSE(shows(out, "Thy potions number"));
    // Hidden potions add nothing: 50 for half the vault, 300 in the purse and 200 for twenty
    // knights.
    EXPECT_TRUE(shows(out, "based on a total of                      550\r\n"));
    EXPECT_EQ(me().potions, 4);

    SetUp();
    me().potions = 4;
    me().retinue = 20;
    force({exactly(12, 0)});
    out = collect();
    EXPECT_TRUE(shows(out, "<<KLUTZ>>\r\n\"At least that's one potion you won't have to declare!\" he laughs.\r\n\r\n"));
    // The dropped potion is removed before the valuation, so three are declared, worth 75, and the
    // total rises from 550 to 625.
    EXPECT_TRUE(shows(out, "Thy potions number 3 and at 25 GPs each have worth of                75\r\n"));
    EXPECT_TRUE(shows(out, "based on a total of                      625\r\n"));
    // The tax of 62 fits in the vault, so no potion is confiscated on top of the dropped one.
    EXPECT_EQ(me().potions, 3);
    EXPECT_EQ(uther().potions, 0);  // the dropped potion is lost to everyone

    // Two knights and nothing to hide: no roll and no passage.
    SetUp();
    me().retinue = 2;
    // An unchanged generator state proves that no roll was made, which the screen alone could not
    // show.
    auto seed = v->rng_state;
    out = collect();
    EXPECT_EQ(v->rng_state, seed);
    EXPECT_FALSE(shows(out, "<<ALERTGUARDS>>") || shows(out, "<<KLUTZ>>"));
}

TEST_F(TreasuryTest, QueenIsNamedWhenShe) {
    // Clears only this one flag; the complement is computed as an int, hence the cast back to the
    // field's 16 bits.
    uther().flags &= static_cast<std::uint16_t>(~kFlagMale);
    std::string out = collect();
    EXPECT_TRUE(shows(out, "Queen's guard led by a ruthless scoundrel known only as The Taxman, who saith\r\n"));
    EXPECT_TRUE(shows(out, "The Queen hath set a tax rate of\r\n10%, so let us now"));
    // This line appears only when the vault covers the whole tax; a shortfall would name the crown
    // in a different sentence.
    EXPECT_TRUE(shows(out, "in the Queen's vaults."));
}

} // namespace
} // namespace vd

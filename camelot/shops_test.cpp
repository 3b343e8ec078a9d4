// The shops: hiring and selling knights with the crown's limits and the
// public notice, who sees which of the sorceress's offers, the information
// broker's fees and finds, and a whole visit that buys knights and saves them.
#include "camelot/shops.h"

#include <gtest/gtest.h>

#include "tests/harness.h"
#include "tests/trade_kingdom.h"

namespace vd {
namespace {

using test::TradeTest;

// Drives the shops with scripted keys and checks the screen against what became of purse, retinue,
// potions, garrison and notices. `play` runs a shop call on a string of keys and returns its
// screen; hire and sell wrap it for the two knight trades. Tests that run several cases call SetUp
// again before each, so that a case does not inherit the changes of the one before. `ended` must
// stay false, as a sign that the shop asked for no more keys than it was given. The last test uses
// a harness of its own and follows a purchase into the saved file.
class ShopTest : public TradeTest {
public:
    std::string hire(const std::string& keys, bool market) {
        return play(keys, [&] { hire_knights(*v, market); });
    }
    std::string sell(const std::string& keys, bool market) {
        return play(keys, [&] { sell_knights(*v, market); });
    }
    // M5 is Camelot's square, so this sets the palace guard's share of the crown's knights; the
    // ruler's retinue is the other share.
    void set_guard(int n) { at("M5").garrison = static_cast<std::int16_t>(n); }
};

TEST_F(ShopTest, HiringKnights) {
    struct Case {
        const char* name;
        bool ruler, market;
        std::int32_t purse;
        std::uint16_t retinue;
        const char* keys;
        std::uint16_t retinue_after;
        std::int32_t purse_after;
        const char* seen;
    };
    // The rows sit on the edges of the price and count rules. 19 gold falls one short of a knight
    // at 20, and 100 gold buys two at the market's 35 with 30 left. In the last row 1000 gold
    // would pay for 50, but 65535 - 65530 leaves room for 5, so asking for 6 changes nothing.
    const Case cases[] = {
        {"19 gold buys no knight", false, false, 19, 20, " ", 20, 19, "Thou art a Rogue and a Scoundrel!"},
        {"20 gold buys one", false, false, 20, 20, "1\r ", 21, 0, "(Max=1)"},
        {"none hired", false, false, 300, 20, "0\r ", 20, 300, "Thou hast 20 knights attending thee"},
        {"more than the purse holds", false, false, 100, 20, "6\r ", 20, 100, "Thou art a Rogue"},
        {"a negative number", false, false, 100, 20, "-2\r  ", 20, 100, "Thy wit draws thee"},
        {"the black market's price", false, true, 100, 0, "2\r ", 2, 30, "Thou hast 2 knights attending thee"},
        {"a single knight", false, false, 40, 0, "1\r ", 1, 20, "Thou hast 1 knight attending thee"},
        {"royal guards at 50", true, false, 100, 20, "2\r ", 22, 0, "(Max=2)"},
        {"the ruler at the market pays 35", true, true, 100, 20, "2\r ", 22, 30, "(Max=2)"},
        {"no more than the retinue can count", false, false, 1000, 65530, "6\r ", 65530, 1000, "(Max=5)"},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.ruler) crown_caller();
        me().purse = c.purse;
        me().retinue = c.retinue;
        std::string screen = hire(c.keys, c.market);
        EXPECT_EQ(me().retinue, c.retinue_after) << c.name;
        EXPECT_EQ(me().purse, c.purse_after) << c.name;
        EXPECT_NE(screen.find(c.seen), std::string::npos) << c.name;
        EXPECT_FALSE(ended) << c.name << ": the shop asked for more keys than the case gives";
    }
}

TEST_F(ShopTest, ShoppeOffersByRankAndPlace) {
    // The ruler sees the guards' price and goes straight to hiring.
    crown_caller();
    // 120 gold covers two guards at 50, and buying one leaves 70. The first space answers the
    // pause that follows the price, the last one the pause that ends hire_knights.
    me().purse = 120;
    std::string screen = play(" 1\r ", [&] { knight_shoppe(*v, false); });
    EXPECT_NE(screen.find("Royal Guards may be hired for 50 gold pieces, Your Majesty."), std::string::npos);
    EXPECT_EQ(screen.find("(S)ell"), std::string::npos);
    EXPECT_EQ(me().purse, 70);

    SetUp();
    screen = play("x", [&] { knight_shoppe(*v, true); });
    EXPECT_NE(screen.find("Knights may be hired for 35 gold pieces up front"), std::string::npos);
    EXPECT_NE(screen.find("Or we will purchase knights of thy retinue for 25"), std::string::npos);
    EXPECT_FALSE(ended);

    SetUp();
    // With no knights to sell, the market shows the same selling text as Camelot, so this checks
    // the retinue half of that condition.
    me().retinue = 0;
    screen = play("x", [&] { knight_shoppe(*v, true); });
    EXPECT_NE(screen.find("Thy rejects may be sold into thy ruler's service"), std::string::npos);

    SetUp();
    screen = play("s3\r ", [&] { knight_shoppe(*v, false); });
    EXPECT_NE(screen.find("Knights may be hired for 20 gold pieces up front"), std::string::npos);
    // The fixture starts the caller with 20 knights and 300 gold, so selling 3 at 10 apiece leaves
    // 17 and 330.
    EXPECT_EQ(me().retinue, 17);
    EXPECT_EQ(me().purse, 330);
}

TEST_F(ShopTest, SellingKnightsToTheCrownAndTheMarket) {
    struct Case {
        const char* name;
        bool market;
        int crown;  // the ruler's retinue plus the palace guard
        std::uint16_t retinue;
        const char* keys;
        int sold;
        const char* seen;
    };
    // `sold` is what should really change hands, not what was typed. With the crown at 1990 an
    // offer of 200 is cut to 160, and at 1999 to 151, both ending at exactly 2150. At 2000 the
    // keys hold a single space because no number is asked for. The market row has 2100 crown
    // knights to show that the crown's limits do not apply there.
    const Case cases[] = {
        {"six of five", false, 100, 5, "6\r ", 0, "Thou art a Rogue and a Scoundrel!"},
        {"a negative number", false, 100, 5, "-1\r  ", 0, "Thy wit draws thee"},
        {"the crown has enough", false, 2000, 50, " ", 0, "The king hath a surfeit of knights, he is not buying today."},
        {"the crown near its limit", false, 1990, 300, "200\r  ", 160, "160 from thee at this time."},
        {"the crown just below its limit", false, 1999, 300, "200\r  ", 151, "151 from thee at this time."},
        {"the market buys regardless", true, 2100, 50, "30\r ", 30, "Thou hast 20 knights attending thee"},
        {"the last knight but one", false, 100, 5, "4\r ", 4, "Thou hast 1 knight attending thee"},
    };
    for (const Case& c : cases) {
        SetUp();
        me().retinue = c.retinue;
        me().purse = 0;
        // The row gives the crown's total, so the ruler's own retinue is taken off to get the
        // guard that makes it up.
        set_guard(c.crown - uther().retinue);
        int guard_before = at("M5").garrison;
        std::string screen = sell(c.keys, c.market);
        EXPECT_NE(screen.find(c.seen), std::string::npos) << c.name;
        EXPECT_EQ(me().retinue, c.retinue - c.sold) << c.name;
        // The purse started at 0, so it now holds the proceeds and nothing else.
        EXPECT_EQ(me().purse, c.sold * (c.market ? 25 : 10)) << c.name;
        EXPECT_EQ(at("M5").garrison, guard_before + (c.market ? 0 : c.sold)) << c.name;
        if (!c.market) {
            EXPECT_LE(uther().retinue + at("M5").garrison, 2150) << c.name;
        }
        // A notice needs both the crown as buyer and at least 20 sold: the sales of 160 and 151
        // post one, the market's 30 does not.
        EXPECT_EQ(pigeons().size(), !c.market && c.sold >= 20 ? 1u : 0u) << c.name;
        EXPECT_FALSE(ended) << c.name;
    }
}

TEST_F(ShopTest, LargeSaleToTheCrownIsAnnouncedToAll) {
    // The two counts lie on either side of kPublicSale. The sale of 20 needs a second space,
    // because post_sale_notice pauses before the notice and sell_knights pauses again after it.
    for (int sold : {19, 20}) {
        SetUp();
        me().retinue = 40;
        me().purse = 0;
        std::string keys = std::to_string(sold) + "\r" + (sold >= 20 ? "  " : " ");
        std::string screen = sell(keys, false);
        EXPECT_FALSE(ended) << sold;
        EXPECT_EQ(me().purse, sold * 10);
        std::vector<PigeonMessage> posted = pigeons();
        if (sold < 20) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        // ASSERT stops the test here if nothing was posted; posted[0] below would otherwise read
        // past an empty vector.
        ASSERT_EQ(posted.size(), 1u);
        const PigeonMessage& m = posted[0];
        EXPECT_EQ(m.recipient, "PUBLIC NOTICE");
        EXPECT_EQ(m.date, "3/1/99");
        EXPECT_EQ(m.lines[0], "There hast been a sale of 20 knights");
        EXPECT_EQ(m.lines[1], "to King Uther");
        EXPECT_EQ(m.lines[2], "at a price of ten gold coins apiece.");
        EXPECT_EQ(m.lines[3], "The following noble is a regal ally:");
        EXPECT_EQ(m.sender, "Lord Gawain");
        // Shown once the seller has read the sale, then held for a key.
        auto shown = screen.find("The following message hast been posted for all to see:");
        ASSERT_NE(shown, std::string::npos);
        EXPECT_NE(screen.find("There hast been a sale of 20 knights", shown), std::string::npos);
        EXPECT_NE(screen.find("Press a Key", screen.find("Lord Gawain", shown)), std::string::npos);
    }
}

TEST_F(ShopTest, SorceressOffersByRankAndPlace) {
    struct Case {
        const char* name;
        bool ruler, market;
        std::int32_t purse;
        std::uint16_t potions;
        const char* keys;
        bool buying, selling, turned_away;
        std::uint16_t potions_after;
        std::int32_t purse_after;
    };
    // The flags say which parts of the visit must appear. Buying 2 at 35 and selling 1 at 25 takes
    // a noble at the market from 100 gold to 30 and then 55. With 20 gold and 3 potions the buying
    // part is passed over in silence, so the first number typed is already the sale: 20 + 75 = 95.
    // In Camelot 24 gold is one short of a potion.
    const Case cases[] = {
        {"the ruler in Camelot only sells", true, false, 100, 3, "1\r ", false, true, false, 2, 125},
        {"a noble in Camelot only buys", false, false, 100, 3, "2\r ", true, false, false, 5, 50},
        {"a noble at the market buys and sells", false, true, 100, 3, "2\r1\r ", true, true, false, 4, 55},
        {"a poor noble at the market with potions", false, true, 20, 3, "3\r ", false, true, false, 0, 95},
        {"a poor noble at the market without", false, true, 20, 0, "0\r ", false, true, true, 0, 20},
        {"a poor noble in Camelot", false, false, 24, 3, " ", false, false, true, 3, 24},
        {"selling more than held", true, false, 0, 3, "4\r ", false, true, false, 3, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.ruler) crown_caller();
        me().purse = c.purse;
        me().potions = c.potions;
        std::string screen = play(c.keys, [&] { sorceress(*v, c.market); });
        // Each text is compared with its flag, so an offer that appears where it should not fails
        // the row just as a missing one does.
        EXPECT_EQ(screen.find("How many more potions") != std::string::npos, c.buying) << c.name;
        EXPECT_EQ(screen.find("sayest Morgan la Fey") != std::string::npos, c.selling) << c.name;
        EXPECT_EQ(screen.find("Away with thee!  My mistress") != std::string::npos, c.turned_away) << c.name;
        EXPECT_EQ(me().potions, c.potions_after) << c.name;
        EXPECT_EQ(me().purse, c.purse_after) << c.name;
        EXPECT_FALSE(ended) << c.name;
    }
}

TEST_F(ShopTest, CityEnquiries) {
    struct Case {
        const char* name;
        bool ruler;
        const char* keys;
        std::int32_t fee;
        const char* seen;
    };
    // Keys run in the order of the prompts: c for a city, the entry, y to the bribe, then a space
    // for the closing pause. Rows without the y are the ruler's, who is not asked, and those that
    // end at the malformed square. An empty square or an unknown name still costs 200, while a
    // malformed square or a refused bribe costs nothing.
    const Case cases[] = {
        {"the square in lower case", false, "cz9\ry ", 200, "Location : Z9"},
        {"the square", false, "cZ9\ry ", 200, "Owner : Lord Mordred"},
        {"the city's name", false, "cavalon\ry ", 200, "Tax on hand : 40   Daily tax rate : 7"},
        {"free for the ruler", true, "cAvalon\r ", 0, "Guards defending the city : 12"},
        {"a one-letter enquiry", false, "cz\r", 0, "<<MAPMAKER>>"},
        {"no such square", false, "c9z\r", 0, "<<MAPMAKER>>"},
        {"a bribe refused", false, "cz9\rn", 0, "<<MAPBRIBE>>"},
        {"an empty square", false, "cb2\ry ", 200, "but I thank thee for the 200 gold coins!"},
        {"no such city", false, "cLyonesse\ry ", 200, "Your Worship, there is no such city in the kingdom."},
        {"Camelot's owner is the ruler", false, "cM5\ry ", 200, "Owner : King Uther"},
    };
    for (const Case& c : cases) {
        SetUp();
        CountyRecord& z9 = city("Z9", "Lord Mordred", 12);
        z9.county_name = "Avalon";
        z9.city->tax_on_hand = 40;
        z9.city->tax_rate = 7;
        at("M5").city->owner = "?";  // Camelot's owner is always shown as the ruler
        if (c.ruler) crown_caller();
        me().purse = 1000;
        std::string screen = play(c.keys, [&] { information_broker(*v); });
        EXPECT_NE(screen.find(c.seen), std::string::npos) << c.name;
        EXPECT_EQ(me().purse, 1000 - c.fee) << c.name;
        EXPECT_FALSE(ended) << c.name;
    }

    SetUp();
    // One coin short of the fee: the caller agrees to pay, is rebuked, and keeps all 199.
    me().purse = 199;
    std::string screen = play("cz9\ry ", [&] { information_broker(*v); });
    EXPECT_NE(screen.find("Thou art a Rogue"), std::string::npos);
    EXPECT_EQ(me().purse, 199);
}

TEST_F(ShopTest, NobleEnquiries) {
    mordred().purse = 77;
    mordred().vault = 88;
    mordred().retinue = 9;
    me().purse = 1000;
    // Names without a Lord or Lady are asked again.
    std::string screen = play("lymordred\rLord Mordred\r ", [&] { information_broker(*v); });
    EXPECT_EQ(count(screen, "Name : "), 2);
    EXPECT_NE(screen.find("Lord Mordred is at location C3 with 9 knights."), std::string::npos);
    EXPECT_NE(screen.find("There are 77 gold coins upon him,"), std::string::npos);
    EXPECT_NE(screen.find("and 88 in the vault at Camelot."), std::string::npos);
    EXPECT_NE(screen.find("All of it can be thine if thou canst prevail!"), std::string::npos);
    EXPECT_EQ(screen.find("<nudge>"), std::string::npos);
    EXPECT_EQ(me().purse, 500);

    SetUp();
    me().purse = 1000;
    screen = play("lyLady Nimue\r ", [&] { information_broker(*v); });
    EXPECT_NE(screen.find("There is no such player!"), std::string::npos);
    EXPECT_NE(screen.find("  But I thank thee for the 500 coins."), std::string::npos);
    EXPECT_EQ(me().purse, 500);

    // The fee pays for the answer: a caller who hangs up while typing the
    // name keeps it.
    SetUp();
    me().purse = 1000;
    screen = play("lyLord Mor", [&] { information_broker(*v); });
    EXPECT_TRUE(ended);
    EXPECT_NE(screen.find("Name : "), std::string::npos);
    EXPECT_EQ(me().purse, 1000);

    SetUp();
    crown_caller();
    me().purse = 0;
    mordred().location = "M5";
    screen = play("llord mordred\r ", [&] { information_broker(*v); });
    EXPECT_NE(screen.find("No charge for you, your Highness"), std::string::npos);
    EXPECT_NE(screen.find("In Camelot that person is under the protection of the King"), std::string::npos);
    EXPECT_EQ(me().purse, 0);
    EXPECT_FALSE(ended);
}

TEST_F(ShopTest, BlackMarketLeadsToItsStalls) {
    struct Case {
        const char* keys;
        const char* seen;
    };
    // Each row enters one stall and leaves by the shortest way: x at the Shoppe, or zero potions
    // bought and zero sold at the sorceress. No row has a second market choice, so `ended` would
    // catch a market that showed its menu again after a stall.
    const Case cases[] = {
        {"kx", "Knights may be hired for 35 gold pieces up front"},
        {"p0\r0\r ", "Thou art in the Chambers of the Sorceress"},
        {"h\r", "<<THUGS>>"},
        {"r", "Enter your selection : "},
    };
    for (const Case& c : cases) {
        SetUp();
        me().location = "A0";
        std::string screen = play(c.keys, [&] { black_market(*v); });
        EXPECT_NE(screen.find("THE CAPITALIST SHOPKEEPERS!"), std::string::npos) << c.keys;
        EXPECT_NE(screen.find("<<BLACKMENU>>"), std::string::npos) << c.keys;
        EXPECT_NE(screen.find(c.seen), std::string::npos) << c.keys;
        EXPECT_FALSE(ended) << c.keys;
    }
    // ? turns expert mode on and shows the market again with the short prompt.
    SetUp();
    std::string screen = play("?r", [&] { black_market(*v); });
    EXPECT_NE(me().flags & kFlagExpert, 0);
    EXPECT_EQ(count(screen, "THE CAPITALIST SHOPKEEPERS!"), 2);
    EXPECT_NE(screen.find("Choices: h, k, p, r (? for full menu)  "), std::string::npos);
}

// A whole visit: a newcomer buys five knights in the Knight Shoppe and quits;
// the saved record carries them and the gold they cost.
TEST(ShopVisit, KnightsBoughtAreSavedWithTheKingdom) {
    test::Harness h;
    h.install_sample_kingdom();
    h.write_dorinfo("Gawain", "Orkney");
    h.type(" ").type(" ").type("y").line_then("Lord").type("n").type("y").type("y");
    // Five knights at 20 cost 100, which takes the newcomer from 20 knights and 300 gold to the 25
    // and 200 checked below; 300 / 20 also gives the maximum of 15 on the screen.
    h.at("Enter your selection : ", "k").type("h").line_then("5").type(" ");
    h.at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(h.path("vd2/users.vdl"), bytes));
    // The file must hold exactly two records, the newcomer's being the second, which is why the
    // decoding starts one record in. ASSERT comes first so that decode_player is not handed a
    // pointer past the end of a shorter file.
    ASSERT_EQ(bytes.size(), 2 * kPlayerRecordSize);
    PlayerRecord saved = decode_player(bytes.data() + kPlayerRecordSize);
    EXPECT_EQ(saved.noble_name, "Gawain Orkney");
    EXPECT_EQ(saved.retinue, 25);
    EXPECT_EQ(saved.purse, 200);
    std::string screen = h.screen();
    EXPECT_NE(screen.find("How many knights wouldst thou hire?  (Max=15)"), std::string::npos);
    EXPECT_NE(screen.find("Thou hast 25 knights attending thee"), std::string::npos);
}

} // namespace
} // namespace vd

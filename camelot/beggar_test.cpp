// The beggar: a coin or a kick, good deeds, and the rare square of the map
// he charts in the row he draws.
#include "camelot/beggar.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/test_kingdom.h"

namespace vd {
namespace {

using test::any;
using test::Draw;
using test::exactly;
using test::KingdomTest;

constexpr std::uint32_t kFullRow = (1u << 26) - 1;

class BeggarTest : public KingdomTest {
public:
    void SetUp() override {
        KingdomTest::SetUp();
        std::ofstream(h.dir / "vd2" / "textmsg.vdl", std::ios::binary | std::ios::app) << "[BEGGAR]\n<<BEGGAR>>\n~\n";
        me().purse = 10;
        me().good_deeds = 3;
    }
    std::string meet(const std::string& keys) { return play(keys + "\r", [&] { beggar(*v); }); }
};

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST_F(BeggarTest, CoinKickOrEmptyPurse) {
    struct Case {
        const char* name;
        const char* answer;
        int purse;
        std::vector<Draw> draws;
        int want_purse, want_deeds;
        const char* seen;
    };
    const std::vector<Case> cases = {
        {"an empty purse", "y", 0, {}, 0, 3,
         "You reach into your purse and pockets, but find them all empty."},
        {"the last coin, no reward", "Y", 1, {any(10), {12, 1, 11}}, 0, 4,
         "\"Perhaps someday I can repay thy kindness, m'Lord.\""},
        {"a kick", "n", 10, {}, 10, -2, "\"Curse you!\", he shouts.  \"May thy journeys be ever perilous!\""},
    };
    for (const Case& c : cases) {
        SetUp();
        me().purse = c.purse;
        if (!c.draws.empty()) force(c.draws);
        auto seed = v->rng_state;
        std::string out = meet(c.answer);
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ended);
        EXPECT_TRUE(v->st.beggar_rest);
        EXPECT_EQ(me().purse, c.want_purse);
        EXPECT_EQ(me().good_deeds, c.want_deeds);
        EXPECT_TRUE(shows(out, "of gold, m'Lord, for a poor starving old man without shelter.\""));
        ASSERT_TRUE(shows(out, c.seen));
        EXPECT_LT(out.find(c.seen), out.find("<<*>> Press a Key <<*>>"));
        if (c.draws.empty()) {
            EXPECT_EQ(v->rng_state, seed);  // no gift, no draw
        }
    }

    // Two refusals in a row cost ten, below zero if need be.
    SetUp();
    meet("n");
    meet("n");
    EXPECT_EQ(me().good_deeds, 3 - 10);
}

TEST_F(BeggarTest, RareGiftChartsASquareOnlyInTheDrawnRow) {
    // Row 3, the one chance in twelve, then column H: H3 is charted.
    force({exactly(10, 3), exactly(12, 0), exactly(26, 7)});
    std::string out = meet("y");
    EXPECT_TRUE(shows(out, "\"Bless you, your map now shows what is at location H3.\""));
    EXPECT_TRUE(shows(out, "You look at the beggar in amazement, then walk off shaking your head."));
    EXPECT_EQ(me().map_known[3], 1u << 7);
    EXPECT_EQ(me().purse, 9);
    EXPECT_EQ(me().good_deeds, 4);

    // A full row gives nothing even with gaps elsewhere.
    SetUp();
    me().map_known[3] = kFullRow;
    force({exactly(10, 3), exactly(12, 0)});
    out = meet("y");
    EXPECT_TRUE(shows(out, "\"Perhaps someday I can repay thy kindness, m'Lord.\""));
    EXPECT_TRUE(shows(out, "You laugh good-naturedly at the unlikely thought and continue upon your way."));
    EXPECT_EQ(me().map_known[3], kFullRow);
    EXPECT_EQ(me().map_known[4], 0u);

    // One gap left and fifteen draws that all land on charted squares.
    SetUp();
    me().map_known[3] = kFullRow & ~(1u << 25);
    std::vector<Draw> draws = {exactly(10, 3), exactly(12, 0)};
    for (int i = 0; i < 15; ++i) draws.push_back({26, 0, 24});
    force(draws);
    out = meet("y");
    EXPECT_TRUE(shows(out, "Perhaps someday I can repay thy kindness"));
    EXPECT_EQ(me().map_known[3], kFullRow & ~(1u << 25));
    EXPECT_EQ(me().good_deeds, 4);
}

} // namespace
} // namespace vd

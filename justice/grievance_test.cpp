// Bringing a grievance: the refusals that leave the docket as it was, the
// case as it is filed, and the price of accusing oneself.
#include <gtest/gtest.h>

#include "justice/court_test_support.h"
#include "justice/grievance.h"
#include "visit/camelot_menu.h"

namespace vd::test {
namespace {

class GrievanceTest : public CourtTest {
public:
    std::string grieve(const std::string& keys) { return play(keys, [&] { file_grievance(*v); }); }
};

TEST_F(GrievanceTest, RefusalsLeaveTheDocketAsItWas) {
    struct Case {
        const char* name;
        std::vector<int> pending;  // plaintiffs of the cases already filed: 0 Elaine, 1 Gawain
        const char* keys;
        std::vector<const char*> seen;
    };
    const Case cases[] = {
        {"three cases pending", {0, 0, 0}, " ",
         {"<<OLDGUARD>>", "Alas, m'Lord, there are too many wrongdoers awaiting judgement.\r\n",
          "King Uther cannot grant thee an audience today.\r\n"}},
        {"a second case by the same plaintiff", {1}, " ", {"<<OLDGUARD>>", "<<WHINER>>"}},
        {"no such noble", {}, "Lord Nobody\r ", {"<<NOSUCH>>", "You are dragged out of the hall"}},
        {"a title the court does not try, then the way out", {}, "King Uther\r\r",
         {"Only a LORD or LADY can be tried in this court!  Try again!\r\n"}},
        {"courage lost on the second line", {}, "Lord Bors\rhe stole\rexit\r ", {"<<SHAMED>>"}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::vector<CourtCase> docket;
        for (int who : c.pending) docket.push_back(filed(who == 0 ? "Lady Elaine" : "Lord Gawain", "Lord Bors"));
        if (!docket.empty()) write_docket(docket);
        auto before = bytes("docket.vdl");
        std::string screen = grieve(c.keys);
        EXPECT_FALSE(ended) << c.name;
        for (const char* text : c.seen) EXPECT_TRUE(shows(screen, text)) << c.name << ": " << text;
        EXPECT_EQ(bytes("docket.vdl"), before) << c.name;
    }
}

TEST_F(GrievanceTest, CaseIsFiledAsTypedAfterTheAccusationIsReviewed) {
    write_docket({filed("Lady Elaine", "Lord Bors"), filed("Lord Bors", "Lady Elaine")});
    // Reached from the Camelot menu; the first draft is thrown away.
    std::string keys = "g";
    keys += "lord BORS\r";
    keys += "\x1b[2J\x1b]0;owned\x07stole my\tgoat\rEXIT now\r\r\r";
    keys += "n";
    keys += "he stole my \x1b[31mhorse\r\rEXIT now and then\rwhilst I slept\r";
    keys += "y ";
    std::string screen = play(keys, [&] { camelot_menu(*v); });
    EXPECT_FALSE(ended);
    EXPECT_TRUE(shows(screen, "You attend the court of King Uther clad in finery"));
    EXPECT_TRUE(shows(screen, "I will consider thy grievance during my next visit!  Now away with thee!"));
    EXPECT_TRUE(readable(screen, "You bow deeply and are escorted courteously but promptly from the\r\n<<MUTTERING>>"));
    // The caller's own typing is echoed as typed; what the court shows back is not.
    std::string review = screen.substr(screen.rfind("Here is thy accusation to review :"));
    EXPECT_EQ(review.find('\x1b'), std::string::npos);
    EXPECT_TRUE(shows(review, "he stole my horse"));

    auto cases = docket();
    ASSERT_EQ(cases.size(), 3u);
    const CourtCase& c = cases[2];
    EXPECT_EQ(c.accused, "lord BORS");
    EXPECT_EQ(c.plaintiff, "Lord Gawain");
    EXPECT_EQ(c.stage, -1);
    EXPECT_EQ(c.case_day, today());
    EXPECT_EQ(c.accusation[0], "he stole my horse");
    EXPECT_EQ(c.accusation[1], "");
    EXPECT_EQ(c.accusation[2], "EXIT now and then");
    EXPECT_EQ(c.accusation[3], "whilst I slept");
    EXPECT_EQ(c.statement[0], "pending");
    EXPECT_EQ(c.defence[0], "pending");
    EXPECT_EQ(c.guilty_votes, 0);
    EXPECT_EQ(c.innocent_votes, 0);
}

TEST_F(GrievanceTest, ALadyAccusingHerselfLosesHerPurseAndTheDay) {
    me().flags &= static_cast<std::uint16_t>(~kFlagMale);
    v->st.caller_title = "Lady";
    me().purse = 321;
    uther().purse = 1000;
    std::string screen = grieve("LADY gawain\r ");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(shows(screen, "imbecile from the court and relieve her of her purse!"));
    EXPECT_TRUE(shows(screen, "Then remove her from my kingdom for the rest of the day!"));
    EXPECT_EQ(me().purse, 0);
    EXPECT_EQ(uther().purse, 1321);
    EXPECT_EQ(me().moves_used, 20);
    EXPECT_EQ(me().jousts_used, 12);
    EXPECT_FALSE(std::filesystem::exists(file("docket.vdl")));
}

} // namespace
} // namespace vd::test

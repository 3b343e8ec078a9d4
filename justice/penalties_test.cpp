// Penalties: the review that sets the caller's flags anew and strikes out
// every expired sentence, and paying fines, partly, wholly, in turn, too
// much, or more than one has.
#include <gtest/gtest.h>

#include "justice/court_test_support.h"
#include "justice/penalties.h"

namespace vd::test {
namespace {

class PenaltiesTest : public CourtTest {
public:
    std::string review(const std::string& keys = " ") { return play(keys, [&] { review_penalties(*v); }); }
    std::string pay(const std::string& keys) { return play(keys, [&] { pay_fines(*v); }); }
};

TEST_F(PenaltiesTest, ReviewSetsFlagsAnewAndStrikesEveryExpiredSentence) {
    me().flags |= kFlagConfined;  // left from an earlier visit; no longer in the file
    write_penalties({
        {"LORD GAWAIN", 'f', march(2), 250},
        {"lord gawain", 'b', march(9), 2},   // runs on the 9th and 10th
        {"Lord Gawain", 'o', march(8), 3},   // the 8th to the 10th
        {"Lady Elaine", 'c', march(9), 1},   // over on the 10th: struck, though not the caller's
        {"Lord Bors", 'c', march(10), 1},
    });
    std::string screen = review();
    EXPECT_TRUE(shows(screen, "You owe 250 gold pieces for a fine which was levied on 3/2/99.\r\n"));
    EXPECT_TRUE(shows(screen, "Thou wast banished from Camelot for 2 days from 3/9/99.\r\n"));
    EXPECT_TRUE(shows(screen, "Thou wast ostracized from the game on 3/8/99 for a period of 3 days.\r\n"));
    EXPECT_FALSE(shows(screen, "Elaine"));
    EXPECT_EQ(me().flags & kFlagBanished, kFlagBanished);
    EXPECT_EQ(me().flags & kFlagConfined, 0);
    auto left = penalties();
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[3].name, "Lord Bors");

    // Later in the same visit nothing is shown again.
    h.console.screen.clear();
    EXPECT_EQ(review(""), "");

    // The next visit, a day on: the banishment is over and struck out.
    SetUp();
    move_to(11);
    write_penalties({{"Lord Gawain", 'b', march(9), 2}, {"Lord Gawain", 'o', march(8), 3}, {"Lord Gawain", 'c', march(11), 1}});
    screen = review();
    EXPECT_TRUE(shows(screen, "Thy banishment is now over.  Thou art free to enter Camelot.\r\n"));
    EXPECT_TRUE(shows(screen, "Thy sentence is complete, welcome back to Valdremor!\r\n"));
    EXPECT_TRUE(readable(screen, "Thou wast confined to Camelot for 1 days from 3/11/99.\r\n"));
    EXPECT_EQ(me().flags & kFlagBanished, 0);
    EXPECT_EQ(me().flags & kFlagConfined, kFlagConfined);
    ASSERT_EQ(penalties().size(), 1u);

    // Once everything has expired the file goes.
    SetUp();
    write_penalties({{"Lady Elaine", 'o', march(1), 2}});
    EXPECT_EQ(review(""), "\r\n");
    EXPECT_FALSE(std::filesystem::exists(file("penaltys.vdl")));
}

TEST_F(PenaltiesTest, TwoFinesAreAskedInTurnAndPaidIntoTheRoyalVault) {
    me().purse = 1000;
    uther().vault = 0;
    write_penalties({
        {"LORD GAWAIN", 'f', march(2), 300},
        {"Lord Bors", 'f', march(3), 0},     // owes nothing: leaves the file at the rewrite
        {"Lord Bors", 'b', march(9), 5},
        {"lord gawain", 'f', march(4), 100},
    });
    std::string screen = pay("120\r" "150\r" " ");
    EXPECT_TRUE(shows(screen, "Thou hast a fine of 300.  Thou hast 1000 gold pieces with thee.\r\n"));
    EXPECT_TRUE(shows(screen, "Your payment is being recorded.  Your balance due is 180.\r\n"));
    EXPECT_TRUE(shows(screen, "Thou hast a fine of 100.  Thou hast 880 gold pieces with thee.\r\n"));
    EXPECT_TRUE(shows(screen, "Sorry, we cannot make change.  Thank you for the overpayment.\r\n"));
    EXPECT_TRUE(readable(screen, "The royal treasury thanks you.\r\n"));
    EXPECT_EQ(me().purse, 730);
    EXPECT_EQ(uther().vault, 270);
    auto left = penalties();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].amount, 180);
    EXPECT_EQ(left[1].kind, 'b');
    auto mail = pigeons();
    ASSERT_EQ(mail.size(), 2u);
    EXPECT_EQ(mail[0].recipient, "King Uther");
    EXPECT_EQ(mail[0].sender, "King Uther");
    EXPECT_EQ(mail[0].lines[0], "Lord Gawain");
    EXPECT_EQ(mail[0].lines[2], "Original balance: 300,  payment: 120");
    EXPECT_EQ(mail[1].lines[3], "Balance remaining due: 0");
}

TEST_F(PenaltiesTest, MoreThanThePurseStopsThePaying) {
    me().purse = 100;
    write_penalties({{"Lord Gawain", 'f', march(2), 50}, {"Lord Bors", 'f', march(3), 0},
                     {"Lord Gawain", 'f', march(4), 70}, {"Lord Gawain", 'f', march(5), 80}});
    std::string screen = pay("50\r" "51\r" " ");
    EXPECT_TRUE(shows(screen, "Thou hast a fine of 70.  Thou hast 50 gold pieces with thee.\r\n"));
    EXPECT_FALSE(shows(screen, "Thou hast a fine of 80."));
    EXPECT_EQ(me().purse, 50);
    auto left = penalties();
    ASSERT_EQ(left.size(), 2u);  // the paid one and the nothing-owed one gone; the rest as they were
    EXPECT_EQ(left[0].amount, 70);
    EXPECT_EQ(left[1].amount, 80);

    // Nothing paid: the file stays exactly as it was.
    SetUp();
    write_penalties({{"Lord Gawain", 'f', march(2), 50}, {"Lord Bors", 'f', march(3), 0}});
    auto before = bytes("penaltys.vdl");
    pay("-5\r ");
    EXPECT_EQ(bytes("penaltys.vdl"), before);
    pay("\r ");
    EXPECT_EQ(bytes("penaltys.vdl"), before);
}

TEST_F(PenaltiesTest, APaymentIsRecordedBeforeTheNextFineIsAsked) {
    me().purse = 500;
    write_penalties({{"Lord Gawain", 'f', march(2), 100}, {"Lord Gawain", 'f', march(3), 100}});
    pay("100\r");  // hangs up at the second fine
    EXPECT_TRUE(ended);
    EXPECT_EQ(me().purse, 400);
    auto left = penalties();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].date, "3/3/99");

    // A payment that cannot be recorded is not taken.
    SetUp();
    me().purse = 500;
    write_penalties({{"Lord Gawain", 'f', march(2), 100}});
    auto before = bytes("penaltys.vdl");
    std::filesystem::create_directories(file("penaltys.new"));
    std::string screen = pay("60\r ");
    EXPECT_EQ(me().purse, 500);
    EXPECT_EQ(bytes("penaltys.vdl"), before);
    EXPECT_TRUE(pigeons().empty());
    EXPECT_TRUE(shows(screen, "thou keepest thy gold"));
    std::filesystem::remove(file("penaltys.new"));
}

TEST_F(PenaltiesTest, TheRulerSeesEveryUnpaidFine) {
    crown_caller();
    std::string screen = pay(" ");
    EXPECT_TRUE(readable(screen, "Your Majesty, there are no unpaid fines on record.\r\n\r\n"));

    write_penalties({{"Lord Bors", 'f', march(2), 300}, {"Lady Elaine", 'c', march(9), 2},
                     {"LADY \x1b[31mELAINE", 'f', march(3), 0}});
    h.console.screen.clear();
    screen = pay(" ");
    EXPECT_TRUE(shows(screen, "<<MONIES>>"));
    EXPECT_TRUE(shows(screen, "Lord Bors                          300              3/2/99\r\n"));
    EXPECT_TRUE(shows(screen, "LADY ELAINE                          0              3/3/99\r\n"));
    EXPECT_EQ(count(screen, "3/9/99"), 0);

    write_file(h, "vd2/fines.vdl", "old");
    write_penalties({});
    pay(" ");
    EXPECT_FALSE(std::filesystem::exists(file("fines.vdl")));
}

TEST_F(PenaltiesTest, AGoodCitizenOwesNothing) {
    std::string screen = pay(" ");
    EXPECT_TRUE(readable(screen, "Good citizen, there is no record of any fines levied upon thee.\r\n"));
    write_penalties({{"Lord Bors", 'f', march(2), 300}, {"Lord Gawain", 'b', march(9), 2}});
    screen = pay(" ");
    EXPECT_EQ(count(screen, "Good citizen, there is no record of any fines levied upon thee.\r\n"), 2);
}

} // namespace
} // namespace vd::test

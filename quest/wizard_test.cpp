// The wizard: declining, the riddle and its judging, the amulets, the maze
// with its shared tries and its no-reverse rule, every loss, and the riddle
// file's record layout that the sysop tool shares.
#include <gtest/gtest.h>

#include "kingdom/kingdom_files.h"
#include "kingdom/riddles.h"
#include "quest/wizard.h"
#include "tests/test_kingdom.h"

namespace vd::test {
namespace {

constexpr std::uint16_t kAmuletFlags = kFlagAmuletCutpurse | kFlagAmuletHighwaymen;

class WizardTest : public KingdomTest {
public:
    void SetUp() override {
        KingdomTest::SetUp();
        me().location = "Q7";
        me().good_deeds = 10;
        me().potions = 3;
        v->st.log_file = "sysmsgs.vd2";
        write_riddles(14);
    }
    // Riddle i asks "Riddle i?" and is answered "A<i>" (first pool) or "B<i>".
    void write_riddles(std::size_t count, const std::string& answer3 = "COIN") {
        std::vector<std::uint8_t> bytes(count * kQuestionRecordSize);
        for (std::size_t i = 0; i < count; ++i) {
            QuestionRecord r{"Riddle " + std::to_string(i) + "?", i == 3 ? answer3 : (i < 8 ? "A" : "B") + std::to_string(i)};
            encode_question(r, bytes.data() + i * kQuestionRecordSize);
        }
        std::string error;
        ASSERT_TRUE(replace_file(h.dir / "vd2" / kRiddleFile, bytes, error)) << error;
    }
    std::string meet(const std::string& keys) { return play(keys, [&] { meet_wizard(*v); }); }
    // Riddle 3 first, riddle 8 second, and the maze's turns u, l, u, l.
    void usual_draws() {
        force({exactly(8, 3), exactly(6, 0), exactly(4, 0), exactly(3, 0), exactly(3, 0), exactly(3, 0)});
    }
};

TEST_F(WizardTest, DecliningClearsTheDaysMarkSoHeMayComeBack) {
    std::string screen = meet("n\r");
    EXPECT_FALSE(ended);
    EXPECT_NE(screen.find("<<WIZARD>>"), std::string::npos);
    EXPECT_NE(screen.find("<<DONTFAIL>>"), std::string::npos);
    EXPECT_NE(screen.find("(Y)es or (N)o? : n\r\n"), std::string::npos);
    EXPECT_EQ(me().flags & kFlagDayMark, 0);
    EXPECT_EQ(me().potions, 3);
}

TEST_F(WizardTest, TheFirstAnswerIsRaisedToUpperCaseAndNeverLongerThanFour) {
    struct Case {
        const char* typed;
        std::string answer;  // of riddle 3
        bool right;
    } cases[] = {
        {"coin", "COIN", true},
        {"CoIn", "COIN", true},
        {"8", "8", true},
        {"coins", "COIN", false},
        {"ABCDE", "ABCDE", false},  // a damaged record with no room for its NUL
        {"", "COIN", false},
    };
    for (const Case& c : cases) {
        SetUp();
        me().flags |= kFlagAmuletHighwaymen;
        write_riddles(14);
        if (c.answer.size() > 4) {
            // Five answer bytes and no NUL: the field as a damaged file has it.
            std::vector<std::uint8_t> bytes;
            ASSERT_TRUE(read_whole_file(h.dir / "vd2" / kRiddleFile, bytes));
            for (std::size_t i = 0; i < kAnswerSize; ++i)
                bytes[3 * kQuestionRecordSize + kAnswerOffset + i] = static_cast<std::uint8_t>(c.answer[i]);
            std::string error;
            ASSERT_TRUE(replace_file(h.dir / "vd2" / kRiddleFile, bytes, error));
        } else {
            write_riddles(14, c.answer);
        }
        usual_draws();
        std::string screen = meet(std::string("y") + c.typed + "\r\r\r");
        EXPECT_NE(screen.find("Riddle 3?"), std::string::npos) << c.typed;
        EXPECT_EQ(screen.find("That is correct.") != std::string::npos, c.right) << c.typed;
        if (c.right) {
            EXPECT_NE(screen.find("Riddle 8?"), std::string::npos) << c.typed;
            continue;
        }
        // The loss, and two pauses before the noble goes on.
        EXPECT_FALSE(ended) << c.typed;
        EXPECT_EQ(me().potions, 0) << c.typed;
        EXPECT_EQ(me().flags & (kFlagAmuletHighwaymen | kFlagAmuletCutpurse), 0) << c.typed;
        std::string after = screen.substr(screen.find("<<BLEWIT>>"));
        EXPECT_EQ(count(after, "Press a Key"), 2) << c.typed;
        EXPECT_EQ(me().flags & kFlagDayMark, kFlagDayMark) << "the wizard is done for today";
    }
}

TEST_F(WizardTest, AnsweredRiddlesAndFourRightTurnsGiveTheAmulet) {
    usual_draws();
    std::string screen = meet("ycoin\rwhat\rc" "ulul" "\r");
    EXPECT_FALSE(ended);
    EXPECT_NE(screen.find("All answers are four characters or less.  Use digits for numerical answers.\r\n"),
              std::string::npos);
    EXPECT_NE(screen.find("It is thine!\r\n"), std::string::npos);
    EXPECT_NE(screen.find("Enter guess # 4 :l"), std::string::npos);
    EXPECT_EQ(screen.find("Enter guess # 5"), std::string::npos);
    EXPECT_EQ(screen.find("dead end"), std::string::npos);
    EXPECT_NE(screen.find("Congratulations, you made it!"), std::string::npos);
    EXPECT_EQ(me().flags & kFlagAmuletCutpurse, kFlagAmuletCutpurse);
    EXPECT_EQ(me().flags & kFlagAmuletHighwaymen, 0);
    EXPECT_EQ(me().potions, 3);
}

// Ten guesses are shared by the four turns: with six wrong at the first turn
// the tenth guess still finds the way out; with seven the last turn is never
// reached; and with ten wrong only the first turn is ever played.
TEST_F(WizardTest, TheMazesTriesAreSharedAndTheLastOnesStillCount) {
    struct Case {
        const char* guesses;
        bool out;
        int prompts;
    } cases[] = {
        {"dddddd" "u" "lul", true, 10},
        {"ddddddd" "u" "lu", false, 10},
        {"dddddddddd", false, 10},
    };
    for (const Case& c : cases) {
        SetUp();
        usual_draws();
        std::string screen = meet(std::string("ycoin\rwhat\rh") + c.guesses + "\r");
        EXPECT_EQ(screen.find("Congratulations, you made it!") != std::string::npos, c.out) << c.guesses;
        EXPECT_EQ(screen.find("<<GNOME>>") != std::string::npos, !c.out) << c.guesses;
        EXPECT_EQ(count(screen, "Enter guess # "), c.prompts) << c.guesses;
        EXPECT_EQ(screen.find("Enter guess # 11"), std::string::npos) << c.guesses;
        EXPECT_EQ((me().flags & kFlagAmuletHighwaymen) != 0, c.out) << c.guesses;
    }
    // Ten wrong at the first turn: the later turns draw nothing.
    SetUp();
    force({exactly(8, 3), exactly(6, 0), exactly(4, 0)});
    meet("ycoin\rwhat\rh" "dddddddddd" "\r");
    std::uint32_t after_maze = v->rng_state;
    force({exactly(8, 3), exactly(6, 0), exactly(4, 0)});
    random_below(*v, 8);
    random_below(*v, 6);
    random_below(*v, 4);
    EXPECT_EQ(v->rng_state, after_maze);
}

TEST_F(WizardTest, NoTurnGoesBackTheWayTheLastOneCame) {
    const char reverse[] = {'u', 'd', 'l', 'r'};
    const char opposite[] = {'d', 'u', 'r', 'l'};
    for (int first = 0; first < 4; ++first) {
        for (int pick = 0; pick < 3; ++pick) {
            SetUp();
            force({exactly(8, 3), exactly(6, 0), exactly(4, first), exactly(3, pick), any(3), any(3)});
            // Guess the reverse first at the second turn: it is always wrong.
            std::string keys = std::string("ycoin\rwhat\rh") + reverse[first] + opposite[first];
            std::string screen = meet(keys);
            EXPECT_NE(screen.find("Enter guess # 2 :" + std::string(1, opposite[first]) + "\r\nThat way led to a dead end."),
                      std::string::npos)
                << reverse[first] << pick;
        }
    }
}

TEST_F(WizardTest, AskingForAnAmuletHeldAlreadyIsRefusedButTheMazeStillCosts) {
    me().flags |= kFlagAmuletCutpurse | kFlagAmuletHighwaymen;
    usual_draws();
    std::string screen = meet("ycoin\rwhat\rc" "dddddddddd" "\r");
    EXPECT_NE(screen.find("You can't have more than one of each kind!  Begone!\r\n"), std::string::npos);
    EXPECT_NE(screen.find("<<WAYOUT>>"), std::string::npos);
    EXPECT_NE(screen.find("<<GNOME>>"), std::string::npos);
    EXPECT_EQ(me().flags & (kFlagAmuletCutpurse | kFlagAmuletHighwaymen), 0) << "both amulets are lost";
    EXPECT_EQ(me().potions, 3) << "only the riddle costs potions";
}

// A visit cut off inside the maze (the keys run out and the caller hangs up)
// keeps what the noble held before it and gains nothing; once the maze is
// decided, the cut keeps the outcome.
TEST_F(WizardTest, AMazeCutShortGainsNothingAndLosesNothing) {
    struct Case {
        const char* keys;
        std::uint16_t amulets;  // held when the visit ends
    } cases[] = {
        {"ycoin\rwhat\rh", kFlagAmuletCutpurse},                          // at the first guess
        {"ycoin\rwhat\rhuld", kFlagAmuletCutpurse},                       // two turns found, one wrong
        {"ycoin\rwhat\rhulul", kFlagAmuletCutpurse | kFlagAmuletHighwaymen},  // out: the last key pause
        {"ycoin\rwhat\rhdddddddddd", 0},                                  // failed: the last key pause
    };
    for (const Case& c : cases) {
        SetUp();
        me().flags |= kFlagAmuletCutpurse;
        usual_draws();
        meet(c.keys);
        EXPECT_TRUE(ended) << c.keys;
        EXPECT_EQ(me().flags & kAmuletFlags, c.amulets) << c.keys;
    }
}

TEST_F(WizardTest, AMissingRiddleFileEndsTheVisitAndAShortOneLosesNothing) {
    std::filesystem::remove(h.dir / "vd2" / kRiddleFile);
    meet("y");
    EXPECT_TRUE(ended);
    EXPECT_NE(h.log().find("Failed to open QUESTION.VDL"), std::string::npos);

    SetUp();
    write_riddles(9);  // the second pool is missing
    force({exactly(8, 3), exactly(6, 2)});
    std::string screen = meet("ycoin\r\r");
    EXPECT_FALSE(ended);
    EXPECT_NE(screen.find("bids thee come back another day"), std::string::npos);
    // The excuse is read on an 80-column screen: no line of it wraps.
    std::size_t line_start = screen.rfind('\n', screen.find("The wizard leafs")) + 1;
    for (std::size_t end; (end = screen.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
        std::string line = screen.substr(line_start, end - line_start);
        if (line.find("Press a Key") != std::string::npos) break;
        EXPECT_LT(line.size(), 80u) << line;
    }
    EXPECT_EQ(me().flags & kFlagDayMark, 0);
    EXPECT_EQ(me().potions, 3);
    EXPECT_NE(h.log().find("vd2/question.vdl: riddle 10 is missing"), std::string::npos);
}

TEST(RiddleRecord, FieldsSitAtTheirOffsetsAndAShortFileHoldsNoRecord) {
    std::vector<std::uint8_t> bytes(2 * kQuestionRecordSize, 0xEE);
    encode_question({"What walks on four legs?", "MAN"}, bytes.data() + kQuestionRecordSize);
    const std::uint8_t* r = bytes.data() + kQuestionRecordSize;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 4), "What");
    EXPECT_EQ(r[24], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + kAnswerOffset), 3), "MAN");
    EXPECT_EQ(r[kAnswerOffset + 3], 0);
    QuestionRecord got;
    ASSERT_TRUE(riddle_at(bytes, 1, got));
    EXPECT_EQ(got.question, "What walks on four legs?");
    EXPECT_EQ(got.answer, "MAN");
    bytes.pop_back();
    EXPECT_FALSE(riddle_at(bytes, 1, got));
    EXPECT_TRUE(riddle_at(bytes, 0, got));
}

} // namespace
} // namespace vd::test

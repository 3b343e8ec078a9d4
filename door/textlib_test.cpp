// Passages looked up by key in the two libraries, the help dialogue read from
// a topic file, and the rogue's rebuke; files are written to a temporary
// working directory as an operator would edit them.
#include "door/textlib.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/harness.h"

namespace vd {
namespace {

using test::Channel;
using test::Harness;
using test::visit_end_code;
using test::write_file;

std::size_t count_of(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

const char kNotice[] = "Sorry, Valdremor! is not operational at this time.  Please try later\r\n\r\n";

TEST(ShowText, ServesThePassageAfterTheFirstLineHoldingTheKey) {
    struct Case {
        const char* what;
        std::string library;
        const char* key;
        std::string shown;
    } cases[] = {
        {"header with text around the key",
         "Prologue\n~\n--- MAJESTY: the greeting ---\nHail!\n ~ still the passage\nEnd.\n~ close\nAfter\n~\n",
         "MAJESTY", "Hail!\r\n ~ still the passage\r\nEnd.\r\n"},
        {"empty first line", "KEY\n\nline\n~\n", "KEY", "\r\nline\r\n"},
        {"CR LF line ends", "KEY\r\nA\r\nB\r\n~\r\n", "KEY", "A\r\nB\r\n"},
        {"keys are case-sensitive", "key\nlower\n~\nKEY\nupper\n~\n", "KEY", "upper\r\n"},
        {"first header containing the key wins", "DUEL5A\nx\n~\nDUEL5\ny\n~\n", "DUEL5", "x\r\n"},
        {"an empty passage prints nothing", "KEY\n~\nNEXT\nz\n~\n", "KEY", ""},
        {"passage open at the end of the file", "KEY\nlast", "KEY", "last\r\n"},
        {"long lines are read in pieces of 79", "KEY\n" + std::string(100, 'w') + "\n~\n", "KEY",
         std::string(79, 'w') + "\r\n" + std::string(21, 'w') + "\r\n"},
    };
    for (const Case& c : cases) {
        for (int library : {0, 1}) {
            Harness h;
            write_file(h, library == 0 ? "vd2/textmsg.vdl" : "vd2/textmsg1.vdl", c.library);
            auto v = test::make_visit(h, false);
            EXPECT_EQ(visit_end_code([&] { show_text(*v, library, c.key, false); }), -1) << c.what;
            EXPECT_EQ(h.local_out(), c.shown) << c.what << " (library " << library << ")";
        }
    }
}

// A passage shown again comes from what the visit already read; a library
// the sysop edits meanwhile (here the passage moves and another goes) is
// read afresh, its passages found where they now stand.
TEST(ShowText, ALibraryEditedDuringTheVisitIsReadAfresh) {
    Harness h;
    write_file(h, "vd2/textmsg.vdl", "A\none\n~\nB\ntwo\n~\n");
    auto v = test::make_visit(h, false);
    EXPECT_EQ(visit_end_code([&] {
                  show_text(*v, 0, "B", false);
                  show_text(*v, 0, "B", false);
                  show_text(*v, 0, "A", false);
              }),
              -1);
    EXPECT_EQ(h.local_out(), "two\r\ntwo\r\none\r\n");
    write_file(h, "vd2/textmsg.vdl", "B\nthree, moved up\n~\nC\nnew\n~\n");
    EXPECT_EQ(visit_end_code([&] {
                  show_text(*v, 0, "B", false);
                  show_text(*v, 0, "C", false);
              }),
              -1);
    EXPECT_EQ(h.local_out(), "two\r\ntwo\r\none\r\nthree, moved up\r\nnew\r\n");
    EXPECT_NE(visit_end_code([&] { show_text(*v, 0, "A", false); }), -1) << "a passage taken out is not shown";
    EXPECT_NE(h.local_out().find("Aborting!"), std::string::npos);
}

TEST(ShowText, CentredPassage) {
    Harness h;
    write_file(h, "vd2/textmsg.vdl", "KEY\nHi\n\n~\n");
    auto v = test::make_visit(h, false);
    show_text(*v, 0, "KEY", true);
    EXPECT_EQ(h.local_out(), std::string(39, ' ') + "Hi" + std::string(37, ' ') + "\r\n" +
                                 std::string(78, ' ') + "\r\n");
}

TEST(ShowText, MissingKeyOrLibraryEndsTheVisitUnsaved) {
    {
        Harness h;
        h.channel = Channel::fossil;
        write_file(h, "vd2/textmsg.vdl", "OTHER\ntext\n~\n");
        auto v = test::make_visit(h, true);
        v->st.log_file = "sysmsgs.vd2";
        EXPECT_EQ(visit_end_code([&] { show_text(*v, 0, "MAJESTY", false); }), 0);
        EXPECT_EQ(h.log_before_end(), "Text message not found!\n\nCheck that files VD2TEXTMSG?.VDL are current!\n\n");
        EXPECT_EQ(h.local_out(), std::string("Aborting!\r\n\r\n") + kNotice);
        EXPECT_EQ(h.line.sent, kNotice) << "the abort note is for the sysop only";
    }
    for (int library : {0, 1}) {
        Harness h;
        auto v = test::make_visit(h, false);
        v->st.log_file = "sysmsgs.vd2";
        EXPECT_EQ(visit_end_code([&] { show_text(*v, library, "MAJESTY", false); }), 0);
        EXPECT_EQ(h.log_before_end(), library == 0 ? "Failed to open textmsg.vdl\n" : "Failed to open textmsg1.vdl\n");
        EXPECT_EQ(h.local_out(), kNotice);
    }
}

class TopicMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(h, "vd2/instruct.vdl",
                   "Wise men of the court\n1 Knights\n2 Gold\n3 Dragons\n"
                   "* 1 Of knights\nKnights ride.\n"
                   "* 2 Of gold\nGold shines.\n"
                   "*\n");
        v = test::make_visit(h, false);
    }
    Harness h;
    std::unique_ptr<Visit> v;
    const std::string menu = "Wise men of the court\r\n1 Knights\r\n2 Gold\r\n3 Dragons\r\nEnter choice : ";
    const std::string prompt = std::string(28, ' ') + "<<*>> Press a Key <<*>>";
};

TEST_F(TopicMenuTest, EnterAloneQuits) {
    h.type("\r").type("k");
    topic_menu(*v, "vd2/instruct.vdl");
    EXPECT_EQ(h.console.clears, 1);
    EXPECT_EQ(h.local_out(), menu + "q\r\n" + prompt + "\r" + std::string(52, ' ') + "\r" + "\r\n");
}

TEST_F(TopicMenuTest, TopicsAreFoundIncludingTheFirstRightAfterTheMenu) {
    h.type("1").type("k").type("2").type("k").type("1").type("k").type("q").type("k");
    topic_menu(*v, "vd2/instruct.vdl");
    std::string out = h.local_out();
    EXPECT_EQ(h.console.clears, 4);
    EXPECT_EQ(count_of(out, menu), 4u);
    EXPECT_EQ(count_of(out, "1 Of knights\r\nKnights ride.\r\n" + prompt), 2u);
    EXPECT_EQ(count_of(out, "2 Of gold\r\nGold shines.\r\n" + prompt), 1u);
    EXPECT_EQ(count_of(out, "Selection not found!"), 0u);
}

TEST_F(TopicMenuTest, MissingTopicShowsNotFoundThenTheMenuFromTheTop) {
    h.type("3").type("k").type("9").type("k").type("\r").type("k");
    topic_menu(*v, "vd2/instruct.vdl");
    std::string out = h.local_out();
    EXPECT_EQ(count_of(out, "3\r\n\r\nSelection not found!\r\n" + prompt), 1u);
    EXPECT_EQ(count_of(out, "9\r\n\r\nSelection not found!\r\n" + prompt), 1u);
    EXPECT_EQ(count_of(out, menu), 3u) << "the menu is read again from the top each time";
}

TEST_F(TopicMenuTest, KeysTypedAheadAtTheKeyboardAreDiscarded) {
    h.console.visible.push_back('1');
    h.type("q").type("k");
    topic_menu(*v, "vd2/instruct.vdl");
    EXPECT_EQ(count_of(h.local_out(), "Knights ride."), 0u);
}

TEST_F(TopicMenuTest, MissingTopicFileEndsTheVisit) {
    v->st.log_file = "sysmsgs.vd2";
    EXPECT_EQ(visit_end_code([&] { topic_menu(*v, "vd2/questhlp.vdl"); }), 0);
    EXPECT_EQ(h.log_before_end(), "Failed to open vd2/questhlp.vdl\n");
    EXPECT_EQ(h.local_out(), kNotice);
}

TEST(RebukeRogue, ScoldsThenShowsTheFourLetterPassage) {
    Harness h;
    write_file(h, "vd2/textmsg.vdl", "FOURLETTER\nBegone, knave.\n~\n");
    auto v = test::make_visit(h, false);
    v->st.ansi = true;
    rebuke_rogue(*v);
    EXPECT_EQ(h.local_out(),
              "\r\nThou art a Rogue and a Scoundrel!\r\nAway with thee!  Guards!  Guards!\r\nBegone, knave.\r\n\r\n");
    EXPECT_EQ(h.console.colors, (std::vector<int>{14, 15}));
}

} // namespace
} // namespace vd

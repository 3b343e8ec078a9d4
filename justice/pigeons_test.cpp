// The pigeon loft: the record's bytes, posting that never fails unseen,
// delivery at arrival with its address forms, keep/delete choices and expiry,
// the rewrite that leaves the file whole, and the D command.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "justice/pigeons.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

// Today is 3/31/99; these dates are the given number of days before it.
constexpr const char* kToday = "3/31/99";
constexpr const char* kOneDayOld = "3/30/99";
constexpr const char* kSevenDaysOld = "3/24/99";
constexpr const char* kEightDaysOld = "3/23/99";
constexpr const char* kThirtyDaysOld = "3/1/99";
constexpr const char* kThirtyOneDaysOld = "2/28/99";

PigeonMessage message(const std::string& to, const std::string& date, const std::string& first_line,
                      const std::string& from = "Lord Percival") {
    PigeonMessage m;
    m.recipient = to;
    m.date = date;
    m.lines = {first_line, "second", "third", "fourth"};
    m.sender = from;
    return m;
}

PlayerRecord noble(const std::string& name, bool male, bool ruler = false) {
    PlayerRecord r;
    init_player(r, name, name, false, false, male, kToday);
    if (ruler) r.flags |= kFlagRuler;
    return r;
}

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A data directory with the four passages the loft shows, and Lord Galahad
// calling, with Lord Percival and Lady Elaine elsewhere in the kingdom.
class Loft : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(h.dir / "vd2");
        std::ofstream(h.dir / "vd2/textmsg.vdl", std::ios::binary)
            << "@ENTERIT\nwrite four lines\n~\n@JUSTAWEEK\nnotices last a week\n~\n"
               "@JUSTAMONTH\nkept for a month\n~\n@TOOOLD\nfar too old\n~\n";
        v = make_visit(h, false);
        v->st.today = kToday;
        v->st.log_file = "sysmsgs.vd2";
        be(noble("Galahad", true));
        v->k.roster[0] = noble("Percival", true);
        v->k.roster[1] = noble("Elaine", false);
        v->st.roster_count = 3;
    }
    void be(const PlayerRecord& me) {
        v->k.me = me;
        bool ruler = (me.flags & kFlagRuler) != 0, male = (me.flags & kFlagMale) != 0;
        v->st.caller_title = ruler ? (male ? "King" : "Queen") : (male ? "Lord" : "Lady");
    }
    fs::path messages() const { return h.dir / "vd2/messages.vdl"; }
    fs::path scratch() const { return h.dir / "vd2/messages.new"; }
    void write_messages(const std::vector<PigeonMessage>& list) {
        std::ofstream out(messages(), std::ios::binary);
        for (const auto& m : list) {
            std::uint8_t record[kPigeonRecordSize];
            encode_pigeon(m, record);
            out.write(reinterpret_cast<const char*>(record), kPigeonRecordSize);
        }
    }
    std::vector<PigeonMessage> on_disk() const {
        std::string bytes = file_text(messages());
        std::vector<PigeonMessage> out;
        for (std::size_t at = 0; at + kPigeonRecordSize <= bytes.size(); at += kPigeonRecordSize)
            out.push_back(decode_pigeon(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
        return out;
    }
    std::string screen() const { return h.console.screen; }

    Harness h;
    std::unique_ptr<Visit> v;
};

TEST(PigeonRecord, FieldsLieAtTheirOffsetsAndOverlongTextKeepsItsNul) {
    PigeonMessage m;
    m.recipient = "LORD PERCIVAL";
    m.date = "12/25/92";
    m.lines = {"one", "two", "three", std::string(50, 'x')};
    m.sender = "Queen Guinevere";
    std::uint8_t b[kPigeonRecordSize];
    encode_pigeon(m, b);
    auto text_at = [&](std::size_t at) { return std::string(reinterpret_cast<const char*>(b + at)); };
    EXPECT_EQ(text_at(0), "LORD PERCIVAL");
    EXPECT_EQ(text_at(37), "12/25/92");
    EXPECT_EQ(text_at(46), "one");
    EXPECT_EQ(text_at(87), "two");
    EXPECT_EQ(text_at(128), "three");
    EXPECT_EQ(text_at(169), std::string(40, 'x'));
    EXPECT_EQ(b[209], 0);
    EXPECT_EQ(text_at(210), "Queen Guinevere");
    PigeonMessage back = decode_pigeon(b);
    EXPECT_EQ(back.recipient, m.recipient);
    EXPECT_EQ(back.date, m.date);
    EXPECT_EQ(back.lines[2], "three");
    EXPECT_EQ(back.sender, m.sender);
}

// The game's own messages whose lines run past 40 characters: words are
// carried on at word boundaries, none cut and none lost.
TEST(PigeonLines, LongLinesAreReflowedWithEveryWordKept) {
    using Lines = std::array<std::string, 4>;
    struct Case {
        Lines in, out;
    } cases[] = {
        {{"King Arthur the Impotent hast been dethroned!", "", "", ""},
         {"King Arthur the Impotent hast been", "dethroned!", "", ""}},
        {{"Lord Gawain Orkney and his men", "slew 12345 knights.  They stole 1234567 coins,", "and left in the night.", ""},
         {"Lord Gawain Orkney and his men", "slew 12345 knights.  They stole 1234567", "coins, and left in the night.", ""}},
        // Carrying on would run past the last line: the words are laid out afresh.
        {{"We dismissed the charges thou hast made", "against LORD KAY",
          "Our ruler hath serious matters of state to", "consider and cannot be bothered with trifles!"},
         {"We dismissed the charges thou hast made", "against LORD KAY Our ruler hath serious",
          "matters of state to consider and cannot", "be bothered with trifles!"}},
        {{"fits", "  as typed", "", "forty characters exactly, not one more!!"},
         {"fits", "  as typed", "", "forty characters exactly, not one more!!"}},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_pigeon_lines(c.in), c.out) << c.in[0];
}

TEST_F(Loft, PostingAppendsRecordsAndRealignsAfterATornOne) {
    post_pigeon(*v, message("LORD GALAHAD", kToday, "first"));
    std::ofstream(messages(), std::ios::binary | std::ios::app) << std::string(100, 'j');
    post_pigeon(*v, message("LORD GALAHAD", kToday, "second"));
    EXPECT_EQ(fs::file_size(messages()), 2 * kPigeonRecordSize);
    auto list = on_disk();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].lines[0], "second");
    EXPECT_NE(h.log().find("partial record of 100 bytes"), std::string::npos);
    EXPECT_EQ(screen(), "");
}

TEST_F(Loft, AFailedPostIsLoggedWithItsTextAndShowsNothing) {
    fs::create_directories(messages());  // a directory cannot be appended to
    post_pigeon(*v, message("LORD GALAHAD", kToday, "lost words"));
    EXPECT_EQ(screen(), "");
    std::string log = h.log();
    EXPECT_NE(log.find("Pigeon to LORD GALAHAD from Lord Percival"), std::string::npos) << log;
    EXPECT_NE(log.find("    lost words"), std::string::npos) << log;
}

TEST_F(Loft, NoFileMeansNoMail) {
    read_pigeons(*v);
    EXPECT_EQ(screen(), "");
    EXPECT_FALSE(fs::exists(messages()));
}

// Who a message reaches: the caller's name under either title, and the two
// group addresses, whatever the case of the stored address.
TEST_F(Loft, AddressFormsReachTheirNoble) {
    struct Case {
        bool ruler, male;
        const char* to;
        bool reaches;
    } cases[] = {
        {true, true, "LORD GALAHAD", true},    // sent before he took the throne
        {false, true, "KING GALAHAD", true},   // sent before he abdicated
        {true, true, "KING GALAHAD", true},
        {false, true, "lord galahad", true},
        {false, true, "LADY GALAHAD", false},
        {false, true, "QUEEN GALAHAD", false},
        {false, true, "LORD GALAHADX", false},
        {false, true, "LORD PERCIVAL", false},
        {false, false, "QUEEN GALAHAD", true},
        {false, true, "MY SUBJECTS", true},
        {false, true, "PUBLIC NOTICE", true},
    };
    for (const auto& c : cases) {
        Harness hh;
        fs::create_directories(hh.dir / "vd2");
        fs::copy_file(h.dir / "vd2/textmsg.vdl", hh.dir / "vd2/textmsg.vdl");
        auto vv = make_visit(hh, false);
        vv->st.today = kToday;
        vv->k.me = noble("Galahad", c.male, c.ruler);
        vv->st.caller_title = c.ruler ? "King" : (c.male ? "Lord" : "Lady");
        std::uint8_t record[kPigeonRecordSize];
        encode_pigeon(message(c.to, kOneDayOld, "hark"), record);
        std::ofstream(hh.dir / "vd2/messages.vdl", std::ios::binary)
            .write(reinterpret_cast<const char*>(record), kPigeonRecordSize);
        hh.type("s ");
        read_pigeons(*vv);
        EXPECT_EQ(hh.console.screen.find("hark") != std::string::npos, c.reaches) << c.to;
    }
}

TEST_F(Loft, APersonalMessageIsSavedOrDeleted) {
    write_messages({message("LORD GALAHAD", kOneDayOld, "keep me"),
                    message("LORD PERCIVAL", kOneDayOld, "not thine")});
    std::string before = file_text(messages());
    h.type("s").type(" ");
    read_pigeons(*v);
    EXPECT_NE(screen().find("*** A CARRIER PIGEON HATH ARRIVED ***"), std::string::npos);
    EXPECT_NE(screen().find("To : LORD GALAHAD    Date : 3/30/99"), std::string::npos);
    EXPECT_NE(screen().find("kept for a month"), std::string::npos);
    EXPECT_EQ(screen().find("not thine"), std::string::npos);
    EXPECT_EQ(file_text(messages()), before);
    EXPECT_FALSE(fs::exists(scratch()));

    h.type("d").type(" ");  // the key after "Message deleted."
    read_pigeons(*v);
    EXPECT_NE(screen().find("Message deleted.\r\n"), std::string::npos);
    auto list = on_disk();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].lines[0], "not thine");
    EXPECT_FALSE(fs::exists(scratch()));
}

TEST_F(Loft, DeletingTheOnlyMessageRemovesBothFiles) {
    write_messages({message("LORD GALAHAD", kOneDayOld, "only")});
    std::ofstream(scratch()) << "left over from a crash";
    h.type("d").type(" ");  // the key after "Message deleted."
    read_pigeons(*v);
    EXPECT_FALSE(fs::exists(messages()));
    EXPECT_FALSE(fs::exists(scratch()));
}

TEST_F(Loft, AFileShorterThanOneRecordIsDeleted) {
    std::ofstream(messages(), std::ios::binary) << std::string(kPigeonRecordSize - 1, 'x');
    read_pigeons(*v);
    EXPECT_FALSE(fs::exists(messages()));
    EXPECT_EQ(screen(), "");
}

TEST_F(Loft, APublicNoticeGetsAKeyPauseAndExpiresOnItsEighthDayForAnybody) {
    write_messages({message("PUBLIC NOTICE", kSevenDaysOld, "week old")});
    std::string before = file_text(messages());
    h.type(" ");
    read_pigeons(*v);
    EXPECT_NE(screen().find("PUBLIC NOTICE  3/24/99"), std::string::npos);
    EXPECT_EQ(screen().find("(S)ave or (D)elete?"), std::string::npos);
    EXPECT_EQ(screen().find("CARRIER PIGEON"), std::string::npos);
    EXPECT_EQ(file_text(messages()), before);

    // On the eighth day it goes at the arrival of anybody, here Percival's
    // letter being left untouched by a reader it is not meant for.
    write_messages({message("PUBLIC NOTICE", kEightDaysOld, "stale"),
                    message("LORD PERCIVAL", kOneDayOld, "for percival")});
    h.type(" ");
    read_pigeons(*v);
    auto list = on_disk();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].lines[0], "for percival");
}

TEST_F(Loft, TheSysopMaySaveOrDeleteAPublicNotice) {
    v->st.sysop = true;
    write_messages({message("PUBLIC NOTICE", kEightDaysOld, "old news"),
                    message("PUBLIC NOTICE", kOneDayOld, "fresh news")});
    h.type("s").type(" ").type("s").type(" ");
    read_pigeons(*v);
    EXPECT_NE(screen().find("notices last a week"), std::string::npos);
    EXPECT_NE(screen().find("PUBLIC NOTICES can be saved only 1 week.\r\n"), std::string::npos);
    auto list = on_disk();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].lines[0], "fresh news");
}

TEST_F(Loft, AMonthOldMessageStaysUntilTheFileIsRewritten) {
    write_messages({message("LORD GALAHAD", kThirtyOneDaysOld, "ancient")});
    std::string before = file_text(messages());
    h.type("s").type(" ");
    read_pigeons(*v);
    EXPECT_NE(screen().find("ancient"), std::string::npos);
    EXPECT_NE(screen().find("far too old"), std::string::npos);
    EXPECT_EQ(file_text(messages()), before);

    // A deletion rewrites the file: the 31-day letter goes, the 30-day one stays.
    write_messages({message("LORD PERCIVAL", kThirtyOneDaysOld, "too old"),
                    message("LORD PERCIVAL", kThirtyDaysOld, "a month"),
                    message("LORD GALAHAD", kOneDayOld, "delete me")});
    h.type("d").type(" ");  // the key after "Message deleted."
    read_pigeons(*v);
    auto list = on_disk();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].lines[0], "a month");
}

TEST_F(Loft, OnlyTheRulerDeletesAMessageToHisSubjects) {
    write_messages({message("MY SUBJECTS", kOneDayOld, "hear ye", "King Percival")});
    std::string before = file_text(messages());
    h.type(" ");
    read_pigeons(*v);
    EXPECT_NE(screen().find("hear ye"), std::string::npos);
    EXPECT_EQ(screen().find("(S)ave or (D)elete?"), std::string::npos);
    EXPECT_EQ(file_text(messages()), before);

    be(noble("Galahad", true, true));
    h.type("d").type(" ");  // the key after "Message deleted."
    read_pigeons(*v);
    EXPECT_NE(screen().find("(S)ave or (D)elete?"), std::string::npos);
    EXPECT_FALSE(fs::exists(messages()));
}

TEST_F(Loft, AReadingThatCannotRewriteLeavesTheFileAsItWas) {
    write_messages({message("LORD GALAHAD", kOneDayOld, "delete me"),
                    message("LORD PERCIVAL", kOneDayOld, "stays")});
    std::string before = file_text(messages());
    fs::create_directories(scratch());  // the scratch file cannot be created
    h.type("d").type(" ");  // the key after "Message deleted."
    read_pigeons(*v);
    EXPECT_EQ(file_text(messages()), before);
    EXPECT_NE(h.log().find("vd2/messages.vdl left as it was"), std::string::npos);
}

TEST_F(Loft, StoredTextReachesTheScreenWithoutControls) {
    write_messages({message("LORD GALAHAD", "3/30/99\x1b[5m", "\x1b[2Jwipe\a\a",
                            "Lord \x1b]0;x\aMordred\x8d")});
    h.type("s").type(" ");
    read_pigeons(*v);
    EXPECT_NE(screen().find("wipe"), std::string::npos);
    EXPECT_NE(screen().find("Lord Mordred"), std::string::npos);
    for (unsigned char c : screen())
        EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 32 && c < 127)) << static_cast<int>(c);
}

TEST_F(Loft, SendingAPigeonToAnotherNoble) {
    h.line_then("  lord percival ");
    h.line_then("\x1b[31mbeware\t the north");
    h.line_then("line two").line_then("").line_then("line four");
    h.type("y").type(" ");
    send_pigeon(*v);
    auto list = on_disk();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].recipient, "LORD PERCIVAL");
    EXPECT_EQ(list[0].date, kToday);
    EXPECT_EQ(list[0].sender, "Lord Galahad");
    EXPECT_EQ(list[0].lines[0], "beware the north");
    EXPECT_EQ(list[0].lines[2], "");
    EXPECT_EQ(list[0].lines[3], "line four");
    EXPECT_NE(screen().find("Here is thy message to review, m'Lord:"), std::string::npos);
    EXPECT_NE(screen().find("The carrier pigeon is on its way."), std::string::npos);
    EXPECT_TRUE(h.script.empty());
}

TEST_F(Loft, RefusingTheReviewStartsTheMessageAnew) {
    h.line_then("LADY ELAINE").line_then("a").line_then("b").line_then("c").line_then("d").type("n");
    h.line_then("quit");
    send_pigeon(*v);
    EXPECT_FALSE(fs::exists(messages()));
    EXPECT_TRUE(h.script.empty());
}

TEST_F(Loft, ShortEntriesAndQuitLeaveTheCommandSilently) {
    for (const char* typed : {"quit", "QuIt", "abc", "  ab   ", ""}) {
        h.console.screen.clear();
        h.line_then(typed);
        send_pigeon(*v);
        std::string shown = typed;  // blanks before the name are not taken
        shown.erase(0, shown.find_first_not_of(' '));
        EXPECT_TRUE(screen().ends_with(shown + "\r\n")) << typed;
        EXPECT_EQ(screen().find("There is no such"), std::string::npos) << typed;
        EXPECT_TRUE(h.script.empty()) << typed;
    }
    EXPECT_FALSE(fs::exists(messages()));
}

TEST_F(Loft, NobodyWritesToHimselfOrToGroupsNotHis) {
    h.line_then("Lord Galahad").type(" ");
    send_pigeon(*v);
    EXPECT_NE(screen().find("There is no such person in the kingdom.\r\n"), std::string::npos);

    h.line_then("my subjects").type(" ").line_then("public notice").type(" ").line_then("quit");
    send_pigeon(*v);
    EXPECT_NE(screen().find("Only the king can do that!\r\n"), std::string::npos);
    EXPECT_NE(screen().find("Only the sysop can do that!\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(messages()));
    EXPECT_TRUE(h.script.empty());
}

TEST_F(Loft, TheRulerWritesToHisSubjects) {
    be(noble("Galahad", true, true));
    h.line_then("MY SUBJECTS").line_then("taxes").line_then("").line_then("").line_then("").type("y").type(" ");
    send_pigeon(*v);
    EXPECT_NE(screen().find("Your Majesty, enter   MY SUBJECTS  to address all players"), std::string::npos);
    auto list = on_disk();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].recipient, "MY SUBJECTS");
    EXPECT_EQ(list[0].sender, "King Galahad");
}

TEST_F(Loft, AbdicationPostsALetterToTheHeirAndAPublicNotice) {
    v->st.ruler_display = "King Percival";
    v->st.ruler_title = "King";
    h.type(" ");
    post_abdication_notices(*v);
    auto list = on_disk();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].recipient, "King Percival");
    EXPECT_EQ(list[0].lines[0], "I have abdicated my throne to thee!");
    EXPECT_EQ(list[1].recipient, "PUBLIC NOTICE");
    EXPECT_EQ(list[1].lines[1], "is King Percival.");
    EXPECT_EQ(list[1].lines[2], "LONG LIVE the new King!");
    EXPECT_EQ(list[1].sender, "Lord Galahad");
    EXPECT_EQ(list[1].date, kToday);
    EXPECT_NE(screen().find("The following message hast been posted:\r\n"), std::string::npos);
    EXPECT_NE(screen().find("All crimes and fines are pardoned!"), std::string::npos);
}

} // namespace
} // namespace vd::test

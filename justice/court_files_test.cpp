// The court's records at their byte layouts, and files cut short at every
// length read as the whole records before the cut.
#include <gtest/gtest.h>

#include <fstream>

#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "tests/harness.h"

namespace vd {
namespace {

// Reads up to the first NUL, so a field lacking its terminator would run on into the next one and
// fail the comparison.
std::string text_at(const std::uint8_t* b, std::size_t at) { return reinterpret_cast<const char*>(b + at); }
// Joins the low byte first, then narrows to 16 bits to bring the sign back: FE FF makes 65534,
// which becomes -2.
int i16_at(const std::uint8_t* b, std::size_t at) { return static_cast<std::int16_t>(b[at] | b[at + 1] << 8); }

// The values are picked to expose layout mistakes: 10660 has two different bytes, the negative
// numbers need their sign kept, and the 80-character line is longer than its field.
CourtCase sample_case() {
    CourtCase c;
    c.case_day = 10660;
    c.stage = -1;
    c.accused = "lady ELAINE";
    c.plaintiff = "Lord Gawain";
    c.accusation = {"one", "two", "three", std::string(80, 'a')};
    c.statement = {"pending", "", "", ""};
    c.defence = {"The accused spaketh naught in defense.\n", "", "", "last"};
    c.guilty_votes = 3;
    c.innocent_votes = -2;
    return c;
}

// Offsets are written as plain numbers instead of the header's constants, so changing a constant
// there fails here and cannot silently shift the file format.
TEST(CourtRecords, CaseFieldsLieAtTheirOffsets) {
    std::uint8_t b[kCourtCaseSize];
    encode_case(sample_case(), b);
    EXPECT_EQ(i16_at(b, 0), 10660);
    EXPECT_EQ(i16_at(b, 2), -1);
    EXPECT_EQ(text_at(b, 4), "lady ELAINE");
    EXPECT_EQ(text_at(b, 41), "Lord Gawain");
    EXPECT_EQ(text_at(b, 78), "one");
    EXPECT_EQ(text_at(b, 78 + 76), "two");
    EXPECT_EQ(text_at(b, 78 + 3 * 76), std::string(75, 'a'));  // the 76th byte stays the NUL
    EXPECT_EQ(text_at(b, 382), "pending");
    EXPECT_EQ(text_at(b, 686), "The accused spaketh naught in defense.\n");
    EXPECT_EQ(text_at(b, 686 + 3 * 76), "last");
    EXPECT_EQ(i16_at(b, 990), 3);
    EXPECT_EQ(i16_at(b, 992), -2);

    // The round trip returns the shortened line, not the original 80 characters, while the line
    // break inside the defence survives.
    CourtCase back = decode_case(b);
    EXPECT_EQ(back.accused, "lady ELAINE");
    EXPECT_EQ(back.accusation[3], std::string(75, 'a'));
    EXPECT_EQ(back.defence[0], "The accused spaketh naught in defense.\n");
    EXPECT_EQ(back.innocent_votes, -2);
    // The two checks are independent: this case has a defence although its statement is still
    // pending.
    EXPECT_FALSE(is_prosecuted(back));
    EXPECT_TRUE(is_defended(back));
}

TEST(CourtRecords, JudgmentCarriesTheWholeCaseThenItsOutcome) {
    Judgment j;
    j.court_case = sample_case();
    j.judged_on = "12/25/99";
    j.comment = {"The case hast been dismissed.", "The accused is absolved of all blame."};
    j.verdict = "*Case dismissed, accuser fined 500 gold pieces.";
    std::uint8_t b[kJudgmentSize];
    encode_judgment(j, b);
    std::uint8_t case_bytes[kCourtCaseSize];
    encode_case(j.court_case, case_bytes);
    // Compares all 994 bytes, so a judgment's case part cannot drift from the docket's own
    // encoding.
    EXPECT_TRUE(std::equal(case_bytes, case_bytes + kCourtCaseSize, b));
    EXPECT_EQ(text_at(b, 994), "12/25/99");
    EXPECT_EQ(text_at(b, 1003), "The case hast been dismissed.");
    // The second comment line sits one 76-byte slot after the first: 1003 + 76 = 1079.
    EXPECT_EQ(text_at(b, 1079), "The accused is absolved of all blame.");
    EXPECT_EQ(text_at(b, 1155), "*Case dismissed, accuser fined 500 gold pieces.");
    Judgment back = decode_judgment(b);
    EXPECT_EQ(back.court_case.plaintiff, "Lord Gawain");
    EXPECT_EQ(back.comment[1], "The accused is absolved of all blame.");
    EXPECT_EQ(back.verdict, j.verdict);
}

// The kind is a single byte directly after the 37-byte name, and the negative amount checks that
// the sign survives both directions.
TEST(CourtRecords, PenaltyFieldsLieAtTheirOffsets) {
    PenaltyRecord p{"LORD BORS OF GANIS", 'c', "12/25/99", -7};
    std::uint8_t b[kPenaltyRecordSize];
    encode_penalty(p, b);
    EXPECT_EQ(text_at(b, 0), "LORD BORS OF GANIS");
    EXPECT_EQ(b[37], 'c');
    EXPECT_EQ(text_at(b, 38), "12/25/99");
    EXPECT_EQ(i16_at(b, 48), -7);
    PenaltyRecord back = decode_penalty(b);
    EXPECT_EQ(back.name, p.name);
    EXPECT_EQ(back.kind, 'c');
    EXPECT_EQ(back.date, p.date);
    EXPECT_EQ(back.amount, -7);
}

// A length of 1 covers the starting day only, so the sentence has expired on the next day. The
// record of kind 'f' has the same date and amount yet is still in force 1000 days later.
TEST(CourtRecords, SentenceRunsFromItsDayForItsLength) {
    int d = day_number("3/10/99");
    PenaltyRecord one_day{"LORD BORS", 'b', "3/10/99", 1};
    EXPECT_FALSE(penalty_expired(one_day, d));
    EXPECT_TRUE(penalty_expired(one_day, d + 1));
    PenaltyRecord fine{"LORD BORS", 'f', "3/10/99", 1};
    EXPECT_FALSE(penalty_expired(fine, d + 1000));
}

// Tries every length from 0 to 1988 bytes. At 1000, for instance, one whole case is read and 6
// bytes are reported as torn.
TEST(CourtRecords, FileCutAtAnyLengthReadsTheWholeRecordsBeforeTheCut) {
    test::Harness h;
    std::vector<std::uint8_t> full(2 * kCourtCaseSize);
    CourtCase second = sample_case();
    second.accused = "Lord Bors";
    encode_case(sample_case(), full.data());
    encode_case(second, full.data() + kCourtCaseSize);
    std::filesystem::path path = h.dir / "docket.vdl";
    for (std::size_t length = 0; length <= full.size(); ++length) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before load_records opens the same path.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(full.data()), static_cast<std::streamsize>(length));
        RecordFile file = load_records(path, kCourtCaseSize);
        // An empty file is still ok, with no records and nothing torn; only an absent one is
        // reported as missing, as the last check shows.
        ASSERT_EQ(file.status, RecordFile::Status::ok);
        ASSERT_EQ(file.records.size(), length / kCourtCaseSize) << length;
        ASSERT_EQ(file.torn, length % kCourtCaseSize) << length;
        // The second record exists only at the full length, so indexing it any earlier would read
        // past the end of the vector.
        if (length >= 2 * kCourtCaseSize) {
            EXPECT_EQ(decode_case(file.records[1].data()).accused, "Lord Bors");
        }
    }
    EXPECT_EQ(load_records(h.dir / "nothing.vdl", kCourtCaseSize).status, RecordFile::Status::missing);
}

} // namespace
} // namespace vd

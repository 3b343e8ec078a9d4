// The roll of rulers: the bytes of one entry, appends that create the file and
// keep the order, a file cut short at every length, and a roll that cannot be
// written.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "kingdom/kingdom_files.h"
#include "kingdom/rulers_roll.h"
#include "tests/harness.h"

namespace vd::test {
namespace {

namespace fs = std::filesystem;

TEST(RulersRoll, EntryBytesSitAtTheirOffsetsWithZerosAfterEachText) {
    std::uint8_t out[kRulerEntrySize];
    std::memset(out, 0xAA, sizeof out);
    encode_ruler({"Queen Guinevere", "12/25/99"}, out);
    EXPECT_EQ(0, std::memcmp(out + kRulerNameOffset, "Queen Guinevere", 15));
    for (std::size_t i = 15; i < kRulerNameSize; ++i) EXPECT_EQ(0, out[kRulerNameOffset + i]) << i;
    EXPECT_EQ(0, std::memcmp(out + kRulerDateOffset, "12/25/99", 8));
    EXPECT_EQ(0, out[kRulerDateOffset + 8]);
    RulerEntry back = decode_ruler(out);
    EXPECT_EQ("Queen Guinevere", back.name);
    EXPECT_EQ("12/25/99", back.date);

    // A name that fills the field keeps 36 characters and its NUL.
    encode_ruler({"King " + std::string(40, 'x'), "1/1/00"}, out);
    EXPECT_EQ(0, out[kRulerNameOffset + kRulerNameSize - 1]);
    EXPECT_EQ(36u, decode_ruler(out).name.size());
}

class RollFile : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(h.dir / "vd2");
        v = make_visit(h, false);
        v->st.log_file = "sysmsgs.vd2";
    }
    fs::path roll() const { return h.dir / "vd2/monarchs.vdl"; }
    Harness h;
    std::unique_ptr<Visit> v;
};

TEST_F(RollFile, AppendsCreateTheFileAndKeepTheOrderOfCoronation) {
    std::vector<RulerEntry> entries;
    EXPECT_FALSE(read_rulers_roll(*v, entries));
    v->st.ruler_display = "King Arthur";
    v->st.today = "1/1/94";
    ASSERT_TRUE(append_ruler(*v));
    v->st.ruler_display = "Queen Morgana";
    v->st.today = "1/11/94";
    ASSERT_TRUE(append_ruler(*v));
    EXPECT_EQ(2 * kRulerEntrySize, fs::file_size(roll()));
    ASSERT_TRUE(read_rulers_roll(*v, entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("King Arthur", entries[0].name);
    EXPECT_EQ("1/1/94", entries[0].date);
    EXPECT_EQ("Queen Morgana", entries[1].name);
    EXPECT_EQ("1/11/94", entries[1].date);
}

TEST_F(RollFile, AFileCutShortReadsOnlyItsWholeEntries) {
    std::vector<std::uint8_t> bytes(3 * kRulerEntrySize);
    for (int i = 0; i < 3; ++i)
        encode_ruler({"King " + std::to_string(i), "2/2/02"}, bytes.data() + i * kRulerEntrySize);
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        std::ofstream(roll(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
        std::vector<RulerEntry> entries;
        ASSERT_TRUE(read_rulers_roll(*v, entries));
        ASSERT_EQ(length / kRulerEntrySize, entries.size()) << length;
        for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ("King " + std::to_string(i), entries[i].name);
    }
}

TEST_F(RollFile, AnAppendAfterATornEntryWritesOverTheTornPiece) {
    std::ofstream(roll(), std::ios::binary) << std::string(kRulerEntrySize + 10, 'Q');
    v->st.ruler_display = "King Lot";
    v->st.today = "5/5/05";
    ASSERT_TRUE(append_ruler(*v));
    std::vector<RulerEntry> entries;
    ASSERT_TRUE(read_rulers_roll(*v, entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("King Lot", entries[1].name);
}

TEST_F(RollFile, ARollThatCannotBeWrittenIsLoggedAndReportedNotWritten) {
    fs::remove_all(h.dir / "vd2");
    v->st.ruler_display = "King Lot";
    v->st.today = "5/5/05";
    EXPECT_FALSE(append_ruler(*v));
    EXPECT_NE(std::string::npos, h.log().find("The roll of rulers was not written")) << h.log();
}

} // namespace
} // namespace vd::test

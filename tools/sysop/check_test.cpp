// The kingdom checker: the text-library rules on small libraries, and a built fixture
// kingdom that passes until one thing at a time is broken.
#include "tools/sysop/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "kingdom/file_system.h"
#include "kingdom/kingdom_files.h"
#include "tests/fault_fs.h"
#include "tools/sysop/commands.h"
#include "tools/sysop/fixture_test_util.h"

namespace vd::sysop {
namespace {

using namespace vd::sysop::testing;
using vd::test::Fault;
using vd::test::FaultyFileSystem;
using vd::test::SimulatedKill;

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(TextLibraryCheck, FindsPassagesTheGameWouldMisprint) {
  const std::vector<std::string> keys = {"THUGS", "HIRETHUGS", "INN", "DUEL5", "DUEL5A"};
  struct Case { std::string text; std::string want; };
  const Case cases[] = {
      {"THUGS\nx\n~\nHIRETHUGS\nx\n~\nINN\nx\n~\nDUEL5\nx\n~\nDUEL5A\nx\n~\n", ""},
      // Header lines may carry other text; one line may head a key and a longer one.
      {"-- THUGS --\r\nx\r\n~ end\r\nHIRETHUGS\nx\n~\nINN\n~\nDUEL5 DUEL5A\nx\n~\n", ""},
      {"HIRETHUGS\nx\n~\nTHUGS\nx\n~\nINN\n~\nDUEL5\n~\nDUEL5A\n~\n",
       "lib:1: key THUGS first occurs in the header of HIRETHUGS; head THUGS before it"},
      {"THUGS\nthe INN keeper\n~\nHIRETHUGS\n~\nINN\n~\nDUEL5\n~\nDUEL5A\n~\n",
       "lib:2: key INN first occurs inside the passage headed at line 1"},
      {"THUGS\n~\nHIRETHUGS\n~\nINN\n~\nDUEL5\n~\n", "lib: key DUEL5A missing"},
      {"THUGS\n~\nHIRETHUGS\n~\nINN\n~\nDUEL5\n~\nDUEL5A\nnever closed\n",
       "lib:9: passage DUEL5A is not closed by a line starting with '~'"},
      {"THUGS\n ~ a blank first does not close\n~\nHIRETHUGS\n~\nINN\n~\nDUEL5\n~\nDUEL5A\n~\n", ""},
      {"THUGS\n" + std::string(79, 'x') + "\n~\nHIRETHUGS\n~\nINN\n~\nDUEL5\n~\nDUEL5A\n~\n",
       "lib:2: line longer than 78 characters"},
  };
  for (const Case& c : cases) {
    std::string got = joined(text_library_problems(c.text, "lib", keys));
    if (c.want.empty())
      EXPECT_EQ(got, "") << c.text;
    else
      EXPECT_NE(got.find(c.want), std::string::npos) << "want: " << c.want << "\ngot:\n" << got;
  }
}

class KingdomCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    write_fixture_sources(dir.path / "src");
    write_fixture_texts(vd2());
    std::ostringstream out, err;
    ASSERT_EQ(build_command(dir.path / "src", vd2(), out, err), kExitOk) << err.str();
  }
  std::filesystem::path vd2() const { return dir.path / "vd2"; }
  std::string problems() { return joined(check_kingdom(dir.path)); }
  void expect_problem(const std::string& want) {
    std::string got = problems();
    EXPECT_NE(got.find(want), std::string::npos) << "want: " << want << "\ngot:\n" << got;
  }
  std::vector<uint8_t> bytes(const char* name) {
    std::ifstream in(vd2() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void put_bytes(const char* name, const std::vector<uint8_t>& b) {
    std::ofstream(vd2() / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  TempDir dir;
};

TEST_F(KingdomCheck, BuiltFixturePasses) {
  EXPECT_EQ(problems(), "");
  std::ostringstream out, err;
  EXPECT_EQ(check_command(dir.path, out, err), kExitOk);
  EXPECT_NE(out.str().find("no problems found"), std::string::npos);
}

TEST_F(KingdomCheck, BadTerrainIsReportedAtItsSquare) {
  std::vector<uint8_t> b = bytes("counties.vdl");
  // A0 is a city (28 + 43 bytes); counties A1..D6 are 28 bytes each; D7's terrain is at +24.
  b[28 + 43 + 36 * 28 + 24] = 9;
  put_bytes("counties.vdl", b);
  expect_problem("vd2/counties.vdl: county 37 (D7): bad terrain 9");
  std::ostringstream out, err;
  EXPECT_EQ(check_command(dir.path, out, err), kExitProblems);
}

// A commit record is told for what it is: a save the next visit completes,
// a damaged record it undoes, or the save of a visit still holding the
// kingdom.
TEST_F(KingdomCheck, AWaitingSaveIsToldForWhatItIs) {
  std::vector<uint8_t> whole;
  {
    // A real record: a save killed once its record is made, before anything
    // moves (the first rename after the record's own), then its files set back.
    std::vector<uint8_t> counties = bytes("counties.vdl"), users = bytes("users.vdl");
    std::string error;
    FaultyFileSystem counting;
    {
      UseFileSystem use(counting);
      ASSERT_TRUE(save_kingdom_files(vd2(), counties, users, error)) << error;
    }
    auto record_made = std::find(counting.trace.begin(), counting.trace.end(), "rename kingdom.cmt.new kingdom.cmt");
    ASSERT_NE(record_made, counting.trace.end());
    FaultyFileSystem faulty;
    faulty.fail_at = static_cast<int>(record_made - counting.trace.begin()) + 1;
    faulty.fault = Fault::kill;
    try {
      UseFileSystem use(faulty);
      save_kingdom_files(vd2(), counties, users, error);
    } catch (const SimulatedKill&) {
    }
    whole = bytes("kingdom.cmt");
    ASSERT_EQ(whole.size(), 28u);
  }
  std::vector<uint8_t> damaged = whole;
  damaged[10] ^= 0x20;
  struct Case {
    const std::vector<uint8_t>* record;
    bool visit_holds_the_kingdom;
    const char* told;
  } cases[] = {
      {&whole, false, "vd2/kingdom.cmt: a save was interrupted and is not yet completed; the next visit completes it"},
      {&damaged, false, "vd2/kingdom.cmt: the commit record of an interrupted save is damaged (it fails its checksum)"},
      {&whole, true, "vd2/kingdom.cmt: a visit holds the kingdom and is saving it"},
  };
  for (const Case& c : cases) {
    put_bytes("kingdom.cmt", *c.record);
    bool elsewhere = false;
    int visit = c.visit_holds_the_kingdom ? lock_kingdom(vd2(), elsewhere) : -1;
    std::string got = problems();
    unlock_kingdom(visit);
    EXPECT_NE(got.find(c.told), std::string::npos) << "want: " << c.told << "\ngot:\n" << got;
    if (c.visit_holds_the_kingdom) {
      EXPECT_EQ(got.find("interrupted"), std::string::npos) << got;
    }
  }
  std::ostringstream out, err;
  EXPECT_EQ(check_command(dir.path, out, err), kExitProblems);
}

TEST_F(KingdomCheck, DamagedBinaryFilesAreNamed) {
  std::vector<uint8_t> counties = bytes("counties.vdl");
  put_bytes("counties.vdl", std::vector<uint8_t>(counties.begin(), counties.end() - 4));
  expect_problem("vd2/counties.vdl: file ends before the dragon's hoard");
  put_bytes("counties.vdl", std::vector<uint8_t>(counties.begin(), counties.begin() + 90));  // A0 with its city is 71 bytes
  expect_problem("vd2/counties.vdl: file ends inside county 1 (A1)");
  counties.push_back(0);
  put_bytes("counties.vdl", counties);
  expect_problem("vd2/counties.vdl: 1 bytes after the dragon's hoard");

  std::vector<uint8_t> users = bytes("users.vdl");
  put_bytes("users.vdl", std::vector<uint8_t>(users.begin(), users.end() - 1));
  expect_problem("vd2/users.vdl: size 271 is not a whole number of 136-byte records");
  put_bytes("users.vdl", std::vector<uint8_t>(users.begin() + 136, users.end()));
  expect_problem("vd2/users.vdl: no ruler");

  put_bytes("question.vdl", std::vector<uint8_t>(46 * 13));
  expect_problem("vd2/question.vdl: 13 riddles; the wizard needs 14");
  put_bytes("monarchs.vdl", std::vector<uint8_t>(47));
  expect_problem("vd2/monarchs.vdl: size 47 is not a whole number of 46-byte records");
  put_bytes("messages.vdl", std::vector<uint8_t>(246));
  expect_problem("vd2/messages.vdl: size 246 is not a whole number of 247-byte records");
  put_bytes("docket.vdl", std::vector<uint8_t>(995));
  expect_problem("vd2/docket.vdl: size 995 is not a whole number of 994-byte records");
  put_bytes("judgment.vdl", std::vector<uint8_t>(1203));
  expect_problem("vd2/judgment.vdl: size 1203 is not a whole number of 1204-byte records");
  put_bytes("penaltys.vdl", std::vector<uint8_t>(49));
  expect_problem("vd2/penaltys.vdl: size 49 is not a whole number of 50-byte records");
}

TEST_F(KingdomCheck, MissingAndMalformedTextFilesAreNamed) {
  std::filesystem::remove(vd2() / "questhlp.vdl");
  expect_problem("vd2/questhlp.vdl: missing");
  write_text(vd2() / "joust.vdl", "short\n");
  expect_problem("vd2/joust.vdl: 1 lines; 25 outcomes of two lines need 50");
  std::string joust;
  for (int i = 0; i < 50; ++i) joust += (i == 7 ? std::string(42, 'j') : "line") + "\n";
  write_text(vd2() / "joust.vdl", joust);
  expect_problem("vd2/joust.vdl:8: line longer than 41 characters");
  std::string lib1 = fixture_library(1);
  for (std::size_t at; (at = lib1.find("JOUST3")) != std::string::npos;) lib1.replace(at, 6, "JOUST 3");
  write_text(vd2() / "textmsg1.vdl", lib1);
  expect_problem("vd2/textmsg1.vdl: key JOUST3 missing");
  std::filesystem::remove(vd2() / "textmsg.vdl");
  expect_problem("vd2/textmsg.vdl: missing");
}

TEST(TextKeys, BothLibrariesListEveryKeyOnce) {
  for (int library : {0, 1}) {
    std::vector<std::string> keys = required_text_keys(library);
    std::set<std::string> unique(keys.begin(), keys.end());
    EXPECT_EQ(unique.size(), keys.size());
  }
  std::vector<std::string> lib1 = required_text_keys(1);
  for (const char* key : {"DUELTIE", "DUEL1A", "DUEL7B", "JOUST0", "JOUST5", "MORGANA"})
    EXPECT_NE(std::find(lib1.begin(), lib1.end(), key), lib1.end()) << key;
  EXPECT_TRUE(required_text_keys(2).empty());
}

}  // namespace
}  // namespace vd::sysop

// valdremor-sysop status on a small kingdom: every noble's line with its
// fiefs counted from the city owners, the reign from the roll of rulers, the
// waiting records counted by size (a missing file is 0), control bytes shown
// visibly; and the working directory may be given as its vd2/.
#include "tools/sysop/status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "justice/pigeons.h"
#include "kingdom/rulers_roll.h"
#include "records/player.h"
#include "tools/sysop/commands.h"
#include "tools/sysop/files.h"
#include "tools/sysop/fixture_test_util.h"

namespace vd::sysop {
namespace {

using namespace vd::sysop::testing;
namespace fs = std::filesystem;

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<std::streamsize>(bytes.size()));
}

std::string line_with(const std::string& text, const std::string& what) {
  std::size_t at = text.find(what);
  if (at == std::string::npos) return "";
  std::size_t start = text.rfind('\n', at) + 1;
  return text.substr(start, text.find('\n', at) - start);
}

TEST(SysopStatus, ShowsTheKingdomAtAGlance) {
  TempDir dir;
  std::string counties = fixture_counties_source();
  std::size_t free_city = counties.find("Northwatch | - |");
  ASSERT_NE(free_city, std::string::npos);
  counties.replace(free_city, 16, "Northwatch | Lady Gwendolyn |");
  write_text(dir.path / "src" / "counties.txt", counties);
  // The kingdom's day (its last turnover, on the ruler's record) is ten days
  // after the crowning; the machine's clock has no say in the reign.
  std::string users = fixture_users_source();
  users.replace(users.find("last_visit = 1/1/70"), 19, "last_visit = 1/11/99");
  write_text(dir.path / "src" / "users.txt", users);
  write_text(dir.path / "src" / "riddles.txt", fixture_riddles_source());
  std::ostringstream out, err;
  ASSERT_EQ(run_sysop({"build", (dir.path / "src").string(), (dir.path / "vd2").string()}, out, err), kExitOk)
      << err.str();
  fs::path vd2 = dir.path / "vd2";

  // A control byte in the second noble's user name, as an old door stored it.
  std::vector<uint8_t> roster;
  ASSERT_TRUE(read_whole_file(vd2 / "users.vdl", roster));
  std::memcpy(&roster[kPlayerRecordSize + kUserNameOffset], "Jane\x1b[2J", 9);
  write_bytes(vd2 / "users.vdl", roster);
  std::ostringstream dumped, warned;
  run_sysop({"dump", (vd2 / "users.vdl").string()}, dumped, warned);
  EXPECT_NE(dumped.str().find("user_name = Jane^[[2J\n"), std::string::npos) << dumped.str();
  EXPECT_EQ(dumped.str().find('\x1b'), std::string::npos);
  EXPECT_NE(warned.str().find("noble 2 user_name holds control characters"), std::string::npos) << warned.str();

  std::vector<uint8_t> roll(2 * kRulerEntrySize, 0);
  encode_ruler({"King Bors", "5/6/94"}, roll.data());
  encode_ruler({"King Arthur the Impotent", "1/1/99"}, roll.data() + kRulerEntrySize);
  write_bytes(vd2 / "monarchs.vdl", roll);
  write_bytes(vd2 / "messages.vdl", std::vector<uint8_t>(2 * kPigeonRecordSize + 5, 'x'));
  write_bytes(vd2 / "docket.vdl", std::vector<uint8_t>(kCourtCaseSize, 'x'));
  // No thugs.vdl: no contracts.

  for (fs::path given : {dir.path, vd2, fs::path(vd2.string() + "/")}) {
    std::ostringstream text, errors;
    ASSERT_EQ(status_command(working_directory_of(given), text, errors), kExitOk) << errors.str();
    std::string s = text.str();
    EXPECT_NE(s.find("Last turnover  : 1/11/99\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Ruler          : King Arthur the Impotent, reigning 10 days (crowned 1/1/99)\n"),
              std::string::npos) << s;
    EXPECT_NE(s.find("Dragon         : lair at D1, hoard 5000 gold\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Waiting        : 2 pigeons (+5 stray bytes), 1 court case, 0 contracts\n"), std::string::npos)
        << s;
    EXPECT_EQ(line_with(s, "Title"),
              "  Title  Noble                User         Square  Knights  Purse  Vault  Fiefs  Last visit");
    EXPECT_EQ(line_with(s, "Arthur the Impotent  King"),
              "  King   Arthur the Impotent  King Arthur  M5           50   1000   2000      1  1/11/99");
    EXPECT_EQ(line_with(s, "Gwendolyn "),
              "  Lady   Gwendolyn            Jane^[[2J    A0            0     -1      0      1  2/29/00");
    EXPECT_EQ(line_with(s, "Northwatch"), "  A0      Northwatch  Lady Gwendolyn             15         0");
    EXPECT_EQ(s.find('\x1b'), std::string::npos);
  }
}

// The reign as the roll of rulers and the kingdom's day tell it, whatever the
// machine's clock says.
TEST(SysopStatus, CountsTheReignToTheLastTurnover) {
  struct Case {
    const char* turnover;
    std::vector<RulerEntry> roll;
    const char* shown;
  } cases[] = {
      {"3/1/26", {{"King Bors", "1/1/99"}, {"King Arthur the Impotent", "2/27/26"}},
       "King Arthur the Impotent, reigning 2 days (crowned 2/27/26)"},
      {"3/1/26", {{"King Arthur the Impotent", "3/1/26"}}, "King Arthur the Impotent, reigning 0 days (crowned 3/1/26)"},
      {"1/1/70", {{"King Arthur the Impotent", "3/1/26"}},
       "King Arthur the Impotent, crowned 3/1/26, days of the reign unknown (no turnover since)"},
      {"3/1/26", {{"Queen Elaine", "2/1/26"}},
       "King Arthur the Impotent, days of the reign unknown (the roll of rulers ends with Queen Elaine)"},
      {"3/1/26", {}, "King Arthur the Impotent, days of the reign unknown (no roll of rulers)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_fixture_sources(dir.path / "src");
    std::string users = fixture_users_source();
    users.replace(users.find("last_visit = 1/1/70"), 19, std::string("last_visit = ") + c.turnover);
    write_text(dir.path / "src" / "users.txt", users);
    std::ostringstream out, err;
    ASSERT_EQ(run_sysop({"build", (dir.path / "src").string(), (dir.path / "vd2").string()}, out, err), kExitOk)
        << err.str();
    std::vector<uint8_t> roll(c.roll.size() * kRulerEntrySize);
    for (std::size_t i = 0; i < c.roll.size(); ++i) encode_ruler(c.roll[i], &roll[i * kRulerEntrySize]);
    if (!c.roll.empty()) write_bytes(dir.path / "vd2" / "monarchs.vdl", roll);
    std::ostringstream text;
    ASSERT_EQ(status_command(dir.path, text, err), kExitOk) << err.str();
    EXPECT_EQ(line_with(text.str(), "Ruler "), std::string("  Ruler          : ") + c.shown) << c.turnover;
  }
}

TEST(SysopStatus, ADamagedMapIsRefused) {
  TempDir dir;
  write_text(dir.path / "vd2" / "counties.vdl", "short");
  write_text(dir.path / "vd2" / "users.vdl", "");
  std::ostringstream out, err;
  EXPECT_EQ(status_command(dir.path, out, err), kExitProblems);
  EXPECT_NE(err.str().find("counties.vdl: damaged"), std::string::npos);
}

TEST(SysopCheck, AcceptsTheVd2DirectoryItself) {
  TempDir dir;
  write_fixture_sources(dir.path / "src");
  write_fixture_texts(dir.path / "vd2");
  std::ostringstream out, err;
  ASSERT_EQ(run_sysop({"build", (dir.path / "src").string(), (dir.path / "vd2").string()}, out, err), kExitOk);
  for (fs::path given : {dir.path, dir.path / "vd2", fs::path((dir.path / "vd2").string() + "/")}) {
    std::ostringstream text;
    EXPECT_EQ(check_command(given, text, err), kExitOk) << given << "\n" << text.str();
    EXPECT_EQ(text.str().find("vd2/vd2"), std::string::npos) << text.str();
  }
}

}  // namespace
}  // namespace vd::sysop

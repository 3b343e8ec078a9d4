// The sysop's commands on a living kingdom, on real files: the nightly event
// and a door visit share one turnover a day, a notice reaches callers, a
// noble's fields are set only as build would accept them, a removed noble
// leaves nothing waiting, and every refusal writes nothing.
#include "tools/sysop/edit.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/kingdom_files.h"
#include "records/counties.h"
#include "records/player.h"
#include "tests/harness.h"
#include "tools/sysop/commands.h"
#include "tools/sysop/fixture_test_util.h"

namespace vd::sysop {
namespace {

using namespace vd::sysop::testing;
namespace fs = std::filesystem;

std::vector<uint8_t> bytes_of(const fs::path& p) {
  std::vector<uint8_t> b;
  read_whole_file(p, b);
  return b;
}

std::vector<PlayerRecord> roster_of(const fs::path& vd2) {
  std::vector<uint8_t> b = bytes_of(vd2 / "users.vdl");
  std::vector<PlayerRecord> out;
  for (std::size_t at = 0; at + kPlayerRecordSize <= b.size(); at += kPlayerRecordSize) out.push_back(decode_player(&b[at]));
  return out;
}

CountiesFile map_of(const fs::path& vd2) { return decode_counties(bytes_of(vd2 / "counties.vdl")).file; }

void write_roster(const fs::path& vd2, const std::vector<PlayerRecord>& nobles) {
  std::vector<uint8_t> b(nobles.size() * kPlayerRecordSize);
  for (std::size_t i = 0; i < nobles.size(); ++i) encode_player(nobles[i], &b[i * kPlayerRecordSize]);
  std::string error;
  ASSERT_TRUE(replace_file(vd2 / "users.vdl", b, error)) << error;
}

template <class T, class Encode>
void write_records(const fs::path& p, const std::vector<T>& records, std::size_t size, Encode encode) {
  std::vector<uint8_t> b(records.size() * size);
  for (std::size_t i = 0; i < records.size(); ++i) encode(records[i], &b[i * size]);
  std::string error;
  ASSERT_TRUE(replace_file(p, b, error)) << error;
}

template <class T, class Decode>
std::vector<T> read_records(const fs::path& p, std::size_t size, Decode decode) {
  std::vector<uint8_t> b = bytes_of(p);
  std::vector<T> out;
  for (std::size_t at = 0; at + size <= b.size(); at += size) out.push_back(decode(&b[at]));
  return out;
}

PigeonMessage pigeon(const std::string& to, const std::string& first_line) {
  PigeonMessage m;
  m.recipient = to;
  m.date = "3/1/99";
  m.lines = {first_line, "", "", ""};
  m.sender = "Lord Bors";
  return m;
}

// The fixture kingdom (King Arthur, Lady Gwendolyn) with Lord Bors beside
// them, built into work/vd2 with every text the door reads.
class SysopEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    write_fixture_sources(dir.path / "src");
    std::string users = fixture_users_source() +
                        "\n[noble]\nuser_name = Bors\nnoble_name = Bors\nlocation = B2\nflags = 0x0005\npurse = 300\n";
    std::string counties = fixture_counties_source();
    counties.replace(counties.find("Northwatch | - | 15 | 0"), 23, "Northwatch | Lady Gwendolyn | 15 | 70");
    write_text(dir.path / "src" / "users.txt", users);
    write_text(dir.path / "src" / "counties.txt", counties);
    write_fixture_texts(vd2());
    Outcome built = run({"build", (dir.path / "src").string(), vd2().string()});
    ASSERT_EQ(built.code, kExitOk) << built.err;
  }
  fs::path work() const { return dir.path; }
  fs::path vd2() const { return dir.path / "vd2"; }
  std::string w() const { return work().string(); }
  TempDir dir;
};

TEST_F(SysopEdits, NobleShowsTheRosterFormAndSetsCheckedFields) {
  Outcome shown = run({"noble", w(), "GWENDOLYN"});
  ASSERT_EQ(shown.code, kExitOk) << shown.err;
  Outcome dumped = run({"dump", (vd2() / "users.vdl").string()});
  std::string block = dumped.out.substr(dumped.out.find("[noble]\nuser_name = Jane Caller"));
  block = block.substr(0, block.find("\n\n") + 1);
  EXPECT_EQ(shown.out, "# noble 2 of the roster\n" + block);
  // The user name and the title and name find the same noble.
  EXPECT_EQ(run({"noble", w(), "jane caller"}).out, shown.out);
  EXPECT_EQ(run({"noble", w(), "Lady Gwendolyn"}).out, shown.out);

  auto roster_before = bytes_of(vd2() / "users.vdl");
  auto map_before = bytes_of(vd2() / "counties.vdl");
  Outcome set = run({"noble", w(), "Gwendolyn", "purse=500", "location = M5", "noble_name=Gwenhwyfar"});
  ASSERT_EQ(set.code, kExitOk) << set.err;
  std::vector<PlayerRecord> after = roster_of(vd2());
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1].purse, 500);
  EXPECT_EQ(after[1].location, "M5");
  EXPECT_EQ(after[1].noble_name, "Gwenhwyfar");
  EXPECT_EQ(after[1].vault, 0);
  EXPECT_EQ(after[2].noble_name, "Bors");  // the others keep their place
  // The renamed noble keeps its city; the save kept the old generation.
  EXPECT_EQ(map_of(vd2()).counties[0].city->owner, "Lady Gwenhwyfar");
  EXPECT_NE(set.out.find("1 city held as Lady Gwendolyn now held as Lady Gwenhwyfar"), std::string::npos) << set.out;
  EXPECT_EQ(bytes_of(vd2() / "users.bak"), roster_before);
  EXPECT_EQ(bytes_of(vd2() / "counties.bak"), map_before);

  // The ruler's change of sex moves Camelot with the crown's new title.
  ASSERT_EQ(run({"noble", w(), "Arthur the Impotent", "flags=0x0009"}).code, kExitOk);
  EXPECT_EQ(map_of(vd2()).counties[kCamelotIndex].city->owner, "Queen Arthur the Impotent");
}

// Every refusal says why and leaves every kingdom file as it was.
TEST_F(SysopEdits, RefusalsWriteNothing) {
  TempDir empty;
  std::vector<PlayerRecord> two = roster_of(vd2());
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {{"status", empty.path.string()}, kExitProblems,
       "no kingdom here (no vd2/ directory); `valdremor-sysop new-kingdom " + empty.path.string() + "` makes one"},
      {{"maint", empty.path.string()}, kExitProblems, "no kingdom here"},
      {{"noble", w(), "Lancelot"}, kExitProblems, "no noble has the user name or noble name \"Lancelot\""},
      {{"noble", w(), "Bors", "purse=lots"}, kExitProblems, "purse must be a whole number -2147483648..2147483647"},
      {{"noble", w(), "Bors", "retinue=70000"}, kExitProblems, "retinue must be a whole number 0..65535"},
      {{"noble", w(), "Bors", "gold=5"}, kExitProblems, "unknown key \"gold\""},
      {{"noble", w(), "Bors", "location=Z10"}, kExitProblems, "location \"Z10\" is not a square A0-Z9"},
      {{"noble", w(), "Bors", "last_visit=2/30/99"}, kExitProblems, "is not a M/D/YY date"},
      {{"noble", w(), "Bors", "noble_name=Gwendolyn"}, kExitProblems, "noble_name \"Gwendolyn\" used twice"},
      {{"noble", w(), "Bors", "flags=0x000D"}, kExitProblems, "2 rulers (flag 0x0008); exactly one is allowed"},
      {{"noble", w(), "Arthur the Impotent", "flags=0x0005"}, kExitProblems, "no ruler"},
      {{"noble", w(), "Bors", "purse=5", "vault=x"}, kExitProblems, "vault must be a whole number"},
      {{"noble", w(), "Bors", "purse"}, kExitUsage, "\"purse\" is not FIELD=VALUE"},
      {{"remove", w(), "King Arthur"}, kExitProblems, "King Arthur the Impotent is the ruler and cannot be taken off"},
      {{"remove", w(), "Percival"}, kExitProblems, "no noble has the user name or noble name \"Percival\""},
      {{"notice", w(), "1", "2", "3", "4", "5"}, kExitUsage, "notice needs WORK_DIR and one to four LINEs"},
      {{"notice", w(), "Hear ye", std::string(41, 'x')}, kExitProblems, "line 2 has 41 characters; a notice line holds at most 40"},
      {{"notice", w(), "   ", ""}, kExitProblems, "the notice is blank"},
      {{"maint", w(), "--date=1999-02-29"}, kExitUsage, "--date needs a calendar date as YEAR-MONTH-DAY"},
      {{"status", w(), "--date=1999-03-01"}, kExitUsage, "option not valid for this command"},
  };
  auto before = [&] {
    std::string all;
    for (const char* name : {"users.vdl", "counties.vdl", "messages.vdl", "users.bak", "counties.bak"}) {
      std::vector<uint8_t> b = bytes_of(vd2() / name);
      all += std::string(name) + ":" + std::string(b.begin(), b.end()) + "\n";
    }
    return all;
  };
  std::string files = before();
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << " " << c.args.back() << "\n" << r.err;
    EXPECT_EQ(before(), files) << c.args[0] << " " << c.args.back();
  }

  // A name two nobles answer to is refused rather than guessed.
  two[2].user_name = "Gwendolyn";
  write_roster(vd2(), two);
  Outcome r = run({"remove", w(), "gwendolyn"});
  EXPECT_EQ(r.code, kExitProblems);
  EXPECT_NE(r.err.find("\"gwendolyn\" names 2 nobles: Lady Gwendolyn (user Jane Caller) Lord Bors (user Gwendolyn)"),
            std::string::npos) << r.err;
  EXPECT_EQ(roster_of(vd2()).size(), 3u);
}

TEST_F(SysopEdits, RemoveFreesTheCitiesAndDropsWhatWaitsForTheNoble) {
  write_records<PigeonMessage>(vd2() / "messages.vdl",
                               {pigeon("LADY GWENDOLYN", "to her"), pigeon("PUBLIC NOTICE", "to all"),
                                pigeon("Queen Gwendolyn", "to her as she was"), pigeon("LORD BORS", "to him")},
                               kPigeonRecordSize, encode_pigeon);
  ThugContract against_her{"Gwendolyn", 't', "3/1/99", 4, 5, 9, "Lord Bors", "Ha!"};
  ThugContract against_him{"Bors", 'c', "3/1/99", 0, 3, 4, "Lady Gwendolyn", ""};
  write_records<ThugContract>(vd2() / "thugs.vdl", {against_her, against_him}, kThugContractSize,
                              encode_thug_contract);
  write_records<PenaltyRecord>(vd2() / "penaltys.vdl", {{"LADY GWENDOLYN", kFine, "3/1/99", 200}},
                               kPenaltyRecordSize, encode_penalty);

  Outcome r = run({"remove", w(), "Gwendolyn"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("removed Lady Gwendolyn (user Jane Caller) from the roster"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cities freed     : A0 Northwatch"), std::string::npos) << r.out;

  std::vector<PlayerRecord> left = roster_of(vd2());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].noble_name, "Arthur the Impotent");
  EXPECT_EQ(left[1].noble_name, "Bors");
  CityRecord northwatch = *map_of(vd2()).counties[0].city;
  EXPECT_EQ(northwatch.owner, "");
  EXPECT_EQ(northwatch.tax_on_hand, 0);
  EXPECT_EQ(map_of(vd2()).counties[0].garrison, 0);

  auto mail = read_records<PigeonMessage>(vd2() / "messages.vdl", kPigeonRecordSize, decode_pigeon);
  ASSERT_EQ(mail.size(), 2u);
  EXPECT_EQ(mail[0].lines[0], "to all");
  EXPECT_EQ(mail[1].lines[0], "to him");
  auto contracts = read_records<ThugContract>(vd2() / "thugs.vdl", kThugContractSize, decode_thug_contract);
  ASSERT_EQ(contracts.size(), 1u);
  EXPECT_EQ(contracts[0].victim, "Bors");
  // Her only fine was the file's last record: the file goes, as the court's own rewrite leaves it.
  EXPECT_FALSE(fs::exists(vd2() / "penaltys.vdl"));
  for (const char* scratch : {"messages.new", "newthugs.vdl", "penaltys.new", "kingdom.cmt"})
    EXPECT_FALSE(fs::exists(vd2() / scratch)) << scratch;
  Outcome checked = run({"check", w()});
  EXPECT_EQ(checked.code, kExitOk) << checked.out;
}

// Each command that writes waits for a visit holding the kingdom, then
// refuses; the visit's kingdom is not touched.
TEST_F(SysopEdits, WritingCommandsRespectARunningVisit) {
  auto roster = bytes_of(vd2() / "users.vdl");
  auto map = bytes_of(vd2() / "counties.vdl");
  bool elsewhere = false;
  int visit = lock_kingdom(vd2(), elsewhere);
  ASSERT_GE(visit, 0);
  std::vector<std::vector<std::string>> commands = {
      {"noble", w(), "Bors", "purse=1"}, {"remove", w(), "Bors"}, {"notice", w(), "Hear ye"}, {"maint", w()}};
  std::vector<std::future<Outcome>> running;
  for (const auto& args : commands) running.push_back(std::async(std::launch::async, run, args));
  for (std::size_t i = 0; i < running.size(); ++i) {
    Outcome r = running[i].get();
    EXPECT_EQ(r.code, kExitProblems) << commands[i][0];
    EXPECT_NE(r.err.find("a caller is playing this kingdom"), std::string::npos) << commands[i][0] << r.err;
  }
  unlock_kingdom(visit);
  EXPECT_EQ(bytes_of(vd2() / "users.vdl"), roster);
  EXPECT_EQ(bytes_of(vd2() / "counties.vdl"), map);
  EXPECT_FALSE(fs::exists(vd2() / "messages.vdl"));
}

// The nightly event and the door share one turnover a day, whichever comes
// first; the door's visit then reads the kingdom maint saved.
class SysopMaint : public ::testing::Test {
 protected:
  void SetUp() override {
    h.install_sample_kingdom();
    h.write_dorinfo("Gawain", "Orkney");
    std::vector<PlayerRecord> nobles = roster_of(vd2());
    nobles[0].last_visit = "2/27/99";
    PlayerRecord gawain;
    init_player(gawain, "Gawain Orkney", "Gawain Orkney", true, false, true, "2/27/99");
    gawain.moves_used = 20;
    nobles.push_back(gawain);
    write_roster(vd2(), nobles);
  }
  fs::path vd2() const { return h.dir / "vd2"; }
  int camelot_wages() const { return map_of(vd2()).counties[kCamelotIndex].city->tax_on_hand; }
  // A whole visit by Gawain on the harness's day, 3/1/99.
  void visit() {
    h.type(" ").type(" ").at("Enter your selection : ", "x");
    ASSERT_EQ(h.run(), 0);
  }
  test::Harness h;
};

TEST_F(SysopMaint, TheNightlyTurnoverComesBeforeTheDaysFirstVisit) {
  int wages = camelot_wages();
  auto roster = bytes_of(vd2() / "users.vdl");
  fs::remove(h.dir / "vd2stats.txt");
  Outcome r = run({"maint", h.dir.string(), "--date=1999-03-01"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("3/1/99: the day's turnover is done"), std::string::npos) << r.out;
  EXPECT_EQ(camelot_wages(), wages + 1);
  std::vector<PlayerRecord> after = roster_of(vd2());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].noble_name, "Arthur the Impotent");  // the file keeps its order
  EXPECT_EQ(after[0].last_visit, "3/1/99");
  EXPECT_TRUE(after[0].flags & kFlagDayMark);  // the ruler renews at the ruler's next visit
  EXPECT_EQ(after[1].moves_used, 0);
  EXPECT_EQ(bytes_of(vd2() / "users.bak"), roster);
  std::vector<uint8_t> bulletin = bytes_of(h.dir / "vd2stats.txt");
  EXPECT_NE(std::string(bulletin.begin(), bulletin.end()).find("Lord Gawain Orkney"), std::string::npos);
  std::vector<uint8_t> page = bytes_of(h.dir / "vd2stats.html");
  EXPECT_NE(std::string(page.begin(), page.end()).find("<td class=\"noble\">Lord Gawain Orkney</td>"), std::string::npos);

  // The day's first visit finds the day turned over; so does a second maint.
  visit();
  EXPECT_EQ(camelot_wages(), wages + 1);
  Outcome again = run({"maint", h.dir.string(), "--date=1999-03-01"});
  EXPECT_EQ(again.code, kExitOk) << again.err;
  EXPECT_NE(again.out.find("the day's turnover was done already"), std::string::npos) << again.out;
  EXPECT_EQ(camelot_wages(), wages + 1);

  // The next night turns the next day.
  ASSERT_EQ(run({"maint", h.dir.string(), "--date=1999-03-02"}).code, kExitOk);
  EXPECT_EQ(camelot_wages(), wages + 2);
}

TEST_F(SysopMaint, AVisitBeforeTheEventLeavesItNothingToTurn) {
  int wages = camelot_wages();
  visit();
  ASSERT_EQ(camelot_wages(), wages + 1);
  auto map = bytes_of(vd2() / "counties.vdl");
  auto roster = bytes_of(vd2() / "users.vdl");
  Outcome r = run({"maint", h.dir.string(), "--date=1999-03-01"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("the day's turnover was done already"), std::string::npos) << r.out;
  EXPECT_EQ(bytes_of(vd2() / "counties.vdl"), map);
  EXPECT_EQ(bytes_of(vd2() / "users.vdl"), roster);
}

TEST_F(SysopMaint, ANoticeReachesTheNextCaller) {
  Outcome r = run({"notice", h.dir.string(), "--date=1999-03-01", "Hear ye, hear ye!", "The \x1b[2Jtourney is",
                   "-- on Sunday --"});
  // A line starting with a dash is an unknown option unless after --.
  EXPECT_EQ(r.code, kExitUsage);
  r = run({"notice", h.dir.string(), "--date=1999-03-01", "--", "Hear ye, hear ye!", "The \x1b[2Jtourney is",
           "-- on Sunday --"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  auto posted = read_records<PigeonMessage>(vd2() / "messages.vdl", kPigeonRecordSize, decode_pigeon);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].recipient, "PUBLIC NOTICE");
  EXPECT_EQ(posted[0].date, "3/1/99");
  EXPECT_EQ(posted[0].lines, (std::array<std::string, 4>{"Hear ye, hear ye!", "The tourney is", "-- on Sunday --", ""}));
  EXPECT_EQ(posted[0].sender, "The Sysop");

  visit();
  std::string screen = h.screen();
  EXPECT_NE(screen.find("PUBLIC NOTICE  3/1/99"), std::string::npos) << screen;
  EXPECT_NE(screen.find("The tourney is"), std::string::npos);
  EXPECT_NE(screen.find("The Sysop"), std::string::npos);
}

}  // namespace
}  // namespace vd::sysop

// The sysop commands end to end through run_sysop: build and dump round-trip byte for
// byte, nothing is written from a bad source, new-kingdom keeps an old kingdom, and the
// bundled sample builds a kingdom that passes the checker.
#include "tools/sysop/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "justice/court_files.h"
#include "justice/penalty_file.h"
#include "justice/pigeons.h"
#include "justice/thugs.h"
#include "kingdom/kingdom_files.h"
#include "kingdom/riddles.h"
#include "tools/sysop/fixture_test_util.h"

namespace vd::sysop {
namespace {

using namespace vd::sysop::testing;
namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SysopCommands : public ::testing::Test {
 protected:
  fs::path path(const std::string& rel) const { return dir.path / rel; }
  std::string p(const std::string& rel) const { return path(rel).string(); }
  TempDir dir;
};

TEST_F(SysopCommands, DumpThenBuildRoundTripsByteForByte) {
  write_fixture_sources(path("src"));
  Outcome built = run({"build", p("src"), p("out")});
  ASSERT_EQ(built.code, kExitOk) << built.err;
  struct File { const char* binary; const char* source; };
  for (File f : {File{"counties.vdl", "counties.txt"}, File{"users.vdl", "users.txt"},
                 File{"question.vdl", "riddles.txt"}}) {
    Outcome dumped = run({"dump", p("out/") + f.binary});
    ASSERT_EQ(dumped.code, kExitOk) << dumped.err;
    write_text(path("src2") / f.source, dumped.out);
  }
  ASSERT_EQ(run({"build", p("src2"), p("out2")}).code, kExitOk);
  for (const char* name : {"counties.vdl", "users.vdl", "question.vdl"}) {
    EXPECT_EQ(read_text(path("out") / name), read_text(path("out2") / name)) << name;
    EXPECT_FALSE(fs::exists(path("out") / (std::string(name) + ".tmp")));
  }
  EXPECT_EQ(fs::file_size(path("out/users.vdl")), 2u * 136);
  EXPECT_EQ(fs::file_size(path("out/question.vdl")), 14u * 46);
  // The wizard reads the built riddles where the tool put them.
  std::vector<uint8_t> riddles;
  ASSERT_TRUE(read_whole_file(path("out/question.vdl"), riddles));
  QuestionRecord last;
  ASSERT_TRUE(riddle_at(riddles, kRiddleCount - 1, last));
  EXPECT_EQ(last.question, "Riddle number 13?");
  EXPECT_EQ(last.answer, "13");
}

TEST_F(SysopCommands, BuildWritesNothingWhenAnySourceIsBad) {
  write_fixture_sources(path("src"));
  write_text(path("src/riddles.txt"), "Only one? | A\n");
  write_text(path("src/users.txt"), "[noble]\nuser_name = x\n");
  Outcome r = run({"build", p("src"), p("out")});
  EXPECT_EQ(r.code, kExitProblems);
  EXPECT_NE(r.err.find("riddles.txt: 1 riddles; the wizard needs 14"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("users.txt: no ruler"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("out")));

  fs::remove(path("src/counties.txt"));
  r = run({"build", p("src"), p("out")});
  EXPECT_NE(r.err.find("counties.txt: cannot be read"), std::string::npos) << r.err;
}

TEST_F(SysopCommands, DumpTellsTheTypeFromTheNameOrTheOption) {
  write_fixture_sources(path("src"));
  ASSERT_EQ(run({"build", p("src"), p("out")}).code, kExitOk);
  fs::copy_file(path("out/users.vdl"), path("USERS.BAK"));
  Outcome r = run({"dump", p("USERS.BAK")});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_NE(r.out.find("noble_name = Gwendolyn"), std::string::npos);

  fs::copy_file(path("out/question.vdl"), path("riddles.bin"));
  EXPECT_EQ(run({"dump", p("riddles.bin")}).code, kExitUsage);
  r = run({"dump", "--type", "question", p("riddles.bin")});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_NE(r.out.find("Riddle number 13? | 13\n"), std::string::npos);

  std::vector<uint8_t> roll(46 + 10, 0);
  std::memcpy(roll.data(), "King Bors", 9);
  std::memcpy(roll.data() + 37, "5/6/94", 6);
  std::ofstream(path("monarchs.vdl"), std::ios::binary).write(reinterpret_cast<char*>(roll.data()), roll.size());
  r = run({"dump", p("monarchs.vdl")});
  EXPECT_EQ(r.code, kExitProblems);  // the stray 10 bytes are reported
  EXPECT_NE(r.out.find("King Bors | 5/6/94\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("10 bytes after the last whole 46-byte record"), std::string::npos) << r.err;

  std::string counties = read_text(path("out/counties.vdl"));
  write_text(path("counties.vdl"), counties.substr(0, 1000));  // A0+city 71, then 33 whole counties
  r = run({"dump", p("counties.vdl")});
  EXPECT_EQ(r.code, kExitProblems);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("file ends inside county 34 (D4)"), std::string::npos) << r.err;
}

// Each file of waiting records reads through its own decoder, told by its
// name (or its scratch file's); control bytes show, a torn tail is named.
TEST_F(SysopCommands, DumpReadsEveryFileOfWaitingRecords) {
  auto write = [&](const std::string& name, std::vector<uint8_t> bytes) {
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
  };
  auto one = [](std::size_t size, auto encode) {
    std::vector<uint8_t> b(size);
    encode(b.data());
    return b;
  };
  PigeonMessage m{"LORD BORS", "3/1/99", {"Meet me", "at \x1b[5mdawn", "", ""}, "Lady Elaine"};
  write("messages.vdl", one(kPigeonRecordSize, [&](uint8_t* p) { encode_pigeon(m, p); }));
  ThugContract t{"Bors", 't', "3/1/99", 7, 4, 9, "Lady Elaine", "So there."};
  write("newthugs.vdl", one(kThugContractSize, [&](uint8_t* p) { encode_thug_contract(t, p); }));
  CourtCase c;
  c.case_day = static_cast<int16_t>(day_number("3/1/99"));
  c.stage = static_cast<int16_t>(day_number("3/4/99"));
  c.accused = "LORD BORS";
  c.plaintiff = "Lady Elaine";
  c.accusation = {"stole my horse", "", "", ""};
  c.guilty_votes = 2;
  write("docket.vdl", one(kCourtCaseSize, [&](uint8_t* p) { encode_case(c, p); }));
  Judgment j{c, "3/5/99", {"A fair hearing.", ""}, "Guilty, fined 200 gold"};
  std::vector<uint8_t> judged = one(kJudgmentSize, [&](uint8_t* p) { encode_judgment(j, p); });
  judged.resize(judged.size() + 3);  // torn by a crash
  write("judgment.vdl", judged);
  PenaltyRecord fine{"LORD BORS", kFine, "3/5/99", 200};
  write("penaltys.vdl", one(kPenaltyRecordSize, [&](uint8_t* p) { encode_penalty(fine, p); }));

  struct Case {
    const char* file;
    int code;
    std::vector<std::string> shows;
  } cases[] = {
      {"messages.vdl", kExitOk, {"[pigeon 1]\nto = LORD BORS\ndate = 3/1/99\nline1 = Meet me\nline2 = at ^[[5mdawn\n",
                                 "from = Lady Elaine\n"}},
      {"newthugs.vdl", kExitOk, {"victim = Bors\nkind = t (highwaymen)\nhired_on = 3/1/99\nband = 7\nfirst_move = 4\n"
                                 "second_move = 9\nhirer = Lady Elaine\ntaunt = So there.\n"}},
      {"docket.vdl", kExitOk, {"[case 1]\nfiled = 10651 (3/1/99)\nstage = 10654 (3/4/99) (defended; the voting day)\n"
                               "accused = LORD BORS\nplaintiff = Lady Elaine\naccusation1 = stole my horse\n",
                               "guilty_votes = 2\ninnocent_votes = 0\n"}},
      {"judgment.vdl", kExitProblems, {"[judgment 1]\n", "judged_on = 3/5/99\ncomment1 = A fair hearing.\n",
                                       "verdict = Guilty, fined 200 gold\n"}},
      {"penaltys.vdl", kExitOk, {"name = LORD BORS\nkind = f (a fine: amount is the gold owed)\ndate = 3/5/99\n"
                                 "amount = 200\n"}},
  };
  for (const Case& k : cases) {
    Outcome r = run({"dump", p(k.file)});
    EXPECT_EQ(r.code, k.code) << k.file << r.err;
    for (const std::string& text : k.shows) EXPECT_NE(r.out.find(text), std::string::npos) << k.file << "\n" << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << k.file;
  }
  EXPECT_NE(run({"dump", p("judgment.vdl")}).err.find("3 bytes after the last whole 1204-byte record not shown"),
            std::string::npos);
}

// build replaces a kingdom's map and roster as a visit's save does: the old
// ones stay as the backups.
TEST_F(SysopCommands, BuildKeepsTheReplacedFilesAsBackups) {
  write_fixture_sources(path("src"));
  ASSERT_EQ(run({"build", p("src"), p("vd2")}).code, kExitOk);
  EXPECT_FALSE(fs::exists(path("vd2/users.bak")));
  std::string users = read_text(path("vd2/users.vdl")), counties = read_text(path("vd2/counties.vdl"));
  write_text(path("src/users.txt"), fixture_users_source() + "\n[noble]\nuser_name = Bors\nnoble_name = Bors\nlocation = B2\n");
  ASSERT_EQ(run({"build", p("src"), p("vd2")}).code, kExitOk);
  EXPECT_EQ(fs::file_size(path("vd2/users.vdl")), 3u * 136);
  EXPECT_EQ(read_text(path("vd2/users.bak")), users);
  EXPECT_EQ(read_text(path("vd2/counties.bak")), counties);
  EXPECT_FALSE(fs::exists(path("vd2/kingdom.cmt")));
}

TEST_F(SysopCommands, NewKingdomKeepsAnExistingKingdom) {
  fs::path data = path("data");
  write_fixture_sources(data / "source");
  write_fixture_texts(data / "vd2");
  Outcome r = run({"new-kingdom", p("work"), "--data", data.string()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(run({"check", p("work")}).code, kExitOk);

  write_text(path("work/vd2/messages.vdl"), std::string(247, 'm'));
  r = run({"new-kingdom", p("work"), "--data", data.string()});
  EXPECT_EQ(r.code, kExitProblems);
  EXPECT_NE(r.err.find("already holds a kingdom"), std::string::npos);
  EXPECT_TRUE(fs::exists(path("work/vd2/messages.vdl")));

  // The old kingdom's bulletins go aside with it; the new kingdom's take their place.
  write_text(path("work/vd2stats.txt"), "the old top ten");
  write_text(path("work/vd2stats.html"), "<p>the old page</p>");
  r = run({"new-kingdom", "--force", p("work"), "--data=" + data.string()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(read_text(path("work/vd2.old/vd2stats.txt")), "the old top ten");
  EXPECT_EQ(read_text(path("work/vd2.old/vd2stats.html")), "<p>the old page</p>");
  EXPECT_NE(read_text(path("work/vd2stats.txt")).find("King Arthur the Impotent"), std::string::npos);
  EXPECT_TRUE(fs::exists(path("work/vd2stats.ans")));
  EXPECT_TRUE(fs::exists(path("work/vd2.old/messages.vdl")));
  EXPECT_TRUE(fs::exists(path("work/vd2.old/users.vdl")));
  EXPECT_FALSE(fs::exists(path("work/vd2/messages.vdl")));
  ASSERT_EQ(run({"new-kingdom", "--force", p("work"), "--data", data.string()}).code, kExitOk);
  EXPECT_TRUE(fs::exists(path("work/vd2.old.2/users.vdl")));

  EXPECT_EQ(run({"new-kingdom", p("other"), "--data", p("nowhere")}).code, kExitProblems);
  EXPECT_FALSE(fs::exists(path("other")));
}

// A visit holds the kingdom's lock for its whole length and saves its own
// copy at the end: a command writing that kingdom meanwhile would be undone.
TEST_F(SysopCommands, WritingCommandsWaitForARunningVisitThenRefuse) {
  write_fixture_sources(path("src"));
  fs::path data = path("data");
  write_fixture_sources(data / "source");
  write_fixture_texts(data / "vd2");
  ASSERT_EQ(run({"new-kingdom", p("work"), "--data", data.string()}).code, kExitOk);
  write_text(path("work/vd2/users.vdl"), "the visit's own roster");

  bool elsewhere = false;
  int visit = lock_kingdom(path("work/vd2"), elsewhere);
  ASSERT_GE(visit, 0);
  for (std::vector<std::string> args : {std::vector<std::string>{"build", p("src"), p("work/vd2")},
                                        std::vector<std::string>{"new-kingdom", "--force", p("work"), "--data",
                                                                 data.string()}}) {
    auto started = std::chrono::steady_clock::now();
    Outcome r = run(args);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.code, kExitProblems) << args[0];
    EXPECT_NE(r.err.find("a caller is playing this kingdom"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("its lock is held by a running visit); nothing was written"), std::string::npos)
        << r.err;
    EXPECT_GE(waited, 2.5) << args[0];
    EXPECT_LT(waited, 10.0) << args[0];
    EXPECT_EQ(read_text(path("work/vd2/users.vdl")), "the visit's own roster") << args[0];
    EXPECT_FALSE(fs::exists(path("work/vd2.old"))) << args[0];
  }

  // A visit that ends within the wait lets the command through.
  std::thread leaving([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    unlock_kingdom(visit);
  });
  Outcome r = run({"build", p("src"), p("work/vd2")});
  leaving.join();
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(fs::file_size(path("work/vd2/users.vdl")), 2u * 136);
}

TEST_F(SysopCommands, BundledSampleBuildsAKingdomThatPassesTheCheck) {
  Outcome made = run({"new-kingdom", p("work"), "--data", std::string(VD_SOURCE_DIR) + "/data"});
  ASSERT_EQ(made.code, kExitOk) << made.err;
  Outcome checked = run({"check", p("work")});
  EXPECT_EQ(checked.code, kExitOk) << checked.out;
}

TEST(SysopUsage, ExitCodes) {
  struct Case { std::vector<std::string> args; int code; };
  const Case cases[] = {
      {{}, kExitUsage}, {{"--help"}, kExitOk}, {{"frobnicate"}, kExitUsage}, {{"build", "only-one"}, kExitUsage},
      {{"check"}, kExitUsage}, {{"dump", "a", "b"}, kExitUsage}, {{"check", "x", "--force"}, kExitUsage},
      {{"build", "a", "b", "--type", "users"}, kExitUsage}, {{"check", "--bogus", "x"}, kExitUsage},
      {{"check", "/nonexistent-dir"}, kExitProblems},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "(none)" : c.args[0]);
  }
  EXPECT_NE(run({"--help"}).out.find("new-kingdom DIR"), std::string::npos);
}

}  // namespace
}  // namespace vd::sysop

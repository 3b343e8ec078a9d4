// The source parsers: a valid set reads into the right records, every broken rule is
// reported at its file and line, and formatting a set back reads as the same records.
#include "tools/sysop/sources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "records/player.h"
#include "tools/sysop/fixture_test_util.h"

namespace vd::sysop {
namespace {

using testing::fixture_counties_source;
using testing::fixture_riddles_source;
using testing::fixture_users_source;

// Replaces the first occurrence of `from` in `text`.
std::string edit(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(Sources, ValidSetReadsIntoRecords) {
  std::vector<std::string> errors;
  CountiesFile map;
  ASSERT_TRUE(parse_counties_source(fixture_counties_source(), "c.txt", map, errors)) << joined(errors);
  EXPECT_EQ(map.dragon_hoard, 5000);
  EXPECT_EQ(map.counties[kCamelotIndex].city->owner, "King Arthur the Impotent");
  EXPECT_EQ(map.counties[0].city->owner, "");  // "-" is a free city
  EXPECT_EQ(map.counties[0].city->city_flags, 2);
  EXPECT_EQ(map.counties[31].garrison, -100);
  EXPECT_EQ(map.counties[259].county_name, "Field Z9");
  EXPECT_EQ(map.counties[259].location, "Z9");

  std::vector<PlayerRecord> nobles;
  ASSERT_TRUE(parse_users_source(fixture_users_source(), "u.txt", nobles, errors)) << joined(errors);
  ASSERT_EQ(nobles.size(), 2u);
  EXPECT_EQ(noble_display_name(nobles[0]), "King Arthur the Impotent");
  EXPECT_EQ(nobles[0].map_known[5], 0x1000u);
  EXPECT_EQ(nobles[1].good_deeds, -3);
  EXPECT_EQ(nobles[1].purse, -1);
  EXPECT_EQ(nobles[1].retinue, 0);  // missing keys read as 0

  std::vector<QuestionRecord> riddles;
  ASSERT_TRUE(parse_riddles_source("What | is | this? | A\n" + fixture_riddles_source(), "r.txt", riddles, errors))
      << joined(errors);
  ASSERT_EQ(riddles.size(), 15u);
  EXPECT_EQ(riddles[0].question, "What | is | this?");  // only the last bar separates
  EXPECT_EQ(riddles[0].answer, "A");
}

struct BadSource {
  std::string text;
  std::string error;  // expected within one message, location included
};

void expect_errors(const std::vector<BadSource>& cases,
                   bool (*parse)(std::string_view, std::string_view, std::vector<std::string>&)) {
  for (const BadSource& c : cases) {
    std::vector<std::string> errors;
    EXPECT_FALSE(parse(c.text, "src.txt", errors)) << c.error;
    std::string all = joined(errors);
    EXPECT_NE(all.find(c.error), std::string::npos) << "want: " << c.error << "\ngot:\n" << all;
  }
}

TEST(Sources, BrokenMapsAreRefusedAtTheirLine) {
  const std::string ok = fixture_counties_source();
  // Line numbers: 1 comment, 2 hoard, 3 blank, then Z9 at line 4 down to A0 at line 263.
  // M5 (index 125) is line 4 + 259 - 125 = 138; Z9 is line 4.
  std::vector<BadSource> cases = {
      {edit(ok, "Z9 | plain | 0 | Field Z9\n", ""), "src.txt: 1 of the 260 squares missing: Z9"},
      {ok + "Z9 | plain | 0 | Again\n", "src.txt:264: square Z9 given twice (first at line 4)"},
      {edit(ok, "Z9 | plain", "Z9 | plains"), "src.txt:4: unknown terrain \"plains\""},
      {edit(ok, "Z9 | plain", "z9 | plain"), "src.txt:4: \"z9\" is not a square"},
      {edit(ok, "Z9 | plain | 0 | Field Z9", "Z9 | city | 0 | Field Z9"), "src.txt:4: a city line has 8 fields"},
      {edit(ok, "Z9 | plain | 0 | Field Z9", "Z9 | plain | 0 | Field Z9 | x"), "src.txt:4: expected 4 fields"},
      {edit(ok, "Z9 | plain | 0", "Z9 | plain | 40000"), "src.txt:4: garrison must be a whole number -32768..32767"},
      {edit(ok, "Field Z9", std::string(21, 'n')), "src.txt:4: county 259 (Z9): name longer than 20 characters"},
      {edit(ok, "King Arthur the Impotent", std::string(37, 'o')), "src.txt:138: county 125 (M5): owner longer"},
      {edit(ok, "| 10 | 0 | 0\n", "| 51 | 0 | 0\n"), "src.txt:138: Camelot (M5): crown tax rate 51 is outside 0-50"},
      {edit(ok, "M5 | city | 40 | Camelot | King Arthur the Impotent | 10 | 0 | 0", "M5 | plain | 40 | Camelot"),
       "src.txt:138: Camelot (M5) is not a city"},
      {edit(ok, "| 15 | 0 | 0x2", "| 15 | 0 | 0x10000"), "city_flags must be a whole number 0..65535"},
      {edit(ok, "Z9 | plain | 0", "Z9 | plain | -100"), "src.txt:4: more than one dragon's lair (garrison -100): D1, Z9"},
      {edit(ok, "hoard 5000\n", ""), "src.txt: no \"hoard <gold>\" line"},
      {ok + "hoard 1\n", "src.txt:264: second hoard line (the first is line 2)"},
      {edit(ok, "hoard 5000", "hoard 2147483648"), "src.txt:2: hoard must be a whole number"},
  };
  expect_errors(cases, [](std::string_view text, std::string_view label, std::vector<std::string>& errors) {
    CountiesFile map;
    return parse_counties_source(text, label, map, errors);
  });
}

TEST(Sources, BrokenRostersAreRefusedAtTheirNoble) {
  const std::string ok = fixture_users_source();
  std::vector<BadSource> cases = {
      {"retinue = 5\n" + ok, "src.txt:1: \"retinue = 5\" comes before the first [noble]"},
      {edit(ok, "retinue = 50", "knights = 50"), "src.txt:6: unknown key \"knights\""},
      {edit(ok, "retinue = 50", "retinue 50"), "src.txt:6: expected \"[noble]\" or \"<key> = <value>\""},
      {edit(ok, "retinue = 50", "retinue = 70000"), "src.txt:6: retinue must be a whole number 0..65535"},
      {edit(ok, "purse = -1", "purse = 2147483648"), "src.txt:18: purse must be a whole number"},
      {edit(ok, "retinue = 50", "purse = 5"), "src.txt:8: purse given twice for this noble"},
      {edit(ok, "0 0 0 0 0 0x1000 0 0 0 0", "0 0 0"), "src.txt:10: map_known must be ten whole numbers"},
      {edit(ok, "flags = 0x000D", "flags = 0x0005"), "src.txt: no ruler"},
      {ok + "flags = 0x8\n", "src.txt: 2 rulers"},
      {edit(ok, "flags = 0x000D", "flags = 0x100D"), "src.txt:1: noble 1 (\"King Arthur\"): flags use bits"},
      {edit(ok, "location = A0", "location = A10"), "src.txt:12: noble 2 (\"Jane Caller\"): location \"A10\""},
      {edit(ok, "2/29/00", "2/29/01"), "src.txt:12: noble 2 (\"Jane Caller\"): last_visit \"2/29/01\""},
      {edit(ok, "Jane Caller", "King Arthur"), "src.txt:12: noble 2 (\"King Arthur\"): user_name used twice"},
      {edit(ok, "Gwendolyn", "Arthur the Impotent"), "noble_name \"Arthur the Impotent\" used twice"},
      {edit(ok, "Gwendolyn", "Gw"), "noble_name shorter than 3 characters"},
      {edit(ok, "Jane Caller", std::string(31, 'j')), "user_name longer than 30 characters"},
      {edit(ok, "Gwendolyn", std::string(31, 'g')), "noble_name longer than 30 characters"},
  };
  std::string many;
  for (int i = 0; i < 56; ++i)
    many += "[noble]\nuser_name = u" + std::to_string(i) + "\nnoble_name = noble " + std::to_string(i) +
            "\nlocation = M5\nflags = " + (i ? "0" : "8") + "\n";
  cases.push_back({many, "src.txt: 56 nobles; the kingdom holds at most 55"});
  expect_errors(cases, [](std::string_view text, std::string_view label, std::vector<std::string>& errors) {
    std::vector<PlayerRecord> nobles;
    return parse_users_source(text, label, nobles, errors);
  });
}

TEST(Sources, BrokenRiddlesAreRefusedAtTheirLine) {
  const std::string ok = fixture_riddles_source();
  std::vector<BadSource> cases = {
      {edit(ok, "Riddle number 13? | 13\n", ""), "src.txt: 13 riddles; the wizard needs 14"},
      {edit(ok, "| 0\n", "| ZEROS\n"), "src.txt:2: riddle 0: answer must have 1-4 characters"},
      {edit(ok, "| 0\n", "| Yes\n"), "src.txt:2: riddle 0: answer \"Yes\" must be upper case"},
      {edit(ok, "| 0\n", "|\n"), "src.txt:2: riddle 0: answer must have 1-4 characters"},
      {edit(ok, "Riddle number 0?", std::string(41, 'q')), "src.txt:2: riddle 0: question longer than 40"},
      {edit(ok, "Riddle number 0? | 0", "Riddle number 0? 0"), "src.txt:2: expected <question> | <ANSWER>"},
  };
  expect_errors(cases, [](std::string_view text, std::string_view label, std::vector<std::string>& errors) {
    std::vector<QuestionRecord> riddles;
    return parse_riddles_source(text, label, riddles, errors);
  });
}

TEST(Sources, FormattedSourcesReadBackAsTheSameRecords) {
  std::vector<std::string> errors, warnings;
  CountiesFile map;
  ASSERT_TRUE(parse_counties_source(fixture_counties_source(), "c", map, errors));
  std::string text = format_counties_source(map, warnings);
  CountiesFile again;
  ASSERT_TRUE(parse_counties_source(text, "c", again, errors)) << joined(errors);
  EXPECT_EQ(encode_counties(again), encode_counties(map));

  std::vector<PlayerRecord> nobles, nobles_again;
  ASSERT_TRUE(parse_users_source(fixture_users_source(), "u", nobles, errors));
  ASSERT_TRUE(parse_users_source(format_users_source(nobles, warnings), "u", nobles_again, errors));
  ASSERT_EQ(nobles_again.size(), nobles.size());
  for (std::size_t n = 0; n < nobles.size(); ++n) {
    uint8_t a[kPlayerRecordSize], b[kPlayerRecordSize];
    encode_player(nobles[n], a);
    encode_player(nobles_again[n], b);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << n;
  }
  EXPECT_TRUE(warnings.empty()) << joined(warnings);
}

TEST(Sources, QuotedNamesKeepTheirEdgeBlanksThroughADumpAndARebuild) {
  std::vector<std::string> errors, warnings;
  std::vector<PlayerRecord> nobles(3);
  nobles[0].user_name = " (the placeholder King)";
  nobles[1].user_name = "\"quoted\"";
  nobles[2].noble_name = "trailing ";
  std::string text = format_users_source(nobles, warnings);
  EXPECT_TRUE(warnings.empty()) << joined(warnings);
  EXPECT_NE(text.find("user_name = \" (the placeholder King)\"\n"), std::string::npos) << text;
  std::vector<PlayerRecord> again;
  parse_users_source(text, "u", again, errors);  // the names are fine; the other fields are empty
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0].user_name, " (the placeholder King)");
  EXPECT_EQ(again[1].user_name, "\"quoted\"");
  EXPECT_EQ(again[2].noble_name, "trailing ");
}

TEST(Sources, ValuesTheSourceCannotCarryAreNamed) {
  std::vector<std::string> errors, warnings;
  CountiesFile map;
  ASSERT_TRUE(parse_counties_source(fixture_counties_source(), "c", map, errors));
  map.counties[3].county_name = "Two | Parts";
  map.counties[4].county_name = " Padded";
  map.counties[0].city->owner = "-";
  map.counties[5].location = "Q1";
  format_counties_source(map, warnings);
  std::string all = joined(warnings);
  EXPECT_NE(all.find("county 3 (A3) name holds '|'"), std::string::npos) << all;
  EXPECT_NE(all.find("county 4 (A4) name has blanks"), std::string::npos) << all;
  EXPECT_NE(all.find("county 0 (A0): owner \"-\" is rebuilt as a free city"), std::string::npos) << all;
  EXPECT_NE(all.find("county 5 (A5): location field \"Q1\" is rebuilt as A5"), std::string::npos) << all;

  warnings.clear();
  PlayerRecord r;
  r.user_name = "Tab\there";
  format_users_source({r}, warnings);
  EXPECT_NE(joined(warnings).find("noble 1 user_name holds control characters"), std::string::npos);

  warnings.clear();
  format_riddles_source({{"# a comment?", "A|"}}, warnings);
  all = joined(warnings);
  EXPECT_NE(all.find("riddle 0: a question starting with '#'"), std::string::npos) << all;
  EXPECT_NE(all.find("riddle 0 answer holds '|'"), std::string::npos) << all;
}

}  // namespace
}  // namespace vd::sysop

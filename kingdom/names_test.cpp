// The name-likeness test: a name always matches itself; near spellings match, others
// do not, and the test is not symmetric because the score is scaled by the first name.
#include "kingdom/names.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(NameMatches, ScoresLikenessAgainstTheFirstName) {
  struct Case { const char* a; const char* b; int want; };
  const Case cases[] = {
      {"Arthur", "Arthur", 1}, {"x", "x", 1}, {"", "", 1}, {"Lancelot du Lac", "Lancelot du Lac", 1},
      {"Arthur", "arthur", 1},     // pieces ignore case, only the first position differs
      {"Merlin", "MERLIN", 1},     // 81 percent
      {"ab", "abc", 1},            // 80 percent
      {"Lancelot", "Lancelot du Lac", 1},
      {"Lancelot du Lac", "Lancelot", 0},
      {"Bob", "Bobby", 1}, {"Bobby", "Bob", 0},
      {"John Smith", "Jon Smith", 0},  // the dropped letter shifts every later position
      {"Arthur", "Mordred", 0}, {"Gawain", "Percival", 0},
      {"", "x", 0}, {"x", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(name_matches(c.a, c.b), c.want) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace vd

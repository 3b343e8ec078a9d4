// The name-likeness test: a name always matches itself; near spellings match, others
// do not, and the test is not symmetric because the score is scaled by the first name.
#include "kingdom/names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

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

// The score spelled out piece by piece, every length at every pair of places.
int64_t likeness_by_pieces(const std::string& x, const std::string& y) {
  const std::string& l = x.size() >= y.size() ? x : y;
  const std::string& s = x.size() >= y.size() ? y : x;
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  int64_t score = 0;
  for (std::size_t i = 1; i <= s.size(); ++i) {
    for (std::size_t j = 0; j + i <= s.size(); ++j)
      for (std::size_t k = 0; k + i <= l.size(); ++k) {
        bool same = true;
        for (std::size_t n = 0; n < i && same; ++n) same = up(s[j + n]) == up(l[k + n]);
        if (same) ++score;
      }
    if (l[i - 1] == s[i - 1]) ++score;
  }
  return score + static_cast<int64_t>(s.size()) - static_cast<int64_t>(l.size());
}

// Names drawn from a few letters in both cases repeat pieces often, which is
// where a quicker count could go wrong; the verdict must agree every time.
TEST(NameMatches, AgreesWithTheScoreCountedPieceByPiece) {
  std::mt19937 gen(7);
  const std::string letters = "abAB r";
  auto name = [&] {
    std::string n(gen() % 31, ' ');
    for (char& c : n) c = letters[gen() % letters.size()];
    return n;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string a = name(), b = round % 3 == 0 ? a : name();
    if (round % 3 == 1 && !b.empty()) b[gen() % b.size()] = 'x';
    int64_t self = likeness_by_pieces(a, a);
    int want = self == 0 ? (b.empty() ? 1 : 0) : (likeness_by_pieces(a, b) * 100 / self > 75 ? 1 : 0);
    ASSERT_EQ(name_matches(a, b), want) << '"' << a << "\" / \"" << b << '"';
  }
}

}  // namespace
}  // namespace vd

// Likeness of two names: counts the equal pieces of every length (ignoring case) and
// the positions where the two spell the same letter (case counting), less the
// difference in length. Names are at most 30 characters, so the count stays small.
#include "kingdom/names.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vd {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The equal pieces of every length: a pair of starting points (j in s, k in
// l) holds one equal piece for each length up to how far the two spellings
// run alike from there, so the count is the sum of those run lengths, found
// row by row from the ends of the names backwards.
int64_t likeness(std::string_view x, std::string_view y) {
  std::string_view l = x.size() >= y.size() ? x : y;
  std::string_view s = x.size() >= y.size() ? y : x;
  int64_t score = 0;
  std::vector<int64_t> next(l.size() + 1, 0), row(l.size() + 1, 0);
  for (std::size_t j = s.size(); j-- > 0;) {
    for (std::size_t k = l.size(); k-- > 0;) {
      row[k] = upper(s[j]) == upper(l[k]) ? next[k + 1] + 1 : 0;
      score += row[k];
    }
    std::swap(row, next);
  }
  for (std::size_t i = 0; i < s.size(); ++i)
    if (l[i] == s[i]) ++score;
  return score + static_cast<int64_t>(s.size()) - static_cast<int64_t>(l.size());
}

}  // namespace

int name_matches(std::string_view a, std::string_view b) {
  int64_t self = likeness(a, a);
  if (self == 0) return b.empty() ? 1 : 0;
  return likeness(a, b) * 100 / self > 75 ? 1 : 0;
}

}  // namespace vd

// Likeness of two names: counts the equal pieces of every length (ignoring case) and
// the positions where the two spell the same letter (case counting), less the
// difference in length. Names are at most 30 characters, so the count stays small.
#include "kingdom/names.h"

#include <cstdint>

namespace vd {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_piece(std::string_view x, std::string_view y) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (upper(x[i]) != upper(y[i])) return false;
  return true;
}

int64_t likeness(std::string_view x, std::string_view y) {
  std::string_view l = x.size() >= y.size() ? x : y;
  std::string_view s = x.size() >= y.size() ? y : x;
  int64_t score = 0;
  for (std::size_t i = 1; i <= s.size(); ++i) {
    for (std::size_t j = 0; j + i <= s.size(); ++j)
      for (std::size_t k = 0; k + i <= l.size(); ++k)
        if (same_piece(s.substr(j, i), l.substr(k, i))) ++score;
    if (l[i - 1] == s[i - 1]) ++score;
  }
  return score + static_cast<int64_t>(s.size()) - static_cast<int64_t>(l.size());
}

}  // namespace

int name_matches(std::string_view a, std::string_view b) {
  int64_t self = likeness(a, a);
  if (self == 0) return b.empty() ? 1 : 0;
  return likeness(a, b) * 100 / self > 75 ? 1 : 0;
}

}  // namespace vd

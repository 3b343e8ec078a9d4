// The name-likeness test that tells whether a noble's name is a spelling of the
// caller's own name (used for the incognito remark and the alias mark in the rankings).
#pragma once

#include <string_view>

namespace vd {

// 1 when b is a close enough spelling of a: the likeness score of (a, b) is more than
// 75 percent of the score of a with itself; 0 otherwise. A name always matches itself;
// an empty a (score 0) matches only an empty b.
int name_matches(std::string_view a, std::string_view b);

}  // namespace vd

// The kingdom as a web page, vd2stats.html, written beside the two bulletins
// for the BBS's web server to serve: the throne and its reign, the leading
// nobles, the whole map with the cities' holders and the dragon's lair, and
// the last rulers. A plain static page (HTML and a style sheet, no script);
// every text taken from the kingdom's files passes html_text.
#pragma once

#include <string>
#include <vector>

#include "door/visit.h"
#include "kingdom/rulers_roll.h"

namespace vd {

inline constexpr const char* kKingdomPageFile = "vd2stats.html";

// The page for the kingdom in `v` as it stands on `v.st.today`. `ranking` is
// every noble in ranking order (the ruler first, as ranking_order gives it);
// `roll` the roll of rulers, oldest first.
std::string kingdom_page(const Visit& v, const std::vector<RankEntry>& ranking, const std::vector<RulerEntry>& roll);

} // namespace vd

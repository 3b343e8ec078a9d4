// Loading the nobles at arrival: the other nobles into the roster, the
// caller's own record into `me`, and the ruler found.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "door/visit.h"

namespace vd {

// Returns true when the caller's noble was found.
bool load_roster(Visit& v, std::string_view caller_name);
// The roster file image as the save writes it: the others in order, `me` last.
std::vector<std::uint8_t> roster_image(const Visit& v);
// All nobles in the order operations visit them: the others, then `me`.
std::vector<PlayerRecord*> all_nobles(Visit& v);
// The other nobles in file order (`me` is not among them).
std::span<PlayerRecord> other_nobles(Visit& v);
std::span<const PlayerRecord> other_nobles(const Visit& v);
// The first other noble whose display name is exactly `display`, or null.
PlayerRecord* find_other_noble(Visit& v, std::string_view display);
// The first other noble, in roster order, standing on `square`, or null. With
// `pass_over_ruler` the ruler is skipped: nobody calls the crown out to a duel,
// so the rival met on a plain and the rival fought there are the same noble.
PlayerRecord* first_noble_on(Visit& v, std::string_view square, bool pass_over_ruler);

} // namespace vd

// The readable sources of the three binary kingdom files (counties.txt, users.txt,
// riddles.txt): parsing with file:line errors, and formatting back so that a dumped
// file rebuilds byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kingdom/riddles.h"
#include "records/counties.h"
#include "records/player.h"

namespace vd::sysop {

// Each parser reads `text` (from the file `label`, used in messages) and returns true
// when it is a complete valid source; otherwise `errors` holds "label:line: message"
// lines (or "label: message" for whole-file rules) and `out` must not be used.
bool parse_counties_source(std::string_view text, std::string_view label, CountiesFile& out,
                           std::vector<std::string>& errors);
bool parse_users_source(std::string_view text, std::string_view label, std::vector<PlayerRecord>& out,
                        std::vector<std::string>& errors);
bool parse_riddles_source(std::string_view text, std::string_view label,
                          std::vector<QuestionRecord>& out, std::vector<std::string>& errors);

// Sets one field of a noble from its source line's value (`key` as the roster source
// names it: user_name, purse, map_known, ...); false with `error` when the key is unknown
// or the value does not fit the field, and the record is then unchanged. The rules that
// concern the roster as a whole (roster_problems) are the caller's to apply.
bool set_noble_field(PlayerRecord& noble, std::string_view key, std::string_view value, std::string& error);

// Each formatter writes the source text of its records. A value that the source format
// cannot carry unchanged (blanks at either end, a line break, a field separator where
// one would be read) is written as well as it can be and named in `warnings`.
std::string format_counties_source(const CountiesFile& map, std::vector<std::string>& warnings);
std::string format_users_source(const std::vector<PlayerRecord>& nobles, std::vector<std::string>& warnings);
std::string format_riddles_source(const std::vector<QuestionRecord>& riddles,
                                  std::vector<std::string>& warnings);

}  // namespace vd::sysop

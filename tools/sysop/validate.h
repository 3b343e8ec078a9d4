// The rules a playable kingdom keeps, shared by the builder (which refuses to write a
// file that breaks them) and the checker (which reports them in a working kingdom).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kingdom/riddles.h"
#include "records/counties.h"
#include "records/player.h"

namespace vd::sysop {

// One broken rule; `item` is the county index, noble position or riddle number it is
// about, or -1 when it concerns the whole file.
struct Problem {
  int item = -1;
  std::string message;
};

// True for a date the game writes: month 1-12 / day of that month / two-digit year.
bool valid_mdyy(std::string_view date);

// True when the text holds a control character (below 32, or 127), which would reach
// callers' terminals.
bool has_control_char(std::string_view text);

// Every square's own location, terrain letters, a city record exactly on city terrain,
// Camelot a city at M5 with a crown rate of 0-50, at most one dragon's lair, texts free
// of control characters.
std::vector<Problem> map_problems(const CountiesFile& map);

// Exactly one ruler, at most 55 nobles, unique user and noble names, names present
// (noble names of 3 characters or more), standing on a real square, last visit empty or
// M/D/YY, no flag bits the game never sets.
std::vector<Problem> roster_problems(std::span<const PlayerRecord> nobles);

// At least the 14 riddles the wizard draws from, each with a question and an answer
// of 1-4 characters without lower-case letters.
std::vector<Problem> riddle_problems(std::span<const QuestionRecord> riddles);

// "county 37 (D7)" and the like, for messages.
std::string county_label(int index);

}  // namespace vd::sysop

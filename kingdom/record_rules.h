// The rules a map and a roster keep to be played: the door loads them by
// these rules (a file that breaks one is refused, never played and saved
// into the backup), the save backs up only a file that keeps them, and the
// sysop tool's builder and checker judge by the same ones.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/counties.h"
#include "records/player.h"

namespace vd {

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

// "county 37 (D7)" and the like, for messages.
std::string county_label(int index);

// Every square's own location, terrain letters, a city record exactly on city terrain,
// Camelot a city at M5 with a crown rate of 0-50, at most one dragon's lair, texts free
// of control characters.
std::vector<Problem> map_problems(const CountiesFile& map);

// Exactly one ruler, at most 55 nobles, unique user and noble names, names present
// (noble names of 3 characters or more), standing on a real square, last visit empty or
// M/D/YY, no flag bits the game never sets.
std::vector<Problem> roster_problems(std::span<const PlayerRecord> nobles);

// The whole counties file as decoded: it must end exactly after the dragon's hoard
// (a file that ends early, a bad terrain, or bytes after the hoard, which is what a
// flipped city bit leaves as the records shift), then keep map_problems. Empty when
// the map may be played.
std::vector<Problem> counties_file_problems(const CountiesDecode& decoded);

// The whole roster file: whole records, then roster_problems. The nobles decoded
// go to `nobles` when it is given (also when there are problems).
std::vector<Problem> roster_file_problems(const std::vector<std::uint8_t>& bytes,
                                          std::vector<PlayerRecord>* nobles = nullptr);

}  // namespace vd

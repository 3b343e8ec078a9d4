// The standing of the nobles: the ranking on screen, the top-ten bulletins a
// BBS shows (written when a saved visit ends), and the roll of the rulers of
// Camelot.
#pragma once

#include <string>
#include <vector>

#include "door/visit.h"

namespace vd {

// All nobles, the caller included, by worth with their fiefs counted, the
// ruler moved to the front and the others keeping their order. -1 on success,
// otherwise the index of a county whose terrain is unknown (the list is then
// incomplete).
int ranking_order(Visit& v, std::vector<RankEntry>& out);
// One line of the ranking, as on screen and in both bulletins.
std::string ranking_line(const RankEntry& entry);

// The R command.
void show_rankings(Visit& v);
// Writes vd2stats.txt, vd2stats.ans and the web page vd2stats.html in the
// working directory, each replacing its old self whole (a BBS showing one mid-write sees the old or
// the new file, never half of one), unsynced: they are made again whenever the
// kingdom changes. A failure is reported in the BBS log.
void write_stats_files(Visit& v);
// The L command.
void show_rulers_roll(Visit& v);

} // namespace vd

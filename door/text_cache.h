// The game's text files read once and kept for the visit: a passage, a menu
// or a help file shown again comes from memory, and a file is read afresh
// only when what identifies its contents on disk (inode, size, times) has
// changed since. Readers take the kept bytes through a TextCursor
// (door/textfile.h), in the pieces a read from disk would give.
#pragma once

#include <string_view>

#include "door/visit.h"

namespace vd {

// The file at `relative` (to the work directory) as it stands now; null when
// it cannot be read.
CachedText* cached_text(Visit& v, std::string_view relative);

} // namespace vd

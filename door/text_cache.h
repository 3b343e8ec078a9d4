// The game's text files read once and kept for the visit: a passage, a menu
// or a help file shown again comes from memory, and a file is read afresh
// only when what identifies its contents on disk (inode, size, times) has
// changed since. Readers get a stdio stream over the kept bytes, so a file
// is read exactly as it would be from disk.
#pragma once

#include <cstdio>
#include <string_view>

#include "door/visit.h"

namespace vd {

// The file at `relative` (to the work directory) as it stands now; null when
// it cannot be read.
CachedText* cached_text(Visit& v, std::string_view relative);

// A read-only stream over the kept bytes (never null for a readable file);
// close it with std::fclose.
std::FILE* open_cached(const CachedText& text);

} // namespace vd

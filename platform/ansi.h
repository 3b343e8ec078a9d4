// The colour sequence a terminal is sent for a PC text attribute, shared by
// the local screen and the caller's line.
#pragma once

#include <string>

namespace vd {

// ANSI sequence for a PC text attribute, e.g. 14 -> ESC [0;1;33;40m.
std::string ansi_sequence(int attribute);

} // namespace vd

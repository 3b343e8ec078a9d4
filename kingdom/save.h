// Writing the kingdom back at the end of a saved visit, and loading it.
#pragma once

#include "door/visit.h"

namespace vd {

// Rotates counties.vdl and users.vdl to .bak and writes the new generation.
void save_kingdom(Visit& v);

} // namespace vd

// Bringing a grievance against another noble before the royal court.
#pragma once

#include "door/visit.h"

namespace vd {

void file_grievance(Visit& v);

} // namespace vd

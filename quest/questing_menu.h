// The questing menu: the screen of a noble out in the kingdom.
#pragma once

#include "door/visit.h"

namespace vd {

void questing_menu(Visit& v);

} // namespace vd

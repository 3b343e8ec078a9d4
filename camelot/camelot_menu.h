// The Camelot menu: the home screen of a noble standing in Camelot.
#pragma once

#include "door/visit.h"

namespace vd {

void camelot_menu(Visit& v);

} // namespace vd

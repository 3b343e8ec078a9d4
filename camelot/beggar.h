// The beggar who now and then accosts a noble in the streets of Camelot.
#pragma once

#include "door/visit.h"

namespace vd {

// Sets beggar_rest as he appears, so the next menu pass is spared him.
void beggar(Visit& v);

} // namespace vd

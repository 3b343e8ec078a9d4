// Status reports: the noble's report of holdings and the ruler's report with
// the royal army's wages; each closes the caller's arrival.
#pragma once

#include "door/visit.h"

namespace vd {

void noble_status(Visit& v);
void royal_status(Visit& v);

} // namespace vd

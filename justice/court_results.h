// The public listing of the court's recent verdicts.
#pragma once

#include "door/visit.h"

namespace vd {

void show_court_results(Visit& v);

} // namespace vd

// The royal treasury: the crown's tax rate, the vault at Camelot, and the
// Taxman who collects from a noble leaving the city.
#pragma once

#include "door/visit.h"

namespace vd {

void set_tax_rate(Visit& v);
void visit_vault(Visit& v);
// Collects the tax due from a noble (never the ruler) leaving Camelot.
void taxman(Visit& v);

} // namespace vd

// The royal treasury: the crown's tax rate, the vault at Camelot, and the
// Taxman who collects from a noble leaving the city.
#pragma once

#include "door/visit.h"

namespace vd {

// Camelot's city record, which holds the crown's tax rate; a damaged map may
// lack it, which reads as a zero tax rate and no unpaid days.
CityRecord* crown_city(Visit& v);
// The crown's tax rate in percent; 0 without Camelot's city record.
int crown_tax_rate(Visit& v);

void set_tax_rate(Visit& v);
void visit_vault(Visit& v);
// Collects the tax due from a noble (never the ruler) leaving Camelot.
void taxman(Visit& v);

} // namespace vd

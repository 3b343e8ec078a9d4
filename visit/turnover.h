// The kingdom's day turns over lazily, at the first visit of each calendar
// date; each noble's own allowance renews at that noble's first visit.
#pragma once

#include "door/visit.h"

namespace vd {

void daily_turnover_check(Visit& v);
// May end the visit (ALLGONE) when a noble has used the day's moves.
void renew_allowance(Visit& v);
void new_day_reset(PlayerRecord& record);

} // namespace vd

// The door's one clock on Linux: a monotonic count of seconds since the
// program started (immune to the sysop changing the wall clock mid-visit),
// the local calendar date (or a date the sysop fixed with --date), and
// wall-clock seconds for seeding.
#pragma once

#include <ctime>
#include <string_view>

#include "platform/devices.h"

namespace vd {

// YEAR-MONTH-DAY (e.g. 2026-03-01) with a year 1970-2099 and a day its
// month has, as --date gives a day to fix_date.
bool parse_calendar_date(std::string_view text, int& year, int& month, int& day);

class RealClock : public Clock {
public:
    RealClock();
    double now() override;
    void sleep(double seconds) override;
    void date(int& year, int& month, int& day) override;
    std::uint32_t epoch_seconds() override;
    // From now on date() reports this day instead of today's.
    void fix_date(int year, int month, int day);

private:
    timespec start_{};
    int fixed_year_ = 0, fixed_month_ = 0, fixed_day_ = 0;  // year 0: not fixed
};

} // namespace vd

// The door's one clock on Linux: a monotonic count of seconds since the
// program started (immune to the sysop changing the wall clock mid-visit),
// the local calendar date, and wall-clock seconds for seeding.
#pragma once

#include <ctime>

#include "platform/devices.h"

namespace vd {

class RealClock : public Clock {
public:
    RealClock();
    double now() override;
    void sleep(double seconds) override;
    void date(int& year, int& month, int& day) override;
    std::uint32_t epoch_seconds() override;

private:
    timespec start_{};
};

} // namespace vd

// Monotonic seconds since construction, nanosleep for pauses (resumed after
// a signal so a pause is never cut short), localtime for the date.
#include "platform/real_clock.h"

#include <cerrno>
#include <cmath>

namespace vd {

bool parse_calendar_date(std::string_view text, int& year, int& month, int& day) {
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        std::size_t end = i < 2 ? text.find('-') : text.size();
        if (end == std::string_view::npos || end == 0 || end > 4) return false;
        for (char c : text.substr(0, end)) {
            if (c < '0' || c > '9') return false;
            parts[i] = parts[i] * 10 + (c - '0');
        }
        text = end < text.size() ? text.substr(end + 1) : std::string_view{};
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = parts[0], m = parts[1], d = parts[2];
    if (y < 1970 || y > 2099 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap) return false;
    year = y;
    month = m;
    day = d;
    return true;
}

RealClock::RealClock() { clock_gettime(CLOCK_MONOTONIC, &start_); }

double RealClock::now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec - start_.tv_sec) +
           static_cast<double>(t.tv_nsec - start_.tv_nsec) / 1e9;
}

void RealClock::sleep(double seconds) {
    if (!(seconds > 0)) return;
    timespec want{};
    want.tv_sec = static_cast<time_t>(std::floor(seconds));
    want.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    timespec left{};
    while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

void RealClock::date(int& year, int& month, int& day) {
    if (fixed_year_ != 0) {
        year = fixed_year_;
        month = fixed_month_;
        day = fixed_day_;
        return;
    }
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

void RealClock::fix_date(int year, int month, int day) {
    fixed_year_ = year;
    fixed_month_ = month;
    fixed_day_ = day;
}

std::uint32_t RealClock::epoch_seconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

} // namespace vd

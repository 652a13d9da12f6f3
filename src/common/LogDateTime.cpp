/*
 * Converts between clock times, civil times and the day-count double of the logs. logDateTime
 * chains localCivil and logDateTimeFromCivil, and civilFromLogDateTime goes the other way, from
 * double to civil time.
 */
#include "common/LogDateTime.h"

#include <cmath>
#include <ctime>

namespace {

constexpr std::chrono::sys_days kEpoch = std::chrono::year{1899} / std::chrono::December / 30;
constexpr double kMsPerDay = 86'400'000.0;

} // namespace

// The fraction moves away from zero on both sides: 31 December 1899 18:00 gives 1.75, and 29
// December 1899 06:00 gives -1 - 0.25 = -1.25.
double logDateTimeFromCivil(const CivilDateTime& c)
{
    const std::chrono::sys_days date = std::chrono::year{c.year} /
                                       std::chrono::month{static_cast<unsigned>(c.month)} /
                                       std::chrono::day{static_cast<unsigned>(c.day)};
    const double days = static_cast<double>((date - kEpoch).count());
    const double ms = ((c.hour * 60.0 + c.minute) * 60.0 + c.second) * 1000.0 + c.millisecond;
    const double fraction = ms / kMsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}

CivilDateTime civilFromLogDateTime(double value)
{
    // The bound keeps the day count within what the calendar types can represent; a value beyond
    // it gives the epoch, like one that is not finite.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    // Truncating toward zero splits -1.25 into day -1 and 0.25 of a day, which is 06:00.
    double whole = std::trunc(value);
    long long ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    // Rounding can reach a full day: 1.9999999999 rounds to 86400000 ms, so it becomes day 2 at
    // 00:00 rather than hour 24.
    if (ms >= static_cast<long long>(kMsPerDay)) {
        ms -= static_cast<long long>(kMsPerDay);
        whole += value < 0 ? -1 : 1;
    }
    const std::chrono::year_month_day ymd{kEpoch + std::chrono::days{static_cast<long long>(whole)}};
    CivilDateTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.millisecond = static_cast<int>(ms % 1000);
    const long long s = ms / 1000;
    c.second = static_cast<int>(s % 60);
    c.minute = static_cast<int>(s / 60 % 60);
    c.hour = static_cast<int>(s / 3600);
    return c;
}

CivilDateTime localCivil(std::chrono::system_clock::time_point time)
{
    const auto sinceEpoch = time.time_since_epoch();
    // Rounding down keeps the milliseconds non-negative before 1970 too: -0.25 s becomes second -1
    // plus 750 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm tm{};
    localtime_r(&t, &tm);
    CivilDateTime c;
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    c.millisecond =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count());
    return c;
}

double logDateTime(std::chrono::system_clock::time_point time)
{
    return logDateTimeFromCivil(localCivil(time));
}

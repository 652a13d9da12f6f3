#pragma once

#include <chrono>

// The date-time double of the production logs: whole days since 30 December 1899, 00:00, plus the
// time of day as a fraction of the day. Times are local civil times.

struct CivilDateTime
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;

    bool operator==(const CivilDateTime&) const = default;
};

// The double of a civil date and time.
double logDateTimeFromCivil(const CivilDateTime& civil);
// The civil date and time of a double, to the nearest millisecond. Before 30 December 1899 the
// whole part counts days back and the fraction still counts forward into the day. A value that is
// not finite gives the epoch.
CivilDateTime civilFromLogDateTime(double value);

// The local civil time of a calendar time, and its double.
CivilDateTime localCivil(std::chrono::system_clock::time_point time);
double logDateTime(std::chrono::system_clock::time_point time);

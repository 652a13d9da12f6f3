/*
 * Turns a clock time into fixed-width local-time texts, both by way of one conversion to calendar
 * fields.
 */
#include "monitor/model/MonitorTimeText.h"

#include <cstdio>
#include <ctime>

namespace {

std::tm localTime(std::chrono::system_clock::time_point time)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    // Fills the caller's own struct, unlike localtime with its shared static one.
    localtime_r(&t, &tm);
    return tm;
}

} // namespace

std::string dateTimeText(std::chrono::system_clock::time_point time)
{
    const std::tm tm = localTime(time);
    char buffer[64];
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 print as 03.2024.
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

std::string timeOfDayText(std::chrono::system_clock::time_point time)
{
    const std::tm tm = localTime(time);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

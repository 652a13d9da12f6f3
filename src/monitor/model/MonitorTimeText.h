#pragma once

#include <chrono>
#include <string>

// Date and time texts of the monitor's logs and item list, in local time.

// "dd.mm.yyyy hh:mm:ss"
std::string dateTimeText(std::chrono::system_clock::time_point time);
// "hh:mm:ss"
std::string timeOfDayText(std::chrono::system_clock::time_point time);

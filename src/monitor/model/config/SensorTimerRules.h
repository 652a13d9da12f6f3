#pragma once

#include <string>

// The timer fields of the "Sensors && Timers" and "Sources" pages: seven-character texts
// "  mm:ss" (two blanks, minutes, colon, seconds) and the timed relays' seconds (0.1 to 8.0).

inline constexpr double kRelayTimeMaximum = 8.0;
inline constexpr int kTimeoutMinimumSeconds = 5;

// normalizeMmSs, then, when the minutes are 00, seconds below minimumSeconds (a single digit)
// become "0" followed by it.
std::string normalizeMmSsWithMinimum(const std::string& text, int minimumSeconds);

// The least seconds of a timeout while its relay runs relayTimeSeconds: the relay time plus 0.5
// rounded to the nearest whole second (halves to even), but never below 5.
int timeoutMinimumSeconds(double relayTimeSeconds);

// 60 times the number in characters 3 and 4 plus the number in characters 6 and 7
// ("  01:30" gives 90). Throws StratavueError "'x' is not a valid integer value" when a field
// is not a number.
int mmSsToSeconds(const std::string& text);

// The upper limit of a timed relay's seconds: 8.0 while the relay time fits within the timeout,
// otherwise the timeout itself.
double relayTimeUpperLimit(double relayTimeSeconds, int timeoutSeconds);

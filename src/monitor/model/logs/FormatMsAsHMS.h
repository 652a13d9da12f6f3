#pragma once

#include <cstdint>
#include <string>

// Milliseconds as "hh:mm:ss": seconds rounded to the nearest (ties to even), hours not limited to
// two digits ("100:00:00"). A negative count writes its negative fields after a leading "0".
std::string FormatMsAsHMS(std::int64_t ms);

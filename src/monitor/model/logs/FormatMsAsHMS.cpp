#include "monitor/model/logs/FormatMsAsHMS.h"

#include <cmath>

namespace {

// "00" for 0, the number as it is above 9, otherwise "0" and the number's text.
std::string twoDigits(long long v)
{
    if (v == 0)
        return "00";
    if (v > 9)
        return std::to_string(v);
    return "0" + std::to_string(v);
}

} // namespace

std::string FormatMsAsHMS(std::int64_t ms)
{
    const double s = std::nearbyint(static_cast<double>(ms) / 1000.0);
    const double a = s / 3600.0;
    const double h = std::trunc(a);
    const double q = (a - h) * 60.0;
    const double rq = std::nearbyint(q);
    // A minute count a hair below a whole number is that whole number.
    const double m = (rq - q > 0 && rq - q < 0.001) ? rq : std::trunc(q);
    const auto sec = static_cast<long long>(std::nearbyint((q - m) * 60.0));
    return twoDigits(static_cast<long long>(h)) + ":" + twoDigits(static_cast<long long>(m)) + ":" +
           twoDigits(sec);
}

/*
 * Checks and converts the fixed-width timer texts and derives the limits that tie a relay's run
 * time to its timeout. The text functions rely on minutes at offset 2 and seconds at offset 5.
 */
#include "monitor/model/config/SensorTimerRules.h"

#include "common/Errors.h"
#include "monitor/model/config/MaterialEditorRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// A whole number with optional leading blanks, as the number parser reads it.
int parseField(const std::string& field)
{
    std::size_t i = field.find_first_not_of(' ');
    // Blanks after the digits are refused too, so "5 " throws while " 5" gives 5.
    if (i == std::string::npos || !std::all_of(field.begin() + std::ptrdiff_t(i), field.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }))
        throw StratavueError("'" + field + "' is not a valid integer value");
    return std::stoi(field.substr(i));
}

} // namespace

std::string normalizeMmSsWithMinimum(const std::string& input, int minimumSeconds)
{
    std::string text = normalizeMmSs(input);
    if (text.substr(2, 2) != "00")
        return text;
    const std::string seconds = text.substr(5, 2);
    if (!std::isdigit(static_cast<unsigned char>(seconds[0])) ||
        !std::isdigit(static_cast<unsigned char>(seconds[1])))
        return text;
    // With a minimum of 5, "  00:03" becomes "  00:05"; "  01:03" has already returned unchanged.
    if (std::stoi(seconds) < minimumSeconds) {
        text[5] = '0';
        text[6] = char('0' + std::clamp(minimumSeconds, 0, 9));
    }
    return text;
}

int timeoutMinimumSeconds(double relayTimeSeconds)
{
    // The spin edits hold tenths; round to them first so 6.0 + 0.5 is exactly a half.
    const double tenths = std::round(relayTimeSeconds * 10.0) / 10.0;
    // 6.0 gives 6.5 and so 6, while 7.0 gives 7.5 and so 8.
    const int rounded = static_cast<int>(std::nearbyint(tenths + 0.5)); // halves to even
    return std::max(kTimeoutMinimumSeconds, rounded);
}

int mmSsToSeconds(const std::string& text)
{
    // Padding keeps substr within range, so a short text fails in parseField with StratavueError.
    const std::string padded = text.size() < 7 ? text + std::string(7 - text.size(), ' ') : text;
    return 60 * parseField(padded.substr(2, 2)) + parseField(padded.substr(5, 2));
}

double relayTimeUpperLimit(double relayTimeSeconds, int timeoutSeconds)
{
    // A relay time of 6.0 against a 5 second timeout gives 5.0.
    return relayTimeSeconds <= timeoutSeconds ? kRelayTimeMaximum : double(timeoutSeconds);
}

#include "common/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string generalFormat(double value)
{
    if (value == 0.0)
        return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

std::string groupThousands(const std::string& fixed)
{
    const std::size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
    std::size_t end = fixed.find('.');
    if (end == std::string::npos)
        end = fixed.size();
    std::string out = fixed.substr(0, start);
    const std::string digits = fixed.substr(start, end - start);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out + fixed.substr(end);
}

// A value that lies exactly halfway between two numbers of the given decimals (0.125 to two
// decimals) is moved one step away from zero, so that ties round away from zero ("0.13") as
// spreadsheet patterns do; printf alone rounds them to even ("0.12").
double awayFromZeroAtTie(double value, int decimals)
{
    char exact[512];
    std::snprintf(exact, sizeof exact, "%.*f", decimals + 25, value);
    const std::string digits = exact;
    const std::size_t dot = digits.find('.');
    if (dot == std::string::npos)
        return value;
    const std::string tail = digits.substr(dot + 1 + decimals);
    if (tail.empty() || tail[0] != '5' || tail.find_first_not_of('0', 1) != std::string::npos)
        return value;
    return std::nextafter(value, value < 0 ? -HUGE_VAL : HUGE_VAL);
}

} // namespace

std::string formatNumber(double value, std::string_view pattern)
{
    if (pattern.empty() || pattern == "General" || pattern == "general")
        return generalFormat(value);
    if (!std::isfinite(value))
        return generalFormat(value);
    const bool percent = pattern.back() == '%';
    if (percent)
        value *= 100.0;
    const std::size_t exponent = pattern.find_first_of("Ee");
    const std::string_view mantissa = pattern.substr(0, exponent);
    const std::size_t dot = mantissa.find('.');
    int decimals = 0;
    if (dot != std::string_view::npos)
        for (std::size_t i = dot + 1; i < mantissa.size() && (mantissa[i] == '0' || mantissa[i] == '#'); ++i)
            ++decimals;
    if (exponent != std::string_view::npos) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.*E", decimals, value);
        return buf;
    }
    std::string text = formatFixed(value, decimals);
    if (text == "-0" || text.find_first_not_of("-0.") == std::string::npos)
        if (text[0] == '-')
            text.erase(0, 1); // no "-0.00"
    if (mantissa.find(',') != std::string_view::npos)
        text = groupThousands(text);
    return percent ? text + "%" : text;
}

std::string formatFixed(double value, int decimals)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, awayFromZeroAtTie(value, decimals));
    return buf;
}

bool parseNumber(std::string_view text, double& value)
{
    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char c : text)
        if (c != ',')
            cleaned += c;
    const std::size_t first = cleaned.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    const std::size_t last = cleaned.find_last_not_of(" \t\r\n");
    cleaned = cleaned.substr(first, last - first + 1);
    char* end = nullptr;
    const double parsed = std::strtod(cleaned.c_str(), &end);
    if (end != cleaned.c_str() + cleaned.size())
        return false;
    value = parsed;
    return true;
}

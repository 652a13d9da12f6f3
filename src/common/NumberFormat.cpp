#include "common/NumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// Room for any double in fixed notation with the extra digits the tie test asks for.
using NumberBuffer = std::array<char, 400>;

std::string toChars(double value, std::chars_format format, int precision)
{
    NumberBuffer buf;
    const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value, format, precision);
    return std::string(buf.data(), result.ptr);
}

std::string generalFormat(double value)
{
    if (value == 0.0)
        return "0";
    return toChars(value, std::chars_format::general, 15);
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

// Whether a value is plainly not halfway between two numbers of the given decimals, seen from its
// scaled fraction without writing out its exact digits (which costs far more than the formatting).
// The scaled value is below 2^30, so the product's rounding moves the fraction by less than 1.2e-7.
bool clearOfTie(double value, int decimals)
{
    static constexpr std::array<double, 16> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals < 0 || decimals >= static_cast<int>(kPowersOfTen.size()))
        return false;
    const double scaled = std::fabs(value) * kPowersOfTen[static_cast<std::size_t>(decimals)];
    if (!(scaled < 0x1p30))
        return false;
    return std::fabs(scaled - std::floor(scaled) - 0.5) > 1e-6;
}

// A value that lies exactly halfway between two numbers of the given decimals (0.125 to two
// decimals) is moved one step away from zero, so that ties round away from zero ("0.13") as
// spreadsheet patterns do; the exact conversion alone rounds them to even ("0.12").
double awayFromZeroAtTie(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    if (clearOfTie(value, decimals))
        return value;
    const std::string digits = toChars(value, std::chars_format::fixed, decimals + 25);
    const std::size_t dot = digits.find('.');
    if (dot == std::string::npos)
        return value;
    const std::string tail = digits.substr(dot + 1 + decimals);
    if (tail.empty() || tail[0] != '5' || tail.find_first_not_of('0', 1) != std::string::npos)
        return value;
    return std::nextafter(value, value < 0 ? -HUGE_VAL : HUGE_VAL);
}

// "1.50e+03" as the patterns show it. The exponent has at least minDigits digits; "E+" always
// writes its sign, "E-" only a minus: "0.00E+00" 1.50E+03, "0.00E+0" 1.50E+3, "0.0E-0" 1.5E3.
std::string scientific(double value, int decimals, int minDigits, bool alwaysSign)
{
    if (value == 0.0)
        value = 0.0; // no "-0.00E+00"
    const std::string text = toChars(value, std::chars_format::scientific, decimals);
    const std::size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    const char sign = text[e + 1];
    std::string digits = text.substr(e + 2);
    const std::size_t nonZero = digits.find_first_not_of('0');
    digits = nonZero == std::string::npos ? "0" : digits.substr(nonZero);
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    std::string out = text.substr(0, e) + "E";
    if (sign == '-' || alwaysSign)
        out += sign;
    return out + digits;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t countDigits(std::string_view text, std::size_t from)
{
    std::size_t at = from;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at - from;
}

// The integer part with its thousands separators removed, or false when a separator stands out of
// place: the first group has one to three digits, every later group exactly three.
bool stripThousands(std::string_view integer, std::string& out)
{
    if (integer.find(',') == std::string_view::npos) {
        out.append(integer);
        return true;
    }
    std::size_t at = 0;
    const std::size_t first = countDigits(integer, 0);
    if (first < 1 || first > 3)
        return false;
    out.append(integer.substr(0, first));
    at = first;
    while (at < integer.size()) {
        if (integer[at] != ',' || countDigits(integer, at + 1) != 3)
            return false;
        out.append(integer.substr(at + 1, 3));
        at += 4;
    }
    return true;
}

// Rewrites a number text in the plain syntax from_chars reads ("-1234.5e3"), or returns false when
// the text is not [sign] digits [, groups] [. digits] [e|E [sign] digits] with at least one digit.
bool plainNumberText(std::string_view text, std::string& plain)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        if (text[at] == '-')
            plain += '-';
        ++at;
    }
    std::size_t integerEnd = at;
    while (integerEnd < text.size() && (isDigit(text[integerEnd]) || text[integerEnd] == ','))
        ++integerEnd;
    if (!stripThousands(text.substr(at, integerEnd - at), plain))
        return false;
    std::size_t mantissaDigits = integerEnd - at;
    at = integerEnd;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction = countDigits(text, at + 1);
        plain.append(text.substr(at, fraction + 1));
        mantissaDigits += fraction;
        at += fraction + 1;
    }
    if (mantissaDigits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        plain += 'e';
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            plain += text[at++];
        const std::size_t exponent = countDigits(text, at);
        if (exponent == 0)
            return false;
        plain.append(text.substr(at, exponent));
        at += exponent;
    }
    return at == text.size();
}

std::string_view trimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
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
        // The zeros after "E+" or "E-" give the least count of exponent digits; any other
        // exponent pattern writes two digits and the sign.
        const std::string_view tail = pattern.substr(exponent + 1);
        int zeros = 0;
        while (zeros + 1 < static_cast<int>(tail.size()) && tail[zeros + 1] == '0')
            ++zeros;
        if (tail.empty() || (tail[0] != '+' && tail[0] != '-') || zeros == 0)
            return scientific(value, decimals, 2, true);
        return scientific(value, decimals, zeros, tail[0] == '+');
    }
    std::string text = formatFixed(value, decimals);
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1); // no "-0.00"
    if (mantissa.find(',') != std::string_view::npos)
        text = groupThousands(text);
    return percent ? text + "%" : text;
}

std::string formatFixed(double value, int decimals)
{
    return toChars(awayFromZeroAtTie(value, decimals), std::chars_format::fixed, decimals);
}

bool parseNumber(std::string_view text, double& value)
{
    std::string plain;
    if (!plainNumberText(trimBlanks(text), plain))
        return false;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseWholeNumber(std::string_view text, long long& value)
{
    const std::size_t digitsFrom = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (countDigits(text, digitsFrom) != text.size() - digitsFrom || text.size() == digitsFrom)
        return false;
    long long parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

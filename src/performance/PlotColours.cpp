/*
 * Converts plot colours to and from their stored text through one table of standard names. Writing
 * prefers a standard name and falls back to hexadecimal; reading tries the names first, then the
 * numeric forms, so text from colourName reads back to the same colour for values up to 0xFFFFFF.
 */
#include "performance/PlotColours.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

struct NamedColour
{
    const char* name;
    ColorRef value;
};

// Red is the low byte, hence clRed is 0x0000FF and clBlue 0xFF0000. The order here is also the
// order standardColourNames returns.
constexpr NamedColour kNamedColours[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
};

bool parseUnsigned(const std::string& digits, int base, ColorRef& out)
{
    if (digits.empty())
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(digits.c_str(), &end, base);
    // Parsing has to consume the whole text, so "12ab" fails in base 10 instead of yielding 12.
    if (end == nullptr || *end != '\0')
        return false;
    out = static_cast<ColorRef>(v);
    return true;
}

} // namespace

std::string colourName(ColorRef colour)
{
    for (const NamedColour& c : kNamedColours)
        if (c.value == colour)
            return c.name;
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(colour));
    return text;
}

bool colourFromName(const std::string& name, ColorRef& colour)
{
    // Names match exactly, including case.
    for (const NamedColour& c : kNamedColours)
        if (name == c.name) {
            colour = c.value;
            return true;
        }
    ColorRef v = 0;
    bool ok = false;
    if (name.size() > 1 && name[0] == '$')
        ok = parseUnsigned(name.substr(1), 16, v);
    else if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X'))
        ok = parseUnsigned(name.substr(2), 16, v);
    else if (!name.empty() && name[0] != '-' && name[0] != '+')
        ok = parseUnsigned(name, 10, v);
    // The mask drops the top byte: "$01FF0000" gives 0xFF0000.
    if (ok)
        colour = v & 0xFFFFFF;
    return ok;
}

std::vector<std::string> standardColourNames()
{
    std::vector<std::string> names;
    for (const NamedColour& c : kNamedColours)
        names.emplace_back(c.name);
    return names;
}

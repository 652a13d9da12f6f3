/*
 * Parses line-based text sources into a SettingsFile and a MaterialEntry, both in memory; writing
 * them to disk is left to the caller. Both readers get their input from meaningfulLines, which
 * drops blanks and comments but keeps the line numbers, and report bad input through fail, so an
 * error ends the reading with an exception and no partial result. The material reader first
 * collects its keys and then samples formulaIndex over the wavelength grid.
 */
#include "ProgramSources.h"

#include "common/Errors.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

[[noreturn]] void fail(const std::filesystem::path& source, int line, const std::string& what)
{
    throw StratavueError(source.string() + ":" + std::to_string(line) + ": " + what);
}

// The search goes on behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. The pattern must not be empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct SourceLine
{
    // The position in the file, counted from 1 with blank and comment lines included, so that
    // messages point to the right line.
    int number = 0;
    std::string text;
};

std::vector<SourceLine> meaningfulLines(const std::filesystem::path& source)
{
    std::ifstream in(source);
    if (!in)
        throw FileIoError("Cannot open the file " + source.string() + " for reading.", source.string());
    std::vector<SourceLine> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        // A '#' makes a comment only as the first character after the blanks; further on in a line
        // it stays part of the text.
        const auto first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#')
            continue;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        lines.push_back({number, text.substr(first)});
    }
    return lines;
}

// c holds the constant term and then pairs of strength and pole, so its size must be odd. With c =
// {1, 1.25, 0.01} and l2 = 0.25 the sum is 1 + 1.25 * 0.25 / 0.24 = 2.302; with resonance set, a
// third value of 0.1 is squared to the same pole.
double sellmeierTerms(const std::vector<double>& c, double l2, bool resonance)
{
    double n2 = c.at(0);
    for (std::size_t i = 1; i + 1 < c.size(); i += 2) {
        const double pole = resonance ? c[i + 1] * c[i + 1] : c[i + 1];
        n2 += c[i] * l2 / (l2 - pole);
    }
    return n2;
}

} // namespace

// A known kind with the wrong number of coefficients matches no branch and ends in the throw. A
// negative n^2 comes back as NaN and is left to the caller to detect.
double formulaIndex(const std::string& kind, const std::vector<double>& c, double wavelengthUm)
{
    const double l2 = wavelengthUm * wavelengthUm;
    if (kind == "sellmeier" && c.size() % 2 == 1)
        return std::sqrt(sellmeierTerms(c, l2, false));
    if (kind == "sellmeier-resonance" && c.size() % 2 == 1)
        return std::sqrt(sellmeierTerms(c, l2, true));
    if (kind == "inverse-pole" && c.size() == 3)
        return std::sqrt(c[0] + c[1] / (l2 - c[2]));
    if (kind == "cauchy" && c.size() == 3)
        return c[0] + c[1] / l2 + c[2] / (l2 * l2);
    if (kind == "constant" && c.size() == 1)
        return c[0];
    throw StratavueError("Unknown formula '" + kind + "' or wrong number of coefficients.");
}

SettingsFile settingsFromSource(const std::filesystem::path& source, const std::string& appFolder)
{
    const auto lines = meaningfulLines(source);
    if (lines.empty())
        fail(source, 0, "empty source");
    std::istringstream head(lines.front().text);
    std::string keyword;
    std::size_t count = 0;
    if (!(head >> keyword >> count) || keyword != "records")
        fail(source, lines.front().number, "expected 'records <count>' first");
    // The record count fixes the size of the image, whose bytes start at zero; fields that no line
    // names keep that zero.
    SettingsFile settings(std::vector<std::uint8_t>(count * SettingsFile::kRecordSize), source.string());

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto& [number, text] = lines[i];
        std::istringstream in(text);
        std::size_t slot = 0;
        std::string field;
        if (!(in >> slot >> field))
            fail(source, number, "expected '<slot> <field> <value>'");
        try {
            if (field == "text") {
                // Takes the first and the last quote of the line, so quotes inside the value are
                // kept. A lone quote is found at the same place by both searches and is refused.
                const auto open = text.find('"');
                const auto close = text.rfind('"');
                if (open == std::string::npos || close == open)
                    fail(source, number, "a text value goes in double quotes");
                settings.setText(
                    slot, replaceAll(text.substr(open + 1, close - open - 1), "${AppFolder}", appFolder));
                continue;
            }
            double value = 0;
            if (!(in >> value))
                fail(source, number, "expected a number");
            // The value was read as a double, so a fraction is cut off toward zero: 2.7 is stored
            // as 2.
            if (field == "int")
                settings.setInteger(slot, static_cast<std::int32_t>(value));
            else if (field == "real")
                settings.setReal(slot, value);
            else if (field == "flag")
                settings.setFlag(slot, value != 0);
            else
                fail(source, number, "unknown field '" + field + "'");
        } catch (const SettingsSlotError& e) {
            // The setters know the slot but not the source, so their error is raised again with
            // the file and line.
            fail(source, number, e.detail());
        }
    }
    // With four records the tallies are 1, 2, 3 and, in the last, their sum 6.
    std::int32_t sum = 0;
    for (std::size_t slot = 0; slot + 1 < count; ++slot) {
        settings.setTally(slot, static_cast<std::int32_t>(slot + 1));
        sum += static_cast<std::int32_t>(slot + 1);
    }
    settings.setTally(count - 1, sum);
    return settings;
}

MaterialEntry materialFromSource(const std::filesystem::path& source)
{
    MaterialEntry entry;
    std::string kind;
    std::vector<double> coefficients;
    double k = 0, first = 0, last = 0, step = 0;
    // Nothing is computed until the loop has ended, so the keys may come in any order.
    for (const auto& [number, text] : meaningfulLines(source)) {
        std::istringstream in(text);
        std::string key;
        in >> key;
        if (key == "formula") {
            in >> kind;
            for (double c; in >> c;)
                coefficients.push_back(c);
        } else if (key == "k") {
            in >> k;
        } else if (key == "grid") {
            in >> first >> last >> step;
        } else if (key == "range") {
            in >> entry.lambdaMinNm >> entry.lambdaMaxNm;
        } else if (key == "date" || key == "time") {
            std::string value;
            // Reads the rest of the line, so a stamp may contain spaces.
            std::getline(in >> std::ws, value);
            (key == "date" ? entry.dateText : entry.timeText) = value;
        } else {
            fail(source, number, "unknown key '" + key + "'");
        }
        // The coefficient loop ends with a failed read even on good input. Reaching the end of the
        // line tells that case from a word that is not a number.
        if (in.fail() && !in.eof())
            fail(source, number, "bad value");
    }
    // A source without a grid line still has a step of 0 and is refused here, before the division
    // below.
    if (step <= 0 || last < first)
        fail(source, 0, "the grid needs a first and a last wavelength and a positive step");
    // The small addition absorbs rounding: 0.3 / 0.1 comes out just under 3 and would otherwise
    // lose the last point. A grid from 400 to 700 in steps of 10 gives 31 points.
    const auto points = static_cast<std::size_t>(std::floor((last - first) / step + 1e-9)) + 1;
    if (points < kMinMaterialRecords || points > kMaxMaterialRecords)
        fail(source, 0, "the grid gives " + std::to_string(points) + " points; 2 to 500 fit a library file");
    for (std::size_t i = 0; i < points; ++i) {
        // Computed from the index instead of by repeated addition, so rounding errors do not build
        // up along the grid.
        const double nm = first + step * static_cast<double>(i);
        const double n = formulaIndex(kind, coefficients, nm / 1000.0);
        // Catches both a negative n^2, whose root is NaN, and a wavelength that falls on a pole.
        if (!std::isfinite(n))
            fail(source, 0, "the formula has no real index at " + std::to_string(nm) + " nm");
        entry.lambdaNm.push_back(nm);
        entry.n.push_back(n);
        entry.k.push_back(k);
    }
    entry.nModel = {0, 0, 1, kLinearModel, {}};
    entry.kModel = {0, 0, 1, kLinearModel, {}};
    return entry;
}

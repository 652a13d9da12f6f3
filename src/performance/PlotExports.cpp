/*
 * Lays a plot's curves out as a table for copying, with headings in row 1 and the points below.
 * The snapshot supplies the side count, quantity and axis modes, the polarization text the number
 * and order of curves per side, and together they fix the headings and the width of the returned
 * range. Curve columns are matched to headings by position only, so both have to follow the same
 * order.
 */
#include "performance/PlotExports.h"

#include <algorithm>
#include <vector>

namespace {

// Polarization labels of a layout, in curve-column order.
std::vector<std::string> polarizationLabels(const std::string& text)
{
    if (text == "S")
        return {" S-Pol "};
    if (text == "P")
        return {" P-Pol "};
    if (text == "A")
        return {" AV-Pol "};
    if (text == "SP")
        return {" S-Pol ", " P-Pol "};
    if (text == "SPA")
        return {" S-Pol ", " P-Pol ", " AV-Pol "};
    return {};
}

} // namespace

std::optional<GridSheet::Range> fillTabularData(const GridSheet& curves, const GridSheet& snapshot,
                                                const std::string& polarizationText, int pointCount,
                                                GridSheet& table)
{
    // The lower limit of 1 keeps the range valid for a table without rows.
    table.clearRange({1, 1, std::max(table.maxRow(), 1), 10});
    const int sides = static_cast<int>(snapshot.number(13, 1));
    const int quantity = static_cast<int>(snapshot.number(17, 1));
    const int xMode = static_cast<int>(snapshot.number(18, 1));
    const int yUnit = static_cast<int>(snapshot.number(19, 1));
    // A negative count is treated as zero, which leaves just the heading row.
    const int rows = std::max(pointCount, 0);

    table.setText(1, 1, xMode == 0   ? "Wavelength [nm]"
                        : xMode == 1 ? "Frequency [THz]"
                        : xMode == 2 ? "Distance from Input Medium [nm]"
                                     : "");
    for (int j = 1; j <= rows; ++j)
        table.setNumber(j + 1, 1, curves.number(j, 1));
    const std::string unit = yUnit == 0 ? "[%]" : yUnit == 1 ? "[dB]" : yUnit == 3 ? "[V/m]" : "";
    const double sign = yUnit == 1 ? -1.0 : 1.0;

    const std::vector<std::string> labels = polarizationLabels(polarizationText);
    // The x heading and x column are already written at this point; without a returned range the
    // caller has nothing to copy.
    if (labels.empty() || (sides != 1 && sides != 2))
        return std::nullopt;
    // Phases (3 and 4) have no heading of their own; the field profile (5) is named as its axis.
    static const char* quantities[] = {"Reflectance", "Transmittance", "Absorptance", "", "", "Electric Field"};
    const bool named = (quantity >= 0 && quantity <= 2) || quantity == 5;
    std::vector<std::string> headers;
    const std::vector<std::string> sideLabels =
        sides == 1 ? std::vector<std::string>{""} : std::vector<std::string>{" FS", " SS", " BS"};
    // Sides form the outer loop: "SP" with two sides gives FS S, FS P, SS S, SS P, BS S, BS P, so
    // last is 7. "SPA" gives nine curves and last = 10, the final column cleared above.
    for (const std::string& side : sideLabels)
        for (const std::string& label : labels)
            headers.push_back(side + label);
    const int last = 1 + static_cast<int>(headers.size());
    for (int c = 2; c <= last; ++c) {
        // The test also guards the array index, since quantity comes straight from the sheet; an
        // unnamed quantity keeps blank headings but still gets its numbers.
        if (named)
            table.setText(1, c, quantities[quantity] + headers[static_cast<std::size_t>(c - 2)] + unit);
        for (int j = 1; j <= rows; ++j)
            table.setNumber(j + 1, c, sign * curves.number(j, c) + 0.0); // no "-0"
    }
    return GridSheet::Range{1, 1, rows + 1, last};
}

std::string missingReportMessage(const std::string& reportName)
{
    return "The Report ' " + reportName + " ' does not exist. Operation skipped.";
}

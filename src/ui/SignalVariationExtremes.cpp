/*
 * Picks the three smallest and three largest numeric results of one signal-analysis column, each
 * with its layer, as ready-made text for display. Captions and headers follow from the column
 * number. The rows are then gathered into value and layer pairs, sorted once, and read from both
 * ends of the sorted list.
 */
#include "ui/SignalVariationExtremes.h"

#include "common/NumberFormat.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kTsvColumn = 6; // TSV; 7 to 9 are the TSC windows

bool cellEmpty(const GridSheet& sheet, int row, int col)
{
    return sheet.isEmpty(row, col) || sheet.text(row, col) == " ";
}

} // namespace

SignalVariationExtremes signalVariationExtremes(const GridSheet& signalAnalysis, int layerCount, int column,
                                                const std::array<std::string, 3>& windowTexts)
{
    SignalVariationExtremes out;
    if (column == kTsvColumn) {
        out.caption = "Total Signal Variation (%)";
        out.minHeader = "Min TSV";
        out.maxHeader = "Max TSV";
    } else {
        // Columns 7, 8 and 9 take window texts 0, 1 and 2; the clamp keeps other column numbers
        // inside the array, so 12 would take text 2.
        out.caption =
            "Termination Signal Change (%) - Last " + windowTexts[std::clamp(column - 7, 0, 2)] + " sec";
        out.minHeader = "Min TSC";
        out.maxHeader = "Max TSC";
    }
    // Each value keeps its own layer, so equal values show the layers they belong to.
    struct Entry
    {
        double value;
        int layer;
    };
    std::vector<Entry> entries;
    // The row number is also the layer number. Blank and non-numeric cells are skipped, so there
    // may be fewer entries than layers.
    for (int row = 1; row <= layerCount; ++row) {
        double v = 0.0;
        if (!cellEmpty(signalAnalysis, row, column) && signalAnalysis.tryNumber(row, column, v))
            entries.push_back({v, row});
    }
    // Stable, so equal values stay in layer order: 0.5, 0.2, 0.5 on layers 1 to 3 give minimum
    // layers 2, 1, 3 and maximum layers 3, 1, 2.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.value < b.value; });
    const int m = static_cast<int>(entries.size());
    // With fewer than three entries the remaining cells keep their " ", and the same entry can
    // appear on both sides.
    for (int i = 0; i < std::min(m, 3); ++i) {
        out.minLayer[i] = std::to_string(entries[i].layer);
        out.minValue[i] = formatNumber(entries[i].value, "0.00");
        const Entry& big = entries[m - 1 - i];
        out.maxLayer[i] = std::to_string(big.layer);
        out.maxValue[i] = formatNumber(big.value, "0.00");
    }
    return out;
}

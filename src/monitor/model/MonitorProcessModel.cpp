/*
 * Prepares the grids of the monitor by laying its own headings, hidden columns and number formats
 * over those of the run sheet, and adds the error grid F1Book9. newMonitorProcessModel builds the
 * empty model and passes it through applyMonitorLayout, which can be run again for another layer
 * count. fillErrorAnalysisGrid copies from F1Book1 into F1Book9 and goes by RunLayerCount, so both
 * must be in place before it is called. monitorBandFill keeps no run state and works out a cell's
 * colour from its arguments alone.
 */
#include "monitor/model/MonitorProcessModel.h"

#include "plant/model/RunSheetRules.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Indexed from 0 while grid columns count from 1, so column 2 takes entry 1. The order must follow
// the ErrorCol numbers.
constexpr const char* kErrorHeadings[ErrorCol::Count] = {
    "Material",         "Xtal Th\r\n[nm]", "Random\r\nError",          "Error\r\n[%]",
    "Delta Th\r\n[nm]", "S/N [dB]",        "Scaled OM\r\nThick. [nm]", "Deposited\r\nTh [nm]",
    "Crystal TF",       "Optical TF",      "Design Th\r\n[nm]",        "Delta Des\r\nTh [nm]"};

// The monitor's own names of process-table columns where the run sheet labels them otherwise.
struct Heading
{
    int col;
    const char* text;
};
// Only columns whose title differs from the run sheet's need a row here; the others keep the
// heading they already have.
constexpr Heading kProcessHeadings[] = {
    {BasicCol::ParameterName, "Parameter"},
    {BasicCol::ParameterValue, "Value"},
    {BasicCol::SourceName, "Source"},
    {BasicCol::SourceMaterial, "Layer\r\nMaterial"},
    {BasicCol::ChipName, "Chip"},
    {BasicCol::LayerOpticalTooling, "Optical TF"},
    {BasicCol::LayerLineColor, "Line Color"},
    {BasicCol::SavedWavelength, "Open File\r\nFilter=Col6"},
};

} // namespace

// Formats chosen for the monitor's grids: thicknesses to 0.01 nm, wavelengths and ranges to 0.1 nm,
// tooling factors and gains to 0.001, rates to 0.1 A/s, counts and pattern numbers whole.
const std::array<MonitorColumnFormat, 27> kMonitorColumnFormats = {{
    {MonitorGrid::F1Book1, BasicCol::CrystalThickness, BasicCol::CrystalThickness, "0.00"},
    {MonitorGrid::F1Book1, BasicCol::MonitorWavelength, BasicCol::MonitorWavelength, "General"},
    {MonitorGrid::F1Book1, BasicCol::Qwot, BasicCol::Qwot, "0.000"},
    {MonitorGrid::F1Book1, BasicCol::DesignThickness, BasicCol::DesignThickness, "0.00"},
    {MonitorGrid::F1Book1, BasicCol::MaterialLambdaMin, BasicCol::MaterialLambdaMax, "0.0"},
    {MonitorGrid::F1Book1, BasicCol::SourceCrystalTooling, BasicCol::SourceOpticalTooling, "0.000"},
    {MonitorGrid::F1Book1, BasicCol::QuarterWaveThickness, BasicCol::QuarterWaveThickness, "0.00"},
    {MonitorGrid::F1Book1, BasicCol::LayerOpticalTooling, BasicCol::LayerOpticalTooling, "0.000"},
    {MonitorGrid::F1Book1, BasicCol::ScaledOMThickness, BasicCol::ScaledOMThickness, "0.00"},
    {MonitorGrid::F1Book2, ChipCol::Layer, ChipCol::Layer, "0"},
    {MonitorGrid::F1Book2, ChipCol::LayersOnChip, ChipCol::LayersOnChip, "0"},
    {MonitorGrid::F1Book2, ChipCol::LambdaMin, ChipCol::LambdaMax, "0.0"},
    {MonitorGrid::F1Book3, TermCol::FirstResult, TermCol::FirstResult, "0"},
    {MonitorGrid::F1Book3, TermCol::FirstResult + 3, TermCol::LastResult, "0.00"},
    {MonitorGrid::F1Book4, SignalCol::CrystalThickness, SignalCol::CrystalThickness, "0.00"},
    {MonitorGrid::F1Book4, SignalCol::Gain, SignalCol::Gain, "0.000"},
    {MonitorGrid::F1Book4, SignalCol::FirstResult, SignalCol::LastResult, "0.00"},
    {MonitorGrid::F1Book5, CrystalCol::Cumulative, CrystalCol::Cumulative, "0.00"},
    {MonitorGrid::F1Book5, CrystalCol::FirstXtalThickness, CrystalCol::FirstXtalThickness + 3, "0.00"},
    {MonitorGrid::F1Book6, SourceCol::CrystalThickness, SourceCol::CrystalThickness, "0.00"},
    {MonitorGrid::F1Book6, SourceCol::Pockets, SourceCol::Pocket, "0"},
    {MonitorGrid::F1Book6, SourceCol::Gas1Sccm, SourceCol::Gas2Sccm, "General"},
    {MonitorGrid::F1Book6, SourceCol::Sweep, SourceCol::SourceNumber, "0"},
    {MonitorGrid::F1Book7, CoDepCol::Pockets, CoDepCol::Pocket, "0"},
    {MonitorGrid::F1Book7, CoDepCol::Sweep, CoDepCol::SourceNumber, "0"},
    {MonitorGrid::F1Book8, CoDepCol::Pockets, CoDepCol::SourceNumber, "0"},
    {MonitorGrid::F1Book9, ErrorCol::CrystalThickness, ErrorCol::Count, "0.00"},
}};

// Reuses the const overload so the mapping exists once. Casting const away is valid because this
// overload is only reachable on a non-const model.
GridSheet& MonitorProcessModel::grid(MonitorGrid which)
{
    return const_cast<GridSheet&>(std::as_const(*this).grid(which));
}

// Returns a reference into this model, so it lives no longer than the model does. F1Book9 is the
// one grid held outside runSheet, and it is also the fallback after the switch.
const GridSheet& MonitorProcessModel::grid(MonitorGrid which) const
{
    switch (which) {
    case MonitorGrid::F1Book1:
        return runSheet.F1Book1;
    case MonitorGrid::F1Book2:
        return runSheet.F1Book2;
    case MonitorGrid::F1Book3:
        return runSheet.F1Book3;
    case MonitorGrid::F1Book4:
        return runSheet.F1Book4;
    case MonitorGrid::F1Book5:
        return runSheet.F1Book5;
    case MonitorGrid::F1Book6:
        return runSheet.F1Book6;
    case MonitorGrid::F1Book7:
        return runSheet.F1Book7;
    case MonitorGrid::F1Book8:
        return runSheet.F1Book8;
    case MonitorGrid::F1Book9:
        break;
    }
    return F1Book9;
}

// Looks only at rows 1 to RunLayerCount, so the answer is false until that count is set, even if
// the grid already holds chips.
bool MonitorProcessModel::anyMonitorChip() const
{
    for (int r = 1; r <= RunLayerCount; ++r)
        if (!chipCellEmpty(runSheet.F1Book1.text(r, BasicCol::MonitorChip)))
            return true;
    return false;
}

MonitorProcessModel newMonitorProcessModel()
{
    MonitorProcessModel model;
    model.runSheet = newRunSheetModel();
    for (int col = 1; col <= ErrorCol::Count; ++col)
        model.F1Book9.setColHeading(col, kErrorHeadings[col - 1]);
    model.F1Book9.setMaxCol(ErrorCol::Count);
    // Zero layers lets the minimum row counts decide: 24 rows for the run sheet's grids and 22 for
    // F1Book9.
    applyMonitorLayout(model, 0);
    return model;
}

// Sizes first and formats last, because the format ranges take their last row from the sheet. It
// sets no cell values and does not touch RunLayerCount, which the caller has to keep in step with
// the layers passed here.
void applyMonitorLayout(MonitorProcessModel& model, int layers)
{
    RunSheetModel& m = model.runSheet;
    const int rows = std::max(layers, kMonitorMinRows);
    for (GridSheet* sheet : m.pages())
        sheet->setMaxRow(rows);
    m.F1Book2.setMaxRow(rows);
    // The error grid has its own lower minimum, so short runs give it fewer rows than the others:
    // 10 layers make 22 rows here against 24 there, while 30 layers make 30 in both.
    model.F1Book9.setMaxRow(std::max(layers, kErrorAnalysisMinRows));

    // The process table shows the layer columns; the step marks, the parameter block and the
    // storage columns stay out of sight.
    GridSheet& basic = m.F1Book1;
    // Sets the flag for every column, hidden or shown, so visibility does not depend on the state
    // the run sheet left behind.
    for (int c = 1; c <= BasicCol::Count; ++c)
        basic.setColHidden(c,
                           c >= BasicCol::ParameterName || c == BasicCol::StepDown || c == BasicCol::StepUp);
    for (const Heading& h : kProcessHeadings)
        basic.setColHeading(h.col, h.text);
    // Column 11 of the crystal page is not used.
    m.F1Book5.setColHidden(CrystalCol::FirstSensorHead - 1, true);

    // Each format covers row 1 to the current last row, so rows added by a later resize need this
    // loop again.
    for (const MonitorColumnFormat& f : kMonitorColumnFormats) {
        GridSheet& sheet = model.grid(f.grid);
        sheet.setNumberFormat({1, f.firstCol, sheet.maxRow(), f.lastCol}, f.pattern);
    }
}

// Layers and machine sources share the rows of F1Book1 in different columns, so row k of a source
// has nothing to do with layer k. Each layer finds its source by comparing material names exactly.
// If no source row matches, the layer keeps its material and thickness but gets no tooling
// factors.
void fillErrorAnalysisGrid(MonitorProcessModel& model)
{
    const RunSheetModel& m = model.runSheet;
    GridSheet& errors = model.F1Book9;
    // Clearing first keeps values of a previous, longer run from showing below the new one.
    errors.clear();
    const bool optical = m.opticalMonitoring();
    const int sources = m.sourceRowCount();
    for (int r = 1; r <= model.RunLayerCount; ++r) {
        const std::string material = m.F1Book1.text(r, BasicCol::Material);
        errors.setText(r, ErrorCol::Material, material);
        if (!optical)
            continue;
        errors.setNumber(r, ErrorCol::CrystalThickness, m.F1Book1.number(r, BasicCol::CrystalThickness));
        // The first source row of the layer's material, as the process table's source match.
        for (int k = 1; k <= sources; ++k)
            if (m.F1Book1.text(k, BasicCol::SourceMaterial) == material) {
                errors.setNumber(r, ErrorCol::CrystalTooling,
                                 m.F1Book1.number(k, BasicCol::SourceCrystalTooling));
                errors.setNumber(r, ErrorCol::OpticalTooling,
                                 m.F1Book1.number(k, BasicCol::SourceOpticalTooling));
                // The first match wins when several sources hold the same material.
                break;
            }
    }
}

// Decides in a fixed order: the row must lie within the banded pairs, the grid must have an entry,
// and the column must be listed. Then odd rows are white, and even rows take the range-mark,
// accent or plain colour. In F1Book3, column 3 is 0xFFFFFF in row 1 and 0xDCDCFF in row 2, column
// 4 of row 2 gets the plain band fill, and column 2 gets none.
std::optional<unsigned> monitorBandFill(MonitorGrid grid, int row, int col, int basicMaxRow)
{
    struct Bands
    {
        MonitorGrid grid;
        std::initializer_list<int> banded;
        std::initializer_list<int> accents;
    };
    using G = MonitorGrid;
    // The lists only refer to their column numbers, which live as long as this static table. An
    // accent column has an effect only if it is also in the banded list. F1Book2 has no entry and
    // so never gets a fill.
    static const Bands kBands[] = {
        {G::F1Book1,
         {BasicCol::Material, BasicCol::CrystalThickness, BasicCol::MonitorChip, BasicCol::RangeMarker,
          BasicCol::MonitorWavelength, BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd},
         {BasicCol::MonitorWavelength}},
        {G::F1Book3, {1, 3, 4, 5, 6, 7, 8, 9}, {3, 8}},
        {G::F1Book4, {1, 3, 4, 5, 6, 7, 8, 9}, {SignalCol::Rate, SignalCol::FirstResult}},
        {G::F1Book5, {1, 3, 4, 5, 6, 7, 8, 9, 10}, {CrystalCol::Sensors, CrystalCol::XtalChange}},
        {G::F1Book6,
         {1, SourceCol::CrystalThickness, SourceCol::Source, SourceCol::Pocket, SourceCol::Gas1Sccm,
          SourceCol::Gas1Mbar, SourceCol::Gas2Sccm, SourceCol::Sweep, SourceCol::IADPower},
         {SourceCol::Pocket, SourceCol::Sweep, SourceCol::IADPower}},
        {G::F1Book7,
         {1, CoDepCol::Material, CoDepCol::Rate, CoDepCol::Source, CoDepCol::Pocket, CoDepCol::Sensor,
          CoDepCol::XtalChange, CoDepCol::Sweep},
         {CoDepCol::Rate, CoDepCol::Pocket, CoDepCol::XtalChange}},
        {G::F1Book8,
         {1, CoDepCol::Material, CoDepCol::Rate, CoDepCol::Source, CoDepCol::Pocket, CoDepCol::Sensor,
          CoDepCol::XtalChange, CoDepCol::Sweep},
         {CoDepCol::Rate, CoDepCol::Pocket, CoDepCol::XtalChange}},
        {G::F1Book9, {1, 2, 3, 5, 6}, {3}},
    };
    // Bands come in pairs of rows, so an odd last row stays unfilled: 25 rows give 12 pairs and
    // stop at row 24. F1Book9 gets at least 11 pairs, enough for its minimum of 22 rows, where 21
    // / 2 would stop at row 20.
    const int pairs = grid == G::F1Book9 && basicMaxRow <= 21 ? 11 : basicMaxRow / 2;
    if (row < 1 || row > 2 * pairs)
        return std::nullopt;
    for (const Bands& b : kBands) {
        if (b.grid != grid)
            continue;
        if (std::find(b.banded.begin(), b.banded.end(), col) == b.banded.end())
            return std::nullopt;
        if (row % 2 == 1)
            return 0xFFFFFFu;
        // Tested before the accents so that the range-mark column keeps its own colour.
        if (grid == G::F1Book1 && col == BasicCol::RangeMarker)
            return 0x8080FFu;
        if (std::find(b.accents.begin(), b.accents.end(), col) != b.accents.end())
            return 0xDCDCFFu;
        return kRunSheetBandEvenFill;
    }
    return std::nullopt;
}

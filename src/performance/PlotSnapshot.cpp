/*
 * Stores the design behind a plot in a snapshot sheet and restores a window's curves from its data
 * sheet. prepareSnapshotSheet writes the headings once, and takeSnapshot then replaces the values
 * for a new computation without touching row 39. Cell positions are the contract with readers:
 * distanceAxis, for example, takes layer thicknesses from column 5. ReloadWindowCurves works on
 * the other sheet and uses curveColumns to learn which column holds which curve.
 */
#include "performance/PlotSnapshot.h"

#include "performance/PlotSeries.h"

#include "common/GridSheet.h"
#include "core/vurazo/DesignState.h"
#include "performance/PlotState.h"

#include <algorithm>

namespace {

constexpr const char* kColumnHeadings[] = {"Des Data", "LMAT[1,k]", "NDWL[1,k]", "THD[1,k]", "THN[1,k]",
                                           "THO[1,k]", "LMAT[2,k]", "NDWL[2,k]", "THD[2,k]", "THN[2,k]",
                                           "THO[2,k]", "THD[S1]",   "THN[S1]",   "THO[S1]",  "THD[S2]",
                                           "THN[S2]",  "THO[S2]"};

void writeLayers(GridSheet& snapshot, const DesignState& st, int side)
{
    // Each side owns five adjacent columns, starting at 2 or 7. The physical thickness lands in
    // first + 3, which is column 5 for side 1.
    const int first = side == 1 ? 2 : 7;
    // Layers are counted from 1, so the last usable index is kLayerRows - 1. A negative count
    // writes no rows.
    const int count = std::clamp(st.LayerCount[side], 0, kLayerRows - 1);
    for (int i = 1; i <= count; ++i) {
        snapshot.setText(i, first, st.LayerMaterial[side][i]);
        snapshot.setNumber(i, first + 1, st.LayerN[side][i]);
        snapshot.setNumber(i, first + 2, st.LayerPhaseThickness[side][i]);
        snapshot.setNumber(i, first + 3, st.LayerPhysicalThickness[side][i]);
        snapshot.setNumber(i, first + 4, st.LayerOpticalThickness[side][i]);
    }
}

} // namespace

void prepareSnapshotSheet(GridSheet& snapshot)
{
    for (int c = 0; c < static_cast<int>(std::size(kColumnHeadings)); ++c)
        snapshot.setColHeading(c + 1, kColumnHeadings[c]);
    snapshot.setRowHeading(39, "DS_Ser");
    for (int i = 1; i <= 10; ++i)
        snapshot.setRowHeading(40 + i, "DS[" + std::to_string(i) + "]");
    snapshot.setNumber(39, 1, 1);
}

void takeSnapshot(GridSheet& snapshot, const DesignState& st)
{
    // The larger of the two sides' row counts is used, so the longer stack is cleared completely.
    // This must come before writeLayers, and it also removes the second side when a one-sided
    // design follows a two-sided one. Column 1 is left out because its rows are overwritten below.
    const int previousRows = std::max(snapshot.lastUsedRow(2), snapshot.lastUsedRow(7));
    if (previousRows > 0)
        snapshot.clearRange({1, 2, previousRows, 11});
    // The position in this list fixes the row: entry i goes to row 3 + i, so the 24 entries fill
    // rows 3..26 and SideCount, entry 10, lands in row 13. Inserting or removing an entry shifts
    // the rows after it and breaks the join with row 27. The attenuation pair is stored minimum
    // first, unlike the other ranges.
    const double values[] = {st.DesignWavelength,
                             st.DesignFrequency,
                             st.LambdaMax,
                             st.LambdaMin,
                             st.FrequencyMax,
                             st.FrequencyMin,
                             st.MagnitudeMax,
                             st.MagnitudeMin,
                             st.AttenuationMin,
                             st.AttenuationMax,
                             double(st.SideCount),
                             double(st.LayerCount[1]),
                             double(st.LayerCount[2]),
                             double(st.ThicknessUnit),
                             double(st.PlotQuantity),
                             double(st.XAxisMode),
                             double(st.YAxisMode),
                             double(st.XAxisAuto),
                             double(st.YAxisAuto),
                             double(st.YAxisDivisions),
                             double(st.XAxisDivisions),
                             double(st.PolarizationChoice),
                             0.0,
                             0.0};
    snapshot.setNumber(1, 1, st.DesignAOI);
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
        snapshot.setNumber(3 + i, 1, values[i]);
    snapshot.setText(27, 1, st.IncidentMediumName);
    snapshot.setText(28, 1, st.SubstrateName);
    snapshot.setText(29, 1, st.ExitMediumName);
    snapshot.setNumber(30, 1, st.IncidentIndexAtDWL);
    snapshot.setNumber(31, 1, st.SubstrateIndexAtDWL);
    snapshot.setNumber(32, 1, st.EFieldFirstLayer);
    snapshot.setNumber(33, 1, st.EFieldLastLayer);
    snapshot.setNumber(34, 1, st.EFieldInputMedium);
    snapshot.setNumber(35, 1, st.EFieldSubstrate);
    snapshot.setNumber(36, 1, st.EFieldYMax);
    snapshot.setNumber(37, 1, st.EFieldYMin);
    snapshot.setNumber(38, 1, st.EFieldComponent);
    writeLayers(snapshot, st, 1);
    if (st.SideCount == 2)
        writeLayers(snapshot, st, 2);
}

// Stored curves are packed without gaps, block by block. For "SP" with two sides, curves 1 and 2
// are in columns 2 and 3, curves 4 and 5 in 4 and 5, curves 7 and 8 in 6 and 7, and the rest are
// 0. For "A" with one side, curve 3 is in column 2.
void curveColumns(const std::string& text, int sideCount, int (&column)[10])
{
    std::fill(std::begin(column), std::end(column), 0);
    const auto pols = plottedPolarizations(text);
    int count = 0;
    int order[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p)
        if (pols[p])
            order[count++] = p;
    for (int i = 0; i < count; ++i) {
        const int q = order[i];
        column[1 + q] = 2 + i;
        if (sideCount == 2) {
            column[4 + q] = 2 + count + i;
            column[7 + q] = 2 + 2 * count + i;
        }
    }
}

void ReloadWindowCurves(const GridSheet& dataSheet, const std::string& polarizationText, int sideCount,
                        int pointCount, DesignState& state, PlotState& plot)
{
    state.PolarizationText = polarizationText;
    state.SideCount = sideCount;
    int column[10];
    curveColumns(polarizationText, sideCount, column);
    // The clamp keeps the index within the points the curve arrays are meant to hold. Points
    // beyond rows, and curves whose column is 0, keep their old values in plot.
    const int rows = std::clamp(pointCount, 0, kMaxPoints);
    for (int i = 1; i <= rows; ++i) {
        plot.PlotCurveData[0][i] = dataSheet.number(i, 1);
        for (int c = 1; c <= 9; ++c)
            if (column[c] != 0)
                plot.PlotCurveData[c][i] = dataSheet.number(i, column[c]);
    }
}

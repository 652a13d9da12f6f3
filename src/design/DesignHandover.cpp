/*
 * Copies the design from its data sheet and the window's values into the shared DesignState, and
 * packs the two layer grids so that their rows match the layer numbers used there. The sheet links
 * the two jobs: organizing a design writes the layer counts to it, and publishing the parameters
 * reads those counts back into LayerCount. Organize first, therefore, or publishing puts older
 * counts over the fresh ones. A design read from a file takes a narrower path that sets angles,
 * wavelength, ranges and media names only.
 */
#include "design/DesignHandover.h"

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "design/DesignDataSheet.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

void publishRanges(const DesignDataSheet& data, DesignState& state)
{
    state.DesignFrequency = data.value(DesignRows::FreqDes);
    state.LambdaMax = data.value(DesignRows::LambMax);
    state.LambdaMin = data.value(DesignRows::LambMin);
    state.FrequencyMax = data.value(DesignRows::FreqMax);
    state.FrequencyMin = data.value(DesignRows::FreqMin);
    state.MagnitudeMax = data.value(DesignRows::MagnMAX);
    state.MagnitudeMin = data.value(DesignRows::MagnMIN);
    state.AttenuationMin = data.value(DesignRows::AttenMIN);
    state.AttenuationMax = data.value(DesignRows::AttenMAX);
}

// Halves round away from zero, so a cell holding 2.5 gives 3 and -2.5 gives -3.
int rounded(const DesignDataSheet& data, int row)
{
    return static_cast<int>(std::lround(data.value(row)));
}

} // namespace

void publishDesignParameters(const DesignDataSheet& data, const DesignWindowValues& window,
                             DesignState& state)
{
    // These seven are held in locals and stored at the end because integer() can throw. Moving one
    // of the reads down among the assignments would let a bad cell leave the state half updated.
    const int sideCount = data.integer(DesignRows::NSU);
    const int firstCount = data.integer(DesignRows::Counter1);
    const int secondCount = data.integer(DesignRows::Counter2);
    const int unit = data.integer(DesignRows::TH);
    const int quantity = data.integer(DesignRows::RTA);
    const int xMode = data.integer(DesignRows::WF);
    const int yMode = data.integer(DesignRows::IA);

    state.DesignAOI = window.aoiDeg;
    state.DesignAOIRad = window.aoiDeg * kDegToRad;
    state.DesignAOR = window.aorDeg;
    state.DesignWavelength = window.dwlNm;
    state.DesignWavelengthUm = window.dwlNm / 1000.0;
    state.DesignWavelengthEdit = window.dwlNm;
    publishRanges(data, state);
    state.SubstrateIndexAtDWL = data.value(DesignRows::RISDWL);
    state.EFieldFirstLayer = rounded(data, DesignRows::JvSEFL);
    state.EFieldLastLayer = rounded(data, DesignRows::JvSELL);
    state.EFieldInputMedium = rounded(data, DesignRows::CB1);
    state.EFieldSubstrate = rounded(data, DesignRows::CB2);
    state.EFieldYMax = data.value(DesignRows::JvEdit18);
    state.EFieldYMin = data.value(DesignRows::JvEdit19);
    state.EFieldComponent = rounded(data, DesignRows::RG1);
    state.SkipSubstrateAbsorptionTest = window.skipSubstrateAbsorptionTest;
    state.SubstrateThickness = window.substrateThicknessMm;
    state.YAxisDivisions = 10;
    state.XAxisDivisions = 10;
    // The sheet holds nanometres and these two fields micrometres: 400 becomes 0.4.
    state.LambdaMinUm = data.value(DesignRows::LambMin) / 1000.0;
    state.LambdaMaxUm = data.value(DesignRows::LambMax) / 1000.0;
    state.SideCount = sideCount;
    state.LayerCount[1] = firstCount;
    state.LayerCount[2] = secondCount;
    state.ThicknessUnit = unit;
    state.PlotQuantity = quantity;
    state.XAxisMode = xMode;
    state.YAxisMode = yMode;
    state.XAxisAuto = window.xAxisAuto;
    state.YAxisAuto = window.yAxisAuto;
}

// Leaves LambdaMinUm, LambdaMaxUm, the layer counts and the axis settings as they were;
// publishDesignParameters sets those.
void publishReadDesignParameters(const DesignDataSheet& data, DesignState& state)
{
    state.DesignAOI = data.value(DesignRows::AOI);
    state.DesignAOIRad = state.DesignAOI * kDegToRad;
    state.DesignAOR = data.value(DesignRows::AOR);
    state.DesignWavelength = data.value(DesignRows::DWL);
    state.DesignWavelengthUm = state.DesignWavelength / 1000.0;
    state.DesignWavelengthEdit = state.DesignWavelength;
    publishRanges(data, state);
    state.IncidentMediumName = materialEntryName(data.textValue(DesignRows::RIIMS));
    state.SubstrateName = materialEntryName(data.textValue(DesignRows::RISS));
    state.ExitMediumName = materialEntryName(data.textValue(DesignRows::RIOMS));
}

OrganizedSide organizeLayerGrid(GridSheet& grid, int side, DesignState& state, int scanRows)
{
    const bool wasProtected = grid.isProtected();
    grid.setProtected(false);
    int empty = 0;
    // One downward scan packs the grid in place. With row 2 empty and rows 1 and 3 filled, r = 3
    // finds empty = 1 and moves to d = 2. The target row has already been scanned, so no unread
    // layer is overwritten.
    for (int r = 1; r <= scanRows; ++r) {
        if (grid.isEmpty(r, LayerColumns::Layer)) {
            ++empty;
            continue;
        }
        const int d = r - empty;
        if (empty > 0) {
            for (const int c : {LayerColumns::Layer, LayerColumns::Material, LayerColumns::Optim}) {
                grid.setText(d, c, grid.text(r, c));
                grid.clearCell(r, c);
            }
            for (int c = LayerColumns::N; c <= LayerColumns::FWOT; ++c) {
                grid.setNumber(d, c, grid.number(r, c));
                grid.clearCell(r, c);
            }
            formatThicknessCells(grid, d);
        } else {
            formatThicknessCells(grid, r);
            for (int c = LayerColumns::N; c <= LayerColumns::FWOT; ++c)
                grid.setNumber(r, c, grid.number(r, c));
        }
        // Reads go to row d, since row r is already cleared if the layer moved. Rows past
        // kLayerRows are still packed and counted in the grid, but not copied to the state.
        if (d <= kLayerRows) {
            state.LayerMaterial[side][d] = materialEntryName(grid.text(d, LayerColumns::Material));
            state.LayerPhaseThickness[side][d] = grid.number(d, LayerColumns::Phase);
            state.LayerPhysicalThickness[side][d] = grid.number(d, LayerColumns::Physical);
            state.LayerOpticalThickness[side][d] = grid.number(d, LayerColumns::FWOT);
            // Only the exact text "No" switches optimization off; an empty cell counts as 1.
            state.LayerOptimize[side][d] = grid.text(d, LayerColumns::Optim) == "No" ? 0 : 1;
        }
    }

    OrganizedSide result;
    result.layerCount = scanRows - empty;
    state.LayerCount[side] = result.layerCount;
    // Numbering waits until the scan is over, because moved rows still carry their old number and
    // the scan uses that column to recognise a layer.
    for (int i = 1; i <= result.layerCount; ++i) {
        grid.setNumber(i, LayerColumns::Layer, i);
        result.totalPhysicalNm += grid.number(i, LayerColumns::Physical);
        if (i <= kLayerRows)
            state.LayerN[side][i] = grid.number(i, LayerColumns::N);
    }
    // Also removes leftovers in rows that had no layer number but other cells filled. Without an
    // empty row the range would start beyond scanRows, hence the test.
    if (result.layerCount < scanRows)
        grid.clearRange({result.layerCount + 1, LayerColumns::Layer, scanRows, LayerColumns::Optim});
    grid.setProtected(wasProtected);
    return result;
}

// The side numbers 1 and 2 index the state arrays and match the Counter1 and Counter2 rows.
OrganizedDesign organizeDesignLayers(GridSheet& firstSide, GridSheet& secondSide, DesignDataSheet& data,
                                     DesignState& state, int scanRows)
{
    OrganizedDesign result;
    result.first = organizeLayerGrid(firstSide, 1, state, scanRows);
    data.setInteger(DesignRows::Counter1, result.first.layerCount);
    result.second = organizeLayerGrid(secondSide, 2, state, scanRows);
    data.setInteger(DesignRows::Counter2, result.second.layerCount);
    return result;
}

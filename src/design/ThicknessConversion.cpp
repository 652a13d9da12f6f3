/*
 * Recomputes index, absorption and thickness values for the layer tables of both sides after a
 * change of angle or design wavelength. Thickness_Conversion_FS_SS works in two passes:
 * evaluateSide reads a grid and collects results without touching it, then writeSide puts them
 * into the cells and sums the physical thicknesses. Between the passes the design state takes the
 * new angle and wavelength. Each layer goes through convertLayerThicknesses, which derives the
 * effective index and lets convertFromUnit pick the stored form the other two are computed from.
 */
#include "design/ThicknessConversion.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "design/DesignDataSheet.h"
#include "design/LayerGrid.h"
#include "design/MediaChecks.h"

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace {

// Applied where a formula multiplies by f, so that the phase uses the same lower bound as the
// opposite conversion.
double floored(double f)
{
    return f < kMinEffectiveIndex ? kMinEffectiveIndex : f;
}

struct LayerValues
{
    double n = 0.0;
    double k = 0.0;
    LayerThicknesses thicknesses;
};

// n, k and thicknesses of rows 1..count, every material loaded first so that nothing is written
// when one of them cannot be used.
std::vector<LayerValues> evaluateSide(const GridSheet& grid, int count, int unit, double n0, double aoiDeg,
                                      double dwlNm, MaterialModel& model, const DataFolders& folders)
{
    // One entry per material name, so a stack that alternates two materials over forty rows loads
    // two files, not forty.
    std::map<std::string, MaterialModel::NK> evaluated;
    std::vector<LayerValues> values;
    for (int i = 1; i <= count; ++i) {
        const std::string name = materialEntryName(grid.text(i, LayerColumns::Material));
        auto it = evaluated.find(name);
        if (it == evaluated.end()) {
            loadLibraryEntry(model, folders.MaterialFilesFolder, name, LibraryKind::Material);
            // The model takes micrometres: 550 nm is passed as 0.55.
            model.evaluate(dwlNm / 1000.0);
            // n and k are copied out at once, because the shared model is reused for the next
            // material.
            it = evaluated.emplace(name, MaterialModel::NK{model.MaterialN, model.MaterialK}).first;
        }
        LayerValues v;
        v.n = it->second.n;
        v.k = it->second.k;
        // The order must follow the members of LayerThicknesses: phase, physical, FWOT.
        const LayerThicknesses stored{grid.number(i, LayerColumns::Phase),
                                      grid.number(i, LayerColumns::Physical),
                                      grid.number(i, LayerColumns::FWOT)};
        v.thicknesses =
            convertLayerThicknesses(unit, stored, v.n, v.k, n0, aoiDeg, dwlNm).value_or(LayerThicknesses{});
        values.push_back(v);
    }
    return values;
}

double writeSide(GridSheet& grid, const std::vector<LayerValues>& values)
{
    double total = 0.0;
    for (std::size_t j = 0; j < values.size(); ++j) {
        // Element 0 belongs to row 1, matching the loop in evaluateSide.
        const int row = static_cast<int>(j) + 1;
        const LayerValues& v = values[j];
        grid.setNumber(row, LayerColumns::N, v.n);
        grid.setNumber(row, LayerColumns::K, v.k);
        grid.setNumber(row, LayerColumns::Phase, v.thicknesses.phaseDeg);
        grid.setNumber(row, LayerColumns::Physical, v.thicknesses.physicalNm);
        grid.setNumber(row, LayerColumns::FWOT, v.thicknesses.fwot);
        formatThicknessCells(grid, row);
        total += v.thicknesses.physicalNm;
    }
    return total;
}

} // namespace

LayerThicknesses thicknessesFromPhase(double phaseDeg, double lambdaNm, double f, double n)
{
    const double physical = physicalFromPhase(phaseDeg, lambdaNm, f);
    return {phaseDeg, physical, physical / (lambdaNm / n)};
}

LayerThicknesses thicknessesFromPhysical(double physicalNm, double lambdaNm, double f, double n)
{
    // With 100 nm at 500 nm and f = n = 1.5 the phase is 108 degrees and the FWOT 0.3. Only the
    // phase depends on f, and so on the angle; the FWOT uses the plain index n.
    return {360.0 * physicalNm * floored(f) / lambdaNm, physicalNm, physicalNm / (lambdaNm / n)};
}

LayerThicknesses thicknessesFromFwot(double fwot, double lambdaNm, double f, double n)
{
    // A quarter wave, 0.25 at 550 nm with n = 1.375, gives 100 nm, and a phase of 90 degrees when
    // f equals n.
    const double physical = fwot * lambdaNm / n;
    return {360.0 * physical * floored(f) / lambdaNm, physical, fwot};
}

std::optional<LayerThicknesses> convertFromUnit(int unit, const LayerThicknesses& stored, double lambdaNm,
                                                double f, double n)
{
    switch (unit) {
    case kPhaseUnit:
        return thicknessesFromPhase(stored.phaseDeg, lambdaNm, f, n);
    case kPhysicalUnit:
        return thicknessesFromPhysical(stored.physicalNm, lambdaNm, f, n);
    case kFwotUnit:
        return thicknessesFromFwot(stored.fwot, lambdaNm, f, n);
    default:
        return std::nullopt;
    }
}

std::optional<LayerThicknesses> convertLayerThicknesses(int unit, const LayerThicknesses& stored, double n,
                                                        double k, double n0, double aoiDeg, double lambdaNm)
{
    // EffectiveIndex is given the angle in radians, while aoiDeg is in degrees.
    const double f = EffectiveIndex(n, k, n0, aoiDeg * std::numbers::pi / 180.0);
    return convertFromUnit(unit, stored, lambdaNm, f, n);
}

SideTotals Thickness_Conversion_FS_SS(GridSheet& firstSide, GridSheet& secondSide,
                                      const DesignDataSheet& data, double aoiDeg, double dwlNm,
                                      DesignState& state, MaterialModel& model, const DataFolders& folders)
{
    const int unit = data.integer(DesignRows::TH);
    const double n0 = data.value(DesignRows::RIIDWLS1);
    // Both sides are evaluated before the state changes, so an exception from either one also
    // leaves the old angle and wavelength in place.
    const auto first = evaluateSide(firstSide, state.LayerCount[1], unit, n0, aoiDeg, dwlNm, model, folders);
    const auto second =
        evaluateSide(secondSide, state.LayerCount[2], unit, n0, aoiDeg, dwlNm, model, folders);
    state.DesignAOI = aoiDeg;
    state.DesignAOIRad = aoiDeg * std::numbers::pi / 180.0;
    state.DesignWavelength = dwlNm;
    // Each grid's own protection is remembered, since one may be protected and the other not; both
    // are put back after writing.
    const bool firstProtected = firstSide.isProtected();
    const bool secondProtected = secondSide.isProtected();
    firstSide.setProtected(false);
    secondSide.setProtected(false);
    // Braced initialisation runs left to right, so the first side is written before the second.
    SideTotals totals{writeSide(firstSide, first), writeSide(secondSide, second)};
    firstSide.setProtected(firstProtected);
    secondSide.setProtected(secondProtected);
    return totals;
}

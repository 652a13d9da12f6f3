/*
 * Turns a design into spectra: computeSpectrum checks the input, builds the wavelength grid and,
 * one side after the other, loads indices, sets angles and thicknesses and has MatrixPoints fill
 * the result arrays. The steps hand their data on through the shared EngineState, so their order
 * matters: side 1 leaves the incident index and the sines in the substrate that side 2 needs. With
 * two coated sides, an extra pass looks at side 1 from the substrate, and the sides are then
 * combined as intensities. Grid points and layers count from 1.
 */
#include "core/vurazo/SpectralSweep.h"

#include "core/vurazo/EffectiveIndex.h"
#include "core/vurazo/EngineErrors.h"
#include "core/vurazo/Matrix.h"

#include "common/ScopeExit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

namespace {

constexpr double kLightSpeed = 299792.458; // um THz, with the x 1000 of the grid formulas

using Library = MaterialLookup::Library;

// Keeps buildGrid's division by count - 1 away from zero and the point and layer indexes within
// their limits. SideCount is clamped to 1..2 here, and only the bounds of the axis mode in use are
// tested, so the other pair may hold anything.
void checkInput(const DesignState& st)
{
    if (st.PointCount < 2)
        throw EngineInputError("The spectral sweep needs at least 2 points.");
    if (st.PointCount > kMaxPoints - 1)
        throw EngineInputError("The spectral sweep takes at most 1001 points.");
    for (int side = 1; side <= std::min(std::max(st.SideCount, 1), 2); ++side)
        if (st.LayerCount[side] < 0 || st.LayerCount[side] > kMaxDesignLayers)
            throw EngineInputError("A coated side holds at most 1000 layers.");
    if (st.XAxisMode == 1 && (st.FrequencyMin <= 0.0 || st.FrequencyMax <= 0.0))
        throw EngineInputError("The frequency range must lie above 0 THz.");
    if (st.XAxisMode != 1 && (st.LambdaMinUm <= 0.0 || st.LambdaMaxUm <= 0.0))
        throw EngineInputError("The wavelength range must lie above 0 nm.");
}

// Points are evenly spaced in the quantity of the axis mode. In frequency mode the step runs from
// FrequencyMax to FrequencyMin, so wavelengths still ascend: 400 to 800 THz with 5 points gives a
// step of -100 THz, from 800 THz (0.3747 um) to 400 THz (0.7495 um).
void buildGrid(EngineState& st)
{
    const int count = st.PointCount;
    if (st.XAxisMode == 1) {
        st.PointStep = (st.FrequencyMin - st.FrequencyMax) / (count - 1);
        for (int m = 1; m <= count; ++m)
            st.GridWavelengthUm[m] = kLightSpeed / ((st.FrequencyMax + (m - 1) * st.PointStep) * 1000.0);
        return;
    }
    st.PointStep = (st.LambdaMaxUm - st.LambdaMinUm) / (count - 1);
    for (int m = 1; m <= count; ++m)
        st.GridWavelengthUm[m] = st.LambdaMinUm + (m - 1) * st.PointStep;
}

// Media and layers of side e at every grid point (and the layers at the design wavelength).
void loadSide(EngineState& st, MaterialLookup& materials, int e)
{
    const int count = st.PointCount;
    const int layers = st.LayerCount[e];
    const std::string& entry = e == 1 ? st.IncidentMediumName : st.SubstrateName;
    const std::string& exit = e == 1 ? st.SubstrateName : st.ExitMediumName;
    const double* grid = st.GridWavelengthUm.data();
    evaluateEntry(materials, Library::Substrates, entry, grid, count, st.EntryMediumN.data(),
                  st.EntryMediumK.data());
    double n = 0.0, k = 0.0;
    // nkAt takes no name and answers for the entry loaded last, so this must stay between the
    // evaluations of the entry and the exit medium.
    materials.nkAt(st.DesignWavelengthUm, n, k);
    if (e == 1)
        st.IncidentIndexAtDWL = n;
    // The exit medium takes the table row just after the last layer; with no layers that is row 1.
    evaluateEntry(materials, Library::Substrates, exit, grid, count, st.NTable[layers + 1],
                  st.KTable[layers + 1]);
    for (int i = 1; i <= layers; ++i) {
        const std::string& name = st.LayerMaterial[e][i];
        int first = i;
        // A material used again copies the row of its first layer instead of being evaluated anew:
        // for materials A, B, A, layer 3 copies layer 1.
        for (int j = 1; j < i; ++j)
            if (st.LayerMaterial[e][j] == name) {
                first = j;
                break;
            }
        if (first == i) {
            evaluateEntry(materials, Library::Materials, name, grid, count, st.NTable[i], st.KTable[i]);
            materials.nkAt(st.DesignWavelengthUm, st.LayerN[e][i], st.LayerK[e][i]);
        } else {
            std::copy_n(st.NTable[first], count + 1, st.NTable[i]);
            std::copy_n(st.KTable[first], count + 1, st.KTable[i]);
            st.LayerN[e][i] = st.LayerN[e][first];
            st.LayerK[e][i] = st.LayerK[e][first];
        }
    }
}

// Makes the exit medium in the given row the entry medium and the reverse. A second call with the
// same row undoes the first.
void exchangeMedia(EngineState& st, int row)
{
    for (int m = 1; m <= st.PointCount; ++m) {
        std::swap(st.EntryMediumN[m], st.NTable[row][m]);
        std::swap(st.EntryMediumK[m], st.KTable[row][m]);
    }
}

// The first side seen from the substrate: its reflectance into side slot 3.
void reversePass(EngineState& st, double theta)
{
    const int l1 = st.LayerCount[1];
    const int count = st.PointCount;
    bool include[kMaxPoints + 1] = {};
    for (int m = 1; m <= count; ++m) {
        const double nSub = st.NTable[l1 + 1][m];
        // Snell's law from the incident medium into the substrate. The sine is also kept in
        // SnellSine, where side 2 and substrateTransmittance read it later.
        const double s = std::sin(theta) * quotient(st.EntryMediumN[m], nSub);
        st.MediumSine[m] = s;
        st.SnellSine[m] = s;
        // At a sine of 1 or more no wave propagates in the substrate: the point is left out of the
        // matrix pass, its reflectance is set to 0, and the square root and division below are
        // never reached.
        include[m] = s < 1.0;
        if (!include[m]) {
            for (int pol = kPolS; pol <= kPolMean; ++pol)
                st.SpectralResults[pol][kQtyR][3][m] = 0.0;
            continue;
        }
        const double c = std::sqrt(1.0 - s * s);
        st.EntryAdmittanceS[m] = nSub * c;
        st.EntryAdmittanceP[m] = nSub / c;
    }
    exchangeMedia(st, l1 + 1);
    reverseLayers(st, 1, l1, true);
    MatrixPoints(st, 1, count, include);
    // MatrixPoints has written to side slot 1, which the forward pass fills again, so the values
    // move to slot 3 now.
    for (int m = 1; m <= count; ++m)
        if (include[m])
            for (int pol = kPolS; pol <= kPolMean; ++pol)
                st.SpectralResults[pol][kQtyR][3][m] = st.SpectralResults[pol][kQtyR][1][m];
    // Both operations are their own inverse; repeating them restores the media and the layer order
    // for the forward pass.
    exchangeMedia(st, l1 + 1);
    reverseLayers(st, 1, l1, true);
}

// Side 1 is entered at the angle theta, side 2 at the angle inside the substrate that reversePass
// stored. For side 2, loadSide has already made the substrate the entry medium. Points whose sine
// is 1 or more are skipped, as their cosine would not be real.
void forwardEntryValues(EngineState& st, int e, double theta)
{
    for (int m = 1; m <= st.PointCount; ++m) {
        double s = std::sin(theta);
        double c = std::cos(theta);
        if (e == 2) {
            if (st.SnellSine[m] >= 1.0)
                continue;
            s = st.SnellSine[m];
            c = std::sqrt(1.0 - s * s);
        }
        st.MediumSine[m] = s;
        st.EntryAdmittanceS[m] = st.EntryMediumN[m] * c;
        st.EntryAdmittanceP[m] = st.EntryMediumN[m] / c;
    }
}

// Derives physical thicknesses in nm from phase thickness (unit 0) or optical thickness in waves
// (unit 2); with another unit they stay as entered. Example: 0.25 waves at 550 nm with n = 2 gives
// 68.75 nm. It needs the design-wavelength indices from loadSide and the angle from
// setIncidenceAngles.
void convertThicknesses(EngineState& st, int e)
{
    const double dwlNm = st.DesignWavelengthUm * 1000.0;
    for (int i = 1; i <= st.LayerCount[e]; ++i) {
        const double n = st.LayerN[e][i];
        const double k = st.LayerK[e][i];
        if (st.ThicknessUnit == 0) {
            // Slot 0 lies outside the grid points 1..count, so this sine does not disturb theirs.
            st.MediumSine[0] = std::sin(st.PhaseThicknessAngle) * st.IncidentIndexAtDWL;
            // The design window's conversion, floor included: a lossless layer beyond its
            // critical angle keeps the thickness the window shows.
            const double ne = EffectiveIndex(n, k, st.IncidentIndexAtDWL, st.PhaseThicknessAngle);
            st.LayerPhysicalThickness[e][i] = physicalFromPhase(st.LayerPhaseThickness[e][i], dwlNm, ne);
        } else if (st.ThicknessUnit == 2) {
            st.LayerPhysicalThickness[e][i] = quotient(st.LayerOpticalThickness[e][i] * dwlNm, n);
        }
    }
}

// Codes 1 and 4 read the T slot, 2 the A slot, and the rest, 3 included, the R slot.
int quantitySlot(int plotQuantity)
{
    return plotQuantity == 1 || plotQuantity == 4 ? kQtyT : plotQuantity == 2 ? kQtyA : kQtyR;
}

// The two coated sides through the substrate of internal transmittance x, as a fraction:
// quantity 0 R, 1 T, 2 A.
double bothSides(const EngineState& st, int quantity, int pol, int m, double x)
{
    const auto& res = st.SpectralResults;
    const double r1 = res[pol][kQtyR][1][m], t1 = res[pol][kQtyT][1][m];
    const double r2 = res[pol][kQtyR][2][m], t2 = res[pol][kQtyT][2][m];
    const double r1b = res[pol][kQtyR][3][m];
    // Sums the endless round trips between the two coatings as a geometric series. With all
    // reflectances 0.04, transmittances 0.96 and x = 1, d is 0.9984, R is 0.0769 and T is 0.9231,
    // which add up to 1.
    const double d = 1.0 - x * x * r1b * r2;
    if (quantity == 0)
        return r1 + quotient(t1 * t1 * x * x * r2, d);
    if (quantity == 1)
        return quotient(t1 * t2 * x, d);
    return 1.0 - (r1 + quotient(t1 * t1 * x * x * r2 + t1 * t2 * x, d));
}

// Internal transmittance of the substrate at point m as the second side's pass sees it.
double substrateTransmittance(const EngineState& st, int m)
{
    const double s = st.SnellSine[m];
    if (s >= 1.0)
        return 0.0; // no light enters the substrate
    // Absorption counts only when this flag is set; otherwise the substrate passes everything.
    if (!st.SkipSubstrateAbsorptionTest)
        return 1.0;
    // Beer-Lambert decay with 4 pi k / lambda, the path lengthened by 1 / cosine. The factor 1000
    // takes the thickness from mm to um. EntryMediumK holds the substrate's k here because side 2
    // was loaded last. Example: k = 1e-6, 1 mm, 0.5 um at normal incidence gives exp(-0.0251) =
    // 0.975.
    return std::exp(-4.0 * std::numbers::pi * st.EntryMediumK[m] * st.SubstrateThickness * 1000.0 /
                    (st.GridWavelengthUm[m] * std::sqrt(1.0 - s * s)));
}

} // namespace

// Loads the entries a sweep of this design will ask for, without changing the design. Layer counts
// are clamped, so a count that checkInput would reject does not lead past the layer arrays.
void loadSweepEntries(const DesignState& st, MaterialLookup& materials)
{
    const int sides = st.SideCount == 2 ? 2 : 1;
    materials.load(Library::Substrates, st.IncidentMediumName);
    materials.load(Library::Substrates, st.SubstrateName);
    if (sides == 2)
        materials.load(Library::Substrates, st.ExitMediumName);
    // Each layer material is loaded once, even when both sides use it.
    std::set<std::string> loaded;
    for (int e = 1; e <= sides; ++e) {
        const int layers = std::clamp(st.LayerCount[e], 0, kMaxDesignLayers);
        for (int i = 1; i <= layers; ++i)
            if (loaded.insert(st.LayerMaterial[e][i]).second)
                materials.load(Library::Materials, st.LayerMaterial[e][i]);
    }
}

// Fills n and k at 1..count and leaves element 0 alone. The entry stays the current one
// afterwards, which loadSide relies on when it asks for the design wavelength.
void evaluateEntry(MaterialLookup& materials, MaterialLookup::Library library, const std::string& name,
                   const double* gridUm, int count, double* n, double* k)
{
    materials.load(library, name);
    for (int m = 1; m <= count; ++m)
        materials.nkAt(gridUm[m], n[m], k[m]);
}

// PhaseThicknessAngle keeps DesignAOI alone for the thickness conversion, while the spectrum is
// computed at the sum: 45 and -5 degrees give 0.785 rad for the first and 0.698 rad (40 degrees)
// for the second.
double setIncidenceAngles(EngineState& st)
{
    st.PhaseThicknessAngle = st.DesignAOI * std::numbers::pi / 180.0;
    st.DesignAORRad = st.DesignAOR * std::numbers::pi / 180.0;
    st.IncidenceAngleRad = st.PhaseThicknessAngle + st.DesignAORRad;
    st.CalcAngle = st.IncidenceAngleRad;
    return st.CalcAngle;
}

// Swaps layers from the ends inward; with 5 layers, 1 and 5, then 2 and 4, and the middle one
// stays. Only materials, physical thicknesses and, on request, table rows move: LayerN, LayerK and
// the phase and optical thicknesses keep their places. A second call restores the order.
void reverseLayers(EngineState& st, int side, int count, bool withTables)
{
    const int half = count <= 1 ? count : count / 2;
    for (int i = 1; i <= half; ++i) {
        const int j = count - i + 1;
        std::swap(st.LayerMaterial[side][i], st.LayerMaterial[side][j]);
        std::swap(st.LayerPhysicalThickness[side][i], st.LayerPhysicalThickness[side][j]);
        if (withTables && i != j)
            for (int m = 0; m < st.NTable.cols(); ++m) {
                std::swap(st.NTable[i][m], st.NTable[j][m]);
                std::swap(st.KTable[i][m], st.KTable[j][m]);
            }
    }
}

// One pair of tables serves both sides, so the larger layer count decides. The two extra rows are
// the unused row 0 and the exit medium's row: 10 and 4 layers with 101 points need 12 rows by 102
// columns.
void ND_KD_Declaration(EngineState& st)
{
    int rows = st.LayerCount[1];
    if (st.SideCount == 2)
        rows = std::max(rows, st.LayerCount[2]);
    st.NTable.assign(rows + 2, st.PointCount + 1);
    st.KTable.assign(rows + 2, st.PointCount + 1);
}

void ND_KD_Free(EngineState& st)
{
    st.NTable.clear();
    st.KTable.clear();
}

void checkSweepInput(const DesignState& st)
{
    checkInput(st);
}

// Input is checked before the state is touched. Result vectors have count + 1 elements, so point m
// sits at index m as in the engine's arrays.
SpectrumResult computeSpectrum(EngineState& st, MaterialLookup& materials, bool allQuantities)
{
    checkInput(st);
    ND_KD_Declaration(st);
    st.AllQuantities = allQuantities;
    // Frees the tables and resets the flag on every way out, also when a material lookup throws.
    const ScopeExit freeTables([&] {
        ND_KD_Free(st);
        st.AllQuantities = false;
    });
    buildGrid(st);
    const int count = st.PointCount;
    const int sides = st.SideCount == 2 ? 2 : 1;
    const int qty = quantitySlot(st.PlotQuantity);
    SpectrumResult result;
    result.pointCount = count;
    result.sideCount = sides;
    result.wavelengthUm.assign(st.GridWavelengthUm.begin(), st.GridWavelengthUm.begin() + count + 1);
    for (int q = 0; q < 3; ++q) {
        result.side1[q].assign(count + 1, 0.0);
        if (sides == 2) {
            result.side2[q].assign(count + 1, 0.0);
            result.bothSides[q].assign(count + 1, 0.0);
        }
        for (int k = 0; allQuantities && k < 5; ++k) {
            result.all1[k][q].assign(count + 1, 0.0);
            if (sides == 2) {
                result.all2[k][q].assign(count + 1, 0.0);
                if (k < 3)
                    result.allBoth[k][q].assign(count + 1, 0.0);
            }
        }
    }
    for (int e = 1; e <= sides; ++e) {
        st.CalcSide = e;
        loadSide(st, materials, e);
        const double theta = setIncidenceAngles(st);
        // Must precede the forward pass, which overwrites slot 1 and, for side 2, needs the sines
        // stored here.
        if (e == 1 && sides == 2)
            reversePass(st, theta);
        forwardEntryValues(st, e, theta);
        convertThicknesses(st, e);
        // Comes after the conversion because that pairs thicknesses with LayerN and LayerK by
        // index, and those two are not reversed.
        if (e == 2)
            reverseLayers(st, 2, st.LayerCount[2], true);
        MatrixPoints(st, 1, count);
        if (allQuantities) {
            auto& all = e == 1 ? result.all1 : result.all2;
            for (int q = 0; q < 3; ++q)
                for (int m = 1; m <= count; ++m) {
                    // Entries 0 to 2 are R, T and A; 3 and 4 take the two phases. The polarization
                    // index is shifted by one as well, since q starts at 0 and the engine's at 1.
                    for (int k = 0; k < 3; ++k)
                        all[k][q][m] = st.SpectralResults[q + 1][k + 1][e][m];
                    all[3][q][m] = st.SpectralPhases[q + 1][0][e][m];
                    all[4][q][m] = st.SpectralPhases[q + 1][1][e][m];
                }
            std::array<std::vector<double>, 3>& out = e == 1 ? result.side1 : result.side2;
            for (int q = 0; q < 3; ++q)
                out[q] = all[std::clamp(st.PlotQuantity, 0, 4)][q];
            continue;
        }
        auto& out = e == 1 ? result.side1 : result.side2;
        for (int q = 0; q < 3; ++q)
            for (int m = 1; m <= count; ++m)
                out[q][m] = st.SpectralResults[q + 1][qty][e][m];
    }
    if (sides == 2)
        for (int k = 0; k < 3; ++k) {
            // Phases have no two-sided combination: with PlotQuantity 3 or 4, bothSides keeps the
            // zeros it was filled with.
            if (!allQuantities && k != st.PlotQuantity)
                continue;
            for (int m = 1; m <= count; ++m) {
                const double x = substrateTransmittance(st, m);
                const double s = bothSides(st, k, kPolS, m, x);
                const double p = bothSides(st, k, kPolP, m, x);
                // Unpolarized light: the mean of the S and P combinations, not a combination of means.
                const double both[] = {s, p, (s + p) / 2.0};
                for (int q = 0; q < 3; ++q) {
                    if (allQuantities)
                        result.allBoth[k][q][m] = both[q];
                    if (k == st.PlotQuantity)
                        result.bothSides[q][m] = both[q];
                }
            }
        }
    return result;
}

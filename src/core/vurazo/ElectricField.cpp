/*
 * Samples the field amplitude through side 1 at the design wavelength by shortening the stack from
 * the front and solving what remains. planFieldProfile decides which parts are shown and how
 * densely; computeFieldProfile then adds the requested media as extra layers, fills one column of
 * n and k, and runs Matrix on the whole stack. That run's eta0 B + C is the fixed reference for
 * fieldOf. After it, the front layer is thinned point by point and dropFrontLayers moves on to the
 * next part, so the whole-stack values must be taken before the first cut.
 */
#include "core/vurazo/ElectricField.h"

#include "core/vurazo/EngineErrors.h"
#include "core/vurazo/Matrix.h"
#include "core/vurazo/SpectralSweep.h"

#include "common/ScopeExit.h"

#include <algorithm>
#include <numbers>
#include <cmath>
#include <string>
#include <utility>

namespace {

using Library = MaterialLookup::Library;

// Two zeros mean that no layers were chosen and pass; a single zero does not. With 5 layers, 2 to
// 4 passes, while 0 to 3 and 4 to 6 throw.
void checkRange(const DesignState& st, int first, int last)
{
    const bool none = first == 0 && last == 0;
    if (!none && !(1 <= first && first <= last && last <= st.LayerCount[1]))
        throw EngineInputError("The layers of the field profile must lie between 1 and the number of layers, "
                               "the first not after the last.");
}

// Removes the first `count` layers of side 1; later layers and the substrate row move forward.
void dropFrontLayers(EngineState& st, int count)
{
    if (count <= 0)
        return;
    const int layers = st.LayerCount[1];
    // Copying upward in i is safe in place, since each source row lies behind its target and has
    // not been overwritten yet.
    for (int i = 1; i + count <= layers; ++i) {
        st.LayerMaterial[1][i] = st.LayerMaterial[1][i + count];
        st.LayerPhysicalThickness[1][i] = st.LayerPhysicalThickness[1][i + count];
        st.LayerN[1][i] = st.LayerN[1][i + count];
        st.LayerK[1][i] = st.LayerK[1][i + count];
    }
    // One row more than above, because the exit medium sits in row layers + 1. With 3 layers and
    // count 1, rows 2, 3 and 4 become 1, 2 and 3, and the new LayerCount of 2 again leaves the
    // exit medium just after the last layer.
    for (int i = 1; i + count <= layers + 1; ++i) {
        st.NTable[i][1] = st.NTable[i + count][1];
        st.KTable[i][1] = st.KTable[i + count][1];
    }
    st.LayerCount[1] = layers - count;
}

// The tangential field amplitude [V/m] at the front of the remaining stack for an incident wave
// carrying 1 W/m2 across the boundary: 27.459 x 2 sqrt(eta0) |B| / |eta0 B0 + C0|, with B the
// remaining stack's and eta0 B0 + C0 the whole stack's, both for the exit medium's tangential
// field 1. The wave's tangential amplitude is 27.459 / sqrt(eta0), and the stack passes
// 2 eta0 / (eta0 B0 + C0) of it to the exit medium. Absorbing layers included; without them it
// equals 27.459 sqrt(T / Re Y).
double fieldOf(double eta0, TComplex b, TComplex wholeInput)
{
    // No division by a zero sum, and the negated test also turns a NaN admittance into field 0.
    // With eta0 = 1, B = 1 and C = 1.5 the sum is 2.5, so the result is 0.8 kFieldAmplitude.
    const double whole = std::hypot(wholeInput.re, wholeInput.im);
    if (whole == 0.0 || !(eta0 > 0.0))
        return 0.0;
    return kFieldAmplitude * 2.0 * std::sqrt(eta0) * std::hypot(b.re, b.im) / whole;
}

// eta0 B + C of the whole stack as the kernel last left it.
TComplex wholeStackInput(double eta0, TComplex b, TComplex c)
{
    return {eta0 * b.re + c.re, eta0 * b.im + c.im};
}

} // namespace

// Reads the state without changing it, so it can refuse a request before any layer is touched.
// Parts are numbered from the entry side, and a shown incident medium is part 1.
FieldPlan planFieldProfile(const DesignState& st)
{
    const int first = st.EFieldFirstLayer;
    const int last = st.EFieldLastLayer;
    const int im = st.EFieldInputMedium == 1 ? 1 : 0;
    const int sb = st.EFieldSubstrate == 1 ? 1 : 0;
    checkRange(st, first, last);
    const double theta = st.DesignAOI * std::numbers::pi / 180.0 + st.DesignAOR * std::numbers::pi / 180.0;

    FieldPlan plan;
    // With the incident medium shown the profile starts at part 1, whatever the first layer
    // chosen. Layers 2 to 4 without media give parts 2 to 4, three in all; with the incident
    // medium they give parts 1 to 5, five in all.
    plan.firstPart = (im == 1 || (first == 0 && last == 0)) ? 1 : first;
    const int e = (first != 0 || last != 0) ? last + im + sb : im + sb;
    plan.parts = e - plan.firstPart + 1;
    if (plan.parts < 1)
        throw EngineInputError("The field profile has no layer and no medium part to show.");
    // Points per part from the parts actually profiled, so the profile stays within PointCount.
    plan.pointsPerPart = st.PointCount / plan.parts;
    // Integer division: 251 points over 3 parts give 83 each. A part needs both its ends, and
    // computeFieldProfile divides by pointsPerPart - 1, so 1 point would divide by zero.
    if (plan.pointsPerPart < 2)
        throw EngineInputError("The field profile needs at least 2 points per layer: profile at most " +
                               std::to_string(std::max(st.PointCount / 2, 1)) + " parts.");
    if (sb == 1) {
        const double ns = st.SubstrateIndexAtDWL;
        // Snell's law gives the sine inside the substrate; an index of 0 is given the sine 2 so
        // that the test below refuses it. The negated comparison refuses NaN as well, which keeps
        // the square root below real and above 0.
        const double sine = ns != 0.0 ? std::sin(theta) * st.IncidentIndexAtDWL / ns : 2.0;
        if (!(sine < 1.0))
            throw EngineInputError(
                "At this angle no light enters the substrate: its field cannot be profiled.");
        // Half a wavelength measured along the normal: 550 nm at normal incidence in index 1.5
        // gives 183.3 nm.
        plan.substrateHalfWave = st.DesignWavelength / (2.0 * ns * std::sqrt(1.0 - sine * sine));
    }
    if (im == 1 && st.IncidentIndexAtDWL * std::cos(theta) == 0.0)
        throw MathError("Division by zero");
    return plan;
}

// Uses up the state it is given: layers are inserted, dropped and thinned, and PointCount is
// replaced. On return st no longer holds the design, so it has to be filled again before another
// computation.
FieldProfile computeFieldProfile(EngineState& st, MaterialLookup& materials,
                                 const std::vector<FieldLayer>& designLayers)
{
    const int first = st.EFieldFirstLayer;
    const int last = st.EFieldLastLayer;
    const int im = st.EFieldInputMedium == 1 ? 1 : 0;
    const int sb = st.EFieldSubstrate == 1 ? 1 : 0;
    // Ranges and sampling first, so a refused profile leaves the state as published.
    const FieldPlan plan = planFieldProfile(st);
    const double theta = setIncidenceAngles(st);
    st.MediumSine[1] = std::sin(theta);
    const int s = plan.firstPart;
    const int parts = plan.parts;
    const int r = plan.pointsPerPart;
    const int designLayerCount = static_cast<int>(designLayers.size());

    if (im == 1) {
        // Row n + 1 takes design layer n, which frees row 1 for the medium. LayerN and LayerK need
        // no shift here, as they are rewritten from the tables below.
        for (int n = st.LayerCount[1]; n >= 1; --n) {
            const FieldLayer layer = n <= designLayerCount ? designLayers[n - 1] : FieldLayer{};
            st.LayerMaterial[1][n + 1] = layer.material;
            st.LayerPhysicalThickness[1][n + 1] = layer.thicknessNm;
        }
        st.LayerMaterial[1][1] = st.IncidentMediumName;
        st.LayerPhysicalThickness[1][1] =
            st.DesignWavelength / (2.0 * st.IncidentIndexAtDWL * std::cos(theta));
        st.LayerCount[1] += 1;
    }
    if (sb == 1) {
        st.LayerMaterial[1][st.LayerCount[1] + 1] = st.SubstrateName;
        st.LayerPhysicalThickness[1][st.LayerCount[1] + 1] = plan.substrateHalfWave;
        st.LayerCount[1] += 1;
    }

    const int layers = st.LayerCount[1];
    // Rows 0 to layers + 1 and columns 0 to 1, because both indices count from 1 and the exit
    // medium needs the row after the last layer.
    st.NTable.assign(layers + 2, 2);
    st.KTable.assign(layers + 2, 2);
    const ScopeExit freeTables([&] { ND_KD_Free(st); });
    st.GridWavelengthUm[1] = st.DesignWavelengthUm;
    st.CalcSide = 1;
    st.PointIndex = 1;
    const double lambda = st.DesignWavelengthUm;
    materials.load(Library::Substrates, st.IncidentMediumName);
    materials.nkAt(lambda, st.EntryMediumN[1], st.EntryMediumK[1]);
    st.IncidentIndexAtDWL = st.EntryMediumN[1];
    materials.load(Library::Substrates, st.SubstrateName);
    materials.nkAt(lambda, st.NTable[layers + 1][1], st.KTable[layers + 1][1]);
    st.EntryAdmittanceS[1] = st.EntryMediumN[1] * std::cos(theta);
    st.EntryAdmittanceP[1] = st.EntryMediumN[1] / std::cos(theta);
    for (int i = 1; i <= layers; ++i) {
        const std::string& name = st.LayerMaterial[1][i];
        // Finds the first earlier row of the same name and copies its n and k, so a stack A, B, A,
        // B loads two entries instead of four. prior stays i when there is none.
        int prior = i;
        for (int j = 1; j < i; ++j)
            if (st.LayerMaterial[1][j] == name) {
                prior = j;
                break;
            }
        if (prior < i) {
            st.NTable[i][1] = st.NTable[prior][1];
            st.KTable[i][1] = st.KTable[prior][1];
        } else {
            const bool medium = (im == 1 && i == 1) || (sb == 1 && i == layers);
            materials.load(medium ? Library::Substrates : Library::Materials, name);
            materials.nkAt(lambda, st.NTable[i][1], st.KTable[i][1]);
        }
        st.LayerN[1][i] = st.NTable[i][1];
        st.LayerK[1][i] = st.KTable[i][1];
    }

    FieldProfile profile;
    profile.pointsPerPart = r;
    st.PlotQuantity = 1;
    Matrix(st);
    profile.tS = st.SpectralResults[kPolS][kQtyT][1][1];
    profile.tP = st.SpectralResults[kPolP][kQtyT][1][1];
    profile.tMean = st.SpectralResults[kPolMean][kQtyT][1][1];
    const double etaS = st.EntryAdmittanceS[1], etaP = st.EntryAdmittanceP[1];
    // Taken now because the later Matrix calls solve shortened stacks, while fieldOf needs the sum
    // of the complete one throughout.
    const StackFields whole = lastStackFields(st);
    const TComplex wholeS = wholeStackInput(etaS, whole.bS, whole.cS);
    const TComplex wholeP = wholeStackInput(etaP, whole.bP, whole.cP);
    st.PlotQuantity = 5;

    // Depth at which the profile starts, summed before dropFrontLayers overwrites those
    // thicknesses. With the incident medium shown, distance 0 is its boundary with the first
    // layer, so c stays 0.
    double c = 0.0;
    if (im == 0)
        for (int i = 1; i < first; ++i)
            c += st.LayerPhysicalThickness[1][i];
    dropFrontLayers(st, s - 1);

    // Must run before the sampling loop, which changes these thicknesses. A medium part of 200 nm
    // spans -200 to 0 and is marked -1; the part after it starts at 0 and, with w = 2 and im = 1,
    // is layer 1.
    double end = 0.0;
    for (int k = 1; k <= parts; ++k) {
        const double t = st.LayerPhysicalThickness[1][k];
        const bool mediumPart = im == 1 && k == 1;
        const double start = mediumPart ? -t : (k == 1 ? c : end);
        end = mediumPart ? 0.0 : start + t;
        const int w = s + k - 1; // part number counted with the medium part
        profile.parts.push_back({start, end, k * r, mediumPart ? -1 : w - im});
    }

    profile.points.reserve(static_cast<std::size_t>(parts) * r);
    for (int k = 1; k <= parts; ++k) {
        if (k > 1)
            dropFrontLayers(st, 1);
        // Kept aside because the loop overwrites row 1's thickness with what remains of it.
        const double t = st.LayerPhysicalThickness[1][1];
        const bool mediumPart = im == 1 && k == 1;
        // j falls from r to 1, so the remaining thickness falls from t to 0 while x rises. For r =
        // 5 and t = 100 it is 100, 75, 50, 25, 0. The last point has a front layer of zero
        // thickness, and the next part repeats the same x as its first point.
        for (int j = r; j >= 1; --j) {
            const double remaining = (j - 1) * t / (r - 1);
            st.LayerPhysicalThickness[1][1] = remaining;
            Matrix(st);
            FieldPoint point;
            point.x = mediumPart ? -remaining : c + (r - j) * t / (r - 1);
            point.pointInPart = j;
            const StackFields front = lastStackFields(st);
            point.fieldS = fieldOf(etaS, front.bS, wholeS);
            point.fieldP = fieldOf(etaP, front.bP, wholeP);
            // Unpolarized light: the mean intensity of S and P (the S field at normal incidence).
            point.fieldMean = std::sqrt((point.fieldS * point.fieldS + point.fieldP * point.fieldP) / 2.0);
            profile.points.push_back(point);
        }
        // The incident-medium part ends at the boundary, distance 0, where the layers start.
        if (!mediumPart)
            c += t;
    }

    // The points really produced, which can be fewer than planned for: 3 parts of 83 make 249, not
    // 251.
    st.PointCount = static_cast<int>(profile.points.size());
    st.PointIntervals = r;
    profile.incidentBoundary = im == 1;
    profile.substrateBoundary = sb == 1;
    if (sb == 1)
        for (int n = 1; n <= std::min(last, designLayerCount); ++n)
            profile.substrateBoundaryX += designLayers[n - 1].thicknessNm;
    return profile;
}

/*
 * Computes the reflectance or transmittance, in percent, of a bare or single-film substrate in
 * air, point by point over wavelength. MainProgram_MASU loads wavelengths, media and film
 * constants into the shared engine state, then makes one pass per face: air to substrate and, for
 * two faces, substrate to air. Matrix_MASU runs the kernel for one point, and the results are read
 * from SpectralResults. The second pass depends on the first, because twoFaces combines slots 1
 * and 3, filled during the front-face pass, with slot 2. The index tables last only for the length
 * of a run.
 */
#include "core/vurazo/FilmOnSubstrateModel.h"

#include "core/vurazo/EngineErrors.h"
#include "core/vurazo/Matrix.h"

#include "common/ScopeExit.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

using Library = MaterialLookup::Library;

} // namespace

// Rows run up to LayerCount[1] + 1, the exit medium's row, and columns up to MasuPointCount
// because points count from 1. LayerCount[1] must therefore be set before the call.
void FilmOnSubstrateModel::ND_KD_Declaration_MASU()
{
    m_st.NTable.assign(m_st.LayerCount[1] + 2, MasuPointCount + 1);
    m_st.KTable.assign(m_st.LayerCount[1] + 2, MasuPointCount + 1);
}

void FilmOnSubstrateModel::ND_KD_Free_MASU()
{
    m_st.NTable.clear();
    m_st.KTable.clear();
}

void FilmOnSubstrateModel::Matrix_MASU()
{
    // The reference kernel with the manager's face, angle and quantities; the engine unit's own
    // values are put back afterwards. A bare or single-film face has nothing to reuse.
    EngineState& st = m_st;
    // The caller must already have set PointIndex, the Masu side and angle, and MasuEntrySine for
    // this point.
    const int p = st.PointIndex;
    const int side = st.CalcSide, quantity = st.PlotQuantity, sides = st.SideCount;
    const double angle = st.CalcAngle, sine = st.MediumSine[p];
    const double reS = st.InputAdmittanceReS, reP = st.InputAdmittanceReP;
    st.CalcSide = MasuCalcSide;
    st.CalcAngle = MasuCalcAngle;
    st.PlotQuantity = MasuQuantity == 1 ? 1 : 0;
    st.SideCount = MasuSideCount;
    st.MediumSine[p] = MasuEntrySine[p];
    {
        // Runs on leaving the block, so these values return even when Matrix throws.
        const ScopeExit restore([&] {
            st.CalcSide = side, st.PlotQuantity = quantity, st.SideCount = sides;
            st.CalcAngle = angle, st.MediumSine[p] = sine;
        });
        Matrix(st);
    }
    st.InputAdmittanceReS = reS, st.InputAdmittanceReP = reP;
}

// Makes name the lookup's current material, which later nkAt calls read. Given wavelengths skip
// the range test.
std::string FilmOnSubstrateModel::loadChecked(const std::string& name, bool& inRange)
{
    m_materials.load(Library::Substrates, name);
    inRange = true;
    if (MasuAtGivenPoints)
        return {};
    double minNm = 0.0, maxNm = 0.0;
    m_materials.validRangeNm(minNm, maxNm);
    // Both ends count as covered: data from 400 to 700 nm serves a 400 to 700 nm chart, but not
    // one starting at 380 nm.
    if (XAxisMinNm >= minNm && XAxisMaxNm <= maxNm)
        return {};
    inRange = false;
    return "SUBSTRATE  ' " + name + " '  is not defined " +
           "within the wavelength range specified in the chart layout. " +
           "Try a different medium or change the wavelength range. " + "Operation Canceled.";
}

// Adds a point only in the last pass asked for, since a two-face value needs the back face as
// well.
void FilmOnSubstrateModel::Bare_Substrate_Graph_MASU()
{
    if (MasuSideCount == 1 && MasuCalcSide == 1)
        BareSubstrateValues.emplace_back(m_st.PointX, MasuOneFaceValue);
    else if (MasuSideCount == 2 && MasuCalcSide == 2)
        BareSubstrateValues.emplace_back(m_st.PointX, MasuTwoFaceValue);
}

// Sums the intensities of all bounces inside the substrate as a geometric series; slot 3 is the
// front face's reflectance seen from inside. With every r = 0.04 and t = 0.96, d = 0.9984, giving
// R = 7.69 % and T = 92.31 %. A zero d throws MathError.
double FilmOnSubstrateModel::twoFaces(int pol, int i) const
{
    const auto& res = m_st.SpectralResults;
    const double r1 = res[pol][kQtyR][1][i], t1 = res[pol][kQtyT][1][i];
    const double r2 = res[pol][kQtyR][2][i], t2 = res[pol][kQtyT][2][i];
    const double d = 1.0 - res[pol][kQtyR][3][i] * r2;
    return 100.0 * (MasuQuantity == 0 ? r1 + quotient(t1 * t1 * r2, d) : quotient(t1 * t2, d));
}

FilmOnSubstrateModel::Outcome FilmOnSubstrateModel::MainProgram_MASU()
{
    EngineState& st = m_st;
    const int count = MasuPointCount;
    // A sweep needs two points because its step divides by count - 1; given points have no step,
    // so one is enough.
    if (count < (MasuAtGivenPoints ? 1 : 2) || count > kMaxPoints - 1)
        throw EngineInputError("The sample computation takes 2 to 1001 points.");
    // Element 0 is unused, so a vector must hold at least count + 1 values.
    if (MasuFilmLayers == 1 &&
        (static_cast<int>(MasuFilmN.size()) <= count || static_cast<int>(MasuFilmK.size()) <= count))
        throw EngineInputError("The film's n and k are missing for some of the points.");
    if (MasuFilmLayers < 0 || MasuFilmLayers > 1)
        throw EngineInputError("The sample carries no film or one film.");
    if (MasuAtGivenPoints && static_cast<int>(MasuWavelengthsUm.size()) <= count)
        throw EngineInputError("The wavelengths are missing for some of the points.");
    st.LayerCount[1] = MasuFilmLayers;
    st.LayerPhysicalThickness[1][1] = MasuFilmThicknessNm;
    st.LayerCount[2] = 0;
    BareSubstrateValues.clear();
    ND_KD_Declaration_MASU();
    const auto size = static_cast<std::size_t>(count + 1);
    MasuEntrySine.assign(size, 0.0);
    if (MasuSubstrateSine.size() < size)
        MasuSubstrateSine.resize(size, 0.0);
    if (MasuSideCount == 1)
        MasuFrontFaceValues.assign(size, 0.0);
    if (MasuAtGivenPoints) {
        MasuSampleValues.assign(size, 0.0);
        MasuSubstrateN.assign(size, 0.0);
        for (int i = 1; i <= count; ++i)
            st.GridWavelengthUm[i] = MasuWavelengthsUm[static_cast<std::size_t>(i)];
    } else {
        // Chart limits are in nm, the grid in um: 400 to 700 nm with 301 points gives a step of
        // 0.001 um.
        st.PointStep = (XAxisMaxNm - XAxisMinNm) / ((count - 1) * 1000.0);
        for (int i = 1; i <= count; ++i)
            st.GridWavelengthUm[i] = XAxisMinNm / 1000.0 + (i - 1) * st.PointStep;
    }

    Outcome outcome;
    const ScopeExit freeTables([this] { ND_KD_Free_MASU(); });
    for (int p = 1; p <= MasuSideCount; ++p) {
        MasuCalcSide = p;
        const std::string entry = p == 1 ? AirEntryName : SubstrateEntryName;
        const std::string exit = p == 1 ? SubstrateEntryName : AirEntryName;
        const int exitRow = st.LayerCount[p] + 1;
        bool inRange = true;
        outcome.warning = loadChecked(entry, inRange);
        if (!inRange)
            break;
        // Read before the exit medium is loaded, because nkAt takes no name and uses the current
        // material.
        for (int i = 1; i <= count; ++i)
            m_materials.nkAt(st.GridWavelengthUm[i], st.EntryMediumN[i], st.EntryMediumK[i]);
        outcome.warning = loadChecked(exit, inRange);
        if (!inRange)
            break;
        for (int i = 1; i <= count; ++i) {
            m_materials.nkAt(st.GridWavelengthUm[i], st.NTable[exitRow][i], st.KTable[exitRow][i]);
            if (p == 1 && MasuAtGivenPoints)
                MasuSubstrateN[i] = st.NTable[exitRow][i];
        }
        // Row 1 is the film only in the first pass. The back face has no layers, so there row 1
        // holds the exit medium.
        if (p == 1 && st.LayerCount[1] == 1)
            for (int i = 1; i <= count; ++i) {
                st.NTable[1][i] = MasuFilmN[i];
                st.KTable[1][i] = MasuFilmK[i];
            }
        MasuAOIRad = std::numbers::pi * MasuAOI / 180.0;
        MasuCalcAngle = MasuAOIRad;

        if (p == 1 && MasuSideCount == 2) {
            // With one film at most, exchanging the two media is enough to reverse the stack; no
            // layers need reordering.
            const auto exchangeExitMedium = [&] {
                for (int i = 1; i <= count; ++i) {
                    std::swap(st.EntryMediumN[i], st.NTable[exitRow][i]);
                    std::swap(st.EntryMediumK[i], st.KTable[exitRow][i]);
                }
            };
            // The coated front face seen from inside the substrate.
            for (int i = 1; i <= count; ++i) {
                const double nSub = st.NTable[exitRow][i];
                // Snell's law: 45 degrees in air onto n = 1.5 gives s = 0.4714. A zero substrate
                // index throws MathError.
                const double s = std::sin(MasuAOIRad) * quotient(st.EntryMediumN[i], nSub);
                MasuEntrySine[i] = s;
                MasuSubstrateSine[i] = s;
                // Total reflection: there is no real cosine, so the kernel is skipped and slot 3
                // set to zero.
                if (s >= 1.0) {
                    for (int pol = kPolS; pol <= kPolMean; ++pol)
                        st.SpectralResults[pol][kQtyR][3][i] = 0.0;
                    continue;
                }
                const double c = std::sqrt(1.0 - s * s);
                // Tilted admittances of the substrate as entry medium; for s = 0.4714 and n = 1.5,
                // c = 0.8819, S is 1.323 and P is 1.701.
                st.EntryAdmittanceS[i] = nSub * c;
                st.EntryAdmittanceP[i] = nSub / c;
            }
            exchangeExitMedium();
            for (int i = 1; i <= count; ++i) {
                if (MasuEntrySine[i] >= 1.0)
                    continue;
                st.PointIndex = i;
                Matrix_MASU();
                // Saved now because the main loop below overwrites slot 1 with the values seen
                // from air.
                for (int pol = kPolS; pol <= kPolMean; ++pol)
                    st.SpectralResults[pol][kQtyR][3][i] = st.SpectralResults[pol][kQtyR][1][i];
            }
            // The second exchange undoes the first, so the main loop again enters from air.
            exchangeExitMedium();
        }
        for (int i = 1; i <= count; ++i) {
            double s = std::sin(MasuAOIRad), c = std::cos(MasuAOIRad);
            if (p == 2) {
                if (MasuSubstrateSine[i] >= 1.0)
                    continue; // beyond the critical angle the previous pass's values stay
                s = MasuSubstrateSine[i];
                c = std::sqrt(1.0 - s * s);
            }
            // Also replaces the sine and admittances left by the view from inside.
            MasuEntrySine[i] = s;
            st.EntryAdmittanceS[i] = st.EntryMediumN[i] * c;
            st.EntryAdmittanceP[i] = st.EntryMediumN[i] / c;
        }

        const int pol = PolarizationIndex == 1 ? kPolP : PolarizationIndex == 2 ? kPolMean : kPolS;
        const int qty = MasuQuantity == 0 ? kQtyR : kQtyT;
        // Indexed by pol - 1, so this order must match the polarization constants.
        double* pointValue[3] = {&st.PointValueS, &st.PointValueP, &st.PointValueMean};
        for (int i = 1; i <= count; ++i) {
            st.PointIndex = i;
            Matrix_MASU();
            st.PointLambdaNm = st.GridWavelengthUm[i] * 1000.0;
            st.PointX = st.PointLambdaNm;
            MasuOneFaceValue = st.SpectralResults[pol][qty][p][i] * 100.0;
            *pointValue[pol - 1] = MasuOneFaceValue;
            // The formula is not linear, so averaging the faces first would differ. With r = 0.1,
            // t = 0.9 for S and r = 0, t = 1 for P, the mean transmittance is 90.91 %, against
            // 90.48 % from averaged faces.
            if (p == 2)
                // Unpolarized light: the mean of the S and P two-face values.
                MasuTwoFaceValue =
                    pol == kPolMean ? (twoFaces(kPolS, i) + twoFaces(kPolP, i)) / 2.0 : twoFaces(pol, i);
            if (!MasuAtGivenPoints)
                Bare_Substrate_Graph_MASU();
            if (MasuSideCount == 1)
                MasuFrontFaceValues[i] = MasuOneFaceValue;
            if (MasuAtGivenPoints && p == 2)
                MasuSampleValues[i] = MasuTwoFaceValue;
        }
    }
    // Each successful load leaves the text empty, so a remaining warning means a pass was stopped.
    if (!outcome.warning.empty())
        outcome.completed = false;
    return outcome;
}

/*
 * Rebuilds a design state from a plot window's snapshot sheet and re-derives the layer thicknesses
 * at the design angle. Both public reloads share one path: parameters first, then the angle, then
 * the first side and, for a two-sided design, the second. One thickness form acts as master and
 * the other two follow from it. Inputs come from columns 1 to 11, plus column 13 in a variation,
 * and results go to columns 12 to 17, so repeated scans start from the same design values and do
 * not accumulate error.
 */
#include "performance/PlotAnalysis.h"

#include "common/GridSheet.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/EffectiveIndex.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {

using Library = MaterialLookup::Library;

// Rounds to the nearest integer, so a cell holding 1.9999999 counts as 2 where a plain cast would
// give 1.
int integerRow(const GridSheet& snapshot, int row)
{
    return static_cast<int>(std::lround(snapshot.number(row, 1)));
}

// Names are cut to 12 characters and shorter ones pass unchanged; the cut form is also the key for
// the material lookup.
std::string entryName(const std::string& text)
{
    return text.substr(0, 12);
}

void loadParameters(const GridSheet& s, DesignState& st)
{
    st.DesignWavelength = s.number(3, 1);
    st.DesignWavelengthUm = st.DesignWavelength / 1000.0;
    st.DesignFrequency = s.number(4, 1);
    st.LambdaMax = s.number(5, 1);
    st.LambdaMaxUm = st.LambdaMax / 1000.0;
    st.LambdaMin = s.number(6, 1);
    st.LambdaMinUm = st.LambdaMin / 1000.0;
    st.FrequencyMax = s.number(7, 1);
    st.FrequencyMin = s.number(8, 1);
    st.MagnitudeMax = s.number(9, 1);
    st.MagnitudeMin = s.number(10, 1);
    st.AttenuationMin = s.number(11, 1);
    st.AttenuationMax = s.number(12, 1);
    st.SideCount = integerRow(s, 13);
    // The counts bound the loops that index the state's layer arrays from 1, so they are clamped
    // before any layer is touched.
    st.LayerCount[1] = std::clamp(integerRow(s, 14), 0, kMaxDesignLayers);
    st.LayerCount[2] = std::clamp(integerRow(s, 15), 0, kMaxDesignLayers);
    st.ThicknessUnit = integerRow(s, 16);
    st.PlotQuantity = integerRow(s, 17);
    st.XAxisMode = integerRow(s, 18);
    st.YAxisMode = integerRow(s, 19);
    st.XAxisAuto = integerRow(s, 20);
    st.YAxisAuto = integerRow(s, 21);
    st.YAxisDivisions = integerRow(s, 22);
    st.XAxisDivisions = integerRow(s, 23);
    st.PolarizationChoice = integerRow(s, 24);
    static const char* texts[] = {"A", "S", "P", "SP", "SPA"};
    // A choice outside 0..4 leaves the previous PolarizationText in place.
    if (st.PolarizationChoice >= 0 && st.PolarizationChoice <= 4)
        st.PolarizationText = texts[st.PolarizationChoice];
    st.IncidentMediumName = entryName(s.text(27, 1));
    st.SubstrateName = entryName(s.text(28, 1));
    st.ExitMediumName = entryName(s.text(29, 1));
    st.IncidentIndexAtDWL = s.number(30, 1);
    // The field profile's settings belong to the snapshot's design as well: a scan of a field
    // plot must not take those of whichever design published last.
    st.SubstrateIndexAtDWL = s.number(31, 1);
    st.EFieldFirstLayer = integerRow(s, 32);
    st.EFieldLastLayer = integerRow(s, 33);
    st.EFieldInputMedium = integerRow(s, 34);
    st.EFieldSubstrate = integerRow(s, 35);
    st.EFieldYMax = s.number(36, 1);
    st.EFieldYMin = s.number(37, 1);
    st.EFieldComponent = integerRow(s, 38);
}

// Re-derives the layers of one side at DesignAOI; physicalMaster: column 13 is kept (the first
// side of a variation), otherwise the thickness unit's own column is.
void deriveSide(GridSheet& s, DesignState& st, MaterialLookup& materials, int side, bool physicalMaster)
{
    // Layer i sits in sheet row i on both sides; only the column blocks differ. The first side
    // reads columns 2..6 and writes 12..14, the second reads 7..11 and writes 15..17.
    const int in = side == 1 ? 2 : 7;    // material, n_d, phase, physical, optical
    const int out = side == 1 ? 12 : 15; // phase, physical, optical
    const double lambda = st.DesignWavelength;
    const double theta = st.DesignAOI * std::numbers::pi / 180.0;
    const double n0 = s.number(30, 1);
    std::map<std::string, std::pair<double, double>> nk; // each material evaluated once
    for (int i = 1; i <= st.LayerCount[side]; ++i) {
        const std::string name = entryName(s.text(i, in));
        auto found = nk.find(name);
        if (found == nk.end()) {
            double n = 0.0, k = 0.0;
            // nkAt takes no name and works on the material loaded last, so load has to come
            // directly before it. The map spares a repeated load when a stack alternates between a
            // few materials.
            materials.load(Library::Materials, name);
            materials.nkAt(st.DesignWavelengthUm, n, k);
            found = nk.emplace(name, std::make_pair(n, k)).first;
        }
        // Phase uses the effective index f, which depends on the angle, whereas optical thickness
        // uses the design index nd from the sheet. That is why a tilt changes the phase of a layer
        // with fixed physical thickness but not its optical value.
        const double f = EffectiveIndex(found->second.first, found->second.second, n0, theta);
        const double nd = s.number(i, in + 1);
        double phase = s.number(i, in + 2), d = s.number(i, in + 3), optical = s.number(i, in + 4);
        if (physicalMaster) {
            // With d = 100, wavelength 500 and f = nd = 2, the phase is 2 * 100 * 360 / 500 = 144
            // degrees and the optical thickness 100 / 250 = 0.4 waves.
            d = s.number(i, 13);
            phase = f * d * 360.0 / lambda;
            optical = d / (lambda / nd);
        } else if (st.ThicknessUnit == 0) {
            // The inverse of the phase formula: 90 degrees at wavelength 500 with f = 2 gives d =
            // 90 * 500 / 720 = 62.5. For any unit other than 0, 1 or 2, the three values pass
            // through as read.
            d = phase * lambda / (f * 360.0);
            optical = d / (lambda / nd);
        } else if (st.ThicknessUnit == 1) {
            phase = f * d * 360.0 / lambda;
            optical = d / (lambda / nd);
        } else if (st.ThicknessUnit == 2) {
            d = optical * lambda / nd;
            phase = f * d * 360.0 / lambda;
        }
        s.setNumber(i, out, phase);
        // In a variation column 13 is the input the caller works on, so it is left alone.
        if (!physicalMaster)
            s.setNumber(i, out + 1, d);
        s.setNumber(i, out + 2, optical);
        st.LayerMaterial[side][i] = s.text(i, in);
        st.LayerPhaseThickness[side][i] = phase;
        st.LayerPhysicalThickness[side][i] = d;
        st.LayerOpticalThickness[side][i] = optical;
    }
}

void reload(GridSheet& s, DesignState& st, MaterialLookup& materials, bool variation)
{
    // Has to run before deriveSide, which relies on the wavelength, layer counts and thickness
    // unit set here.
    loadParameters(s, st);
    // A scan keeps the angle the caller has already put into the state; only a variation takes it
    // from the sheet. The radian value is computed afterwards so that the two agree.
    if (variation)
        st.DesignAOI = s.number(1, 1);
    st.DesignAOIRad = st.DesignAOI * std::numbers::pi / 180.0;
    deriveSide(s, st, materials, 1, variation);
    // In a one-sided design the second side's columns and state arrays keep their earlier
    // contents.
    if (st.SideCount == 2)
        deriveSide(s, st, materials, 2, false);
}

} // namespace

void PLOT_Analysis_AOI_Scan(GridSheet& snapshot, DesignState& state, MaterialLookup& materials)
{
    reload(snapshot, state, materials, false);
}

void PLOT_Analysis_Thickness_Variation(GridSheet& snapshot, DesignState& state, MaterialLookup& materials)
{
    reload(snapshot, state, materials, true);
}

std::string thicknessModeText(int unit)
{
    static const char* texts[] = {"PHASE Thickness", "PHYSICAL Thickness", "OPTICAL Thickness"};
    return unit >= 0 && unit <= 2 ? texts[unit] : "";
}

std::string scanStatusPrefix(int unit)
{
    static const char* texts[] = {"Phase Thickness - ", "Physical Thickness - ", "Optical Thickness - "};
    return unit >= 0 && unit <= 2 ? texts[unit] : "";
}

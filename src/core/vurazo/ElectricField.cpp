#include "core/vurazo/ElectricField.h"

#include "core/vurazo/EngineErrors.h"
#include "core/vurazo/Matrix.h"
#include "core/vurazo/ResultSeries.h"
#include "core/vurazo/SpectralSweep.h"

#include "common/GridSheet.h"
#include "common/ScopeExit.h"
#include "common/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

using Library = MaterialLookup::Library;

constexpr ColorRef kMarkerColour = 0x800000;

int snapshotLayerCount(const GridSheet& snapshot)
{
    return static_cast<int>(snapshot.number(14, 1));
}

void checkRange(const DesignState& st, int first, int last)
{
    const bool none = first == 0 && last == 0;
    if (!none && !(1 <= first && first <= last && last <= st.LayerCount[1]))
        throw EngineInputError("The layers of the field profile must lie between 1 and the number of layers, "
                               "the first not after the last.");
}

// Removes the first `count` layers of side 1; later layers and the substrate row move forward.
void dropFrontLayers(DesignState& st, int count)
{
    if (count <= 0)
        return;
    const int layers = st.LayerCount[1];
    for (int i = 1; i + count <= layers; ++i) {
        st.LayerMaterial[1][i] = st.LayerMaterial[1][i + count];
        st.LayerPhysicalThickness[1][i] = st.LayerPhysicalThickness[1][i + count];
        st.LayerN[1][i] = st.LayerN[1][i + count];
        st.LayerK[1][i] = st.LayerK[1][i + count];
    }
    for (int i = 1; i + count <= layers + 1; ++i) {
        st.NTable[i][1] = st.NTable[i + count][1];
        st.KTable[i][1] = st.KTable[i + count][1];
    }
    st.LayerCount[1] = layers - count;
}

double fieldOf(double t, double reY)
{
    if (t == 0.0)
        return 0.0;
    return kFieldAmplitude * std::sqrt(quotient(t, reY));
}

} // namespace

void MainProgram_ElectricField(DesignState& st, PlotResultSink& sink, MaterialLookup& materials,
                               const GridSheet& snapshot)
{
    const int first = st.EFieldFirstLayer;
    const int last = st.EFieldLastLayer;
    const int im = st.EFieldInputMedium == 1 ? 1 : 0;
    const int sb = st.EFieldSubstrate == 1 ? 1 : 0;
    checkRange(st, first, last);

    const double theta = setIncidenceAngles(st);
    st.MediumSine[1] = std::sin(theta);

    // Ranges and sampling first, so a refused profile leaves the state as published.
    const int designLayers = snapshotLayerCount(snapshot);
    const int s = (im == 1 || (first == 0 && last == 0)) ? 1 : first;
    const int e = (first != 0 || last != 0) ? last + im + sb : im + sb;
    const int parts = e - s + 1;
    if (parts < 1)
        throw EngineInputError("The field profile has no layer and no medium part to show.");
    // Points per part from the parts actually profiled, so the profile stays within PointCount.
    const int r = st.PointCount / parts;
    if (r < 2)
        throw EngineInputError("The field profile needs at least 2 points per layer: profile at most " +
                               std::to_string(std::max(st.PointCount / 2, 1)) + " parts.");
    double substrateHalfWave = 0.0;
    if (sb == 1) {
        const double ns = st.SubstrateIndexAtDWL;
        const double sine = ns != 0.0 ? std::sin(theta) * st.IncidentIndexAtDWL / ns : 2.0;
        if (!(sine < 1.0))
            throw EngineInputError(
                "At this angle no light enters the substrate: its field cannot be profiled.");
        substrateHalfWave = st.DesignWavelength / (2.0 * ns * std::sqrt(1.0 - sine * sine));
    }
    if (im == 1 && st.IncidentIndexAtDWL * std::cos(theta) == 0.0)
        throw MathError("Division by zero");

    if (im == 1) {
        for (int n = st.LayerCount[1]; n >= 1; --n) {
            st.LayerMaterial[1][n + 1] = snapshot.text(n, 2);
            st.LayerPhysicalThickness[1][n + 1] = snapshot.number(n, 5);
        }
        st.LayerMaterial[1][1] = st.IncidentMediumName;
        st.LayerPhysicalThickness[1][1] =
            st.DesignWavelength / (2.0 * st.IncidentIndexAtDWL * std::cos(theta));
        st.LayerCount[1] += 1;
    }
    if (sb == 1) {
        st.LayerMaterial[1][st.LayerCount[1] + 1] = st.SubstrateName;
        st.LayerPhysicalThickness[1][st.LayerCount[1] + 1] = substrateHalfWave;
        st.LayerCount[1] += 1;
    }
    sink.setPointsPerLayerText(std::to_string(r - 1));

    const int layers = st.LayerCount[1];
    st.NTable.assign(layers + 2, 2);
    st.KTable.assign(layers + 2, 2);
    const ScopeExit endOfRun([&] {
        sink.setStatusText("");
        ND_KD_Free(st);
    });
    st.GridWavelengthUm[1] = st.DesignWavelengthUm;
    sink.setStatusText(" Collecting data ... Please wait");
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

    st.PlotQuantity = 1;
    Matrix(st);
    const double tS = st.SpectralResults[kPolS][kQtyT][1][1];
    const double tP = st.SpectralResults[kPolP][kQtyT][1][1];
    const double tMean = st.SpectralResults[kPolMean][kQtyT][1][1];
    st.PlotQuantity = 5;

    double c = 0.0;
    if (im == 0)
        for (int i = 1; i < first; ++i)
            c += st.LayerPhysicalThickness[1][i];
    dropFrontLayers(st, s - 1);

    GridSheet& sheet = sink.dataSheet();
    sheet.clearRange({1, 11, std::max(35, parts), 14});
    double end = 0.0;
    for (int k = 1; k <= parts; ++k) {
        const double t = st.LayerPhysicalThickness[1][k];
        const bool mediumPart = im == 1 && k == 1;
        const double start = mediumPart ? -t : (k == 1 ? c : end);
        end = mediumPart ? 0.0 : start + t;
        const int w = s + k - 1; // part number counted with the medium part
        const int layerNumber = mediumPart ? -1 : w - im;
        sheet.setNumber(k, 11, start);
        sheet.setNumber(k, 12, end);
        sheet.setNumber(k, 13, k * r);
        sheet.setNumber(k, 14, layerNumber);
    }

    ResultSeries series(st, sink);
    const std::string& text = st.PolarizationText;
    const bool wantS = text == "S" || text == "SP" || text == "SPA";
    const bool wantP = text == "P" || text == "SP" || text == "SPA";
    const bool wantMean = text == "A" || text == "SPA" || text.empty();
    int d = 0;
    for (int k = 1; k <= parts; ++k) {
        if (k > 1)
            dropFrontLayers(st, 1);
        const double t = st.LayerPhysicalThickness[1][1];
        const bool mediumPart = im == 1 && k == 1;
        for (int j = r; j >= 1; --j) {
            ++d;
            const double remaining = (j - 1) * t / (r - 1);
            st.LayerPhysicalThickness[1][1] = remaining;
            Matrix(st);
            const double x = mediumPart ? -remaining : c + (r - j) * t / (r - 1);
            st.PointLambdaNm = x;
            st.PointX = x;
            sink.setStatusText(" Calculating...   Distance from Input Medium = " + formatNumber(x, "0.0") +
                               "nm");
            st.PlotCurveData[0][d] = x;
            sheet.setNumber(d, 1, x);
            const double fieldS = fieldOf(tS, st.InputAdmittanceReS);
            const double fieldP = fieldOf(tP, st.InputAdmittanceReP);
            int column = 2;
            if (wantS) {
                st.PointValueS = tS;
                st.PlotDbS = fieldS;
                st.PlotCurveData[1][d] = fieldS;
                sheet.setNumber(d, column++, fieldS);
            }
            if (wantP) {
                st.PointValueP = tP;
                st.PlotDbP = fieldP;
                st.PlotCurveData[2][d] = fieldP;
                sheet.setNumber(d, column++, fieldP);
            }
            if (wantMean) {
                // Unpolarized light: the mean intensity of S and P (the S field at normal incidence).
                const double fieldMean = std::sqrt((fieldS * fieldS + fieldP * fieldP) / 2.0);
                st.PointValueMean = tMean;
                st.PlotDbMean = fieldMean;
                st.PlotCurveData[3][d] = fieldMean;
                sheet.setNumber(d, column++, fieldMean);
            }
            if (text == "SP")
                series.AddPointSP(j);
            else if (text == "SPA")
                series.AddPointSPA(j);
            else if (text == "P")
                series.AddPointP(j);
            else if (wantS)
                series.AddPointS(j);
            else
                series.AddPointA(j);
            if (j % 10 == 0)
                sink.refreshChart();
        }
        // The incident-medium part ends at the boundary, distance 0, where the layers start.
        if (!mediumPart)
            c += t;
    }

    st.PointCount = d;
    st.PointIntervals = r;
    PlotResultSink::AxisRequest axes;
    axes.bottomAutomatic = st.XAxisAuto == 1;
    axes.leftAutomatic = st.YAxisAuto == 1;
    axes.bottomIncrement = 0.001;
    axes.leftIncrementTenth = true;
    sink.setAxes(axes);
    if (im == 1)
        sink.showBoundaryMarker(90, 0.0, kMarkerColour);
    if (sb == 1) {
        double boundary = 0.0;
        for (int n = 1; n <= std::min(last, designLayers); ++n)
            boundary += snapshot.number(n, 5);
        sink.showBoundaryMarker(91, boundary, kMarkerColour);
    }
    sink.refreshChart();
}

void MainProgram_ElectricField(PlotResultSink& sink, const GridSheet& parameterSnapshot)
{
    MainProgram_ElectricField(designState(), sink, libraryMaterials(), parameterSnapshot);
}

/*
 * Turns a computed spectrum into plotted points. A sweep checks its input, computes the whole
 * spectrum and then walks it side by side: writePoint converts each value to percent, decibels or
 * phase, leaves it in the point fields of the engine and plot states, writes the curve table and
 * the data sheet, and last calls ResultSeries, which reads those same fields. The fields must
 * therefore be set before the AddPoint call. The MainProgram overloads differ in where design and
 * materials come from and end in the same one.
 */
#include "performance/SpectralSweepPlot.h"

#include "core/vurazo/SpectralSweep.h"
#include "performance/ResultSeries.h"

#include "common/GridSheet.h"
#include "common/NumberFormat.h"
#include "common/ScopeExit.h"
#include "ui/ProgramMaterials.h"
#include "ui/PublishedDesign.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLightSpeed = 299792.458;          // um THz, with the x 1000 of the grid formulas
constexpr double kDbCap[3] = {139.9, 140.1, 140.0}; // S, P, mean

// Entries of pols from count on are padding zeros that look like S, so loops must stop at count.
struct Selection
{
    int count = 1;
    int pols[3] = {0, 0, 0}; // 0 S, 1 P, 2 mean
};

// A text that matches nothing gives S alone. The chain at the end of writePoint falls back the
// same way, so a new text needs an entry in both.
Selection selectionOf(const std::string& text)
{
    if (text == "SP")
        return {2, {0, 1, 0}};
    if (text == "SPA")
        return {3, {0, 1, 2}};
    if (text == "P")
        return {1, {1, 0, 0}};
    if (text == "A")
        return {1, {2, 0, 0}};
    return {1, {0, 0, 0}};
}

// Loss in decibels, limited to cap: 0.01 gives 20 dB, while 1e-15 would give 150 dB and returns
// the cap. Zero and negative fractions return the cap before the logarithm, which has no finite
// value for them.
double decibels(double fraction, double cap)
{
    if (fraction <= 0.0)
        return cap;
    return std::min(-10.0 * std::log10(fraction), cap);
}

// One point of side e of the block: x, values, both-sides values, sheet, curves and chart.
void writePoint(EngineState& st, PlotResultSink& sink, ResultSeries& series, const SpectrumResult& result,
                const Selection& sel, int e, int m, int row, const double (&dbCap)[3])
{
    PlotState& plot = sink.plotState();
    const bool frequency = st.XAxisMode == 1;
    st.PointIndex = m;
    const int mode = st.YAxisMode; // 0 %, 1 dB, 2 phase
    const bool phase = mode == 2;
    const double lambda = result.wavelengthUm[m];
    if (frequency) {
        // Micrometres to THz: 1.55 um gives 299792.458 / 1550 = 193.414.
        st.PointX = kLightSpeed / (lambda * 1000.0);
        sink.setStatusText(" Calculating...   Frequency = " + formatNumber(st.PointX, "0.000") + "THz");
    } else {
        st.PointLambdaNm = lambda * 1000.0;
        st.PointX = st.PointLambdaNm;
        sink.setStatusText(" Calculating...   Wavelength = " + formatNumber(st.PointX, "0.00") + "nm");
    }
    GridSheet& sheet = sink.dataSheet();
    plot.PlotCurveData[0][row] = st.PointX;
    sheet.setNumber(row, 1, st.PointX);

    double* pointValue[3] = {&st.PointValueS, &st.PointValueP, &st.PointValueMean};
    double* pointDb[3] = {&plot.PointDbS, &plot.PointDbP, &plot.PointDbMean};
    double* plotted[3] = {&plot.PlotDbS, &plot.PlotDbP, &plot.PlotDbMean};
    double* both[3] = {&st.PointBothSidesS, &st.PointBothSidesP, &st.PointBothSidesMean};
    const auto& side = e == 1 ? result.side1 : result.side2;
    for (int idx = 0; idx < sel.count; ++idx) {
        const int q = sel.pols[idx];
        const double v = side[q][m];
        double value = 0.0;
        if (mode == 1) {
            value = decibels(v, dbCap[q]);
            *pointDb[q] = value;
        } else {
            // Phases pass unscaled; a fraction becomes percent, so 0.045 gives 4.5.
            value = phase ? v : 100.0 * v;
            *pointValue[q] = value;
        }
        *plotted[q] = value;
        if (e == 2 && !phase) {
            const double combined = result.bothSides[q][m];
            *both[q] = mode == 1 ? decibels(combined, dbCap[q]) : 100.0 * combined;
        }
        // The curve table has a fixed column per polarization, while the sheet packs the selected
        // ones side by side. With SP the first side takes sheet columns 2 and 3, the second side 4
        // and 5, and both sides together 6 and 7.
        if (e == 1) {
            plot.PlotCurveData[1 + q][row] = value;
            sheet.setNumber(row, 2 + idx, value);
        } else if (!phase) {
            plot.PlotCurveData[4 + q][row] = value;
            plot.PlotCurveData[7 + q][row] = *both[q];
            sheet.setNumber(row, 2 + sel.count + idx, value);
            sheet.setNumber(row, 2 + 2 * sel.count + idx, *both[q]);
        }
    }
    if (phase && e == 2)
        return; // phase sweeps show the first side only
    const std::string& text = st.PolarizationText;
    if (text == "SP")
        series.AddPointSP(m);
    else if (text == "SPA")
        series.AddPointSPA(m);
    else if (text == "P")
        series.AddPointP(m);
    else if (text == "A")
        series.AddPointA(m);
    else
        series.AddPointS(m);
}

} // namespace

void MainProgram(EngineState& st, PlotResultSink& sink, MaterialLookup& materials)
{
    checkSweepInput(st);
    sink.setStatusText(" Collecting data ... Please wait");
    // Clears the status text on every way out, also when computeSpectrum throws.
    const ScopeExit endOfRun([&] { sink.setStatusText(""); });
    const SpectrumResult result = computeSpectrum(st, materials);
    writeSpectrumPoints(st, sink, result);
}

void writeSpectrumPoints(EngineState& st, PlotResultSink& sink, const SpectrumResult& result,
                         bool uniformDbCap)
{
    static constexpr double kUniformCap[3] = {139.9, 139.9, 139.9};
    const double(&caps)[3] = uniformDbCap ? kUniformCap : kDbCap;
    ResultSeries series(st, sink);
    const Selection sel = selectionOf(st.PolarizationText);
    const int count = result.pointCount;
    const bool frequency = st.XAxisMode == 1;
    for (int e = 1; e <= result.sideCount; ++e) {
        // Set before the points are written, because the writers take the side from the state.
        st.CalcSide = e;
        for (int step = 1; step <= count; ++step) {
            // With 101 points on a frequency axis, step 1 reads grid point 101 into row 1 and step
            // 101 reads point 1 into row 101.
            const int m = frequency ? count - step + 1 : step;
            writePoint(st, sink, series, result, sel, e, m, step, caps);
            // Of 25 points, numbers 10 and 20 repaint the chart; the refresh after the loop shows
            // the rest.
            if (m % 10 == 0)
                sink.refreshChart();
        }
        PlotResultSink::AxisRequest axes;
        axes.bottomAutomatic = st.XAxisAuto == 1;
        axes.leftAutomatic = st.YAxisAuto == 1;
        axes.bottomIncrement = 0.0;
        axes.leftIncrement = 0.001;
        sink.setAxes(axes);
        sink.refreshChart();
    }
}

void MainProgram(DesignState& design, PlotResultSink& sink, MaterialLookup& materials, EngineState& engine)
{
    // Replaces just the design part of the engine state; its other fields stay as the caller set
    // them. The copy back is armed before the run, so it also happens when the run throws.
    static_cast<DesignState&>(engine) = design;
    const ScopeExit copyBack([&] { design = engine; });
    MainProgram(engine, sink, materials);
}

void MainProgram(PlotResultSink& sink, EngineState& engine)
{
    MainProgram(designState(), sink, libraryMaterials(), engine);
}

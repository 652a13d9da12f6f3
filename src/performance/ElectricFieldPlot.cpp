/*
 * Computes the field profile of a design and hands it to a plot sink point by point. The parameter
 * snapshot supplies the layers and the engine state the design. The part table is written first,
 * then each point goes to the data sheet, the plot state's curves and the chart series, and last
 * come the axes and boundary markers. Two of the overloads only choose the design and copy it into
 * and out of the engine state around the run.
 */
#include "performance/ElectricFieldPlot.h"

#include "performance/ResultSeries.h"

#include "common/GridSheet.h"
#include "common/NumberFormat.h"
#include "common/ScopeExit.h"
#include "ui/ProgramMaterials.h"
#include "ui/PublishedDesign.h"

#include <algorithm>
#include <string>

namespace {

constexpr ColorRef kMarkerColour = 0x800000;

} // namespace

std::vector<FieldLayer> snapshotFieldLayers(const GridSheet& snapshot)
{
    // A negative count would become a huge size in reserve, so it is held at 0.
    const int count = std::max(static_cast<int>(snapshot.number(14, 1)), 0);
    std::vector<FieldLayer> layers;
    layers.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n)
        layers.push_back({snapshot.text(n, 2), snapshot.number(n, 5)});
    return layers;
}

void MainProgram_ElectricField(EngineState& st, PlotResultSink& sink, MaterialLookup& materials,
                               const GridSheet& snapshot)
{
    const FieldPlan plan = planFieldProfile(st);
    sink.setPointsPerLayerText(std::to_string(plan.pointsPerPart - 1));
    sink.setStatusText(" Collecting data ... Please wait");
    // Clears the status text on every way out, also when computeFieldProfile throws.
    const ScopeExit endOfRun([&] { sink.setStatusText(""); });
    const FieldProfile profile = computeFieldProfile(st, materials, snapshotFieldLayers(snapshot));

    GridSheet& sheet = sink.dataSheet();
    const int parts = static_cast<int>(profile.parts.size());
    // At least 35 rows are cleared, so a profile of 3 parts leaves no rows 4 to 35 from an earlier
    // run.
    sheet.clearRange({1, 11, std::max(35, parts), 14});
    for (int k = 1; k <= parts; ++k) {
        const FieldPart& part = profile.parts[static_cast<std::size_t>(k - 1)];
        sheet.setNumber(k, 11, part.start);
        sheet.setNumber(k, 12, part.end);
        sheet.setNumber(k, 13, part.lastPoint);
        sheet.setNumber(k, 14, part.layerNumber);
    }

    PlotState& plot = sink.plotState();
    ResultSeries series(st, sink);
    const std::string& text = st.PolarizationText;
    const bool wantS = text == "S" || text == "SP" || text == "SPA";
    const bool wantP = text == "P" || text == "SP" || text == "SPA";
    // An empty text counts as the mean alone.
    const bool wantMean = text == "A" || text == "SPA" || text.empty();
    int d = 0;
    for (const FieldPoint& point : profile.points) {
        // d numbers the points through the whole profile from 1, which makes it the sheet row too;
        // index 0 of the curve arrays is not written here.
        ++d;
        const double x = point.x;
        st.PointLambdaNm = x;
        st.PointX = x;
        sink.setStatusText(" Calculating...   Distance from Input Medium = " + formatNumber(x, "0.0") + "nm");
        plot.PlotCurveData[0][d] = x;
        sheet.setNumber(d, 1, x);
        // Sheet columns are packed while curve places are fixed: for "P" alone the P field goes to
        // column 2 but still to PlotCurveData[2], for "SP" to column 3.
        int column = 2;
        if (wantS) {
            st.PointValueS = profile.tS;
            plot.PlotDbS = point.fieldS;
            plot.PlotCurveData[1][d] = point.fieldS;
            sheet.setNumber(d, column++, point.fieldS);
        }
        if (wantP) {
            st.PointValueP = profile.tP;
            plot.PlotDbP = point.fieldP;
            plot.PlotCurveData[2][d] = point.fieldP;
            sheet.setNumber(d, column++, point.fieldP);
        }
        if (wantMean) {
            st.PointValueMean = profile.tMean;
            plot.PlotDbMean = point.fieldMean;
            plot.PlotCurveData[3][d] = point.fieldMean;
            sheet.setNumber(d, column++, point.fieldMean);
        }
        const int j = point.pointInPart;
        // The combined texts are tested first, because wantS also holds for "SP" and "SPA". The
        // series gets the point's number within its part, not d.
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

    PlotResultSink::AxisRequest axes;
    axes.bottomAutomatic = st.XAxisAuto == 1;
    axes.leftAutomatic = st.YAxisAuto == 1;
    axes.bottomIncrement = 0.001;
    axes.leftIncrementTenth = true;
    sink.setAxes(axes);
    if (profile.incidentBoundary)
        sink.showBoundaryMarker(90, 0.0, kMarkerColour);
    if (profile.substrateBoundary)
        sink.showBoundaryMarker(91, profile.substrateBoundaryX, kMarkerColour);
    sink.refreshChart();
}

void MainProgram_ElectricField(DesignState& design, PlotResultSink& sink, MaterialLookup& materials,
                               EngineState& engine, const GridSheet& parameterSnapshot)
{
    // Only the DesignState part of the engine is overwritten; what EngineState adds keeps its
    // values.
    static_cast<DesignState&>(engine) = design;
    // Set up after the copy in, so it also returns the design when the run throws.
    const ScopeExit copyBack([&] { design = engine; });
    MainProgram_ElectricField(engine, sink, materials, parameterSnapshot);
}

void MainProgram_ElectricField(PlotResultSink& sink, EngineState& engine, const GridSheet& parameterSnapshot)
{
    MainProgram_ElectricField(designState(), sink, libraryMaterials(), engine, parameterSnapshot);
}

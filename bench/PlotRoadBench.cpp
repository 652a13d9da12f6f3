// The computation behind a design's Plot: the spectral sweep of a 100-layer design (alternating
// 2.35 and 1.46, quarter waves at 550 nm, on 1.52) at 45 degrees, S, P and mean, 1001 points
// 400..800 nm, with the library lookups, the data sheet and the buffered chart points, as the plot
// window runs it. The plot should appear within 100 ms of the click.

#include "common/DataFolders.h"
#include "common/GridSheet.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialFile.h"
#include "core/vurazo/MaterialLookup.h"
#include "ui/ProgramMaterials.h"
#include "performance/PlotResultSink.h"
#include "performance/SpectralSweepPlot.h"

#include "support/TempFolder.h"
#include "support/TestLibrary.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The plot window's sink without the chart: points buffered per series.
class BufferedSink final : public PlotResultSink
{
public:
    GridSheet& dataSheet() override { return sheet; }
    PlotState& plotState() override { return plot; }
    void addPoint(int series, double x, double y, ColorRef) override { points[series].emplace_back(x, y); }
    void addPhaseBreak(int series, double x, double yLeave, double yEnter, ColorRef) override
    {
        points[series].emplace_back(x, yLeave);
        points[series].emplace_back(x, yEnter);
    }
    GridSheet sheet;
    PlotState plot;
    std::array<std::vector<std::pair<double, double>>, 92> points;
};

// A library of its own: layer materials H235 and L146, media AIR and Glass.
struct Library
{
    Library()
    {
        const DataFolders folders = createDataFolderTree(root.path());
        writeConstantEntry(folders.MaterialFilesFolder, "H235", 2.35, 0);
        writeConstantEntry(folders.MaterialFilesFolder, "L146", 1.46, 0);
        writeConstantEntry(folders.SubstrateFilesFolder, "AIR", 1.0, 0);
        writeConstantEntry(folders.SubstrateFilesFolder, "Glass", 1.52, 0);
        setDataFolders(folders);
    }
    TempFolder root{"plotbench"};
};

void publish(EngineState& st)
{
    resetEngineState(st);
    st.SideCount = 1;
    st.LayerCount[1] = 100;
    st.ThicknessUnit = 1;
    st.PlotQuantity = 0;
    st.XAxisMode = 0;
    st.YAxisMode = 0;
    st.PolarizationChoice = 4;
    st.PolarizationText = "SPA";
    st.PlotOverSlot = 1;
    st.PointCount = 1001;
    st.DesignAOI = 45.0;
    st.DesignWavelength = 550.0;
    st.DesignWavelengthUm = 0.55;
    st.LambdaMin = 400.0;
    st.LambdaMax = 800.0;
    st.LambdaMinUm = 0.4;
    st.LambdaMaxUm = 0.8;
    st.IncidentMediumName = "AIR";
    st.SubstrateName = "Glass";
    st.ExitMediumName = "AIR";
    for (int i = 1; i <= 100; ++i) {
        const bool high = i % 2 == 1;
        st.LayerMaterial[1][i] = high ? "H235" : "L146";
        st.LayerPhysicalThickness[1][i] = 550.0 / (4.0 * (high ? 2.35 : 1.46));
    }
}

void BM_PlotRoad_100Layers_1001Points_SPA(benchmark::State& bench)
{
    static Library library;
    auto st = std::make_unique<EngineState>();
    for (auto _ : bench) {
        publish(*st);
        BufferedSink sink;
        MainProgram(*st, sink, libraryMaterials());
        benchmark::DoNotOptimize(sink.points[0].data());
    }
}
BENCHMARK(BM_PlotRoad_100Layers_1001Points_SPA)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

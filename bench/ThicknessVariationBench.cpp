// The live layer thickness variation: a 50-layer design of three materials (2.35, 1.46 and an
// absorbing 1.8 - 0.05i) on 1.52 at 30 degrees, S, P and mean, varied layer 25. (a) a cached
// step of the engine and (b) its first sweep at 501 points; (c) one whole scroll step of an
// offscreen plot window (reload from the snapshot, re-sweep, series replaced, chart repainted) at
// 501 and at 1001 points. The yardstick (YardstickKernel.h, the plain kernel) computes R and T of
// S and P of the same design at 501 points, timed in the same run; each case's ratio to it is
// printed after the table, and "vs_yardstick" is the largest difference of the first sweep's S and
// P reflectance from the yardstick's.

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/SpectralSweep.h"
#include "core/vurazo/ThicknessVariation.h"
#include "performance/TFrmPLOT.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/ProgramMaterials.h"
#include "ui/PublishedDesign.h"

#include "support/TempFolder.h"
#include "support/TestLibrary.h"
#include "YardstickKernel.h"
#include "YardstickRatioReporter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

struct Library
{
    Library()
    {
        const DataFolders folders = createDataFolderTree(root.path());
        writeConstantEntry(folders.MaterialFilesFolder, "H235", 2.35, 0);
        writeConstantEntry(folders.MaterialFilesFolder, "L146", 1.46, 0);
        writeConstantEntry(folders.MaterialFilesFolder, "A180", 1.8, 0.05);
        writeConstantEntry(folders.SubstrateFilesFolder, "AIR", 1.0, 0);
        writeConstantEntry(folders.SubstrateFilesFolder, "Glass", 1.52, 0);
        copyShippedSettings(folders.SettingsFolder + "Stvuinf.svx");
        setDataFolders(folders);
    }
    TempFolder root{"variationbench"};
};

Library& library()
{
    static Library l;
    return l;
}

constexpr int kLayers = 50;
constexpr int kVaried = 25;

void publish(DesignState& st, int points)
{
    resetDesignState(st);
    st.SideCount = 1;
    st.LayerCount[1] = kLayers;
    st.ThicknessUnit = 1;
    st.PlotQuantity = 0;
    st.PolarizationChoice = 4;
    st.PolarizationText = "SPA";
    st.PlotOverSlot = 1;
    st.DesignPointCount = points;
    st.PointCount = points;
    st.PointIntervals = points - 1;
    st.DesignAOI = 30.0;
    st.DesignWavelength = 550.0;
    st.DesignWavelengthUm = 0.55;
    st.LambdaMin = 400.0;
    st.LambdaMax = 800.0;
    st.LambdaMinUm = 0.4;
    st.LambdaMaxUm = 0.8;
    st.MagnitudeMax = 100.0;
    st.XAxisDivisions = st.YAxisDivisions = 10;
    st.IncidentMediumName = "AIR";
    st.SubstrateName = "Glass";
    st.ExitMediumName = "AIR";
    st.IncidentIndexAtDWL = 1.0;
    const char* names[] = {"H235", "L146", "A180"};
    const double n[] = {2.35, 1.46, 1.8};
    for (int i = 1; i <= kLayers; ++i) {
        st.LayerMaterial[1][i] = names[i % 3];
        st.LayerN[1][i] = n[i % 3];
        st.LayerPhysicalThickness[1][i] = 550.0 / (4.0 * n[i % 3]);
    }
}

// The published design at the given points as the yardstick reads it: constant n and k per
// material (as the library entries above), entry medium AIR, substrate Glass, 30 degrees.
std::unique_ptr<EngineState> yardstickState(int points)
{
    auto st = std::make_unique<EngineState>();
    publish(*st, points);
    const double theta = st->DesignAOI * std::numbers::pi / 180.0;
    st->CalcAngle = theta;
    st->NTable.assign(kLayers + 2, points + 1);
    st->KTable.assign(kLayers + 2, points + 1);
    for (int m = 1; m <= points; ++m) {
        st->GridWavelengthUm[m] = st->LambdaMinUm + (st->LambdaMaxUm - st->LambdaMinUm) * (m - 1) / (points - 1);
        st->EntryMediumN[m] = 1.0;
        st->MediumSine[m] = std::sin(theta);
        st->EntryAdmittanceS[m] = std::cos(theta);
        st->EntryAdmittanceP[m] = 1.0 / std::cos(theta);
        for (int i = 1; i <= kLayers; ++i) {
            const std::string& name = st->LayerMaterial[1][i];
            st->NTable[i][m] = st->LayerN[1][i];
            st->KTable[i][m] = name == "A180" ? 0.05 : 0.0;
        }
        st->NTable[kLayers + 1][m] = 1.52;
    }
    return st;
}

void BM_Yardstick(benchmark::State& bench)
{
    auto st = yardstickState(501);
    YardstickKernel kernel;
    YardstickResult out(501);
    for (auto _ : bench) {
        kernel.run(*st, 1, 501, out);
        benchmark::DoNotOptimize(out.rs[501]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Yardstick)->Unit(benchmark::kMillisecond);

void BM_Variation_a_CachedStep_501(benchmark::State& bench)
{
    library();
    auto st = std::make_unique<EngineState>();
    publish(*st, 501);
    VariationCache cache;
    computeVariationSpectrum(*st, libraryMaterials(), cache, kVaried, false);
    const double d0 = st->LayerPhysicalThickness[1][kVaried];
    int step = 0;
    for (auto _ : bench) {
        st->LayerPhysicalThickness[1][kVaried] = d0 * (0.9 + 0.002 * (++step % 100));
        const SpectrumResult r = computeVariationSpectrum(*st, libraryMaterials(), cache, kVaried, true);
        benchmark::DoNotOptimize(r.side1[0].data());
    }
}
BENCHMARK(BM_Variation_a_CachedStep_501)->Unit(benchmark::kMillisecond);

void BM_Variation_b_FirstSweep_501(benchmark::State& bench)
{
    library();
    auto st = std::make_unique<EngineState>();
    publish(*st, 501);
    VariationCache cache;
    for (auto _ : bench) {
        const SpectrumResult r = computeVariationSpectrum(*st, libraryMaterials(), cache, kVaried, false);
        benchmark::DoNotOptimize(r.side1[0].data());
    }
    const SpectrumResult r = computeVariationSpectrum(*st, libraryMaterials(), cache, kVaried, false);
    YardstickResult plain(501);
    YardstickKernel().run(*yardstickState(501), 1, 501, plain);
    double worst = 0.0;
    for (int m = 1; m <= 501; ++m)
        worst = std::max({worst, std::fabs(r.side1[0][m] - plain.rs[m]), std::fabs(r.side1[1][m] - plain.rp[m])});
    bench.counters["vs_yardstick"] = worst;
}
BENCHMARK(BM_Variation_b_FirstSweep_501)->Unit(benchmark::kMillisecond);

// One scroll step of a shown offscreen plot window, the chart painted before the next step.
void windowSteps(benchmark::State& bench, int points)
{
    library();
    RecordingMessageResponder messages;
    ensurePlotLayoutLoaded();
    DesignState& st = designState();
    publish(st, 501);
    st.PlotRecalcRequest = true;
    st.PlotParamsLoaded = false;
    TFrmPLOT window(QStringLiteral("Bench"));
    window.resize(900, 600);
    window.show();
    window.FormActivate();
    window.LayerThicknessVariation_Click();
    window.ComboBox1->setCurrentIndex(kVaried - 1);
    if (points == 1001)
        window.ToolButton42Click();
    window.scrollStep(40); // the first sweep
    window.repaint();
    int step = 0;
    for (auto _ : bench) {
        window.scrollStep(41 + (++step % 50));
        // The chart's pending geometry updates, then a synchronous paint of the window.
        QApplication::processEvents();
        window.repaint();
    }
    if (window.pointCount() != points || !messages.texts().empty())
        bench.SkipWithError("the window did not compute the expected curve");
}

void BM_Variation_c_WindowStep_501(benchmark::State& bench)
{
    windowSteps(bench, 501);
}
BENCHMARK(BM_Variation_c_WindowStep_501)->Unit(benchmark::kMillisecond);

void BM_Variation_c_WindowStep_1001(benchmark::State& bench)
{
    windowSteps(bench, 1001);
}
BENCHMARK(BM_Variation_c_WindowStep_1001)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarksWithRatios(argc, argv);
}

// The material manager's two heavy steps: importing a 500-line n,k text file (parse, working
// table, chart) and the 20000-step sampling test (MaSuPlot rows and both model lines). Each should
// stay within a second.

#include "materials/TFrmMASU.h"

#include "materials/MaterialTestSupport.h" // tests/materials

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

std::string fiveHundredLines()
{
    std::string text;
    for (int i = 0; i < 500; ++i) {
        const double nm = 300.0 + 5.0 * i;
        text += std::to_string(static_cast<int>(nm)) + " " + std::to_string(2.0 + 300.0 / nm) + " 0.001\n";
    }
    return text;
}

void BM_Import500Lines(benchmark::State& state)
{
    MaterialTablesFolder folder;
    const QString path = QString::fromStdString(folder.file("five.txt", fiveHundredLines()));
    TFrmMASU form{MaterialManagerHost{}};
    form.FormActivate();
    for (auto _ : state)
        benchmark::DoNotOptimize(form.importTextFile(path, QStringLiteral("five.txt")));
}
BENCHMARK(BM_Import500Lines)->Unit(benchmark::kMillisecond);

void BM_Sampling20000Steps(benchmark::State& state)
{
    MaterialTablesFolder folder;
    const QString path = QString::fromStdString(folder.file("five.txt", fiveHundredLines()));
    TFrmMASU form{MaterialManagerHost{}};
    form.FormActivate();
    form.importTextFile(path, QStringLiteral("five.txt"));
    form.Button9Click();
    form.Button12Click();
    form.state.SampleSteps = 20000;
    for (auto _ : state)
        form.CalcTable2Data();
}
BENCHMARK(BM_Sampling20000Steps)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

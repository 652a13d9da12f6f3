// The material manager's two heavy steps: importing a 500-line n,k text file (parse, working
// table, chart) and the 20000-step sampling test (MaSuPlot rows and both model lines). Each should
// stay within a second.

#include "common/NumberFormat.h"
#include "materials/TFrmMASU.h"
#include "ui/MessageHelper.h"

#include "materials/MaterialTestSupport.h" // tests/materials
#include "YardstickRatioReporter.h"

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
        text += std::to_string(static_cast<int>(nm)) + " " + formatFixed(2.0 + 300.0 / nm, 6) + " 0.001\n";
    }
    return text;
}

// The window over a library of its own, as the program opens it; a message box it would show is
// answered (a modal box left unanswered would stop the run) and fails the case.
struct Window
{
    MaterialTablesFolder folder;
    LibraryTree library;
    RecordingMessageResponder messages;
    TFrmMASU form{MaterialManagerHost{}};
    QString path = QString::fromStdString(folder.file("five.txt", fiveHundredLines()));

    Window() { form.FormActivate(); }
    bool quiet(benchmark::State& state) const
    {
        if (!messages.texts().empty())
            state.SkipWithError(("the window said: " + messages.texts().front().toStdString()).c_str());
        return messages.texts().empty();
    }
};

void BM_Import500Lines(benchmark::State& state)
{
    Window w;
    if (!w.quiet(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.form.importTextFile(w.path, QStringLiteral("five.txt")));
    w.quiet(state);
}
BENCHMARK(BM_Import500Lines)->Unit(benchmark::kMillisecond);

void BM_Sampling20000Steps(benchmark::State& state)
{
    Window w;
    w.form.importTextFile(w.path, QStringLiteral("five.txt"));
    w.form.Button9Click();
    w.form.Button12Click();
    w.form.state.SampleSteps = 20000;
    if (!w.quiet(state))
        return;
    for (auto _ : state)
        w.form.CalcTable2Data();
    w.quiet(state);
}
BENCHMARK(BM_Sampling20000Steps)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return runBenchmarksWithRatios(argc, argv);
}

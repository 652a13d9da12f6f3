// Creating and activating the deposition monitor over a program folder whose archive data log
// holds 14,000,000 records (a sparse file), against the yardstick of creating an empty run sheet
// window; and one menu-state tick with the monitor on top (compare with MenuStateBench).

#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "monitor/process/TFrmDEPMO.h"
#include "plant/TFrmRUNSH.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"

#include "YardstickRatioReporter.h"
#include "support/ProgramFolderCopy.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

struct MonitorFolder
{
    MonitorFolder()
    {
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->resize(1280, 1000);
        form->show();
        // A sparse archive of 14,000,000 records of 152 bytes.
        const std::filesystem::path archive = std::filesystem::path(dataFolders().LogFolder) / "VCX20DL.dml";
        {
            std::ofstream(archive, std::ios::binary);
        }
        std::filesystem::resize_file(archive, 14'000'000ull * 152);
    }
    ProgramFolderCopy folder;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
};

MonitorFolder& setup()
{
    static MonitorFolder instance;
    return instance;
}

void BM_Yardstick(benchmark::State& state)
{
    for (auto _ : state) {
        auto* window = new TFrmRUNSH;
        benchmark::DoNotOptimize(window);
        delete window;
    }
}
BENCHMARK(BM_Yardstick)->Unit(benchmark::kMillisecond);

void BM_CreateAndActivateMonitor(benchmark::State& state)
{
    MonitorFolder& s = setup();
    for (auto _ : state) {
        s.form->DepositionMonitor1Click();
        auto* monitor = dynamic_cast<TFrmDEPMO*>(s.form->registry().topChild());
        if (monitor == nullptr) {
            state.SkipWithError("the monitor did not open");
            break;
        }
        state.PauseTiming();
        monitor->closeWindow();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateAndActivateMonitor)->Unit(benchmark::kMillisecond);

void BM_TickMonitorOnTop(benchmark::State& state)
{
    MonitorFolder& s = setup();
    s.form->DepositionMonitor1Click();
    MdiChild* monitor = s.form->registry().topChild();
    if (monitor == nullptr || monitor->kind() != ChildKind::DepositionMonitor) {
        state.SkipWithError("the monitor did not open");
        return;
    }
    for (auto _ : state)
        s.form->Timer1Timer();
    monitor->closeWindow();
}
BENCHMARK(BM_TickMonitorOnTop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarksWithRatios(argc, argv);
}

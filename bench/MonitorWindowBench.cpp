// Creating and activating the deposition monitor over a program folder whose archive data log
// holds 14,000,000 records (a sparse file, sound at both ends), against the yardstick of creating an empty run sheet
// window; and one menu-state tick with the monitor on top (compare with MenuStateBench).

#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/LogDateTime.h"
#include "monitor/model/logs/LogRecords.h"
#include "monitor/process/TFrmDEPMO.h"
#include "plant/TFrmRUNSH.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"

#include "YardstickRatioReporter.h"
#include "support/ProgramFolderCopy.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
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
        // A sparse archive of 14,000,000 records of 152 bytes whose first and last records are
        // sound, as a long production archive's are (a month apart).
        const std::filesystem::path archive = std::filesystem::path(dataFolders().LogFolder) / "VCX20DL.dml";
        constexpr std::uint64_t kRecords = 14'000'000;
        {
            std::ofstream(archive, std::ios::binary);
        }
        std::filesystem::resize_file(archive, kRecords * kDataLogRecordSize);
        const double now = logDateTime(std::chrono::system_clock::now());
        std::fstream out(archive, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& [index, stamp] : {std::pair{std::uint64_t{0}, now - 30.0}, std::pair{kRecords - 1, now - 0.1}}) {
            out.seekp(static_cast<std::streamoff>(index * kDataLogRecordSize));
            out.write(reinterpret_cast<const char*>(&stamp), sizeof stamp);
        }
    }
    ProgramFolderCopy folder;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
};

// The folder and main window the cases share; closed before the application goes (a window left
// to the program's exit would outlive it).
std::unique_ptr<MonitorFolder>& sharedFolder()
{
    static std::unique_ptr<MonitorFolder> instance;
    return instance;
}

MonitorFolder& setup()
{
    if (!sharedFolder())
        sharedFolder() = std::make_unique<MonitorFolder>();
    return *sharedFolder();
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
    const int result = runBenchmarksWithRatios(argc, argv);
    sharedFolder().reset();
    return result;
}

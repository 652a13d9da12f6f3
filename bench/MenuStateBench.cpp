// One tick of the main window's menu-state timer with ten children open (a design on top, and a
// plot on top), and the deposition monitor's rules alone. The timer runs every 250 ms; a tick
// should stay well under a millisecond so that the menus never lag.

#include "app/TMainForm.h"
#include "design/TFrmDES.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MonitorMenuRules.h"

#include "support/ProgramFolderCopy.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

MonitorSnapshot runningMonitor()
{
    MonitorSnapshot s;
    s.LinkUp = true;
    s.ProcessRunning = true;
    s.Panel82Color = MonitorColor::Green;
    s.Panel39Color = MonitorColor::Green;
    s.CtrlLastIOAssignment = s.FileLastIOAssignment = "2026-12-01 10:00";
    s.CtrlLastSourceSensorConfig = s.FileLastSourceSensorConfig = "2026-12-01 10:05";
    s.RunLayerCount = 40;
    s.CurrentLayer = 12;
    s.Run.phase = RunPhase::Depositing;
    s.Run.processRunning = s.Run.linkUp = s.Run.machineChosen = s.Run.configurationHeld = true;
    s.Run.runSheetLoaded = true;
    s.Run.stateText = "Deposit";
    s.ProcessTableModeCell = "Auto";
    s.Box4Checked = true;
    s.Panel36Number = 120.0;
    s.Chart2RightAxisMaximum = 100.0;
    s.JvCheckLB1ItemIndex = 0;
    s.JvCheckLB1SelectedText = s.JvEdit25Text = "TiO2";
    return s;
}

void BM_MonitorRules(benchmark::State& state)
{
    const MonitorSnapshot snapshot = runningMonitor();
    int ticks = 0;
    for (auto _ : state) {
        MonitorMenuState result = evaluateMonitorMenus(snapshot, ticks);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MonitorRules);

// A main window with nine design windows and, on top, a tenth design or the plot of one.
struct TenChildren
{
    explicit TenChildren(bool plotOnTop)
    {
        MainFormEnvironment environment;
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->resize(1280, 1000);
        form->show();
        for (int i = 0; i < (plotOnTop ? 9 : 10); ++i)
            form->NewDesignClick();
        if (plotOnTop)
            dynamic_cast<TFrmDES*>(form->registry().topChild())->ToolButton34Click();
        form->Timer1Timer();
    }
    ProgramFolderCopy folder;
    std::unique_ptr<TMainForm> form;
};

void BM_TickTenChildrenDesignOnTop(benchmark::State& state)
{
    TenChildren setup(false);
    for (auto _ : state)
        setup.form->Timer1Timer();
    state.counters["children"] = setup.form->registry().childCount();
}
BENCHMARK(BM_TickTenChildrenDesignOnTop)->Unit(benchmark::kMicrosecond);

void BM_TickTenChildrenPlotOnTop(benchmark::State& state)
{
    TenChildren setup(true);
    for (auto _ : state)
        setup.form->Timer1Timer();
    state.counters["children"] = setup.form->registry().childCount();
}
BENCHMARK(BM_TickTenChildrenPlotOnTop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// One second of a depositing optical layer in the monitor window, offscreen with the process page
// shown: the jobs due in that second (five loop ticks, two stability fits, the data log's sample and
// write, two rate-trend ticks, the item list refresh) and the repaint of the charts and read-outs
// they changed. The yardstick is one monitoring-loop tick with its fit, as bench/MonitorLoopBench
// measures it; the budget is 20 ms of user-interface time per 200 ms tick (counter ms_per_tick).

#include "app/TMainForm.h"
#include "monitor/model/JobNames.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/MonitorLoop.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"

#include "MonitorLoopRig.h"
#include "YardstickRatioReporter.h"
#include "support/MonitorTestHost.h"
#include "support/ProgramFolderCopy.h"
#include "support/RunFlagsFixture.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLabel>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

struct DepositingMonitor
{
    DepositingMonitor()
    {
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->resize(1600, 1000);
        form->show();
        registerDepositionMonitor(form->registry(), [this] {
            return monitorTestHost(*form, clock, QStringLiteral("sv-bench-run-%1").arg(::getpid()),
                                   QStringLiteral("sv-bench-runc-%1").arg(::getpid()));
        });
        form->DepositionMonitor1Click();
        monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
        if (monitor == nullptr)
            return;
        monitor->PageControl1->setCurrentIndex(TFrmDEPMO::ProcessPage);

        // An "Auto" layer of 2 A/s on source 1 in Deposit, its fit window filling at 500 ms.
        MonitorState& s = monitor->state();
        MonitorProcessModel& p = monitor->process();
        s.LinkUp = true;
        setRunFlags(s, [](RunFlags& f) { f.ProcessRunning = true; });
        s.MaxPDP = 240;
        s.OMStabilityFactor = 0.988;
        s.Layer.CurrentLayer = 1;
        s.Layer.OMSampleTick = 1;
        s.Layer.OMReferenceCount = 1600;
        s.Layer.OMSlopeLimit = 100.0;
        s.Layer.LayerStartSignal = 30.0;
        s.Layer.LayerRateSetPoint = 2.0;
        s.Status.LayerXtalTarget = 2.0;
        s.Status.DMStateText = "Deposit";
        s.LayerParameterSet.Group3[19] = "1";
        // A thick layer: the crystal's 4 A/s stays far below the overrun guard's 1.5 times this
        // thickness for the whole measurement, and the window measured from it is the full 240.
        p.runSheet.F1Book1.setNumber(1, BasicCol::CrystalThickness, 150.0);
        p.runSheet.F1Book1.setNumber(1, BasicCol::Qwot, 2.0);
        p.runSheet.F1Book3.setNumber(1, 3, 5);
        p.runSheet.F1Book3.setText(1, 8, "10.00");
        p.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Auto");
        s.RunStateText = "Deposit";
        monitor->JvGHP3->setText(QStringLiteral("Deposit"));
        monitor->scheduler().setEnabled(job::kOpticalFit, true);
        // Two minutes of deposition first: a full fit window of 240 samples, full trends, a chart
        // with points.
        for (int i = 0; i < 130; ++i)
            second();
    }

    // One simulated second of the plant, then the window's jobs due in it and the repaint.
    void second()
    {
        MonitorState& s = monitor->state();
        for (int k = 0; k < 5; ++k) {
            const double t = ++m_ticks * 0.2;
            s.Status.OMSignal = 50.0 - 20.0 * std::cos(t * 0.05);
            s.Status.RateMeasured = 2.0 + 0.05 * std::sin(t);
            s.Status.SourceRateMeasured = {s.Status.RateMeasured, 0.0, 0.0};
            s.Status.ThicknessMeasured = 0.0002 * t * 2.0;
            s.Status.DepositTimer = static_cast<std::int64_t>(t * 1000.0);
            s.Status.SourcePower[0] = 40.0;
            clock.advance(monitor->scheduler(), 200ms);
            // A fired layer end is not the case measured: the layer keeps depositing.
            monitor->scheduler().setEnabled(job::kLayerTermination, false);
        }
        QApplication::processEvents();
    }

    ProgramFolderCopy folder;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    VirtualClock clock;
    TFrmDEPMO* monitor = nullptr;
    long m_ticks = 0;
};

void BM_Yardstick(benchmark::State& state)
{
    LoopRig rig;
    int i = 250;
    for (auto _ : state) {
        rig.step(i++);
        rig.scheduler.setEnabled(job::kLayerTermination, false);
    }
}

void BM_OneSecondOfDeposit(benchmark::State& state)
{
    DepositingMonitor rig;
    if (rig.monitor == nullptr) {
        state.SkipWithError("the monitor did not open");
        return;
    }
    // The case is a depositing optical layer: the fit is ready and the crystal chart has points.
    auto* rate = qobject_cast<QLineSeries*>(rig.monitor->Charts[1]->chart()->series().value(1));
    if (!rig.monitor->state().OMFitReady || rate == nullptr || rate->count() < 250) {
        state.SkipWithError("the window is not depositing an optical layer");
        return;
    }
    std::chrono::duration<double, std::milli> spent{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.second();
        spent += std::chrono::steady_clock::now() - start;
    }
    state.counters["ms_per_tick"] = spent.count() / (double(state.iterations()) * 5.0);
}

} // namespace

BENCHMARK(BM_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSecondOfDeposit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarksWithRatios(argc, argv);
}

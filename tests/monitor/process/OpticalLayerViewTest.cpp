// A layer's optical-monitor set-up as the operator sees it in the monitor window: the Graph chart
// with the reference trace, the read-outs and the Layer and Chip tabs.
#include "core/vurazo/MaterialLookup.h"
#include "monitor/model/JobNames.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/TFrmDEPMO.h"

#include "LayerWindowFixture.h"
#include "monitor/model/LayerFixture.h"
#include "monitor/model/MonitorFakes.h"
#include "support/RunFlagsFixture.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The linear ramp of a layer's predicted signal, with a dip in the middle.
struct ShapedCurves : PredictedLayerCurves
{
    // One full sine period in 41 samples, whatever the layer number: 40 at i = 0, 65 at i = 10, 15
    // at i = 30 and back to 40 at i = 40.
    std::vector<double> layerSignals(int) const override
    {
        std::vector<double> y;
        for (int i = 0; i <= 40; ++i)
            y.push_back(40.0 + 25.0 * std::sin(i * 3.14159265358979 / 20.0));
        return y;
    }
};

// The same index at every wavelength and for every material, so the chip's read-out further down
// has a known value, 1.52000.
struct ConstantMaterials : MaterialLookup
{
    void load(Library, const std::string&) override {}
    void nkAt(double, double& n, double& k) override
    {
        n = 1.52;
        k = 0.0;
    }
};

class OpticalLayerViewTest : public LayerWindowFixture
{
};

} // namespace

// Runs the optical set-up job twice against the real monitor window, first for an optically
// monitored layer and then for a crystal one, and reads the results from the widgets. The model
// side is built locally with recording clients, so only the view belongs to the opened window.
TEST_F(OpticalLayerViewTest, GraphChartShowsTheReferenceTraceOfTheNewLayer)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    OpticalLayerView& view = monitor->opticalLayerView();

    // The set-up of layer 1 (100 nm at 5 A/s, chip W1 on BK7) in virtual time.
    MonitorState state;
    // Time moves only when the test advances this clock, so the 400 ms job delays pass without
    // waiting.
    VirtualClock clock;
    TimerScheduler scheduler(clock);
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    MonitorClients clients(state, scheduler, clock, controller, companion, remote);
    RecordingSequencerDisplay sequencerDisplay;
    CommandSequencer sequencer(state, scheduler, clients, sequencerDisplay);
    LayerFixture layers(&state);
    RunSheetModel& m = layers.process.runSheet;
    // Two thicknesses drive two axes. 100 nm is 1000 A, which at 5 A/s takes 200 s: the 00:03:20
    // in the title and 200 / 60 = 3.33 minutes on the top axis. The bottom axis ends at the scaled
    // 88 nm instead.
    m.F1Book1.setNumber(1, BasicCol::CrystalThickness, 100.0);
    m.F1Book1.setNumber(1, BasicCol::ScaledOMThickness, 88.0);
    // Red sits in the low byte here, so 0x0000C0 has to arrive on the chart as QColor(0xC0, 0, 0).
    m.F1Book1.setNumber(1, BasicCol::LayerLineColor, 0x0000C0); // red
    m.F1Book2.setText(1, ChipCol::Chip, "W1");
    m.F1Book2.setText(1, ChipCol::Substrate, "BK7");
    m.F1Book2.setText(1, ChipCol::Faces, "1");
    m.F1Book2.setText(1, ChipCol::LayersOnChip, "5");
    ShapedCurves curves;
    ConstantMaterials materials;
    OpticalLayerSetup setup(state, scheduler, layers.process, curves, materials, sequencer, view);
    setRunFlags(state, [](RunFlags& f) { f.RunMode = "Auto"; });
    state.Layer.CurrentLayer = 1;
    // A leftover progress value, so that the 0 expected later proves the set-up reset the bar.
    view.FDPB->setValue(60);
    scheduler.start(job::kOpticalLayerSetup, 400ms);
    clock.advance(scheduler, 400ms);

    // The operator turns to the Optical Monitor page and looks at the Graph chart.
    clickTab(monitor->PageControl1, TFrmDEPMO::OpticalMonitorPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::OpticalMonitorPage);
    QChart* graph = monitor->Charts[3]->chart();
    auto* line = qobject_cast<QLineSeries*>(graph->series().value(0));
    ASSERT_NE(line, nullptr);
    // The trace has 400 points although the prediction supplies 41 samples, and its last point
    // lies exactly at the scaled thickness.
    ASSERT_EQ(line->count(), 400);
    EXPECT_DOUBLE_EQ(line->at(399).x(), 88.0);
    EXPECT_EQ(line->color(), QColor(0xC0, 0, 0));
    // The title is padded with no-break spaces; they are turned into plain ones on a copy, which
    // leaves the chart's title untouched.
    EXPECT_EQ(graph->title().replace(QChar(0x00A0), QLatin1Char(' ')),
              "Signal [%]            Time = 00:03:20\n ");
    // The axes are found by their side of the chart, not by their order in the list; both must be
    // value axes, or the assertion below stops the test.
    QValueAxis* bottom = nullptr;
    QValueAxis* top = nullptr;
    for (QAbstractAxis* axis : graph->axes()) {
        if (axis->alignment() == Qt::AlignBottom)
            bottom = qobject_cast<QValueAxis*>(axis);
        if (axis->alignment() == Qt::AlignTop)
            top = qobject_cast<QValueAxis*>(axis);
    }
    ASSERT_TRUE(bottom && top);
    EXPECT_DOUBLE_EQ(bottom->max(), 88.0);
    EXPECT_EQ(bottom->titleText(), "Thickness = 88.0 nm");
    EXPECT_NEAR(top->max(), 200.0 / 60.0, 1e-9);
    // Without this attachment the trace would not be drawn to the thickness scale just checked.
    EXPECT_TRUE(line->attachedAxes().contains(bottom));
    EXPECT_EQ(view.panel("SignalS")->text(), "35.125");
    EXPECT_EQ(view.panel("Panel110")->text(), "550.0");
    EXPECT_EQ(view.FDPB->value(), 0);
    EXPECT_EQ(view.panel("Panel170")->text(), "SiO2");
    EXPECT_EQ(view.panel("Panel157")->text(), "Position on Monitor Chip 1");

    // The Chip tab shows the chip.
    clickTab(view.PageControl6, 1);
    ASSERT_EQ(view.PageControl6->currentIndex(), 1);
    EXPECT_EQ(view.panel("Panel200")->text(), "W1");
    EXPECT_EQ(view.panel("Panel203")->text(), "BK7");
    EXPECT_EQ(view.panel("Panel204")->text(), "Polish/Ground");
    EXPECT_EQ(view.panel("Panel206")->text(), "1.52000");

    // Pictures are taken only when the variable names a folder. The Layer tab is brought forward
    // first, so the tab in front from here on depends on the environment.
    if (const QByteArray dir = qgetenv("SV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        clickTab(view.PageControl6, 0);
        monitor->Charts[3]->grab().save(QString::fromLocal8Bit(dir) + "/graph-chart.png");
        monitor->PageControl1->currentWidget()->grab().save(QString::fromLocal8Bit(dir) +
                                                            "/optical-page.png");
    }

    // A crystal layer next: the Graph chart goes back to its plain scales and the Layer tab returns.
    m.F1Book3.setText(2, TermCol::Cutoff, "Crystal");
    // The same state serves a second set-up, so the layer number and the set-up's tick count are
    // put in place by hand before the job is started again.
    state.Layer.CurrentLayer = 2;
    state.Layer.OMSetupTick = 0;
    // Puts the Chip tab in front whether or not pictures were taken; otherwise finding tab 0 at
    // the end would prove nothing.
    clickTab(view.PageControl6, 1);
    scheduler.start(job::kOpticalLayerSetup, 400ms);
    clock.advance(scheduler, 400ms);
    // `line` and `bottom` are the pointers fetched for layer 1, so the set-up has to empty and
    // rescale the existing series and axis, not replace them.
    EXPECT_EQ(line->count(), 0);
    EXPECT_EQ(graph->title().replace(QChar(0x00A0), QLatin1Char(' ')),
              "Signal [%]               Time [min]\n ");
    EXPECT_DOUBLE_EQ(bottom->max(), 100.0);
    EXPECT_EQ(view.PageControl6->currentIndex(), 0);
    // The chip read-out held W1 for layer 1; an empty text shows that nothing of the optical layer
    // is left behind.
    EXPECT_EQ(view.panel("Panel200")->text(), "");
    EXPECT_EQ(view.panel("Panel191")->text(), "Crystal");

    monitor->closeWindow();
}

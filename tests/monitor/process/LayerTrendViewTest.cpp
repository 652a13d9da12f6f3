// The process page between two layers as the operator sees it: the trend charts' titles and
// scales, the layer panels, the message of a layer that cannot be prepared and the process end.
#include "monitor/process/LayerTrendView.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/process/TFrmDEPMO.h"

#include "LayerWindowFixture.h"
#include "monitor/model/LayerFixture.h"
#include "monitor/model/MonitorFakes.h"
#include "support/RunFlagsFixture.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPushButton>
#include <QValueAxis>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class LayerTrendViewTest : public LayerWindowFixture
{
};

QString titleOf(QChartView* view)
{
    return view->chart()->title().replace(QChar(0x00A0), QLatin1Char(' '));
}

// The title's words: a title is wrapped to its chart's width.
QString titleWords(QChartView* view)
{
    return titleOf(view).replace(QStringLiteral("<br>"), QStringLiteral(" ")).simplified();
}

QValueAxis* axisAt(QChartView* view, Qt::Alignment side)
{
    for (QAbstractAxis* axis : view->chart()->axes())
        if (axis->alignment() == side)
            return qobject_cast<QValueAxis*>(axis);
    return nullptr;
}

} // namespace

TEST_F(LayerTrendViewTest, TrendChartsFollowTheLayersUntilTheProcessEnds)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    LayerTrendView& view = monitor->layerTrendView();

    // The steps between layers over the five-layer fixture run, in virtual time.
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler(clock);
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    controller.connectToServer();
    MonitorClients clients(state, scheduler, clock, controller, companion, remote);
    RecordingSequencerDisplay sequencerDisplay;
    CommandSequencer sequencer(state, scheduler, clients, sequencerDisplay);
    LayerFixture layers(&state);
    layers.process.runSheetName = "RS";
    NextLayerSequence sequence(state, scheduler, clock, layers.process, layers.preparation, sequencer, view);
    scheduler.addJob(job::kOpticalLayerSetup, 400ms, [] {});
    const auto arm = [&](int layer, bool pending) {
        state.Layer.CurrentLayer = layer;
        state.Layer.StartLayerPending = pending;
        setRunFlags(state, [](RunFlags& f) {
            f.NextLayerState = -1;
            f.RunMode = "Auto";
        });
        scheduler.start(job::kNextLayer, 100ms);
        clock.advance(scheduler, 3s);
    };

    // START at layer 1: the process page's charts and panels take the layer.
    arm(1, true);
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    QChartView* chart2 = monitor->Charts[1];
    EXPECT_EQ(titleOf(chart2), "Layer 1      SiO2");
    EXPECT_EQ(titleOf(monitor->Charts[2]), "Layer 1      SiO2");
    EXPECT_DOUBLE_EQ(axisAt(chart2, Qt::AlignLeft)->max(), 10.0); // twice the rate of 5 A/s
    QValueAxis* right = axisAt(chart2, Qt::AlignRight);
    EXPECT_TRUE(right->isVisible());
    EXPECT_DOUBLE_EQ(right->max(), 1.234); // the layer's crystal target in kA
    EXPECT_EQ(axisAt(chart2, Qt::AlignBottom)->titleText(), "Time [min]");
    EXPECT_EQ(view.JvGHP7->text(), "SiO2");
    EXPECT_EQ(monitor->findChild<QLabel*>("SignalS")->text(), "35.125");
    EXPECT_TRUE(scheduler.isEnabled(job::kOpticalLayerSetup));
    QTest::qWait(50);
    if (const QByteArray dir = qgetenv("SV_SCREENSHOT_DIR"); !dir.isEmpty())
        monitor->PageControl1->currentWidget()->grab().save(QString::fromLocal8Bit(dir) +
                                                            "/process-page.png");

    // Layer 2's material is not on the machine: the run stops with the message (START's caption is
    // the window's own run's verdict, not this fixture's state; the run tests read it).
    scheduler.setEnabled(job::kOpticalLayerSetup, false);
    layers.process.runSheet.F1Book6.setText(2, 1, "MgF2");
    arm(1, false);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts().front().contains("' MgF2 '"));
    EXPECT_FALSE(scheduler.isEnabled(job::kOpticalLayerSetup));
    EXPECT_TRUE(state.ProcessStopped);

    // The last layer's end ends the process.
    monitor->JvXPB7->setEnabled(true);
    arm(5, false);
    // The charts keep the last layer's title under the process end's.
    EXPECT_EQ(titleWords(chart2), "Process End - RS Layer 2 MgF2");
    EXPECT_EQ(titleWords(monitor->Charts[2]), "Process End - RS Layer 2 MgF2");
    EXPECT_FALSE(monitor->JvXPB7->isEnabled());
    // RESET is offered once the monitor's linked controller reports the process end.
    monitor->state().LinkUp = true;
    monitor->state().RunStateText = "Process End";
    monitor->showRunButtons();
    EXPECT_TRUE(monitor->JvXPB6->isEnabled());
    EXPECT_FALSE(monitor->JvXPB7->isEnabled());
    monitor->state().LinkUp = false; // no controller to unlink at the window's close
    EXPECT_EQ(messages.texts().size(), 1u);

    for (int i = 0; i < 200 && sequencer.active(); ++i)
        clock.advance(scheduler, 25ms);
    monitor->closeWindow();
}

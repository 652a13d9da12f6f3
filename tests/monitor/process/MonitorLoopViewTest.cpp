// The monitoring loop's read-outs on the crystal-monitor page as the operator sees them.
#include "monitor/process/MonitorLoopView.h"

#include "monitor/model/MonitorSession.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/run/MonitorLoop.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/LedIndicator.h"

#include "LayerWindowFixture.h"
#include "support/RunFlagsFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sets the monitor's state by hand, runs the loop once with MonitorTick and compares what the
// crystal page's labels and lamps then show with literal texts. The first test ticks twice over
// the same state, with the link up and then down, so the second tick shows what losing the link
// blanks. The second test runs no tick: it fills the state fields and types a run number, then
// checks that the session hands the same values to the logs.
class MonitorLoopViewTest : public LayerWindowFixture
{
};

QString textOf(const MonitorLoopView& view, const std::string& name)
{
    const QLabel* label = view.label(name);
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

} // namespace

TEST_F(MonitorLoopViewTest, CrystalPageShowsThePlantWhileTheLinkIsUpAndBlanksItWhenItGoes)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorLoopView& view = monitor->loopView();
    MonitorState& s = monitor->state();

    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::CrystalMonitorPage);
    ASSERT_TRUE(view.label("Label1")->isVisible());

    s.LinkUp = true;
    setRunFlags(s, [](RunFlags& f) { f.ProcessRunning = false; });
    s.Status.DMStateText = "Standby";
    s.Status.RateMeasured = 2.5;
    s.Status.ThicknessMeasured = 0.125;
    s.Status.ChamberPressure = 3.0e-5;
    // A reading is not accepted for merely being present: below, 6000000 lights the first lamp,
    // while with 3200000 in second place the second lamp stays off and Label2 shows zeros.
    s.Status.XtalRawFreqText = {"6000000", "3200000", "", ""};
    monitor->monitorLoop().MonitorTick();
    EXPECT_EQ(monitor->JvGHP3->text(), QStringLiteral("Standby"));
    EXPECT_EQ(textOf(view, "Panel35"), QStringLiteral("2.5"));
    EXPECT_EQ(textOf(view, "Panel36"), QStringLiteral("0.125"));
    EXPECT_EQ(textOf(view, "Pressure"), QStringLiteral("3.0E-5"));
    EXPECT_EQ(textOf(view, "Label1"), QStringLiteral("6000000"));
    EXPECT_EQ(textOf(view, "Label9"), QStringLiteral("99.3"));
    EXPECT_TRUE(view.JvLED[0]->isOn());
    EXPECT_FALSE(view.JvLED[1]->isOn());
    EXPECT_EQ(textOf(view, "Label2"), QStringLiteral("0000000"));
    EXPECT_EQ(textOf(view, "AVLabel165"), QStringLiteral("           State Time"));
    EXPECT_FALSE(textOf(view, "Panel138").trimmed().isEmpty());

    // Only the flag changes. The status still holds its texts and pressure, so whatever goes blank
    // does so because of the link.
    s.LinkUp = false;
    monitor->monitorLoop().MonitorTick();
    EXPECT_FALSE(view.JvLED[0]->isOn());
    EXPECT_EQ(textOf(view, "Label1"), QStringLiteral("0000000"));
    EXPECT_FALSE(view.label("Label1")->isEnabled());
    EXPECT_EQ(textOf(view, "Pressure"), QStringLiteral(" "));
    // The tick clears the state as well as the label, and the log inputs in the next test come
    // from this same field.
    EXPECT_EQ(s.XtalFrequencyHz[0], 0);
}

TEST_F(MonitorLoopViewTest, TheLogsSampleWhatTheLoopAndTheRunShow)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& s = monitor->state();
    s.XtalFrequencyHz = {5'900'000, 0, 5'800'000, 0};
    s.OMSignalPlotted = 42.5;
    s.Layer.CurrentLayer = 3;
    s.ProcessStartTime = std::chrono::milliseconds(123'456);
    // The run number is taken from the window's edit field, not from the state, so it has to be
    // typed.
    QTest::keyClicks(monitor->RunNo, "R7");

    const LogInputs in = monitor->session().logInputs();
    EXPECT_EQ(in.XtalFrequencyHz, s.XtalFrequencyHz);
    EXPECT_DOUBLE_EQ(in.OMSignalPlotted, 42.5);
    EXPECT_EQ(in.CurrentLayer, 3);
    EXPECT_EQ(in.ProcessStartTime, std::chrono::milliseconds(123'456));
    EXPECT_EQ(in.RunNo, "R7");
}

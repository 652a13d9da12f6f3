// RESUME clicked in the monitor window while the controller switches a sensor of the stopped
// layer, on the deterministic harness: the button drawn enabled a moment before the switch began is
// clicked in the switch, and the layer goes on once the switch has ended.
#include "support/DeterministicRun.h"
#include "support/HarnessWindowLinks.h"
#include "support/MonitorRunSheets.h"
#include "support/SimulatorTrace.h"
#include "support/WindowClicks.h"

#include "monitor/process/CrystalMonitorControls.h"
#include "monitor/process/MonitorWindowHost.h"
#include "monitor/process/TFrmDEPMO.h"
#include "plant/model/RunSheetModel.h"
#include "ui/MessageHelper.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace std::chrono_literals;

class SensorSwitchWindowTest : public MonitorRunSheets
{
protected:
    SensorSwitchWindowTest() { giveWindowTheProgramSettings(m_folders, "M1"); }

    // The window over the harness's session; Qt's events are processed as the run goes.
    std::unique_ptr<TFrmDEPMO> openWindow(DeterministicRun& run)
    {
        links = std::make_unique<HarnessWindowLinks>(run);
        host.state = &run.state;
        host.clock = &run.clock;
        host.windowSize = QSize(1280, 960);
        host.openRuntime = [this](const Clock&, const MonitorLinkSetup&) -> MonitorWindowLinks& {
            return *links;
        };
        auto window = std::make_unique<TFrmDEPMO>(host);
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    TempFolder work{"switchwindow", memoryTempBase()};
    RecordingMessageResponder messages;
    std::unique_ptr<HarnessWindowLinks> links;
    MonitorWindowHost host;
};

} // namespace

TEST_F(SensorSwitchWindowTest, ResumeClickedWhileTheCarouselSwitchesIsCarriedOutOnceTheSwitchEnds)
{
    writeCoDepositionPlant();
    writeCarouselRunSheet();
    DeterministicRun run(m_folders, work.path());
    MonitorState& state = run.state;
    std::unique_ptr<TFrmDEPMO> monitor = openWindow(run);
    ASSERT_EQ(run.loadRunSheet(rst("CD2")).outcome, MonitorLoadOutcome::Loaded);
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(run.uploadConfiguration());
    ASSERT_TRUE(run.start("CD1").allowed);
    const auto drawn = [] { QCoreApplication::processEvents(); };

    // STOP a few seconds into Deposit, then the carousel's switch on the crystal page.
    ASSERT_TRUE(run.runUntil(
        [&] { return state.Status.DMStateText == "Deposit" && state.Status.DepositTimer > 3000; }, 150s,
        drawn));
    ASSERT_TRUE(run.runUntil([&] { return monitor->JvXPB7->isEnabled(); }, 5s, drawn));
    clickButton(monitor->JvXPB7);
    QPushButton* xtal1 = monitor->crystalControls->Xtal_SW[0];
    ASSERT_TRUE(run.runUntil(
        [&] {
            return state.RunStateText == "Process Stopped" && monitor->JvXPB5->isEnabled() &&
                   xtal1->isEnabled();
        },
        50s, drawn));
    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    clickButton(xtal1);
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);

    // The run's state turns to the switch before the buttons are drawn again: RESUME, drawn
    // enabled, is clicked in the switch.
    ASSERT_TRUE(run.runUntil([&] { return state.RunStateText == "Sensor Switching"; }, 5s));
    ASSERT_TRUE(monitor->JvXPB5->isEnabled());
    ASSERT_EQ(monitor->JvXPB5->text(), "RESUME");
    messages.clear();
    clickButton(monitor->JvXPB5);
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(run.session.waitingCommand(), OperatorCommand::Resume);

    // The layer deposits on once the switch has ended, to its end.
    ASSERT_TRUE(run.runUntil([&] { return state.Layer.ProcessEnded; }, 300s, drawn))
        << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;
    const Trace traced = readTrace(run.tracePath());
    ASSERT_TRUE(traced.layers.contains(1));
    const double target =
        run.session.process().runSheet.F1Book6.number(1, SourceCol::CrystalThickness) / 100.0;
    EXPECT_GE(traced.layers.at(1).crystalKA, target - 1e-6);
    EXPECT_TRUE(std::ranges::any_of(state.Messages.lines(), [](const std::string& line) {
        return line == "RESUME waits until the controller has ended \"Sensor Switching\".";
    }));
}

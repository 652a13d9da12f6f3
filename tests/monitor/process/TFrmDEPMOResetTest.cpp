// RESET after a run against the controller simulator, through the window's buttons: the server
// program is stopped and started again with the options it ran with, the link comes back and START
// is offered; a start that fails is shown in the status bar and the connection log with the
// program's own reason.
#include "MonitorOverFixture.h"

#include "link/socket/LinkControl.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/LedIndicator.h"

#include "support/DesktopKeys.h"
#include "support/WindowClicks.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QPixmap>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

class PassingTest final : public RunSheetTestRunner
{
public:
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.4}; }
};

class TFrmDEPMOResetOnDesktop : public MonitorOverFixture
{
protected:
    TFrmDEPMOResetOnDesktop()
    {
        writeDesign("ABC", {{"A", 100}, {"B", 120}, {"C", 80}});
        writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
        // The simulator in the program folder, which the monitor starts again.
        fs::copy_file(SV_SIMULATOR, fs::path(dataFolders().AppFolder) / "stratavue-sim",
                      fs::copy_options::overwrite_existing);
    }

    // The simulator started by hand, at 20 times plant speed, its network probe on a port of its own.
    bool startSimulator()
    {
        sim = std::make_unique<SimulatorProcess>(
            QStringList{"--socket", socket, "--state-dir", QString::fromStdString(stateFolder.path().string()),
                        "--probe-port", "0", "--heartbeat-ms", "100", "--time-scale", "20"});
        return sim->start();
    }

    // Waits with the main window's menu timer ticking, as it does while the monitor is on top.
    bool untilWithMenuTimer(const std::function<bool()>& condition, int timeoutMs = kHangMs)
    {
        return waitUntil(
            [&] {
                form->Timer1Timer();
                return condition();
            },
            timeoutMs);
    }
    bool enabledByTheMenuTimer(QPushButton* button, int timeoutMs = kHangMs)
    {
        return untilWithMenuTimer([&] { return button->isEnabled(); }, timeoutMs);
    }

    // Upload of the I/O assignment and then of the source/sensor configuration on the controller
    // configuration page, as an operator does after Connect: both stamp lamps light.
    void uploadConfiguration()
    {
        ControllerConfigPage* page = monitor->controllerConfigPage;
        clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(page));
        ASSERT_EQ(monitor->PageControl7->currentWidget(), page);
        ASSERT_TRUE(enabledByTheMenuTimer(page->Write_IO));
        clickButton(page->Write_IO);
        ASSERT_TRUE(untilWithMenuTimer([&] { return page->JvLED5->isOn() && page->Write_SS->isEnabled(); }));
        clickButton(page->Write_SS);
        ASSERT_TRUE(untilWithMenuTimer([&] { return page->JvLED6->isOn() && monitor->state().ControllerConfigured; }))
            << monitor->state().CtrlLastSourceSensorConfig << "/" << monitor->state().FileLastSourceSensorConfig;
    }

    // Opens the monitor, connects with the Connect button of the Connections page, uploads the
    // configuration and loads the run sheet.
    void openConnectAndLoad()
    {
        ASSERT_TRUE(desktop::showActive(*form));
        setDefaultMonitorMachine("M1");
        monitor = openMonitorWindow();
        ASSERT_NE(monitor, nullptr);
        monitor->setRunSheetTest(&passing);
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
        clickButton(monitor->ConnectButton);
        ASSERT_TRUE(waitUntil([&] { return monitor->state().LinkUp; }));
        ASSERT_NO_FATAL_FAILURE(uploadConfiguration());
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
        monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
        ASSERT_EQ(monitor->JvEdit26->text(), "RS");
    }

    // Types a run number, starts the run and stops its first layer once it deposits: RESET is then
    // offered.
    void startAndStop(const QString& runNumber)
    {
        MonitorState& state = monitor->state();
        clickButton(monitor->RunNo);
        desktop::type(runNumber);
        ASSERT_EQ(monitor->RunNo->text(), runNumber);
        ASSERT_TRUE(enabledByTheMenuTimer(monitor->JvXPB5));
        clickButton(monitor->JvXPB5);
        ASSERT_TRUE(state.ProcessRunning) << "state " << monitor->JvGHP3->text().toStdString() << ", status bar "
                                          << monitor->StatusBar1->currentMessage().toStdString() << ", link "
                                          << state.LinkUp;
        ASSERT_TRUE(enabledByTheMenuTimer(monitor->JvXPB7))
            << monitor->JvGHP3->text().toStdString() << "; START " << monitor->JvXPB5->isEnabled() << " "
            << monitor->JvXPB5->text().toStdString() << ", RESET " << monitor->JvXPB6->isEnabled()
            << "; running " << state.ProcessRunning << ", stopped " << state.ProcessStopped << ", ended "
            << state.Layer.ProcessEnded << ", next layer " << state.NextLayerState << ", link "
            << state.LinkUp;
        if (!qgetenv("SV_SHOTS").isEmpty()) {
            // A picture of the layer depositing; STOP is waited for again after it.
            ASSERT_TRUE(untilWithMenuTimer([&] { return monitor->JvGHP3->text() == "Deposit"; }));
            shot(("depositing-" + runNumber.toStdString()).c_str());
            ASSERT_TRUE(enabledByTheMenuTimer(monitor->JvXPB7));
        }
        // START's writes all reached the controller (after a RESET START waits for its groups).
        for (const std::string& line : state.Messages.lines())
            EXPECT_EQ(line.find("were lost"), std::string::npos) << line;
        clickButton(monitor->JvXPB7);
        ASSERT_TRUE(state.ProcessStopped);
        ASSERT_TRUE(enabledByTheMenuTimer(monitor->JvXPB6)) << monitor->JvGHP3->text().toStdString();
        shot("stopped");
    }

    void runAndStop()
    {
        ASSERT_NO_FATAL_FAILURE(openConnectAndLoad());
        ASSERT_NO_FATAL_FAILURE(startAndStop(QStringLiteral("R1")));
    }

    void pressResetAndWait()
    {
        clickButton(monitor->JvXPB6);
        ASSERT_TRUE(monitor->state().ResetInProgress);
        ASSERT_TRUE(untilResetEnds(*monitor));
    }

    void shot(const char* name)
    {
        const QByteArray dir = qgetenv("SV_SHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(300); // the window paints what the last tick changed
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + "/" + name + ".png");
    }

    QStringList connectionLog() const
    {
        QStringList lines;
        for (int i = 0; i < monitor->MsgLog->count(); ++i)
            lines << monitor->MsgLog->item(i)->text();
        return lines;
    }

    PasswordAnswers answers{{kUserPair}}; // the Connections page asks for the operator's password
    TempFolder stateFolder{"resetwindow"};
    std::unique_ptr<SimulatorProcess> sim;
    TFrmDEPMO* monitor = nullptr;
    PassingTest passing;
};

} // namespace

TEST_F(TFrmDEPMOResetOnDesktop, ResetAfterARunBringsTheSimulatorBackAsItRanAndOffersStart)
{
    if (!desktop::onXServer())
        GTEST_SKIP() << "the run number is typed through the X server";
    ASSERT_TRUE(startSimulator());
    probePort = std::uint16_t(sim->reported("probe-port"));
    ASSERT_NO_FATAL_FAILURE(runAndStop());
    ASSERT_NO_FATAL_FAILURE(pressResetAndWait());

    // The link is back, the controller started again from its state folder still holds the uploaded
    // configuration, and START is offered for the next run.
    EXPECT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }))
        << monitor->JvGHP3->text().toStdString();
    const ControllerConfigPage* page = monitor->controllerConfigPage;
    EXPECT_TRUE(untilWithMenuTimer([&] { return page->JvLED5->isOn() && page->JvLED6->isOn(); }))
        << monitor->state().CtrlLastIOAssignment << "/" << monitor->state().FileLastIOAssignment << " "
        << monitor->state().CtrlLastSourceSensorConfig << "/" << monitor->state().FileLastSourceSensorConfig;
    EXPECT_TRUE(enabledByTheMenuTimer(monitor->JvXPB5));
    shot("after-reset");
    EXPECT_EQ(monitor->JvXPB5->text(), "START");
    EXPECT_FALSE(monitor->StatusBar1->currentMessage().startsWith("Server start failed"))
        << monitor->StatusBar1->currentMessage().toStdString();
    // The program the monitor started again runs at the speed it was given.
    const auto status = sendLinkControl(socket.toStdString(), {"status"}, kHangMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->text.find("time-scale=20\n"), std::string::npos) << status->text;
    EXPECT_TRUE(sim->waitForExit()); // the one started by hand is gone
    sendLinkControl(socket.toStdString(), {"quit"}, 5000);
}

TEST_F(TFrmDEPMOResetOnDesktop, ThreeRunsEachEndedByResetGetTheLinkAndStartBackEachTime)
{
    if (!desktop::onXServer())
        GTEST_SKIP() << "the run number is typed through the X server";
    ASSERT_TRUE(startSimulator());
    probePort = std::uint16_t(sim->reported("probe-port"));
    ASSERT_NO_FATAL_FAILURE(openConnectAndLoad());
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_NO_FATAL_FAILURE(startAndStop(QStringLiteral("R%1").arg(run)));
        ASSERT_NO_FATAL_FAILURE(pressResetAndWait());
        ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }))
            << monitor->JvGHP3->text().toStdString() << " "
            << monitor->StatusBar1->currentMessage().toStdString();
        // The state shown changes with the link in the same step, however busy the machine.
        EXPECT_NE(monitor->JvGHP3->text(), "Time Out");
        ASSERT_TRUE(enabledByTheMenuTimer(monitor->JvXPB5)) << monitor->JvGHP3->text().toStdString();
        EXPECT_NE(monitor->JvGHP3->text(), "Time Out");
    }
    shot("third-reset");
    sendLinkControl(socket.toStdString(), {"quit"}, 5000);
}

TEST_F(TFrmDEPMOResetOnDesktop, AStartThatFailsAfterResetIsShownWithTheProgramsReason)
{
    if (!desktop::onXServer())
        GTEST_SKIP() << "the run number is typed through the X server";
    // The monitor's network probe is a port another program holds: the simulator started by hand
    // has its probe elsewhere, and the one RESET starts cannot take the monitor's port.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&holder, &QTcpServer::newConnection, [&holder] {
        while (QTcpSocket* s = holder.nextPendingConnection()) {
            s->abort();
            s->deleteLater();
        }
    });
    probePort = holder.serverPort();
    ASSERT_TRUE(startSimulator());
    ASSERT_NO_FATAL_FAILURE(runAndStop());
    ASSERT_NO_FATAL_FAILURE(pressResetAndWait());

    const QString reason = QStringLiteral("Server start failed: the program ended with exit status 3: stratavue-sim: "
                                          "the network probe port %1 cannot be used: ")
                               .arg(probePort);
    EXPECT_TRUE(monitor->StatusBar1->currentMessage().startsWith(reason))
        << monitor->StatusBar1->currentMessage().toStdString();
    shot("failed-process");
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    EXPECT_TRUE(waitUntil([&] { return connectionLog().filter(reason).size() == 1; }))
        << connectionLog().join("\n").toStdString();
    shot("failed-connections");
    // With no server program running the link goes down and stays down.
    EXPECT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "OFF"; }))
        << monitor->JvgLabel170->text().toStdString();
}

// The run buttons clicked where they are drawn: START is drawn disabled while the controller does
// not hold the machine's configuration, and its click starts nothing; enabled, it starts the run.
// STOP is drawn disabled while the first layer is prepared, and its click stops nothing; once the
// layer deposits it is enabled and stops the layer.
TEST_F(TFrmDEPMOResetOnDesktop, ADisabledRunButtonDoesNothingWhenClickedAndAnEnabledOneActs)
{
    if (!desktop::onXServer())
        GTEST_SKIP() << "the run number is typed through the X server";
    ASSERT_TRUE(startSimulator());
    probePort = std::uint16_t(sim->reported("probe-port"));
    ASSERT_TRUE(desktop::showActive(*form));
    setDefaultMonitorMachine("M1");
    monitor = openMonitorWindow();
    ASSERT_NE(monitor, nullptr);
    monitor->setRunSheetTest(&passing);
    MonitorState& state = monitor->state();
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    clickButton(monitor->ConnectButton);
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }));
    ASSERT_NO_FATAL_FAILURE(uploadConfiguration());
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS");
    clickButton(monitor->RunNo);
    desktop::type(QStringLiteral("R1"));
    ASSERT_EQ(monitor->RunNo->text(), "R1");

    // The controller's configuration stamps differ from the machine's files.
    const std::string uploaded = state.FileLastIOAssignment;
    state.FileLastIOAssignment = "not uploaded";
    form->Timer1Timer();
    ASSERT_FALSE(monitor->JvXPB5->isEnabled());
    shot("start-disabled");
    clickButton(monitor->JvXPB5);
    QTest::qWait(300);
    EXPECT_FALSE(state.ProcessRunning);

    // Held again, START is offered and starts the run.
    state.FileLastIOAssignment = uploaded;
    ASSERT_TRUE(enabledByTheMenuTimer(monitor->JvXPB5));
    clickButton(monitor->JvXPB5);
    ASSERT_TRUE(state.ProcessRunning);
    ASSERT_FALSE(monitor->JvXPB7->isEnabled()) << monitor->JvGHP3->text().toStdString();
    shot("stop-disabled");
    clickButton(monitor->JvXPB7);
    EXPECT_FALSE(state.ProcessStopped);
    ASSERT_TRUE(enabledByTheMenuTimer(monitor->JvXPB7)) << monitor->JvGHP3->text().toStdString();
    shot("stop-enabled");
    clickButton(monitor->JvXPB7);
    EXPECT_TRUE(state.ProcessStopped);
    EXPECT_EQ(monitor->JvXPB5->text(), "RESUME");
    sendLinkControl(socket.toStdString(), {"quit"}, 5000);
}

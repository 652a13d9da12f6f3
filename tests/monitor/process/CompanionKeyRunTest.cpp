// The companion access key as an administrator sets it in Tools > Setup, and a remote monitor that
// presents it stopping a run of the driving monitor against the controller simulator.
#include "MonitorOverFixture.h"

#include "app/TFrmSetup.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/socket/LinkControl.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/FormTimer.h"
#include "ui/LedIndicator.h"
#include "ui/ModalDialog.h"

#include "support/DesktopClicks.h"
#include "support/DesktopKeys.h"
#include "support/RemoteMonitorClient.h"
#include "support/TempFolder.h"
#include "support/WindowClicks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Walks a companion access key from the setup dialog to its effect on a running process. The key
// is typed into the dialog and read back from the settings file, and a companion server process is
// then started on that same file. A controller simulator is started next, and the monitor window
// connects to both, one socket each, and is brought to a deposition. A remote client presenting
// the same key then sets a flag, and the monitor's state has to show the process stopped. The
// order matters: the key must be saved before the server starts, and both processes must be up
// before the monitor connects.
const QString kPlantKey = QStringLiteral("plant-key.2026_A");

// Gives a fixed outcome without looking at the model, so that loading the run sheet does not
// depend on a computed prediction.
class PassingTest final : public RunSheetTestRunner
{
public:
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.4}; }
};

class CompanionKeyOnDesktop : public MonitorOverFixture
{
protected:
    CompanionKeyOnDesktop()
    {
        writeDesign("ABC", {{"A", 100}, {"B", 120}, {"C", 80}});
        writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
        // The hook captures this and reads companionSocket when it is called, so it must be set
        // before openMonitorWindow.
        adjustHost = [this](MonitorWindowHost& host) { host.companionSocketName = companionSocket.toStdString(); };
    }

    // Calls the main form's timer handler by hand before each look at the condition, so that what
    // the handler updates is current at every poll. Gives false if the condition is not met within
    // the timeout.
    bool untilWithMenuTimer(const std::function<bool()>& condition, int timeoutMs = kHangMs)
    {
        return waitUntil(
            [&] {
                form->Timer1Timer();
                return condition();
            },
            timeoutMs);
    }

    // Tools > Setup > Passwords: the ADMIN name and password typed, then the key typed and saved.
    // A key against the rule is refused with the rule's message first.
    void setKeyInSetup()
    {
        // The handler must be installed before the menu clicks at the end of this method, because
        // the last of them opens the dialog it drives.
        ModalRunnerScope setupScope([&](QDialog& dialog) {
            auto* setup = dynamic_cast<TFrmSetup*>(&dialog);
            if (setup == nullptr)
                return int(QDialog::Rejected);
            // The checks in this handler are EXPECTs because a gtest ASSERT returns without a
            // value, which does not compile in a lambda returning int.
            EXPECT_TRUE(desktop::showActive(dialog));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            clickTab(setup->PageControl1, 3);
            EXPECT_EQ(setup->PageControl1->tabText(3), "Passwords");
            // The page's controls are laid out before their drawn positions are clicked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Before the administrator's name and password the key cannot be typed nor saved.
            EXPECT_FALSE(setup->CompanionKeyEdit->isEnabled());
            EXPECT_FALSE(setup->CompanionKeySave->isEnabled());
            // Keys go to whichever widget has the focus, so the text is typed after the clicked
            // box has it; otherwise it could land in the previous box.
            const auto typeInto = [&](QLineEdit* edit, const QString& text) {
                desktop::click(edit);
                EXPECT_TRUE(waitUntil([&] { return edit->hasFocus(); }));
                desktop::type(text);
            };
            typeInto(setup->AccountEdits[2], QStringLiteral("ADMIN"));
            typeInto(setup->AccountEdits[3], QStringLiteral("admin"));
            EXPECT_TRUE(setup->CompanionKeyEdit->isEnabled());
            EXPECT_TRUE(setup->CompanionKeySave->isEnabled());

            // Nine characters, below the minimum of 12 that the message names.
            typeInto(setup->CompanionKeyEdit, QStringLiteral("short key"));
            desktop::click(setup->CompanionKeySave);
            EXPECT_EQ(messages.texts().size(), 1u);
            // The EXPECT above does not end the handler, so an empty list must be ruled out before
            // its first entry is read.
            if (!messages.texts().empty())
                EXPECT_TRUE(messages.texts()[0].contains("12 to 64 characters")) << messages.texts()[0].toStdString();
            messages.clear();
            desktop::click(setup->CompanionKeyEdit);
            // Selects the refused text so that typing replaces it; without this the new key would
            // be added to "short key". The new key has 16 characters, within the 12 to 64 allowed.
            desktop::press("ctrl+a", Qt::Key_A, Qt::ControlModifier);
            desktop::type(kPlantKey);
            desktop::click(setup->CompanionKeySave);
            EXPECT_TRUE(setup->Panel5->text().contains("Companion access key has been set"))
                << setup->Panel5->text().toStdString();
            // A click on a disabled button does nothing, and the dialog would stay open.
            EXPECT_TRUE(waitUntil([&] { return setup->JvXPB1->isEnabled(); }));
            desktop::click(setup->JvXPB1); // Close
            return dialog.result();
        });
        QMenuBar* bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->Tools1->menuAction()).center());
        // The menu has to be open before the position of its Setup entry is used for the click.
        ASSERT_TRUE(waitUntil([&] { return form->Tools1->isVisible(); }));
        QTest::mouseClick(form->Tools1, Qt::LeftButton, {}, form->Tools1->actionGeometry(form->Setup).center());
    }

    // Opens the monitor, connects to the controller and the companion server, uploads the
    // configuration, loads the run sheet and starts a run that deposits.
    void runDepositing()
    {
        setDefaultMonitorMachine("M1");
        monitor = openMonitorWindow();
        ASSERT_NE(monitor, nullptr);
        // Must come before the run sheet is opened, so that the fixed outcome is in place for the
        // load.
        monitor->setRunSheetTest(&passing);
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
        desktop::click(monitor->ConnectButton);
        ASSERT_TRUE(waitUntil([&] { return monitor->state().LinkUp; }));
        ControllerConfigPage* page = monitor->controllerConfigPage;
        clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(page));
        // The two uploads go in sequence: Write_IO first, then Write_SS once JvLED5 is lit and the
        // button is enabled. ControllerConfigured is awaited after the second.
        ASSERT_TRUE(untilWithMenuTimer([&] { return page->Write_IO->isEnabled(); }));
        desktop::click(page->Write_IO);
        ASSERT_TRUE(untilWithMenuTimer([&] { return page->JvLED5->isOn() && page->Write_SS->isEnabled(); }));
        desktop::click(page->Write_SS);
        ASSERT_TRUE(untilWithMenuTimer([&] { return page->JvLED6->isOn() && monitor->state().ControllerConfigured; }));
        // The companion server's Connect.
        clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(monitor->ActServer->parentWidget()));
        desktop::click(monitor->ActServer);
        // The first line in this log is taken as the sign that the companion connection answered.
        ASSERT_TRUE(waitUntil([&] { return monitor->MsgLogC2->count() >= 1; }));

        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
        monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
        ASSERT_EQ(monitor->JvEdit26->text(), "RS");
        desktop::click(monitor->RunNo);
        desktop::type(QStringLiteral("K1"));
        ASSERT_TRUE(untilWithMenuTimer([&] { return monitor->JvXPB5->isEnabled(); }));
        desktop::click(monitor->JvXPB5);
        // Checked without waiting, so the click itself must set the running state; JvXPB7 may be
        // enabled later and is polled for.
        ASSERT_TRUE(monitor->state().ProcessRunning);
        ASSERT_TRUE(untilWithMenuTimer([&] { return monitor->JvXPB7->isEnabled(); }))
            << monitor->JvGHP3->text().toStdString();
    }

    QString companionSocket = uniqueSocketName("keycomp");
    PasswordAnswers answers{{kUserPair}};
    // Declared before controller, so it is destroyed after it and the simulator's state folder
    // outlives the process object.
    TempFolder stateFolder{"keyrun"};
    std::unique_ptr<SimulatorProcess> controller;
    // Null until runDepositing has opened the window.
    TFrmDEPMO* monitor = nullptr;
    PassingTest passing;
};

} // namespace

TEST_F(CompanionKeyOnDesktop, AKeySetInSetupLetsARemoteMonitorStopTheRun)
{
    if (!desktop::onXServer())
        GTEST_SKIP() << "the key is typed through the X server";
    ASSERT_TRUE(desktop::showActive(*form));
    // An ASSERT inside a helper leaves just that helper, so the wrapper is needed to end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(setKeyInSetup());
    ASSERT_EQ(readSettingsFile(settingsFilePath()).text(SettingsSlot::CompanionAccessKey), kPlantKey.toStdString());

    // The companion server started afterwards takes the key from the settings file.
    SimulatorProcess companion({"--companion", "--socket", companionSocket, "--settings",
                                QString::fromStdString(settingsFilePath().string()), "--port", "0"});
    ASSERT_TRUE(companion.start());
    // The server was started with port 0, which lets the system pick a free port, so the real
    // number is asked from the process.
    const auto port = std::uint16_t(companion.reported("tcp-port"));
    controller = std::make_unique<SimulatorProcess>(
        QStringList{"--socket", socket, "--state-dir", QString::fromStdString(stateFolder.path().string()),
                    "--probe-port", "0", "--heartbeat-ms", "100", "--time-scale", "20"});
    ASSERT_TRUE(controller->start());
    probePort = std::uint16_t(controller->reported("probe-port"));
    ASSERT_NO_FATAL_FAILURE(runDepositing());

    // A remote monitor on the plant's key: its STOP stops the run.
    RemoteMonitorClient remote(port, kPlantKey.toStdString());
    ASSERT_TRUE(remote.waitConnected());
    // Checked apart from the connection, since being connected does not by itself show that the
    // key granted writing.
    ASSERT_TRUE(remote.client().writesAllowed());
    remote.setFlag(2);
    ASSERT_TRUE(untilWithMenuTimer([&] { return monitor->state().ProcessStopped; }))
        << monitor->JvGHP3->text().toStdString();
    // The flag set above must read 0 again, which shows that the request was consumed and does not
    // stay pending.
    EXPECT_TRUE(waitUntil([&] { return remote.read(1, 2) == "0"; }));
    EXPECT_TRUE(untilWithMenuTimer([&] { return monitor->JvXPB6->isEnabled(); }));
    // Ends the simulator through its own socket. The two checks before it are EXPECTs, so this is
    // reached even if they fail.
    sendLinkControl(socket.toStdString(), {"quit"}, 5000);
}

// The monitor window's live status views against the controller simulator in virtual time, by
// real clicks: the I/O Status LEDs, the Hardware Control colours, the most-recent-layer read-outs
// and the item list; and a remote monitor's run panel over a recording remote client.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/process/IOStatusPage.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/RemoteRunPanel.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "monitor/model/MonitorFakes.h"
#include "support/FakeSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"
#include "support/WindowClicks.h"
#include "support/MonitorTestHost.h"
#include "support/RunFlagsFixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

using namespace std::chrono_literals;

namespace {

// Opens the monitor window over a main form and steps its jobs from a virtual clock, so a test
// decides when a tick happens. The fixture writes machine M1 and registers the window's factory; a
// test starts its simulators on the fixture's socket names and stores the probe port before
// opening the window. Values set in the simulator reach the state's item cache over the socket,
// and a later tick moves them to the widgets. The companion test follows the opposite way, from
// the state out to a separate viewer. The panel test uses no window and passes the refreshed
// status on by hand.
class MonitorStatusViewsTest : public ::testing::Test
{
protected:
    MonitorStatusViewsTest()
    {
        // The form is built from this environment, so the folder has to be set first.
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        // With the form's own timer stopped, its periodic work does not run between a test's
        // steps.
        form->Timer1->setEnabled(false);
        form->show();
        const DataFolders& f = dataFolders();
        MachineConfigData machine;
        machine.opticalMonitor = "No";
        machine.sources.push_back({"Gun 1", "MAT1", 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(f.MC_FilesFolder + "M1", assembleMachineConfigRecords(machine));
        // The temporary stream closes at the end of the statement, so the file is on disk before a
        // window opens.
        std::ofstream(f.DM_MaterialFilesFolder + "MAT1") << "x";
        changeSettingsFile(settingsFilePath(),
                           [](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, "M1"); });
        // The factory captures the fixture and reads probePort when it is called, not here, so a
        // port stored later still counts.
        registerDepositionMonitor(form->registry(), [this] {
            return monitorTestHost(*form, clock, socket, companionSocket, probePort);
        });
    }

    // The "ok" reply shows that the simulator took the value, not that the window has it, so
    // callers still wait on the item cache. A failed ASSERT leaves this function only; the calling
    // test goes on.
    void set(const std::string& id, const std::string& value) const
    {
        ASSERT_EQ(SimulatorProcess::controlRun({"set", QString::fromStdString(id), QString::fromStdString(value)},
                                               socket)
                      .output,
                  "ok\n")
            << id;
    }
    // The index is zero-based within the controller's group 0 and is the same number that the item
    // cache and the item list's rows use. An index past the end throws.
    static const std::string& item(int index)
    {
        return opcGroupItems(OpcClientKind::Controller, 0).at(std::size_t(index));
    }
    // Runs the window's jobs in virtual time, paced by the real time that passes so that the link
    // watchdog sees the simulator's heartbeat advance, until the condition holds.
    bool runUntil(TFrmDEPMO* monitor, const std::function<bool()>& condition, int timeoutMs = kHangMs)
    {
        QElapsedTimer real;
        real.start();
        qint64 last = 0;
        return waitUntil(
            [&] {
                // The time is read once for both the step and the new mark, so time spent inside
                // the jobs falls into the next step. Polls at 20 ms and 50 ms advance the clock by
                // 20 and then 30.
                const qint64 now = real.elapsed();
                clock.advance(monitor->scheduler(), std::chrono::milliseconds(now - last));
                last = now;
                return condition();
            },
            timeoutMs);
    }

    // Members are destroyed from the bottom up, so the form goes before the environment, the
    // message recorder and the folder copy declared above it.
    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    VirtualClock clock;
    QString socket = uniqueSocketName("status");
    QString companionSocket = uniqueSocketName("companion");
    std::uint16_t probePort = 0;
};

TEST_F(MonitorStatusViewsTest, TheIndicatorsAndTheItemListFollowTheSimulatorOnTheNextJobTick)
{
    TempFolder stateFolder("statussim");
    SimulatorProcess sim({"--socket", socket, "--state-dir", QString::fromStdString(stateFolder.path().string()),
                          "--probe-port", "0", "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    // The simulator was started with port 0 and reports the port it really uses. It must be stored
    // before the click below opens the window.
    probePort = std::uint16_t(sim.reported("probe-port"));
    form->DepositionMonitor1Click();
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    // This ties source 1's shutter button to relay 2, so setting item 103 further down changes the
    // button's colour.
    monitor->ioTables().write(IoTable::Relays, 2, "SRC 1 Shutter", IoTextKind::Setup);
    form->Connection->trigger(); // "Connect to Server"
    ASSERT_TRUE(runUntil(monitor, [&] { return monitor->state().LinkUp; }))
        << monitor->state().MsgLog.size() << " " << monitor->controllerClient().isConnected() << " "
        << monitor->state().SerialLinkUp << " " << monitor->state().CommCounter;
    ManualHardwareControl& control = monitor->manualControl();
    ASSERT_EQ(control.color(ManualButton::Src1SBtn), ManualButtonColor::Red);

    // The operator watches the I/O Status page.
    clickTab(monitor->PageControl1, TFrmDEPMO::IOStatusPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), int(TFrmDEPMO::IOStatusPage));
    IOStatusPage* page = monitor->ioStatusPage;
    // Names are one-based and the arrays zero-based: OLED[2] is "OUT 3". The items follow the same
    // order, outputs from 54, inputs from 86 and relays from 102, so OUT 3 is 54 + 2 = 56, IN 4 is
    // 86 + 3 = 89 and REL 2 is 102 + 1 = 103.
    const auto lit = [page] {
        std::vector<std::string> on;
        for (std::size_t i = 0; i < 32; ++i)
            if (page->OLED[i]->isOn())
                on.push_back("OUT " + std::to_string(i + 1));
        for (std::size_t i = 0; i < 16; ++i)
            if (page->ILED[i]->isOn())
                on.push_back("IN " + std::to_string(i + 1));
        for (std::size_t i = 0; i < 15; ++i)
            if (page->RLED[i]->isOn())
                on.push_back("REL " + std::to_string(i + 1));
        return on;
    };
    // A version above 0 means that the item has been delivered at least once, so the baseline
    // below is not taken from an empty cache.
    ASSERT_TRUE(runUntil(monitor, [&] { return monitor->state().Items.ItemVersion[56] > 0; }));
    clock.advance(monitor->scheduler(), 400ms);
    const std::vector<std::string> before = lit();

    set(item(56), "True");  // OUT 3
    set(item(89), "True");  // IN 4
    set(item(103), "True"); // REL 2
    const ItemCache& cache = monitor->state().Items;
    // Delivery over the socket takes real time, while the LEDs change on a virtual tick. Advancing
    // before all three texts are in the cache could show the old values.
    ASSERT_TRUE(waitUntil([&] {
        return cache.text(56) == "True" && cache.text(89) == "True" && cache.text(103) == "True";
    }));
    clock.advance(monitor->scheduler(), 200ms);
    // LEDs that were lit at the start stay in the expected list, and a name already there is not
    // added twice.
    std::vector<std::string> expected = before;
    for (const char* name : {"OUT 3", "IN 4", "REL 2"})
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            expected.push_back(name);
    // Text order puts "OUT 10" before "OUT 3"; that does no harm, because both lists are sorted
    // the same way.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> now = lit();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, expected);
    // The manual button whose function stands on REL 2 turns green.
    clock.advance(monitor->scheduler(), 400ms);
    EXPECT_EQ(control.color(ManualButton::Src1SBtn), ManualButtonColor::Green);

    // A garbage text on OUT 3 (the simulator sends none: it comes through the data-change path)
    // leaves its LED; OUT 4 switches on the same tick.
    set(item(57), "True");
    ASSERT_TRUE(waitUntil([&] { return cache.text(57) == "True"; }));
    // Item 56 is overwritten after 57 has arrived, so a single 200 ms step handles both. The raw
    // text stays in the cache, where the item list finds it at the end of this test.
    monitor->jobs().clients().ClientGroup0Job(56, "garbage", ItemQuality::Good, ItemClock::now());
    clock.advance(monitor->scheduler(), 200ms);
    EXPECT_TRUE(page->OLED[2]->isOn());
    EXPECT_TRUE(page->OLED[3]->isOn());

    // A finished layer's nine values on the Crystal Monitor page.
    const char* const layer[] = {"TiO2", "7", "Deposit", "3723600", "1.2", "1.2346", "4.25", "37.04", "5994321"};
    for (int k = 0; k < 9; ++k)
        set(item(31 + k), layer[k]);
    // The nine values go to items 31 to 39, so the last one sent is the one waited for.
    ASSERT_TRUE(waitUntil([&] { return cache.text(39) == "5994321"; }));
    clock.advance(monitor->scheduler(), 200ms);
    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    QStringList shown;
    for (QLabel* panel : monitor->MRLD)
        shown << panel->text();
    // 3723600 ms is 1 h 2 min 3.6 s, rounded to 01:02:04. The rates and thicknesses are rounded to
    // their own number of decimals, and an exact half goes up: 4.25 gives 4.3, where rounding half
    // to even would give 4.2.
    EXPECT_EQ(shown.join("|").toStdString(), "TiO2|7|Deposit|01:02:04|1.200|1.235|4.3|37.0|5994321");

    // The item list: values by their row's format, the quality text, a time stamp.
    SimulatorProcess::controlRun({"quality", QString::fromStdString(item(44)), "24"}, socket);
    set(item(12), "1.23456");
    // The quality text is 15 characters long and ends in "failur"; the list shows it in the same
    // form.
    ASSERT_TRUE(waitUntil([&] { return cache.ItemQualities[44] == "Bad comm failur" && cache.text(12) == "1.23456"; }));
    {
        PasswordAnswers answers{{kUserPair}};
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    }
    ASSERT_EQ(monitor->PageControl1->currentIndex(), int(TFrmDEPMO::ConnectionsPage));
    clock.advance(monitor->scheduler(), 100ms);
    QAbstractItemModel* list = monitor->ItemList->model();
    EXPECT_EQ(list->headerData(3, Qt::Horizontal).toString(), "Quality");
    // Column 2 holds the value, column 3 the quality and column 4 the time; the row is the item's
    // index.
    EXPECT_EQ(list->index(12, 2).data().toString(), "1.235");
    EXPECT_EQ(list->index(12, 3).data().toString(), "Good limit ok");
    EXPECT_EQ(list->index(44, 3).data().toString(), "Bad comm failur");
    EXPECT_EQ(list->index(12, 4).data().toString().size(), 8); // hh:mm:ss
    EXPECT_EQ(list->index(56, 2).data().toString(), "garbage");

    // Closing while linked asks for a user pair, so a new answer has to be ready before
    // closeWindow.
    PasswordAnswers answers{{kUserPair}};
    monitor->closeWindow();
    EXPECT_EQ(form->registry().childCount(), 0);
}

TEST_F(MonitorStatusViewsTest, TheCompanionServerCarriesTheRunAsTheSessionShowsIt)
{
    // Started before the window connects, because the wait below needs the companion's client
    // connected as well as the controller link.
    SimulatorProcess companion({"--companion", "--socket", companionSocket, "--port", "0"});
    ASSERT_TRUE(companion.start());
    TempFolder stateFolder("mirrorsim");
    SimulatorProcess sim({"--socket", socket, "--state-dir",
                          QString::fromStdString(stateFolder.path().string()), "--probe-port", "0",
                          "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    probePort = std::uint16_t(sim.reported("probe-port"));
    form->DepositionMonitor1Click();
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    form->Connection->trigger(); // "Connect to Server": the companion follows the controller
    OpcClient& mirror = monitor->jobs().clients().companion();
    ASSERT_TRUE(runUntil(monitor, [&] { return monitor->state().LinkUp && mirror.group(0).isConnected(); }));

    // A run at its fourth layer, ten minutes in, as START, the layer's preparation and the optical
    // fit leave it.
    MonitorState& s = monitor->state();
    setRunFlags(s, [](RunFlags& f) {
        f.ProcessRunning = true;
        f.RunMode = "Auto";
    });
    s.Layer.CurrentLayer = 4;
    s.LayerParameterSet.Group3[19] = "2";
    // Both start times are set back from the virtual clock, which keeps running during the waits.
    // The checks therefore compare hours and minutes only, and hold while less than a minute of
    // virtual time passes.
    s.Layer.ProcessStartTime = clock.dateTime() - 10min;
    s.Layer.LayerStartTime = clock.dateTime() - 3min;
    s.OMSignalPlotted = 37.25;
    s.RunPanelTexts["JvGHP7"] = "TiO2"; // the layer's material, as its next-layer step shows it
    // With a different material in the widget, "TiO2" in item 120 can only have come from
    // RunPanelTexts.
    monitor->layerTrendView().showLayerMaterial("stale");

    // A remote monitor reads the companion server's items.
    SocketOpcClient viewer(OpcClientKind::Remote);
    // The viewer has its own connection to the companion server, so what it reads has really
    // passed through that server.
    viewer.setLocalSocketName(companionSocket.toStdString());
    for (int g = 0; g < viewer.groupCount(); ++g)
        viewer.group(g).setActive(true);
    viewer.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return viewer.isConnected(); }));
    // An item without an answer yields a text that matches no expected value, so the check fails
    // with a readable message instead of using an empty result.
    const auto read = [&](int index) {
        const auto r = viewer.group(0).readItem(index);
        return r ? r->value : std::string("<no answer>");
    };
    const MonitorLoopView& loop = monitor->loopView();
    const auto pressure = [&] { return loop.label("Pressure")->text().toStdString(); };
    // The mirrored pressure can lag behind the label, so both are read anew at each poll until
    // they agree.
    ASSERT_TRUE(runUntil(monitor, [&] { return read(117).starts_with("00:10:") && read(125) == pressure(); }))
        << read(117) << " " << read(125);
    // Equality alone would also hold if the label and the item were both blank.
    EXPECT_NE(pressure(), " ");
    EXPECT_EQ(read(13), "4");
    EXPECT_EQ(read(23), "37.25");
    // The run's layer and the layer's source, which no layer preparation has shown yet; the
    // session's record of the layer's material, whatever a widget shows.
    EXPECT_EQ(read(118), "4");
    EXPECT_EQ(read(119), "2");
    EXPECT_EQ(read(120), "TiO2");
    EXPECT_EQ(read(121), monitor->JvGHP3->text().toStdString());
    EXPECT_TRUE(read(123).starts_with("00:03:")) << read(123);
    EXPECT_EQ(read(124), "START");
    EXPECT_EQ(read(126), loop.label("Gas1F")->text().toStdString());
    EXPECT_EQ(read(127), loop.label("Gas2F")->text().toStdString());

    // a run in progress keeps the window open
    setRunFlags(s, [](RunFlags& f) { f.ProcessRunning = false; });
    PasswordAnswers answers{{kUserPair}};
    monitor->closeWindow();
}

MonitorState remoteModeState()
{
    MonitorState state;
    state.CommMode = 1;
    return state;
}

TEST(RemoteRunPanel, ShowsTheMirroredRunAndTheButtonsTheDrivingMonitorAllows)
{
    // The remote monitor's link jobs over a recording Client3.
    MonitorState state = remoteModeState();
    VirtualClock clock;
    TimerScheduler scheduler(clock);
    RecordingOpcClient controller(OpcClientKind::Controller), companion(OpcClientKind::Companion),
        remote(OpcClientKind::Remote);
    FakeHostCheck network;
    RecordingStatusDisplay statusDisplay;
    RecordingLinkDisplay linkDisplay;
    // Nothing below calls jobs, but it is the one object given both the remote client and the
    // state, so it must exist before items are delivered for them to reach state.Items.
    MonitorJobs jobs(state, scheduler, clock, controller, companion, remote, network, statusDisplay, linkDisplay,
                     "10.0.0.5");
    remote.connectToServer();
    ItemListRefresh refresh(true);
    QPushButton start, reset, stop;
    // The order is start, reset, stop; the panel offers them as JvXPB5Rem, JvXPB6Rem and
    // JvXPB7Rem.
    RemoteRunPanel panel({&start, &reset, &stop});
    panel.show();

    // Items 28, 29 and 30 allow START, RESET and STOP in that order. Panels[k] shows item 117 + k,
    // so item 121 appears in Panels[4].
    const std::pair<int, std::string> items[] = {
        {2, "AR2"},        {6, "01.01.2026 10:11:12"}, {28, "False"}, {29, "True"},    {30, "True"},
        {117, "00:12:00"}, {118, "3"},                 {121, "Deposit"}, {124, "RESUME"}, {125, "2.0E-6"}};
    for (const auto& [index, text] : items)
        remote.deliverDataChange(0, index, text);
    // The tick gathers the delivered items into the status that remoteStatus returns, so it has to
    // come before showStatus, here and after the connection drops.
    refresh.tick(state.Items, state.LinkLabelOn);
    panel.showStatus(refresh.remoteStatus());
    EXPECT_EQ(panel.JvEd26->text(), "AR2");
    EXPECT_EQ(panel.RunNo2->text(), "");
    EXPECT_EQ(panel.RemTime->text(), "10:11:12");
    EXPECT_EQ(panel.Panels[0]->text(), "00:12:00");
    EXPECT_EQ(panel.Panels[1]->text(), "3");
    EXPECT_EQ(panel.Panels[4]->text(), "Deposit");
    EXPECT_EQ(panel.PressureRem->text(), "2.0E-6");
    EXPECT_EQ(panel.JvXPB5Rem->text(), "RESUME");
    // The caption and the permission are separate: item 124 names the button RESUME while item 28
    // keeps it disabled.
    EXPECT_FALSE(panel.JvXPB5Rem->isEnabled());
    EXPECT_TRUE(panel.JvXPB6Rem->isEnabled());
    EXPECT_TRUE(panel.JvXPB7Rem->isEnabled());

    // The server goes away: blanks and no buttons.
    remote.dropConnection();
    refresh.tick(state.Items, state.LinkLabelOn);
    panel.showStatus(refresh.remoteStatus());
    EXPECT_EQ(panel.Panels[0]->text(), " ");
    EXPECT_EQ(panel.JvXPB5Rem->text(), "START");
    // STOP was enabled before the drop, so this shows a real change; START was already disabled
    // and would prove nothing.
    EXPECT_FALSE(panel.JvXPB7Rem->isEnabled());
}

} // namespace

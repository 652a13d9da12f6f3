// Remote viewing against the simulator and the companion server: the driving monitor's jobs run on
// a virtual clock; a scripted remote monitor reads its mirror over TCP and sends it commands.
#include "common/SettingsFile.h"
#include "monitor/model/JobNames.h"
#include "common/SettingsSlots.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/RemoteMirror.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/runtime/SocketOpcClient.h"

#include "monitor/model/MonitorFakes.h"
#include "support/RemoteMonitorClient.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

// Goes both into the companion server's settings and to the viewer; the two must agree, as the
// test expects this viewer to be allowed to write.
const char* const kKey = "remote-view-key-7f3";

// Counts the lines that contain the text anywhere, so whatever stands before it in a line does not
// matter. A count, unlike a search, also shows a message that was logged twice.
int linesWith(const std::vector<std::string>& log, const std::string& text)
{
    return int(std::count_if(log.begin(), log.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(RemoteMirrorRun, ARemoteMonitorFollowsTheRunAndItsCommandsRunOnceWhereTheButtonsAllow)
{
    TempFolder folder("remoteview");
    const auto settings = folder.path() / "Stvuinf.svx";
    // The test changes a setting, so it works on a copy in the temporary folder and leaves the
    // program's own file as it is.
    std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "zavi" / "Stvuinf" / "Stvuinf.svx", settings);
    // Sets the mode outright, since the copy may have taken over a read-only one and the next step
    // writes to it.
    std::filesystem::permissions(settings, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    changeSettingsFile(settings, [](SettingsFile& s) { s.setText(SettingsSlot::CompanionAccessKey, kKey); });
    const QString companionSocket = uniqueSocketName("rmcomp");
    SimulatorProcess companionServer({"--companion", "--socket", companionSocket, "--settings",
                                      QString::fromStdString(settings.string()), "--port", "0"});
    ASSERT_TRUE(companionServer.start());
    // The server was started with port 0, so the port to connect to is known only from its report.
    const auto port = std::uint16_t(companionServer.reported("tcp-port"));
    const QString controllerSocket = uniqueSocketName("rmctl");
    SimulatorProcess controllerServer({"--socket", controllerSocket, "--probe-port", "0", "--heartbeat-ms", "100"});
    ASSERT_TRUE(controllerServer.start());

    // The driving monitor.
    MonitorState state;
    VirtualClock clock;
    // No SchedulerTimer is attached: the scheduled jobs run only when the test advances the clock,
    // while socket traffic moves on during the waits. Each step below therefore needs the right
    // one of the two.
    TimerScheduler scheduler(clock);
    SocketOpcClient controller(OpcClientKind::Controller), companion(OpcClientKind::Companion),
        remote(OpcClientKind::Remote);
    controller.setLocalSocketName(controllerSocket.toStdString());
    companion.setLocalSocketName(companionSocket.toStdString());
    FakeHostCheck network;
    RecordingStatusDisplay statusDisplay;
    RecordingLinkDisplay linkDisplay;
    MonitorJobs jobs(state, scheduler, clock, controller, companion, remote, network, statusDisplay, linkDisplay,
                     "127.0.0.1");
    // The mirror reads these values through a callback; the viewer is later expected to show the
    // same layer, signal and state text.
    RunMirrorInputs inputs;
    inputs.currentLayer = 3;
    inputs.omSignalPlotted = 42.5;
    inputs.state = "Deposit";
    inputs.stopEnabled = true;
    // Indexed like the command flags: 0 is START, 1 is RESET, 2 is STOP.
    std::array<bool, 3> allowed{true, true, true};
    std::vector<std::string> ran;
    // The checks come first and the actions after them, both in flag order. The checks look at
    // allowed when they are called, so changing an entry later in the test takes effect without a
    // new mirror.
    RemoteMirror mirror(state, scheduler, clock, companion, [&] { return inputs; },
                        RunControlCommands{[&] { return allowed[0]; }, [&] { return allowed[1]; },
                                           [&] { return allowed[2]; }, [&] { ran.push_back("START"); },
                                           [&] { ran.push_back("RESET"); }, [&] { ran.push_back("STOP"); }});
    controller.connectToServer();
    // Only the controller is connected by hand, and the clock stands still during this wait, so
    // the companion link has to come up without a scheduled job being advanced.
    ASSERT_TRUE(waitUntil([&] {
        return companion.isConnected() && companion.group(1).isConnected() && state.Items.ItemVersion[5] > 0;
    })) << companion.isConnected() << controller.isConnected() << state.Items.ItemVersion[5];
    // Without this job enabled, advancing the clock below would mirror nothing and the reads would
    // merely time out.
    ASSERT_TRUE(scheduler.isEnabled(job::kCompanionMirror));

    RemoteMonitorClient viewer(port, kKey);
    ASSERT_TRUE(viewer.waitConnected()) << viewer.client().lastError();
    ASSERT_TRUE(viewer.client().writesAllowed());
    // One mirror tick; a run in progress as START leaves it, once the status decoding has read
    // the controller's first refresh.
    clock.advance(scheduler, 400ms);
    setRunFlags(state, [](RunFlags& f) { f.ProcessRunning = true; });
    clock.advance(scheduler, 400ms);
    EXPECT_TRUE(waitUntil([&] { return viewer.read(0, 121) == "Deposit"; }));
    EXPECT_EQ(viewer.read(0, 13), "3");
    EXPECT_EQ(viewer.read(0, 23), "42.5");
    EXPECT_EQ(viewer.read(0, 0), state.Items.text(0)); // the controller's firmware
    EXPECT_EQ(viewer.read(0, 28), "False");
    EXPECT_EQ(viewer.read(0, 30), "True");

    // Runs the driving monitor's jobs while the answers come in, until the condition holds.
    const auto runUntil = [&](const std::function<bool()>& condition) {
        // Each poll moves virtual time by 100 ms, so the virtual time used depends on how often
        // the condition is polled; do not draw exact times from it.
        return waitUntil([&] {
            clock.advance(scheduler, 100ms);
            return condition();
        });
    };
    // STOP comes before RESET here although its flag number is higher, so the numbers have to
    // travel with the names.
    const std::pair<int, const char*> commands[] = {{0, "START"}, {2, "STOP"}, {1, "RESET"}};
    for (const auto& [flag, name] : commands) {
        const std::size_t before = ran.size();
        viewer.setFlag(flag);
        ASSERT_TRUE(runUntil([&] { return ran.size() > before; })) << name;
        EXPECT_EQ(ran.back(), name);
        // The viewer sees its flag fall back to "0" once the command was taken, which frees the
        // flag for another request.
        EXPECT_TRUE(waitUntil([&] { return viewer.read(1, flag) == "0"; })) << name;
        // Gives the mirror further ticks after the command ran: a flag acted on twice would make
        // the count exceed before + 1.
        clock.advance(scheduler, 900ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(ran.size(), before + 1) << name;
    }

    // A remote START while the driving monitor's START is disabled: logged, nothing runs.
    allowed[0] = false;
    viewer.setFlag(0);
    ASSERT_TRUE(runUntil([&] { return linesWith(state.CompanionMsgLog, "Remote START refused") == 1; }));
    // Still the three commands of the loop above. The refused request is used up all the same, as
    // its flag returns to "0" in the next check.
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_TRUE(waitUntil([&] { return viewer.read(1, 0) == "0"; }));

    // The flag group drops after a RESET flag came in: the flag stays "1" until it is back.
    viewer.setFlag(1);
    // The flag must have reached the driving monitor before the group drops. The clock is not
    // advanced in this wait, so the command is still pending when the connection goes.
    ASSERT_TRUE(waitUntil([&] { return mirror.flagRow(1).value == "1"; }));
    companion.group(1).disconnectFromServer();
    // Time for more than one mirror tick with the group down: nothing runs, the viewer's flag
    // stays set, and the waiting line is logged once and not per tick.
    clock.advance(scheduler, 900ms);
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_EQ(viewer.read(1, 1), "1");
    EXPECT_EQ(linesWith(state.CompanionMsgLog, "Remote RESET waits"), 1);
    companion.group(1).connectToServer();
    // The pending RESET runs after the reconnect without the viewer setting its flag again, as the
    // fourth command.
    ASSERT_TRUE(runUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran.back(), "RESET");
    EXPECT_TRUE(waitUntil([&] { return viewer.read(1, 1) == "0"; }));
}

} // namespace

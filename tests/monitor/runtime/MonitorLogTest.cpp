// The logs of the monitor connected to the controller simulator: a minute of virtual time through
// the states the simulator shows, read by a viewer's own handles while the writer goes on.
#include "common/DataFolders.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/SocketOpcClient.h"

#include "monitor/model/MonitorFakes.h"
#include "SimulatorLink.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Gives DataLogging both its sample source and its display. The samples follow the live
// MonitorState, while the display calls are dropped because the test judges the logs by reading
// the files.
struct MonitorLogSource : LogSampleSource, LogDisplay
{
    // Held by reference so each sample sees the current link state; the state must outlive this
    // object, which it does here because the link that owns it is declared earlier.
    const MonitorState& state;
    explicit MonitorLogSource(const MonitorState& s) : state(s) {}
    LogInputs logInputs() const override
    {
        // Only the link indicator is live. The run number is fixed so that the test can find it
        // again in each event record; the other inputs keep their defaults.
        LogInputs in;
        in.ConnectionIndicatorLime = state.LinkUp;
        in.RunNo = "1042";
        return in;
    }
    std::vector<std::string> remoteItemValues() const override { return {}; }
    void showDataLogCount(std::size_t) override {}
    void showEventLogCount(std::size_t) override {}
    void refreshChartDateTitle() override {}
    void appendRemoteChartPoint(const RemoteChartPoint&) override {}
    void showChartDataSize(const std::string&) override {}
};

TEST(MonitorLog, AMinuteOfTheSimulatorsStatesInTheScratchLogs)
{
    TempFolder folder("monlog");
    const QString socket = uniqueSocketName("monlog");
    SimulatorProcess sim({"--socket", socket, "--state-dir", QString::fromStdString(folder.path().string()),
                          "--probe-port", "0", "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    // True means only that the simulator accepted the value. The text reaches state.Status later
    // over the link, so a caller has to wait for DMStateText before it relies on the new state.
    const auto showState = [&](const char* text) {
        const std::string item = opcGroupItems(OpcClientKind::Controller, 0).at(24);
        return SimulatorProcess::controlRun({"set", QString::fromStdString(item), text}, socket).output ==
               "ok\n";
    };

    // The link runs in real time, as in the program.
    SimulatorLink link(socket, sim.reported("probe-port"));
    SocketOpcClient& controller = link.controller;
    MonitorState& state = link.state;
    state.DataLogMode = 3;
    controller.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }, 8000));
    ASSERT_TRUE(showState("Standby"));
    // Standby must be decoded before the logs open, as it is expected to be the first event.
    ASSERT_TRUE(waitUntil([&] { return state.Status.DMStateText == "Standby"; }));

    // The logs run in virtual time.
    const DataFolders folders = deriveDataFolders(folder.path());
    std::filesystem::create_directories(folders.LogFolder);
    VirtualClock clock;
    // A scheduler apart from the link's: advancing the virtual clock runs the log jobs alone,
    // while the link keeps its real-time pace.
    TimerScheduler logScheduler(clock);
    MonitorLogSource source(state);
    DataLogging logging(state, logScheduler, clock, folders, source, source);
    logging.openAtCreation();
    DataLogReader dataViewer(folders.LogFolder + DataLogging::kScratchDataLogName);
    EventLogReader eventViewer(folders.LogFolder + DataLogging::kScratchEventLogName);

    // Virtual second and the state shown from then on. Keep the seconds ascending and within the
    // loop's range: only the entry at the index change is compared, so one that is out of order
    // would block those after it.
    const std::vector<std::pair<int, const char*>> changes = {{20, "Deposit"}, {45, "Process End"}};
    std::size_t change = 0;
    for (int second = 1; second <= 60; ++second) {
        if (change < changes.size() && changes[change].first == second) {
            ASSERT_TRUE(showState(changes[change].second));
            ASSERT_TRUE(waitUntil([&] { return state.Status.DMStateText == changes[change].second; }));
            ++change;
        }
        // The state change above is already decoded at this point, so the tick of second 20
        // samples Deposit and not the state before it.
        clock.advance(logScheduler, 1000ms);
        waitUntil([] { return false; }, 5);
        // The viewer reads what is written so far; the writer never waits for it.
        logging.waitLogsWritten();
        const std::size_t rows = dataViewer.recordCount();
        // The newest row is still held back by the write delay: after second 1 the file has 0
        // rows, after second 20 it has 19. The guard below keeps rows - 1 from wrapping around in
        // the first pass.
        ASSERT_EQ(rows, static_cast<std::size_t>(second - 1));
        if (rows > 0) {
            const auto last = dataViewer.read(rows - 1);
            EXPECT_FALSE(last.damaged);
            EXPECT_EQ(last.record.CommLink, 1);
            ASSERT_GE(eventViewer.recordCount(), 1u);
            EXPECT_FALSE(eventViewer.read(eventViewer.recordCount() - 1).damaged);
        }
    }
    // Lets the write delay pass for the row of second 60, which turns the 59 rows seen in the last
    // pass into 60.
    clock.advance(logScheduler, DataLogging::kWriteDelay);
    logging.waitLogsWritten();

    ASSERT_EQ(dataViewer.recordCount(), 60u);
    // Rows count from 0, so row 19 belongs to second 20, the first one in Deposit, and row 18 to
    // the last second in Standby.
    EXPECT_EQ(dataViewer.read(19).record.Deposition, 1); // the 20th second
    EXPECT_EQ(dataViewer.read(18).record.Deposition, 0);
    ASSERT_EQ(eventViewer.recordCount(), 3u);
    // The times match the ticks spent in each state: seconds 1 to 19 are 19, 20 to 44 are 25 and
    // 45 to 60 are 16, together the 60 of the loop.
    const std::pair<const char*, const char*> expected[] = {
        {"Standby", "00:00:19"}, {"Deposit", "00:00:25"}, {"Process End", "00:00:16"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto e = eventViewer.read(i);
        EXPECT_FALSE(e.damaged);
        EXPECT_EQ(e.record.Event, expected[i].first);
        EXPECT_EQ(e.record.StateTime, expected[i].second);
        EXPECT_EQ(e.record.RunNumber, "1042");
    }
    EXPECT_EQ(logging.RunDataLogCount, 60u);
    EXPECT_EQ(logging.RunEventLogCount, 3u);
}

} // namespace

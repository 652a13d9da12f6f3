// A whole monitored deposition: the monitor window connected to the controller simulator process
// runs a six-layer run sheet on two chips from START to "Process End", driven by the operator's
// clicks. Both logs whole and every layer ended, checked in layers, states and record counts that
// hold however late either process is scheduled; each optical layer's end is printed against where
// its signal on the chip as deposited says it ends. The same runs on the deterministic harness
// (tests/monitor/model/WholeRunTest.cpp) check the logs record by record against the simulator's
// trace and every layer's end to the step.
#include "MonitorSimulatorFixture.h"

#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogReader.h"
#include "support/EventLogRewrites.h"
#include "support/ExactStop.h"
#include "support/ScenarioExport.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace {

// Set in the environment of the run that the kill test starts in a child process: the file in which
// the child names its logs, its simulator and its folders once the run has started.
constexpr const char* kKillAnnounce = "SV_E2E_KILL_ANNOUNCE";

// The data log of a run: one run's records, their stamps rising, never two in one second of the
// monitor's clock (no more records than seconds logged), and each layer's Deposit logged for at least
// a tenth of the seconds the simulator deposited it. (One record per second exactly, each field
// against the simulator's samples, is checked on the deterministic harness, WholeRunTest: here a busy
// machine may delay the monitor's sample by more than its period, which costs the sample.)
void checkDataLog(const std::vector<TDataLogRecord>& records, const Trace& traced, int layers)
{
    ASSERT_GE(records.size(), 30u);
    std::map<int, int> deposit;
    double widestGapMs = 0.0; // reported, not checked: a loaded machine schedules the monitor late
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].RunNumber, "E1") << "record " << i;
        if (i > 0) {
            EXPECT_GT(records[i].TimeStamp, records[i - 1].TimeStamp) << "record " << i;
            widestGapMs =
                std::max(widestGapMs, logClockMs(records[i].TimeStamp) - logClockMs(records[i - 1].TimeStamp));
        }
        if (records[i].Deposition == 1)
            ++deposit[records[i].LayerNumber];
    }
    const double span = logClockMs(records.back().TimeStamp) - logClockMs(records.front().TimeStamp);
    std::printf("data log: %zu records over %.0f ms of the monitor's clock, widest gap %.0f ms\n", records.size(), span,
                widestGapMs);
    EXPECT_LE(double(records.size()), span / 1000.0 + 2.0);
    for (int layer = 1; layer <= layers; ++layer) {
        const auto it = traced.layers.find(layer);
        if (it == traced.layers.end())
            continue;
        EXPECT_GE(deposit[layer], std::max(1, int(it->second.depositMs / 1000.0 / 10.0)))
            << "layer " << layer << " deposited for " << it->second.depositMs << " ms";
    }
}

// The event log of a run: one run's records, the controller's states in the order of the
// simulator's state trace (a state too brief for a late monitor to see may be missing, none is
// added; "Initializing Next Layer" is the monitor's own), a Deposit record for every layer, the last
// record "Process End"; and each rewrite's state time is the record's own clock reading from the
// state's start plus a second. (The same states exactly, and a rise of one second per rewrite, are
// checked on the deterministic harness, WholeRunTest.)
void checkEventLog(const std::vector<TEventLogRecord>& events, const std::vector<EventRewrite>& rewrites,
                   const Trace& trace, int layers)
{
    ASSERT_FALSE(events.empty());
    std::vector<std::string> traced;
    for (const Trace::State& s : trace.states)
        if (traced.empty() || traced.back() != s.text)
            traced.push_back(s.text);
    std::size_t k = 0;
    std::set<int> depositLayers;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TEventLogRecord& e = events[i];
        EXPECT_EQ(e.RunNumber, "E1") << "event record " << i;
        if (e.Event == "Deposit")
            depositLayers.insert(e.Layer);
        // The monitor's own records (the steps between layers, a lost link, its return and the way
        // on) are no states of the controller.
        const bool monitorsOwn = e.Event == "Initializing Next Layer" || e.Event == DataLogging::kLinkLostEvent ||
                                 e.Event == DataLogging::kLinkBackEvent || e.Event.starts_with("Way On: ");
        if (monitorsOwn || (k > 0 && traced[k - 1] == e.Event))
            continue;
        while (k < traced.size() && traced[k] != e.Event)
            ++k;
        EXPECT_LT(k, traced.size()) << "event record " << i << " " << e.Event << " is not in the trace's order";
        if (k < traced.size())
            ++k;
    }
    for (int layer = 1; layer <= layers; ++layer)
        EXPECT_TRUE(depositLayers.contains(layer)) << "no Deposit logged for layer " << layer;
    EXPECT_EQ(events.back().Event, "Process End");

    expectStateTimesFollowTheClock(rewrites);
}

class MonitoredRunTest : public MonitorSimulatorFixture
{
protected:
    void runSixLayers(bool faults);
};

} // namespace

// The whole run through the window; with `faults` the simulator drops the link for 30 s of simulated
// time during layer 2's Deposit and restarts its server (5 s down) during layer 4's.
void MonitoredRunTest::runSixLayers(bool faults)
{
    TempFolder work("e2e");
    SixLayerStart run;
    startSixLayers(work.path(), run);
    if (HasFatalFailure())
        return;
    TFrmDEPMO* monitor = run.monitor;
    MonitorState& state = monitor->state();
    const MonitorProcessModel& process = monitor->process();
    const fs::path &scenario = run.scenario, &trace = run.trace;
    // The kill test's child tells its parent where the logs and the simulator are, then runs on
    // until it is killed.
    if (const char* announce = std::getenv(kKillAnnounce)) {
        {
            std::ofstream out(std::string(announce) + ".part");
            out << monitor->logging().dataLogPath().string() << "\n"
                << monitor->logging().eventLogPath().string() << "\n"
                << socket.toStdString() << "\n"
                << folder.root().toStdString() << "\n"
                << work.path().string() << "\n"
                << m_dir.path().string() << "\n";
        }
        fs::rename(std::string(announce) + ".part", announce);
    }
    // With SV_E2E_KEEP set, a run that failed leaves its logs, its message file and the simulator's
    // trace in a folder of its own there.
    struct KeepOnFailure
    {
        const MonitorState& state;
        std::vector<fs::path> files;
        ~KeepOnFailure()
        {
            const char* keep = std::getenv("SV_E2E_KEEP");
            if (keep == nullptr || !testing::Test::HasFailure())
                return;
            const fs::path to = fs::path(keep) / fs::path(files.back()).parent_path().filename();
            std::error_code ec;
            fs::create_directories(to, ec);
            // The data and the event log share their name in folders of their own.
            for (const fs::path& f : files)
                fs::copy_file(f, to / (f.parent_path().filename().string() + "-" + f.filename().string()),
                              fs::copy_options::overwrite_existing, ec);
            // The connection log ("Connected", "Disconnected ...") is the window's only.
            std::ofstream connections(to / "connection-log.txt");
            for (const std::string& line : state.MsgLog)
                connections << line << "\n";
            std::printf("logs kept in %s\n", to.string().c_str());
        }
    } keep{state, {monitor->logging().dataLogPath(), monitor->logging().eventLogPath(),
                   monitor->logging().messageLogPath(), trace, scenario}};
    // The event log's last record as each sample rewrites it, with the data record of that sample.
    const DataLogReader dataLog(monitor->logging().dataLogPath());
    const EventLogReader eventLog(monitor->logging().eventLogPath());
    EventRewriteWatch watchLogs(monitor->logging());

    // The operator: a layer that starts a fresh chip waits in "Process Stopped" for the chip change;
    // STOP and RESUME send it on.
    int resumes = 0;
    OperatorPause sinceAction(clock);
    bool timeOutShown = false;
    std::size_t logLinesBeforeDrop = 0;
    // The faults are asked for while the event loop runs on: a control command waited for would hold
    // the window's thread for as long as a busy machine takes to start it.
    std::unique_ptr<QProcess> drop, restart;
    const auto inject = [&] {
        if (!faults || state.Status.DMStateText != "Deposit" || state.Status.DepositTimer < 5000)
            return;
        if (!drop && state.Layer.CurrentLayer == 2) {
            logLinesBeforeDrop = state.MsgLog.size();
            // The simulator takes the outage's length in real seconds.
            drop = SimulatorProcess::startControl({"drop-link", QString::number(30.0 / timeScale)}, socket);
        } else if (!restart && state.Layer.CurrentLayer == 4) {
            restart = SimulatorProcess::startControl({"restart", QString::number(5.0 / timeScale)}, socket);
        }
    };
    const auto carriedOut = [](const std::unique_ptr<QProcess>& control) {
        if (control && control->state() != QProcess::NotRunning)
            control->waitForFinished(10000);
        return control && control->state() == QProcess::NotRunning &&
               control->exitStatus() == QProcess::NormalExit && control->exitCode() == 0;
    };
    // With SV_MONITOR_SCREENSHOTS set, the process page and the crystal page are saved there once
    // layer 2 has shown Deposit for 40 s of simulated time.
    bool pictured = false;
    std::optional<std::chrono::milliseconds> layer2Deposit;
    const auto picture = [&] {
        const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS");
        if (folder == nullptr || pictured)
            return;
        if (state.Layer.CurrentLayer != 2 || state.LayerParameterSet.Group3[1] != "2" ||
            monitor->JvGHP3->text() != QStringLiteral("Deposit")) {
            layer2Deposit.reset();
            return;
        }
        if (!layer2Deposit)
            layer2Deposit = clock.now();
        if (clock.now() - *layer2Deposit < std::chrono::milliseconds(40000))
            return;
        pictured = true;
        const QString base = QString::fromLocal8Bit(folder) + (faults ? "/faults-" : "/run-");
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
        QApplication::processEvents();
        monitor->grab().save(base + "process-deposit.png");
        clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
        QApplication::processEvents();
        monitor->grab().save(base + "crystal-trends.png");
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    };
    const auto operate = [&] {
        watchLogs();
        inject();
        picture();
        timeOutShown = timeOutShown || monitor->JvGHP3->text() == QStringLiteral("Time Out");
        // The state shown lags the buttons by a status tick or two: one action, then a pause.
        if (!sinceAction.over())
            return;
        const ChipChangeClick click = clickChipChangeButton(monitor);
        if (click != ChipChangeClick::None)
            sinceAction.restart();
        resumes += click == ChipChangeClick::Resume ? 1 : 0;
    };
    // Six layers of a few minutes of simulated time each.
    const bool ended = runUntil(
        [&] {
            operate();
            return state.Layer.ProcessEnded;
        },
        240000);
    // Process End is logged for a few seconds, and at least once: a busy machine may run the
    // monitor's jobs late, past those seconds at one go.
    const auto logged = clock.now() + std::chrono::milliseconds(5000);
    const auto processEndLogged = [&] {
        monitor->logging().waitLogsWritten();
        const std::size_t n = eventLog.recordCount();
        return n > 0 && eventLog.read(n - 1).record.Event == "Process End";
    };
    runUntil(
        [&] {
            watchLogs();
            return clock.now() >= logged && processEndLogged();
        },
        60000);
    std::printf("RESUME pressed %d times\n", resumes);
    const Trace traced = readTrace(trace);
    const GridSheet& basic = process.runSheet.F1Book1;
    const GridSheet& termination = process.runSheet.F1Book3;
    // Each optical layer against where its termination row stops its signal on the chip as it was
    // deposited (the layers below at their thicknesses from the trace), printed, not checked: with
    // the machine loaded past its cores the monitor at ten times real time is held off for seconds
    // of its clock, and layers end several per cent late (or, after a lost link, a turning point
    // late). WholeRunTest checks every end on the deterministic harness.
    const std::vector<JudgedLayerStop> opticalStops =
        opticalStopsAsDeposited(readOpticalScenario(scenario), process.runSheet, traced, process.RunLayerCount);
    std::map<int, double> exactNm;
    for (const auto& [row, stop] : opticalStops)
        if (stop && stop->exactNm)
            exactNm[row] = *stop->exactNm;
    std::printf("layer  type     material  design        reached       as deposited  error\n");
    for (int row = 1; row <= process.RunLayerCount; ++row) {
        const auto it = traced.layers.find(row);
        const std::string cutoff = termination.text(row, TermCol::Cutoff);
        if (it == traced.layers.end()) {
            std::printf("%5d  %-7s  (not ended)\n", row, cutoff.c_str());
            continue;
        }
        const Trace::Layer& l = it->second;
        if (cutoff == "Crystal" || cutoff == "T&P") {
            const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0; // nm to kA
            std::printf("%5d  %-7s  %-8s  %8.4f kA   %8.4f kA   %+.4f kA  (%.0f ms)\n", row, cutoff.c_str(),
                        l.material.c_str(), target, l.crystalKA, l.crystalKA - target, l.depositMs);
            continue;
        }
        const double design = basic.number(row, BasicCol::ScaledOMThickness);
        const bool turning = termination.number(row, 3) > 0.0;
        const double exact = exactNm.contains(row) ? exactNm.at(row) : std::nan("");
        std::printf("%5d  %-7s  %-8s  %8.3f nm   %8.3f nm   %8.3f nm   %+.3f nm (%+.2f %%)\n", row,
                    turning ? "turning" : "level", l.material.c_str(), design, l.chipNm, exact, l.chipNm - exact,
                    100.0 * (l.chipNm - exact) / exact);
    }
    std::fflush(stdout);
    if (!ended) {
        // The run's notes say where it stopped going on.
        for (const std::string& line : state.Messages.lines())
            std::printf("note: %s\n", line.c_str());
        for (const std::string& line : state.MsgLog)
            std::printf("message log: %s\n", line.c_str());
        // The controller's last states and what its crystal read last.
        for (const Trace::State& st : traced.states)
            std::printf("trace: %.0f layer %d %s\n", st.atMs, st.layer, st.text.c_str());
        if (!traced.samples.empty()) {
            const TraceSample& last = traced.samples.back();
            std::printf("last sample: %.0f ms layer %d %s thickness %.4f kA link %d\n", last.simMs,
                        last.layer, last.state.c_str(), last.value("thickness"), last.link ? 1 : 0);
        }
        std::printf("monitor: thickness %.4f kA, rate %.2f A/s, state %s\n", state.Status.ThicknessMeasured,
                    state.Status.RateMeasured, state.Status.DMStateText.c_str());
    }
    ASSERT_TRUE(ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;
    {
        // Both logs whole, against the simulator's layers and states.
        EXPECT_EQ(dataLog.tailBytes(), 0u);
        EXPECT_EQ(eventLog.tailBytes(), 0u);
        std::vector<TDataLogRecord> records;
        std::vector<TEventLogRecord> events;
        for (std::size_t i = 0; i < dataLog.recordCount(); ++i) {
            const auto read = dataLog.read(i);
            EXPECT_FALSE(read.damaged) << "data record " << i;
            records.push_back(read.record);
        }
        for (std::size_t i = 0; i < eventLog.recordCount(); ++i) {
            const auto read = eventLog.read(i);
            EXPECT_FALSE(read.damaged) << "event record " << i;
            events.push_back(read.record);
        }
        checkDataLog(records, traced, process.RunLayerCount);
        checkEventLog(events, watchLogs.rewrites, traced, process.RunLayerCount);
        if (faults) {
            // The link field: 0 in records of the drop's layer 2 and of the restart's layer 4, 1
            // again at the end.
            std::set<int> linkDown;
            for (const TDataLogRecord& r : records)
                if (r.CommLink == 0)
                    linkDown.insert(r.LayerNumber);
            EXPECT_TRUE(linkDown.contains(2) && linkDown.contains(4));
            EXPECT_EQ(records.back().CommLink, 1);
        }
    }
    // The operator's STOP and RESUME at the two fresh chips.
    EXPECT_EQ(resumes, 2);
    if (faults) {
        EXPECT_TRUE(carriedOut(drop));
        EXPECT_TRUE(carriedOut(restart));
        // The lost link shows and is logged; the link came back and the run went on.
        EXPECT_TRUE(timeOutShown);
        EXPECT_GT(state.MsgLog.size(), logLinesBeforeDrop);
        EXPECT_EQ(traced.faults.size(), 2u);
    }

    // Every layer ended, of its material: a crystal layer once its target is reached, a
    // time-and-power layer not before target / rate (less one process step). How far past its
    // target each layer ends depends here on how late the processes are scheduled; WholeRunTest
    // checks every end to the step.
    const std::map<int, std::string> layerMaterials = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "A"}, {5, "B"}, {6, "C"}};
    for (int row = 1; row <= process.RunLayerCount; ++row) {
        SCOPED_TRACE("layer " + std::to_string(row));
        ASSERT_TRUE(traced.layers.contains(row));
        const Trace::Layer& l = traced.layers.at(row);
        EXPECT_EQ(l.material, layerMaterials.at(row));
        const std::string cutoff = termination.text(row, TermCol::Cutoff);
        const double rate = process.runSheet.F1Book5.number(row, CrystalCol::Rate);
        const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0;
        if (cutoff == "Crystal") {
            EXPECT_GE(l.crystalKA, target - 1e-6);
        } else if (cutoff == "T&P") {
            EXPECT_GE(l.depositMs, target * 1000.0 / rate * 1000.0 - 201.0);
        }
    }
}

TEST_F(MonitoredRunTest, SixLayersOnTwoChipsRunFromStartToProcessEnd)
{
    runSixLayers(false);
}

TEST_F(MonitoredRunTest, TheRunSurvivesADroppedLinkAndARestartedServer)
{
    runSixLayers(true);
}

// The run that the kill test below starts in a child process and kills; not run on its own.
TEST_F(MonitoredRunTest, DISABLED_RunUntilKilled)
{
    if (std::getenv(kKillAnnounce) == nullptr)
        GTEST_SKIP() << "run by the kill test";
    runSixLayers(false);
}

// A SIGKILL of the monitor in the middle of a run leaves both logs readable up to their last whole
// record, and the monitor's own reopening keeps every one of them. The monitor runs in a child copy
// of this program, killed after at least 30 s of simulated time of logging, in layer 1's Deposit.
TEST(MonitoredRunKillTest, ASigkilledMonitorLeavesBothLogsReadable)
{
    TempFolder work("e2ekill");
    const fs::path announce = work.path() / "announce";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKillAnnounce, QString::fromStdString(announce.string()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=MonitoredRunTest.DISABLED_RunUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool started = waitUntil(
        [&] { return fs::exists(announce) || child.state() == QProcess::NotRunning; }, 120000);
    std::vector<std::string> told;
    {
        std::ifstream in(announce);
        for (std::string line; std::getline(in, line);)
            told.push_back(line);
    }
    const bool toldAll = started && told.size() == 6;
    fs::path data, events;
    bool logging = false;
    if (toldAll) {
        data = told[0];
        events = told[1];
        // Killed once 30 records are logged and the event log's last record is layer 1's Deposit.
        const auto depositing = [&] {
            const EventLogReader eventLog(events);
            return eventLog.recordCount() > 0 && eventLog.read(eventLog.recordCount() - 1).record.Event == "Deposit";
        };
        logging = waitUntil(
            [&] {
                return child.state() == QProcess::NotRunning ||
                       (fs::exists(data) && fs::file_size(data) >= 30 * kDataLogRecordSize && fs::exists(events) &&
                        depositing());
            },
            60000) &&
                  child.state() == QProcess::Running;
    }
    // The processes the child started (its simulator and its serial line) outlive it.
    std::vector<pid_t> orphans;
    if (child.state() == QProcess::Running) {
        const pid_t pid = pid_t(child.processId());
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        for (long long id = 0; children >> id;)
            orphans.push_back(pid_t(id));
        ::kill(pid, SIGKILL);
    }
    child.waitForFinished(10000);
    if (toldAll)
        SimulatorProcess::controlRun({"quit"}, QString::fromStdString(told[2]));
    for (const pid_t pid : orphans)
        ::kill(pid, SIGTERM);
    ASSERT_TRUE(toldAll) << "the child did not start its run";
    ASSERT_TRUE(logging) << "the child's run did not log 30 records";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    {
        // Every whole record reads as sound; a torn tail is reported, never read as a record.
        const DataLogReader dataLog(data);
        const EventLogReader eventLog(events);
        ASSERT_GE(dataLog.recordCount(), 30u);
        ASSERT_GE(eventLog.recordCount(), 1u);
        EXPECT_EQ(dataLog.recordCount() * kDataLogRecordSize + dataLog.tailBytes(), fs::file_size(data));
        EXPECT_EQ(eventLog.recordCount() * kEventLogRecordSize + eventLog.tailBytes(), fs::file_size(events));
        std::vector<TDataLogRecord> records;
        for (std::size_t i = 0; i < dataLog.recordCount(); ++i) {
            const auto read = dataLog.read(i);
            EXPECT_FALSE(read.damaged) << "data record " << i;
            EXPECT_EQ(read.record.RunNumber, "E1") << "data record " << i;
            if (i > 0) {
                EXPECT_GT(read.record.TimeStamp, records.back().TimeStamp) << "data record " << i;
            }
            records.push_back(read.record);
        }
        std::vector<TEventLogRecord> states;
        for (std::size_t i = 0; i < eventLog.recordCount(); ++i) {
            const auto read = eventLog.read(i);
            EXPECT_FALSE(read.damaged) << "event record " << i;
            EXPECT_EQ(read.record.RunNumber, "E1") << "event record " << i;
            states.push_back(read.record);
        }
        EXPECT_EQ(states.back().Event, "Deposit");

        // Reopened to go on logging, as after a restart of the monitor: the whole records stay.
        const LogWriter dataAgain(data, kDataLogRecordSize, LogWriter::Mode::Append);
        const LogWriter eventsAgain(events, kEventLogRecordSize, LogWriter::Mode::Append);
        EXPECT_EQ(dataAgain.recordCount(), records.size());
        EXPECT_EQ(eventsAgain.recordCount(), states.size());
        EXPECT_EQ(fs::file_size(data), records.size() * kDataLogRecordSize);
        const DataLogReader reread(data);
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(reread.read(i).record, records[i]) << "data record " << i;
    }
    const std::string temp = QDir::tempPath().toStdString();
    for (const std::string& folder : {told[3], told[4], told[5]})
        if (folder.rfind(temp, 0) == 0 && folder.size() > temp.size() + 1)
            fs::remove_all(folder);
}

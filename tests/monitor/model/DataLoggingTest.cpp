// The data and event logs driven by their jobs in virtual time.
#include "monitor/model/logs/DataLogging.h"

#include "monitor/model/JobNames.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/LogDateTime.h"
#include "monitor/model/logs/FormatMsAsHMS.h"
#include "monitor/model/LogGolden.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "support/FailingWrites.h"
#include "support/TempFolder.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>
#include <tuple>

namespace {

using namespace std::chrono_literals;

// A virtual clock whose calendar time starts at a given local time.
class CalendarClock : public VirtualClock
{
public:
    std::chrono::system_clock::time_point start =
        std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
    std::chrono::system_clock::time_point dateTime() const override { return start + now(); }
};

std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

struct FakeLogSource : LogSampleSource, LogDisplay
{
    LogInputs inputs;
    std::vector<std::string> remote;
    std::vector<RemoteChartPoint> points;
    std::string chartSize;
    int titleRefreshes = 0;

    LogInputs logInputs() const override { return inputs; }
    std::vector<std::string> remoteItemValues() const override { return remote; }
    void showDataLogCount(std::size_t) override {}
    void showEventLogCount(std::size_t) override {}
    void refreshChartDateTitle() override { ++titleRefreshes; }
    void appendRemoteChartPoint(const RemoteChartPoint& p) override { points.push_back(p); }
    void showChartDataSize(const std::string& text) override { chartSize = text; }
    void showMessages(const std::vector<std::string>& lines) override
    {
        messages.insert(messages.end(), lines.begin(), lines.end());
    }
    std::vector<std::string> messages;
};

class DataLoggingTest : public ::testing::Test
{
protected:
    DataLoggingTest() : folders(deriveDataFolders(tmp.path()))
    {
        std::filesystem::create_directories(folders.LogDataFolder);
        std::filesystem::create_directories(folders.LogEventFolder);
        state.DataLogMode = 3; // always
        state.Status.DMStateText = "Standby";
    }

    // One sample and its write, 87 ms later, then the writer's thread catches up.
    void second()
    {
        clock.advance(scheduler, 1000ms);
        if (scheduler.isEnabled(DataLogging::kWriteJob))
            clock.advance(scheduler, DataLogging::kWriteDelay);
        logging.waitLogsWritten();
    }

    std::vector<TEventLogRecord> events() const
    {
        EventLogReader reader(logging.eventLogPath());
        std::vector<TEventLogRecord> out;
        for (std::size_t i = 0; i < reader.recordCount(); ++i)
            out.push_back(reader.read(i).record);
        return out;
    }
    std::size_t dataCount() const { return DataLogReader(logging.dataLogPath()).recordCount(); }

    // A run begun in layer 2.
    void startRunInLayerTwo()
    {
        logging.openAtCreation();
        logging.startRun("RS");
        setRunFlags(state, [](RunFlags& flags) { flags.ProcessRunning = true; });
        source.inputs.CurrentLayer = 2;
    }
    // `n` seconds of samples and writes, the controller reporting `controllerState` over the link or
    // the link down.
    void seconds(int n, const char* controllerState, bool linked)
    {
        state.Status.DMStateText = controllerState;
        source.inputs.ConnectionIndicatorLime = linked;
        for (int i = 0; i < n; ++i)
            second();
    }

    TempFolder tmp{"datalogging"};
    DataFolders folders;
    CalendarClock clock;
    TimerScheduler scheduler{clock};
    MonitorState state;
    FakeLogSource source;
    DataLogging logging{state, scheduler, clock, folders, source, source};
};

TEST(FormatMsAsHMS, RoundsSecondsAndKeepsLongHours)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00:00"},       {59'000, "00:00:59"},       {3'599'500, "01:00:00"},
        {120'000, "00:02:00"}, {3'726'000, "01:02:06"},    {1'500, "00:00:02"},
        {2'500, "00:00:02"},   {360'000'000, "100:00:00"}, {3'000'000'000LL, "833:20:00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(FormatMsAsHMS(ms), text) << ms;
}

TEST(DataLoggingNames, RunLogTitleFromOneClockReading)
{
    EXPECT_EQ(DataLogging::runLogTitle("AR2", CivilDateTime{2009, 3, 7, 14, 5, 9, 0}),
              "AR2 D-3-7-09 T-14-05-09");
    EXPECT_EQ(DataLogging::runLogTitle("X", CivilDateTime{2010, 12, 31, 3, 4, 5, 0}),
              "X D-12-31-10 T-03-04-05");
}

TEST_F(DataLoggingTest, WritesTheGoldenRecords)
{
    clock.start = localTime(2009, 3, 7, 14, 5, 8); // the first sample comes a second later
    clock.setNow(360'000'000ms);                   // 100 hours after START
    clock.start -= 360'000'000ms;
    setRunFlags(state, [](RunFlags& f) { f.ProcessRunning = true; });
    state.Status.DMStateText = "Deposit";
    state.Status.ChamberPressure = 2.5e-6;
    state.Status.GasFlowMeasured = {12.5, 7.25};
    state.Status.RateMeasured = 3.5;
    state.Status.ThicknessMeasured = 1.234;
    state.Status.SourceRateMeasured = {3.5, 0.5, 0.25};
    state.Status.SourcePower = {41.0, 12.0, 0.0};
    source.inputs.XtalFrequencyHz = {5'999'123, 0, 5'100'000, 3'200'001};
    source.inputs.OMSignalPlotted = 87.5;
    source.inputs.CurrentLayer = 7;
    source.inputs.ProcessStartTime = 1000ms;
    source.inputs.ConnectionIndicatorLime = true;
    source.inputs.RunNo = "R\xC3\x84"
                          "2009-03-07-01";
    logging.openAtCreation();
    second();

    EXPECT_EQ(readFileBytes(logging.dataLogPath()), goldenDataRecord());
    EXPECT_EQ(readFileBytes(logging.eventLogPath()), goldenEventRecord("00:00:01"));
    const auto read = DataLogReader(logging.dataLogPath()).read(0);
    EXPECT_FALSE(read.damaged);
    EXPECT_DOUBLE_EQ(read.record.TimeStamp, kGoldenStamp);
    EXPECT_EQ(civilFromLogDateTime(read.record.TimeStamp), (CivilDateTime{2009, 3, 7, 14, 5, 9, 0}));
    EXPECT_EQ(read.record.RunNumber, "R\xC3\x84"
                                     "2009-03-07-01");
    EXPECT_EQ(read.record.XtalFrequency4, 3'200'001);
    EXPECT_EQ(events().at(0).ProcessTime, "100:00:0");
    EXPECT_EQ(logging.RunDataLogCount, 1u);
    EXPECT_EQ(logging.RunEventLogCount, 1u);
    EXPECT_FALSE(logging.DataLogRecordPending || logging.EventLogRecordPending);
}

TEST_F(DataLoggingTest, OneRecordPerStateWithItsTimeKeptCurrent)
{
    logging.openAtCreation();
    EventLogReader viewer(folders.LogFolder + DataLogging::kScratchEventLogName); // a viewer's own handle
    for (const char* expected : {"00:00:01", "00:00:02", "00:00:03"}) {
        second();
        ASSERT_EQ(viewer.recordCount(), 1u);
        const auto e = viewer.read(0).record;
        EXPECT_EQ(e.StateTime, expected);
        EXPECT_EQ(e.Event, "Standby");
        EXPECT_EQ(e.Layer, 0);
        EXPECT_EQ(e.ProcessTime, ""); // outside a process
    }
    state.Status.DMStateText = "Deposit";
    second();
    const auto all = events();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].StateTime, "00:00:03");
    EXPECT_EQ(all[1].Event, "Deposit");
    EXPECT_EQ(all[1].StateTime, "00:00:01");
    EXPECT_GT(all[1].StateStart, all[0].StateStart);
    EXPECT_EQ(dataCount(), 4u);
    EXPECT_EQ(DataLogReader(logging.dataLogPath()).read(3).record.Deposition, 1);
    EXPECT_EQ(logging.RunEventLogCount, 2u);
}

TEST_F(DataLoggingTest, EndOfLayerNamesTheLayerThatEnded)
{
    // The next layer may begin before the controller's "End of Layer" is first sampled, or after.
    logging.openAtCreation();
    setRunFlags(state, [](RunFlags& f) { f.ProcessRunning = true; });
    source.inputs.ConnectionIndicatorLime = true;
    struct Step
    {
        const char* stateText;
        int currentLayer;
    };
    // The controller's "End of Layer" shows again after the monitor's "Initializing Next Layer"
    // until the next layer begins: it goes on in that record, not as a second "End of Layer".
    for (const Step& step : {Step{"Deposit", 1}, Step{"End of Layer", 2}, Step{"Rise 1", 2}, Step{"Deposit", 2},
                             Step{"End of Layer", 2}, Step{"Initializing Next Layer", 3}, Step{"End of Layer", 3},
                             Step{"End of Layer", 3}, Step{"Deposit", 3}, Step{"End of Layer", 3}}) {
        state.Status.DMStateText = step.stateText;
        source.inputs.CurrentLayer = step.currentLayer;
        second();
    }
    std::vector<std::pair<std::string, int>> logged;
    for (const TEventLogRecord& e : events())
        logged.emplace_back(e.Event, e.Layer);
    EXPECT_EQ(logged, (std::vector<std::pair<std::string, int>>{{"Deposit", 1},
                                                                 {"End of Layer", 1},
                                                                 {"Rise 1", 2},
                                                                 {"Deposit", 2},
                                                                 {"End of Layer", 2},
                                                                 {"Initializing Next Layer", 3},
                                                                 {"Deposit", 3},
                                                                 {"End of Layer", 3}}));
    EXPECT_EQ(events().at(5).StateTime, "00:00:03");
}

// A run through a lost link: the outage is a record of its own (not the last state growing
// across it), the return one while the run is checked against the controller, the way on the
// operator took one, and the restarted controller's older state that it reports until the way on
// takes effect is no state of the run. A way taken within a second still gets its record.
class OutageLoggingTest : public DataLoggingTest, public testing::WithParamInterface<int>
{
};

TEST_P(OutageLoggingTest, ALostLinkTheReturnAndTheWayOnAreEventsAndAStaleStateIsNot)
{
    const int staleSeconds = GetParam();
    startRunInLayerTwo();
    seconds(3, "Deposit", true);
    seconds(4, "Deposit", false); // the controller killed: its last state stays in the items
    state.ReconnectCheckPending = true;
    seconds(2, "End of Layer", true); // back from an older state, the operator asked
    state.ReconnectCheckPending = false;
    state.Outage.wayTaken("Way On: Resume at 0.056 kA", "End of Layer", 2, false);
    seconds(staleSeconds, "End of Layer", true);
    seconds(1, "Rise 1", true);
    seconds(2, "Deposit", true);
    seconds(1, "End of Layer", true);
    std::vector<std::tuple<std::string, int, std::string>> logged;
    for (const TEventLogRecord& e : events())
        logged.emplace_back(e.Event, e.Layer, e.StateTime);
    std::vector<std::tuple<std::string, int, std::string>> expected = {
        {"Deposit", 2, "00:00:03"}, {"Link Lost", 2, "00:00:04"}, {"Link Back", 2, "00:00:02"}};
    if (staleSeconds > 0) {
        expected.emplace_back("Way On: Resume at 0.056 kA", 2, "00:00:02");
        expected.emplace_back("Rise 1", 2, "00:00:01");
    } else {
        // The controller left its older state within the second: the way's record takes it.
        expected.emplace_back("Way On: Resume at 0.056 kA", 2, "00:00:01");
    }
    expected.emplace_back("Deposit", 2, "00:00:02");
    expected.emplace_back("End of Layer", 2, "00:00:01");
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(state.Outage.way(), OutageRecords::Way::None);
}

INSTANTIATE_TEST_SUITE_P(StaleSeconds, OutageLoggingTest, testing::Values(2, 0));

// The link went again at once after the way that ended layer 2 was taken (a new check began before
// the way had its record): the way's record and layer 2's one "End of Layer" still come once the
// link is back, before the next layer's states.
TEST_F(DataLoggingTest, AWayThatEndedTheLayerKeepsItsRecordsThroughANewOutage)
{
    startRunInLayerTwo();
    seconds(3, "Deposit", true);
    seconds(2, "Deposit", false);
    state.ReconnectCheckPending = true;
    seconds(1, "Process Stopped", true);
    state.ReconnectCheckPending = false;
    state.Outage.wayTaken("Way On: End Layer at 0.308 kA", "Process Stopped", 2, true);
    source.inputs.CurrentLayer = 3;
    // Lost again before the next record: a new check begins.
    state.Outage.checkBegun();
    seconds(2, "Process Stopped", false);
    seconds(1, "Initializing Next Layer", true);
    seconds(4, "Deposit", true);
    std::vector<std::pair<std::string, int>> logged;
    for (const TEventLogRecord& e : events())
        logged.emplace_back(e.Event, e.Layer);
    const auto at = [&](const std::string& event) {
        return std::find_if(logged.begin(), logged.end(), [&](const auto& e) { return e.first == event; }) -
               logged.begin();
    };
    const auto way = at("Way On: End Layer at 0.308 kA");
    ASSERT_LT(way, std::ssize(logged));
    // Filed under the layer of the outage it was taken in.
    EXPECT_EQ(logged[static_cast<std::size_t>(way)].second, 2);
    ASSERT_LT(way + 1, std::ssize(logged));
    EXPECT_EQ(logged[static_cast<std::size_t>(way + 1)], std::make_pair(std::string("End of Layer"), 2));
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [](const auto& e) { return e.first == "End of Layer"; }), 1);
    EXPECT_EQ(logged.back().first, "Deposit");
}

// The notes of the run get their time as they are written, go to the display and to a text file
// beside the event log (continued after RESET, a long note over several lines), and only the newest are kept
// in memory, however many come.
TEST_F(DataLoggingTest, MessagesAreStampedKeptBesideTheEventLogAndBounded)
{
    clock.start = localTime(2026, 3, 7, 14, 5, 8);
    logging.openAtCreation();
    logging.startRun("AR2");
    const std::filesystem::path file = logging.messageLogPath();
    EXPECT_EQ(file.parent_path(), logging.eventLogPath().parent_path());
    EXPECT_EQ(file.stem(), logging.eventLogPath().stem());
    EXPECT_EQ(file.extension(), ".txt");

    clock.advance(scheduler, 2000ms);
    state.Messages.note("Run phase fault: one");
    state.Messages.note(std::string(300, 'x') + "\u00e9t\u00e9");
    ASSERT_EQ(source.messages.size(), 2u);
    EXPECT_EQ(source.messages[0], "07.03.2026 14:05:10  Run phase fault: one");

    logging.reset();
    state.Messages.note("after RESET");
    logging.waitLogsWritten();
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.size(), 5 * kMessageRecordSize); // one line, a long note over three, one line
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size(); at += kMessageRecordSize) {
        const std::string record = text.substr(at, kMessageRecordSize);
        EXPECT_TRUE(record.ends_with("\r\n")) << at;
        lines.push_back(record.substr(0, record.find_last_not_of(" \r\n") + 1));
    }
    EXPECT_EQ(lines[0], "07.03.2026 14:05:10  Run phase fault: one");
    EXPECT_TRUE(lines[2].starts_with("    xxx")) << lines[2];
    EXPECT_TRUE(lines[3].ends_with("x\u00e9t\u00e9")) << lines[3];
    EXPECT_EQ(lines[4], "07.03.2026 14:05:10  after RESET");
    // A line ends before a character that would not fit whole.
    const auto split = encodeMessageRecords(std::string(125, 'y') + "\u00e9");
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0][124], 'y');
    EXPECT_EQ(split[0][125], ' ');
    EXPECT_EQ(std::string(split[1].begin(), split[1].begin() + 6), "    \u00e9");

    for (int i = 0; i < 2500; ++i)
        state.Messages.note("note " + std::to_string(i));
    EXPECT_LE(state.Messages.lines().size(), 2 * DataLogging::kMessagesKept);
    ASSERT_EQ(logging.recentMessages().size(), DataLogging::kMessagesKept);
    EXPECT_TRUE(logging.recentMessages().back().ends_with("  note 2499"));
    state.Messages.note("one more");
    EXPECT_TRUE(source.messages.back().ends_with("  one more"));
}

// The monitor's state outlives a window and its logs: a monitor opened again shows the earlier
// notes with the times they were written at, and files none of them a second time.
TEST_F(DataLoggingTest, AMonitorOpenedAgainKeepsTheEarlierNotesWithTheirTimesAndFilesThemOnce)
{
    const auto fileLines = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        for (std::size_t at = 0; at + kMessageRecordSize <= text.size(); at += kMessageRecordSize) {
            const std::string record = text.substr(at, kMessageRecordSize);
            lines.push_back(record.substr(0, record.find_last_not_of(" \r\n") + 1));
        }
        return lines;
    };
    clock.start = localTime(2026, 12, 15, 14, 57, 49);
    logging.openAtCreation();
    const std::filesystem::path scratch = logging.messageLogPath();
    state.Messages.note("before the run");
    logging.startRun("AR2");
    const std::filesystem::path runFile = logging.messageLogPath();
    clock.start = localTime(2026, 12, 15, 15, 11, 19);
    state.Messages.note("in the run");
    logging.close();

    clock.start = localTime(2026, 12, 15, 15, 26, 3);
    TimerScheduler secondScheduler{clock};
    FakeLogSource secondWindow;
    DataLogging reopened{state, secondScheduler, clock, folders, secondWindow, secondWindow};
    reopened.openAtCreation();
    state.Messages.note("after the reopen");
    reopened.waitLogsWritten();

    const std::vector<std::string> recent(reopened.recentMessages().begin(), reopened.recentMessages().end());
    EXPECT_EQ(recent, (std::vector<std::string>{"15.12.2026 14:57:49  before the run",
                                                "15.12.2026 15:11:19  in the run",
                                                "15.12.2026 15:26:03  after the reopen"}));
    EXPECT_EQ(secondWindow.messages, std::vector<std::string>{"15.12.2026 15:26:03  after the reopen"});
    EXPECT_EQ(fileLines(runFile), std::vector<std::string>{"15.12.2026 15:11:19  in the run"});
    // The scratch file is emptied at the monitor's creation and then takes only the new note.
    EXPECT_EQ(fileLines(scratch), std::vector<std::string>{"15.12.2026 15:26:03  after the reopen"});
}

// The record's link flag and its readings are one decision: a sample taken while the link is
// down carries link 0 and no crystal frequency or optical signal, whatever the loop still holds.
TEST_F(DataLoggingTest, ARecordWithoutTheLinkHasNoReadings)
{
    logging.openAtCreation();
    source.inputs.XtalFrequencyHz = {5'900'000, 5'800'000, 0, 5'600'000};
    source.inputs.OMSignalPlotted = 42.5;
    for (const bool linked : {true, false, true}) {
        source.inputs.ConnectionIndicatorLime = linked;
        second();
    }
    DataLogReader data(logging.dataLogPath());
    ASSERT_EQ(data.recordCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto read = data.read(i);
        ASSERT_FALSE(read.damaged) << i;
        const TDataLogRecord& r = read.record;
        const bool linked = i != 1;
        EXPECT_EQ(r.CommLink, linked ? 1 : 0) << i;
        EXPECT_EQ(r.XtalFrequency1, linked ? 5'900'000 : 0) << i;
        EXPECT_EQ(r.XtalFrequency2, linked ? 5'800'000 : 0) << i;
        EXPECT_EQ(r.XtalFrequency4, linked ? 5'600'000 : 0) << i;
        EXPECT_EQ(r.OMSignal, linked ? 42.5 : 0.0) << i;
    }
}

TEST_F(DataLoggingTest, LoggingModes)
{
    struct Step
    {
        bool running;
        const char* stateText;
    };
    const Step steps[] = {{false, "Standby"}, {true, "Deposit"}, {true, "Process End"}, {false, "Standby"}};
    struct Case
    {
        int mode;
        std::size_t records;
    };
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{2, 1}, Case{7, 4}}) {
        TempFolder tmpFolder("datalogmodes");
        DataFolders f = deriveDataFolders(tmpFolder.path());
        std::filesystem::create_directories(f.LogFolder);
        VirtualClock vclock;
        TimerScheduler sched(vclock);
        MonitorState s;
        FakeLogSource src;
        src.inputs.CurrentLayer = 5;
        s.DataLogMode = c.mode;
        DataLogging logs(s, sched, vclock, f, src, src);
        logs.openAtCreation();
        for (const Step& step : steps) {
            setRunFlags(s, [&](RunFlags& f) { f.ProcessRunning = step.running; });
            s.Status.DMStateText = step.stateText;
            vclock.advance(sched, 1000ms);
        }
        vclock.advance(sched, DataLogging::kWriteDelay);
        logs.waitLogsWritten();
        DataLogReader reader(logs.dataLogPath());
        ASSERT_EQ(reader.recordCount(), c.records) << "mode " << c.mode;
        EXPECT_EQ(src.titleRefreshes, 4) << "mode " << c.mode; // the chart title runs in every mode
        if (c.mode == 1) {
            EXPECT_EQ(reader.read(0).record.LayerNumber, 5);
            EXPECT_EQ(reader.read(1).record.LayerNumber, 0); // "Process End" while still running
            EXPECT_EQ(EventLogReader(logs.eventLogPath()).read(1).record.Event, "Process End");
        }
    }
}

TEST_F(DataLoggingTest, NewFilesStartAtRecordZeroAndResetAppends)
{
    // At creation both state texts are empty: the first record is record 0, not a rewrite.
    state.Status.DMStateText = "";
    logging.openAtCreation();
    second();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].Event, "");
    state.Status.DMStateText = "Standby";
    second();
    second();

    // START in the same state: the new event log gets record 0, the state's time goes on.
    clock.setNow(clock.now() + 500ms);
    const std::string title = logging.startRun("AR2");
    const std::string expectedTitle = DataLogging::runLogTitle("AR2", localCivil(clock.dateTime()));
    EXPECT_EQ(title, expectedTitle);
    EXPECT_EQ(logging.RunLogTitle, expectedTitle);
    EXPECT_EQ(logging.dataLogPath(), std::filesystem::path(folders.LogDataFolder) / (title + ".dml"));
    EXPECT_EQ(logging.eventLogPath(), std::filesystem::path(folders.LogEventFolder) / (title + ".dml"));
    EXPECT_EQ(logging.RunDataLogCount, 0u);
    second();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].Event, "Standby");
    EXPECT_EQ(events()[0].StateTime, "00:00:03");
    EXPECT_EQ(dataCount(), 1u);
    second();

    // RESET reopens the pair; a torn tail from a crash is cut and noted, and writing goes on after
    // the last whole record.
    {
        std::ofstream out(logging.dataLogPath(), std::ios::binary | std::ios::app);
        out << std::string(40, '\xff');
    }
    logging.reset();
    EXPECT_EQ(logging.RunDataLogCount, 2u);
    ASSERT_FALSE(state.Messages.lines().empty());
    EXPECT_NE(state.Messages.lines().back().find("40 bytes"), std::string::npos) << state.Messages.lines().back();
    state.Status.DMStateText = "Deposit";
    second();
    DataLogReader data(logging.dataLogPath());
    ASSERT_EQ(data.recordCount(), 3u);
    EXPECT_EQ(data.tailBytes(), 0u);
    EXPECT_LT(data.read(1).record.TimeStamp, data.read(2).record.TimeStamp);
    EXPECT_EQ(events().size(), 2u);

    // The scratch logs keep what was written before START; the archive was created empty.
    EXPECT_EQ(std::filesystem::file_size(folders.LogFolder + DataLogging::kScratchDataLogName),
              3 * kDataLogRecordSize);
    EXPECT_EQ(logging.ArchiveLogCount, 0u);
    EXPECT_TRUE(std::filesystem::exists(logging.archivePath()));
}

TEST_F(DataLoggingTest, CreationEmptiesTheScratchLogsAndKeepsTheArchive)
{
    {
        std::ofstream(folders.LogFolder + DataLogging::kScratchDataLogName) << std::string(500, 'x');
        std::ofstream archive(folders.LogFolder + DataLogging::kArchiveDataLogName, std::ios::binary);
        for (int i = 0; i < 3; ++i)
            archive.write(reinterpret_cast<const char*>(goldenDataRecord().data()), kDataLogRecordSize);
        archive << "torn"; // only read: not repaired
    }
    logging.openAtCreation();
    EXPECT_EQ(std::filesystem::file_size(logging.archivePath()), 3 * kDataLogRecordSize + 4);
    EXPECT_EQ(std::filesystem::file_size(logging.dataLogPath()), 0u);
    EXPECT_EQ(logging.ArchiveLogCount, 3u);
    ASSERT_NE(logging.archive(), nullptr);
    EXPECT_DOUBLE_EQ(logging.archive()->read(2).record.TimeStamp, kGoldenStamp);
    EXPECT_TRUE(scheduler.isEnabled(DataLogging::kSampleJob));
    EXPECT_FALSE(scheduler.isEnabled(job::kRemoteDataChart));
    // Sampling goes on with the chart's size estimate.
    logging.DataLogChannelCount = 10;
    second();
    second();
    EXPECT_NEAR(logging.ChartDataSizeKB, 0.8, 1e-12);
}

// The write fails on the writer's thread: the failure is noted at the next write, whose record
// takes the failed one's place, so the file holds no gap.
TEST_F(DataLoggingTest, AFailedWriteIsNotedAndTheNextOneTakesItsPlace)
{
    logging.openAtCreation();
    second();
    {
        FailingWrites diskFull;
        second();
    }
    EXPECT_TRUE(state.Messages.lines().empty());
    second();
    ASSERT_FALSE(state.Messages.lines().empty());
    EXPECT_NE(state.Messages.lines().front().find("Cannot write log file"), std::string::npos);
    EXPECT_FALSE(logging.DataLogRecordPending || logging.EventLogRecordPending);
    EXPECT_EQ(logging.RunDataLogCount, 2u);
    DataLogReader data(logging.dataLogPath());
    EXPECT_EQ(data.recordCount(), 2u);
    EXPECT_EQ(data.tailBytes(), 0u);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].StateTime, "00:00:03");
}

// A flush to the disk fails off the window's thread: the record stays written, and the failure
// reaches the message log at the next write, or when the log is closed.
TEST_F(DataLoggingTest, AFailedFlushReachesTheMessageLog)
{
    logging.setSyncFunction([](int) { return EIO; });
    logging.openAtCreation();
    second();
    EXPECT_EQ(logging.RunDataLogCount, 1u);
    logging.flushLogs();
    EXPECT_TRUE(state.Messages.lines().empty());
    second();
    EXPECT_EQ(logging.RunDataLogCount, 2u);
    // The data log's and the event log's; the message file's own may come with them, when its flush
    // has failed by the time it takes their notes.
    ASSERT_GE(state.Messages.lines().size(), 2u);
    ASSERT_LE(state.Messages.lines().size(), 3u);
    EXPECT_NE(state.Messages.lines()[1].find(DataLogging::kScratchEventLogName), std::string::npos)
        << state.Messages.lines()[1];
    EXPECT_NE(state.Messages.lines()[0].find("Cannot flush log file"), std::string::npos) << state.Messages.lines()[0];
    EXPECT_NE(state.Messages.lines()[0].find(DataLogging::kScratchDataLogName), std::string::npos) << state.Messages.lines()[0];
    logging.close();
    // The data log's, the event log's and the message file's own (it took the first two notes),
    // each once: the message file's is seen as it takes a note or as it closes, whichever is first.
    const auto& lines = state.Messages.lines();
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string file : {DataLogging::kScratchDataLogName, DataLogging::kScratchEventLogName, ".txt"})
        EXPECT_EQ(std::count_if(lines.begin() + 2, lines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("Cannot flush log file") && line.find(file) != std::string::npos;
                                }),
                  1)
            << file;
}

TEST_F(DataLoggingTest, RemoteJobPlotsTheServersValues)
{
    state.CommMode = 1;
    logging.openAtCreation();
    EXPECT_TRUE(scheduler.isEnabled(job::kRemoteDataChart));
    source.remote.assign(25, "1.5");
    source.remote[6] = "07.03.2009 14:05:09";
    source.remote[2] = "AR2";
    source.remote[7] = "5999123.4";
    source.remote[13] = "";
    source.remote[24] = "Deposit";
    logging.DataLogChannelCount = 18;
    logging.plotRemoteValues(); // an empty value on the first view waits
    EXPECT_TRUE(source.points.empty());
    EXPECT_TRUE(logging.RemoteLogFirstView);
    source.remote[13] = "4";
    logging.ChartDataSizeKB = 1200;
    logging.plotRemoteValues();
    ASSERT_EQ(source.points.size(), 1u);
    const RemoteChartPoint& p = source.points[0];
    EXPECT_DOUBLE_EQ(p.x, kGoldenStamp);
    EXPECT_EQ(p.channels[0], 5999123.0);
    EXPECT_EQ(p.channels[4], 1.5);
    EXPECT_EQ(p.channels[16], 1.0);
    EXPECT_EQ(p.channels[17], 4.0);
    EXPECT_EQ(p.runLabel, "AR2");
    EXPECT_EQ(source.chartSize, "1,201 KB");
    logging.remoteClientConnected(false);
    EXPECT_FALSE(scheduler.isEnabled(job::kRemoteDataChart));
}

} // namespace

#pragma once

#include "monitor/model/MessageLog.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/logs/LogRecords.h"
#include "monitor/model/logs/LogWriter.h"

#include <array>
#include <chrono>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Clock;
class TimerScheduler;
struct CivilDateTime;
struct DataFolders;
struct MonitorState;

// What the logs sample beyond the monitor state: values the monitoring loop and the monitor window
// keep.
struct LogInputs
{
    std::array<std::int32_t, 4> XtalFrequencyHz{}; // 0 for a crystal at or below 3.2 MHz
    double OMSignalPlotted = 0.0;                  // %
    int CurrentLayer = 0;
    std::chrono::milliseconds ProcessStartTime{0}; // monitor clock
    bool ConnectionIndicatorLime = false;          // the controller connection panel shows "connected"
    std::string RunNo;                             // the run number edit
};

// One second of the remote server's values for the data chart: the time and the channels 1 to 18.
struct RemoteChartPoint
{
    double x = 0.0; // log date-time
    std::array<double, 18> channels{};
    std::string runLabel;
    // The chart is over its size estimate: drop the oldest point of every channel after adding.
    bool dropOldest = false;
};

// What the logs sample: the session's values and, in remote mode, the remote server's values as
// the item list holds them.
class LogSampleSource
{
public:
    virtual ~LogSampleSource() = default;
    virtual LogInputs logInputs() const = 0;
    // The value column of the item list in remote mode, one text per remote group 0 item (empty
    // before the list's first refresh).
    virtual std::vector<std::string> remoteItemValues() const = 0;
};

// Where the logs' counts and the remote-mode chart show (the window).
class LogDisplay
{
public:
    virtual ~LogDisplay() = default;
    virtual void showDataLogCount(std::size_t count) = 0;
    virtual void showEventLogCount(std::size_t count) = 0;
    virtual void refreshChartDateTitle() = 0;
    virtual void appendRemoteChartPoint(const RemoteChartPoint& point) = 0;
    virtual void showChartDataSize(const std::string& text) = 0;
    // New lines of the message log, each with its time, oldest first.
    virtual void showMessages(const std::vector<std::string>& lines) { (void)lines; }
};

// The monitor's data and event logs: the log files it holds open (scratch logs from creation, the
// per-run pair from START, the archive only read), the sample job that builds one data record and
// the current event record every second, the write job that appends them 87 ms later, and the
// remote-mode chart job. The monitor session owns one and calls its lifecycle steps; the jobs run
// on the scheduler. While it lives it stamps and files the state's notes.
class DataLogging : private MessageLog::Filer
{
public:
    static constexpr const char* kSampleJob = "LogSample";
    static constexpr const char* kWriteJob = "LogWrite";
    static constexpr std::chrono::milliseconds kSamplePeriod{1000};
    static constexpr std::chrono::milliseconds kWriteDelay{87};

    static constexpr const char* kScratchDataLogName = "VCX20DLF.dml";
    static constexpr const char* kScratchEventLogName = "VCX20ELF.dml";
    static constexpr const char* kArchiveDataLogName = "VCX20DL.dml";

    DataLogging(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                const DataFolders& folders, const LogSampleSource& source, LogDisplay& display);
    ~DataLogging();

    // Monitor creation: opens the archive (created empty when missing) and counts its records,
    // empties the scratch logs and writes to them, resets counts and state texts, starts the sample
    // job (and the remote job in remote mode). Throws FileIoError.
    void openAtCreation();
    // START of a fresh run: the per-run pair named by the run sheet and one clock reading, created
    // in the data and event log folders; logging goes on there. Returns RunLogTitle. Throws
    // FileIoError and keeps the current pair then.
    std::string startRun(const std::string& runSheetName);
    // RESET: closes and reopens the current pair; logging continues after their last records. A
    // torn last record left by a crash is cut and noted in the message log. Throws FileIoError and
    // keeps the open pair then.
    void reset();
    // Shutdown of the monitor connections: closes every log file.
    void close();
    // The remote client connected or disconnected: the remote job runs only while connected.
    void remoteClientConnected(bool connected);
    // How the logs opened from now on flush to the disk (tests put in one they control), and
    // waiting until the open logs' records are written and flushed (their failures are noted at the
    // next write).
    void setSyncFunction(LogWriter::SyncFunction sync) { m_sync = std::move(sync); }
    void flushLogs();
    // Waits until the open logs hold every record handed over (reading them back at once).
    void waitLogsWritten();

    // The state's notes with their times, newest last, for a window that opens now.
    const std::deque<std::string>& recentMessages() const;
    static constexpr std::size_t kMessagesKept = MessageLog::kKept;
    // The message file beside the current event log (empty while none is open).
    std::filesystem::path messageLogPath() const;

    // The event log's texts for a lost link in a run: the outage, the link back while the run is
    // checked against the controller (and the operator asked); the way on taken comes from the
    // run's recovery (MonitorState::Outage).
    static constexpr const char* kLinkLostEvent = "Link Lost";
    static constexpr const char* kLinkBackEvent = "Link Back";

    // The jobs.
    void takeSample();
    void writeRecords();
    void plotRemoteValues();

    // "AR2 D-3-7-09 T-14-05-09": the run sheet name, the date (month, day, two-digit year) and the
    // time of one clock reading.
    static std::string runLogTitle(const std::string& runSheetName, const CivilDateTime& stamp);

    std::filesystem::path dataLogPath() const;
    std::filesystem::path eventLogPath() const;
    std::filesystem::path archivePath() const;
    // The archive, open read-only; null before creation and after close.
    const DataLogReader* archive() const { return m_archive.get(); }

    std::string RunLogTitle;
    std::size_t RunDataLogCount = 0;
    std::size_t RunEventLogCount = 0;
    std::size_t ArchiveLogCount = 0;
    bool DataLogRecordPending = false;
    bool EventLogRecordPending = false;
    TDataLogRecord CurrentDataLogRecord;
    TEventLogRecord CurrentEventLogRecord;
    std::string EventStateText;
    std::string LastEventStateText;
    std::chrono::milliseconds EventStateStart{0};
    // The data chart's size estimate in KB and its enabled channel count.
    double ChartDataSizeKB = 0.0;
    int DataLogChannelCount = 0;
    bool RemoteLogFirstView = true;

private:
    bool loggingAllowed(const std::string& stateText) const;
    // The state the event log records: the controller's, except through a lost link in a run.
    std::string eventStateText(const std::string& controllerState, bool linked, int layer);
    void openMessageLog(const std::filesystem::path& events, LogWriter::Mode mode);
    // A note's time, and its line written to the message file beside the current event log and
    // shown.
    std::string stamp() const override;
    void file(const std::string& stampedLine) override;
    void openPair(std::filesystem::path data, std::filesystem::path events, LogWriter::Mode mode);
    void noteTornTail(const LogWriter& writer);
    // Notes the logs' failed flushes in the message log.
    void noteWriteErrors();
    // Closes a log after its last flush, noting a failure.
    void retire(std::unique_ptr<LogWriter>& writer);
    void note(const std::string& line);
    void addChartSize();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    const DataFolders& m_folders;
    const LogSampleSource& m_source;
    LogDisplay& m_display;
    std::unique_ptr<LogWriter> m_dataLog;
    std::unique_ptr<LogWriter> m_eventLog;
    // The message file; none when it could not be opened or a write to it failed.
    std::unique_ptr<LogWriter> m_messageLog;
    // The layer of the last "End of Layer" record of the run (0: none yet).
    int m_endOfLayerLogged = 0;
    // The layer of the record a sample begins, where it is not the run's current layer.
    std::optional<int> m_recordLayer;
    std::unique_ptr<DataLogReader> m_archive;
    LogWriter::SyncFunction m_sync = LogWriter::syncToDisk;
    // The sample began a new controller state; the write job adds a record for it.
    bool m_stateBegan = false;
    // No state has begun since creation.
    bool m_noStateYet = true;
    // The layer of the last sample logged; "End of Layer" names it, since the next layer may
    // already have begun by the time that state is first sampled.
    int m_lastSampleLayer = 0;
    // The state "Initializing Next Layer" interrupted, while it is the last state begun.
    std::string m_interruptedStateText;
};

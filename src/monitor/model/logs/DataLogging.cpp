#include "monitor/model/logs/DataLogging.h"

#include "monitor/model/JobNames.h"
#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/LogDateTime.h"
#include "common/NumberFormat.h"
#include "monitor/model/Clock.h"
#include "monitor/model/logs/FormatMsAsHMS.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/MonitorTimeText.h"
#include "monitor/model/TimerScheduler.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr const char* kProcessEnd = "Process End";
constexpr const char* kEndOfLayer = "End of Layer";
constexpr const char* kInitializingNextLayer = "Initializing Next Layer";
constexpr double kChartKBPerChannel = 0.04;
constexpr double kChartSizeLimitKB = 100'000.0;

std::string twoDigits(int v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count)
            return text.substr(0, i);
    }
    return text;
}

// "dd.mm.yyyy hh:mm:ss", the date and time text of the monitor's servers.
std::optional<double> parseDateTimeText(const std::string& text)
{
    CivilDateTime c;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d %d:%d:%d%c", &c.day, &c.month, &c.year, &c.hour, &c.minute,
                    &c.second, &tail) != 6)
        return std::nullopt;
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour < 0 || c.hour > 23 || c.minute < 0 ||
        c.minute > 59 || c.second < 0 || c.second > 59)
        return std::nullopt;
    return logDateTimeFromCivil(c);
}

} // namespace

DataLogging::DataLogging(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                         const DataFolders& folders, const LogSampleSource& source, LogDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_folders(folders), m_source(source),
      m_display(display)
{
    m_scheduler.addJob(kSampleJob, kSamplePeriod, [this] { takeSample(); });
    m_scheduler.addJob(kWriteJob, kWriteDelay, [this] { writeRecords(); });
    m_scheduler.addJob(job::kRemoteDataChart, kSamplePeriod, [this] { plotRemoteValues(); });
    m_state.Messages.subscribe(*this);
}

DataLogging::~DataLogging()
{
    m_state.Messages.unsubscribe(*this);
}

std::filesystem::path DataLogging::dataLogPath() const
{
    return m_dataLog ? m_dataLog->path() : std::filesystem::path();
}

std::filesystem::path DataLogging::eventLogPath() const
{
    return m_eventLog ? m_eventLog->path() : std::filesystem::path();
}

std::filesystem::path DataLogging::messageLogPath() const
{
    return m_messageLog ? m_messageLog->path() : std::filesystem::path();
}

std::filesystem::path DataLogging::archivePath() const
{
    return std::filesystem::path(m_folders.LogFolder) / kArchiveDataLogName;
}

std::string DataLogging::runLogTitle(const std::string& runSheetName, const CivilDateTime& s)
{
    return runSheetName + " D-" + std::to_string(s.month) + "-" + std::to_string(s.day) + "-" +
           twoDigits(s.year % 100) + " T-" + twoDigits(s.hour) + "-" + twoDigits(s.minute) + "-" +
           twoDigits(s.second);
}

void DataLogging::openAtCreation()
{
    close();
    // The archive is only read here: created empty when missing, never written or repaired.
    if (!std::filesystem::exists(archivePath()))
        LogWriter create(archivePath(), kDataLogRecordSize, LogWriter::Mode::Empty);
    m_archive = std::make_unique<DataLogReader>(archivePath());
    ArchiveLogCount = m_archive->recordCount();
    const std::filesystem::path folder(m_folders.LogFolder);
    openPair(folder / kScratchDataLogName, folder / kScratchEventLogName, LogWriter::Mode::Empty);
    RunDataLogCount = 0;
    RunEventLogCount = 0;
    RunLogTitle.clear();
    EventStateText.clear();
    LastEventStateText.clear();
    m_noStateYet = true;
    m_stateBegan = false;
    m_interruptedStateText.clear();
    RemoteLogFirstView = true;
    m_display.showDataLogCount(0);
    m_display.showEventLogCount(0);
    m_scheduler.setEnabled(kSampleJob, true);
    m_scheduler.setEnabled(job::kRemoteDataChart, m_state.CommMode == 1);
}

std::string DataLogging::startRun(const std::string& runSheetName)
{
    const std::string title = runLogTitle(runSheetName, localCivil(m_clock.dateTime()));
    const std::string fileName = title + ".dml";
    // A pair of the same name (a second START within the same second) is continued, never emptied.
    openPair(std::filesystem::path(m_folders.LogDataFolder) / fileName,
             std::filesystem::path(m_folders.LogEventFolder) / fileName, LogWriter::Mode::Append);
    RunLogTitle = title;
    RunDataLogCount = m_dataLog->recordCount();
    RunEventLogCount = m_eventLog->recordCount();
    m_display.showDataLogCount(RunDataLogCount);
    m_display.showEventLogCount(RunEventLogCount);
    return title;
}

void DataLogging::reset()
{
    if (!m_dataLog || !m_eventLog)
        return;
    // The new handles replace the old ones only once both are open.
    openPair(m_dataLog->path(), m_eventLog->path(), LogWriter::Mode::Append);
    RunDataLogCount = m_dataLog->recordCount();
    RunEventLogCount = m_eventLog->recordCount();
}

void DataLogging::close()
{
    retire(m_dataLog);
    retire(m_eventLog);
    retire(m_messageLog);
    m_archive.reset();
}

void DataLogging::retire(std::unique_ptr<LogWriter>& writer)
{
    if (!writer)
        return;
    // Out of its place first: a failure of the message file itself is not written into it.
    const std::unique_ptr<LogWriter> retired = std::move(writer);
    retired->flush();
    if (const auto error = retired->takeError())
        note(*error);
}

void DataLogging::flushLogs()
{
    for (LogWriter* writer : {m_dataLog.get(), m_eventLog.get(), m_messageLog.get()})
        if (writer)
            writer->flush();
}

void DataLogging::waitLogsWritten()
{
    for (LogWriter* writer : {m_dataLog.get(), m_eventLog.get(), m_messageLog.get()})
        if (writer)
            writer->waitWritten();
}

void DataLogging::noteWriteErrors()
{
    for (LogWriter* writer : {m_dataLog.get(), m_eventLog.get()})
        if (writer)
            if (const auto error = writer->takeError())
                note(*error);
    // A failed write took the event log back to its whole records: the state being logged gets a
    // record of its own again.
    if (m_eventLog && m_eventLog->recordCount() < RunEventLogCount)
        m_stateBegan = true;
}

void DataLogging::remoteClientConnected(bool connected)
{
    m_scheduler.setEnabled(job::kRemoteDataChart, connected);
}

void DataLogging::openPair(std::filesystem::path data, std::filesystem::path events, LogWriter::Mode mode)
{
    auto dataLog = std::make_unique<LogWriter>(data, kDataLogRecordSize, mode, m_sync);
    auto eventLog = std::make_unique<LogWriter>(events, kEventLogRecordSize, mode, m_sync);
    noteTornTail(*dataLog);
    noteTornTail(*eventLog);
    retire(m_dataLog);
    retire(m_eventLog);
    m_dataLog = std::move(dataLog);
    m_eventLog = std::move(eventLog);
    openMessageLog(m_eventLog->path(), mode);
}

void DataLogging::openMessageLog(const std::filesystem::path& events, LogWriter::Mode mode)
{
    retire(m_messageLog);
    std::filesystem::path path = events;
    path.replace_extension(".txt");
    try {
        m_messageLog = std::make_unique<LogWriter>(path, kMessageRecordSize, mode, m_sync);
        noteTornTail(*m_messageLog);
    } catch (const FileIoError& error) {
        // The data and event logs go on without it; the notes still reach the window.
        note(std::string(error.what()) + "; the messages are not kept in a file");
    }
}

std::string DataLogging::stamp() const
{
    return dateTimeText(m_clock.dateTime());
}

void DataLogging::file(const std::string& stampedLine)
{
    if (m_messageLog) {
        if (const auto error = m_messageLog->takeError()) {
            // A file that cannot take the notes is given up, or its failure would be noted forever.
            m_messageLog.reset();
            note(*error + "; the messages are no longer kept in a file");
        } else {
            for (const auto& record : encodeMessageRecords(stampedLine))
                m_messageLog->append(record);
        }
    }
    m_display.showMessages({stampedLine});
}

const std::deque<std::string>& DataLogging::recentMessages() const
{
    return m_state.Messages.recent();
}

void DataLogging::noteTornTail(const LogWriter& writer)
{
    if (writer.tornBytesCut() > 0)
        note("Log " + writer.path().filename().string() + ": cut an incomplete last record of " +
             std::to_string(writer.tornBytesCut()) + " bytes");
}

void DataLogging::note(const std::string& line)
{
    m_state.Messages.note(line);
}

bool DataLogging::loggingAllowed(const std::string& stateText) const
{
    switch (m_state.DataLogMode) {
    case 0:
        return false;
    case 1:
        return m_state.ProcessRunning;
    case 2:
        return m_state.ProcessRunning && stateText != kProcessEnd;
    default:
        return true;
    }
}

std::string DataLogging::eventStateText(const std::string& controllerState, bool linked, int layer)
{
    MonitorState& s = m_state;
    OutageRecords& outage = s.Outage;
    m_recordLayer.reset();
    const bool inRun = s.ProcessRunning && !s.Layer.ProcessEnded && controllerState != kProcessEnd &&
                       !s.ResetInProgress && !s.OMTestMode && s.CommMode == 0;
    if (!inRun) {
        outage.runLeft();
        m_endOfLayerLogged = 0;
        return controllerState;
    }
    // What the controller showed last is no state of the run while the link is down.
    if (!linked) {
        m_recordLayer = outage.linkDown(layer);
        return kLinkLostEvent;
    }
    // The link's return has a record of its own, which goes on while the controller's reports are
    // not yet known to be the run's.
    if (const auto backIn = outage.linkUp(s.ReconnectCheckPending)) {
        m_recordLayer = *backIn;
        return kLinkBackEvent;
    }
    switch (outage.way()) {
    case OutageRecords::Way::None:
        break;
    case OutageRecords::Way::Taken:
        // The way taken gets its record.
        m_recordLayer = outage.recordWay();
        return outage.wayText();
    case OutageRecords::Way::Recorded:
        // A way that ended the layer gives it its one "End of Layer" record: the controller that
        // came back without the layer never reports that end itself.
        if (outage.takeEndedLayer() && m_endOfLayerLogged != outage.wayLayer()) {
            m_recordLayer = outage.wayLayer();
            return kEndOfLayer;
        }
        // The restarted controller's older state that it still reports is not the run's: the
        // record in progress goes on through it (also after the monitor's own steps to the next
        // layer) until the controller leaves it.
        if (outage.olderState(controllerState))
            return LastEventStateText;
        if (controllerState != kInitializingNextLayer)
            outage.controllerMovedOn();
        break;
    }
    return controllerState;
}

void DataLogging::addChartSize()
{
    ChartDataSizeKB += DataLogChannelCount * kChartKBPerChannel;
}

void DataLogging::takeSample()
{
    const ControllerStatus& status = m_state.Status;
    const std::string& stateText = status.DMStateText;
    const LogInputs in = m_source.logInputs();
    if (loggingAllowed(stateText)) {
        const std::chrono::milliseconds now = m_clock.now();
        const double stamp = logDateTime(m_clock.dateTime());
        const int layer = m_state.ProcessRunning && stateText != kProcessEnd ? in.CurrentLayer : 0;

        // The record's link flag decides its readings: without the link the crystals' and the
        // optical monitor's last values are no readings, whenever the loop gets to clear them.
        const bool linked = in.ConnectionIndicatorLime;
        TDataLogRecord& d = CurrentDataLogRecord;
        d.TimeStamp = stamp;
        d.XtalFrequency1 = linked ? in.XtalFrequencyHz[0] : 0;
        d.XtalFrequency2 = linked ? in.XtalFrequencyHz[1] : 0;
        d.XtalFrequency3 = linked ? in.XtalFrequencyHz[2] : 0;
        d.XtalFrequency4 = linked ? in.XtalFrequencyHz[3] : 0;
        d.ChamberPressure = status.ChamberPressure;
        d.Gas1Flow = status.GasFlowMeasured[0];
        d.Gas2Flow = status.GasFlowMeasured[1];
        d.DepositionRate = status.RateMeasured;
        d.Thickness = status.ThicknessMeasured;
        d.OMSignal = linked ? in.OMSignalPlotted : 0.0;
        d.SourceRateX = status.SourceRateMeasured[0];
        d.SourceRateY = status.SourceRateMeasured[1];
        d.SourceRateZ = status.SourceRateMeasured[2];
        d.SourcePowerX = status.SourcePower[0];
        d.SourcePowerY = status.SourcePower[1];
        d.SourcePowerZ = status.SourcePower[2];
        d.Deposition = stateText == "Deposit" ? 1 : 0;
        d.LayerNumber = layer;
        d.CommLink = linked ? 1 : 0;
        d.RunNumber = firstCharacters(in.RunNo, kDataRunNumberChars);

        TEventLogRecord& e = CurrentEventLogRecord;
        const std::string eventText = eventStateText(stateText, linked, layer);
        EventStateText = eventText;
        // "Initializing Next Layer" is the monitor's own state between two layers: the
        // controller's state it interrupted, showing again until the next layer begins, goes on
        // in that record instead of beginning again under the next layer's number.
        const bool interruptedStateAgain =
            LastEventStateText == kInitializingNextLayer && eventText == m_interruptedStateText;
        // The first sample after creation begins a state even when its text is the empty one.
        if ((EventStateText != LastEventStateText && !interruptedStateAgain) || m_noStateYet) {
            m_interruptedStateText = eventText == kInitializingNextLayer ? LastEventStateText : std::string();
            e.Event = firstCharacters(eventText, kEventTextChars);
            e.RunNumber = firstCharacters(in.RunNo, kEventTextChars);
            e.Layer = m_recordLayer                                                 ? *m_recordLayer
                      : eventText == kEndOfLayer && layer > 0 && m_lastSampleLayer > 0 ? m_lastSampleLayer
                                                                                        : layer;
            e.StateStart = stamp;
            EventStateStart = now;
            m_stateBegan = true;
            m_noStateYet = false;
            if (eventText == kEndOfLayer)
                m_endOfLayerLogged = e.Layer;
        }
        e.StateTime = firstCharacters(FormatMsAsHMS((now - EventStateStart).count() + 1000), kEventTimeChars);
        e.ProcessTime =
            m_state.ProcessRunning
                ? firstCharacters(FormatMsAsHMS((now - in.ProcessStartTime).count()), kEventTimeChars)
                : std::string();

        // An outage's records are filed under the layer that was running: a layer end reported after
        // it belongs to that layer.
        m_lastSampleLayer = m_recordLayer ? *m_recordLayer : layer;
        DataLogRecordPending = true;
        EventLogRecordPending = true;
        m_scheduler.setEnabled(kWriteJob, true);
        if (ChartDataSizeKB <= kChartSizeLimitKB)
            addChartSize();
    }
    if (m_state.CommMode == 0 || !in.ConnectionIndicatorLime)
        m_display.refreshChartDateTitle();
}

void DataLogging::writeRecords()
{
    m_scheduler.setEnabled(kWriteJob, false);
    if (!m_dataLog || !m_eventLog)
        return;
    // Earlier records are written and flushed off this thread; a failed write or flush is reported
    // here, and a failed record's place is taken by this one.
    noteWriteErrors();
    try {
        m_dataLog->append(encodeDataLogRecord(CurrentDataLogRecord));
    } catch (const FileIoError& error) {
        note(error.what());
        return;
    }
    RunDataLogCount = m_dataLog->recordCount();
    DataLogRecordPending = false;
    m_display.showDataLogCount(RunDataLogCount);

    try {
        // A new state, or a file without a record yet, gets a new record; otherwise the state's
        // record is rewritten with its grown times.
        const auto bytes = encodeEventLogRecord(CurrentEventLogRecord);
        if (m_stateBegan || m_eventLog->recordCount() == 0)
            m_eventLog->append(bytes);
        else
            m_eventLog->rewrite(m_eventLog->recordCount() - 1, bytes);
    } catch (const FileIoError& error) {
        note(error.what());
        return;
    }
    RunEventLogCount = m_eventLog->recordCount();
    EventLogRecordPending = false;
    m_stateBegan = false;
    LastEventStateText = EventStateText;
    m_display.showEventLogCount(RunEventLogCount);
}

void DataLogging::plotRemoteValues()
{
    const std::vector<std::string> values = m_source.remoteItemValues();
    if (RemoteLogFirstView) {
        if (values.empty())
            return;
        for (const std::string& v : values)
            if (v.empty())
                return;
        RemoteLogFirstView = false;
    }
    if (values.size() < 25)
        return;
    RemoteChartPoint point;
    const std::optional<double> x = parseDateTimeText(values[6]);
    if (!x)
        return;
    point.x = *x;
    // Channel (1-based) and the item row it reads; 17 (the state) and 18 (the layer) follow.
    static constexpr std::array<std::pair<int, int>, 16> kRows = {{{1, 7},
                                                                   {2, 8},
                                                                   {3, 9},
                                                                   {4, 10},
                                                                   {5, 14},
                                                                   {6, 15},
                                                                   {7, 16},
                                                                   {8, 11},
                                                                   {9, 12},
                                                                   {10, 23},
                                                                   {11, 17},
                                                                   {12, 18},
                                                                   {13, 19},
                                                                   {14, 20},
                                                                   {15, 21},
                                                                   {16, 22}}};
    for (const auto& [channel, row] : kRows) {
        double v = 0.0;
        if (!parseNumber(values[static_cast<std::size_t>(row)], v))
            return;
        point.channels[static_cast<std::size_t>(channel - 1)] = channel <= 4 ? std::nearbyint(v) : v;
    }
    point.channels[16] = values[24] == "Deposit" ? 1.0 : 0.0;
    long long layer = 0;
    if (!parseWholeNumber(values[13], layer))
        return;
    point.channels[17] = static_cast<double>(layer);
    point.runLabel = firstCharacters(values[2], 100);
    point.dropOldest = ChartDataSizeKB > kChartSizeLimitKB;
    m_display.appendRemoteChartPoint(point);

    if (point.dropOldest)
        ChartDataSizeKB -= DataLogChannelCount * kChartKBPerChannel;
    addChartSize();
    const double rounded = std::nearbyint(ChartDataSizeKB);
    m_display.showChartDataSize(formatNumber(rounded, rounded >= 1000 ? "#,##0" : "0") + " KB");
}

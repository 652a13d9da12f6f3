#pragma once

// The event log's last record as each data sample of a running run rewrites it, and the check that
// its state time follows the monitor's clock: shared by the whole runs on the deterministic harness
// and their smoke runs through the window.
#include "common/LogDateTime.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// A log stamp as milliseconds of the run's clock (which counts from 1 January 2026), to the ms.
inline double logClockMs(double stamp)
{
    static const double zero = logDateTime(std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)));
    return std::round((stamp - zero) * 86400000.0);
}

// "h:mm:ss" in seconds; NaN for another text.
inline double stateSeconds(const std::string& hms)
{
    int h = 0, m = 0, s = 0;
    if (std::sscanf(hms.c_str(), "%d:%d:%d", &h, &m, &s) != 3)
        return std::numeric_limits<double>::quiet_NaN();
    return h * 3600.0 + m * 60.0 + s;
}

// One rewrite of the event log's last record as seen while the run went on, with the data record
// written with it.
struct EventRewrite
{
    std::size_t index = 0;
    TEventLogRecord event;
    double dataStamp = 0.0;
};

// Called as the run goes, it keeps each new sample's rewrite of the event log's last record.
class EventRewriteWatch
{
public:
    explicit EventRewriteWatch(DataLogging& logging)
        : m_logging(logging), m_dataLog(logging.dataLogPath()), m_eventLog(logging.eventLogPath())
    {
    }

    void operator()()
    {
        if (m_logging.RunDataLogCount == m_dataCount || m_logging.EventLogRecordPending)
            return;
        m_dataCount = m_logging.RunDataLogCount;
        m_logging.waitLogsWritten();
        const std::size_t n = m_eventLog.recordCount();
        if (n == 0 || m_dataLog.recordCount() == 0)
            return;
        rewrites.push_back(
            {n - 1, m_eventLog.read(n - 1).record, m_dataLog.read(m_dataLog.recordCount() - 1).record.TimeStamp});
    }

    std::vector<EventRewrite> rewrites;

private:
    DataLogging& m_logging;
    const DataLogReader m_dataLog;
    const EventLogReader m_eventLog;
    std::size_t m_dataCount = 0;
};

// Each rewrite's state time is the record's own clock reading from the state's start plus a
// second, rounded to the second.
inline void expectStateTimesFollowTheClock(const std::vector<EventRewrite>& rewrites)
{
    ASSERT_GE(rewrites.size(), 30u);
    for (std::size_t i = 0; i < rewrites.size(); ++i) {
        const EventRewrite& w = rewrites[i];
        const double sinceStart = logClockMs(w.dataStamp) - logClockMs(w.event.StateStart);
        EXPECT_NEAR(stateSeconds(w.event.StateTime), sinceStart / 1000.0 + 1.0, 0.505)
            << "rewrite " << i << " of record " << w.index << " " << w.event.Event;
    }
}

#pragma once

#include "monitor/model/charts/DataChartRecords.h"

#include <array>
#include <cstddef>
#include <optional>

class DataLogReader;
class Progress;

// Loading data logs into the data chart and finding a date in the archive.

// The records of a load [first, last) and the chart's size estimate after it.
struct LogLoadWindow
{
    std::size_t first = 0;
    std::size_t last = 0;
    double sizeKB = 0.0;
    std::size_t count() const { return last - first; }
};

// The newest records of an archive of `count` records, capped at 100,000 KB.
LogLoadWindow newestArchiveWindow(std::size_t count, int channelCount);
// The records from `from` on, capped at 100,000 KB.
LogLoadWindow archiveWindowFrom(std::size_t count, std::size_t from, int channelCount);

// The least archive size for a date search and for the records after its hit.
inline constexpr std::size_t kMinimumDateRecords = 240;

// The step between the records a date search reads, by archive size; beyond the last size band
// the steps go on growing by 600 per band of 4,000,000 records, so every search advances.
std::size_t findLogDateStride(std::size_t count);

struct LogDateSearch
{
    enum Outcome
    {
        NoArchive, // missing, or fewer than 240 records
        Found,
        NotEnough // no probed record has the date, or fewer than 240 records follow the hit
    };
    Outcome outcome = NoArchive;
    std::size_t record = 0;
};
// Probes records 0, stride, 2 x stride, ... for the first whose date is year/month/day. With a
// `progress`, reports every 100 probes and stops (finding nothing) once a cancel is requested.
LogDateSearch findLogDate(const DataLogReader* archive, int year, int month, int day,
                          Progress* progress = nullptr);

// Reads records [first, last) of `log` into `records` (damaged records are left out) and reports
// before the first and after every 1000 records the chart size reached so far as "n KB" text; a
// cancel request stops it before the next 1000. Returns the number of records added. Throws
// FileIoError.
std::size_t loadChartRecords(const DataLogReader& log, std::size_t first, std::size_t last, int channelCount,
                             DataChartRecords& records, Progress& progress);

// The channels of a record as the chart keeps them.
DataChartRecords::Values chartValues(const TDataLogRecord& record);

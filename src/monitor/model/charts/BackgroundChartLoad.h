#pragma once

#include "common/BackgroundJob.h"
#include "monitor/model/charts/DataChartRecords.h"
#include "monitor/model/charts/DataLogLoad.h"
#include "monitor/model/logs/ArchiveDates.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// Reads a data log for the data chart on a thread of its own, so that a large log never holds the
// window's thread: the records of a load, the log's first and last dates, or the record a chosen
// date starts at. The log is opened on a handle of the load's own. A new load or search cancels the
// one running; a cancelled one delivers nothing. The callbacks run on the loading thread: the caller hands them on to its own.
class BackgroundChartLoad
{
public:
    struct Result
    {
        DataChartRecords records;
        std::size_t read = 0;    // records read
        std::size_t damaged = 0; // of those, damaged and left out
        std::string error;       // why the load stopped early; empty when it read them all
    };
    // The chart size reached so far, as "n KB" text.
    using ProgressCallback = std::function<void(const std::string& text)>;
    using DoneCallback = std::function<void(Result)>;

    // Starts loading records [first, last) of the data log at `path` (as far as it has them) with
    // `channelCount` charted channels, cancelling a load still running. The records are read into
    // `storage`, emptied first: handing in the chart's previous records reuses or releases their
    // memory on the load's thread instead of the window's.
    void load(const std::filesystem::path& path, std::size_t first, std::size_t last, int channelCount,
              DataChartRecords storage, ProgressCallback progress, DoneCallback done);
    using DateDone = std::function<void(LogDateSearch search, std::string error)>;
    // Starts looking for the first probed record of year/month/day in the data log at `path`
    // (findLogDate), cancelling a load or search still running.
    void findDate(const std::filesystem::path& path, int year, int month, int day, DateDone done);
    using DatesDone = std::function<void(ArchiveDates dates)>;
    // Starts reading the first and last dates of the data log at `path` (archiveDates; blank for
    // a log that cannot be opened), cancelling a load or search still running.
    void readDates(const std::filesystem::path& path, DatesDone done);
    // Cancels the running load or search, if any, and waits for its thread, which stops within one
    // block of records; its done callback is not called. So does the destructor.
    void cancel();

private:
    BackgroundJob m_job;
};

#pragma once

#include "common/BackgroundJob.h"
#include "monitor/model/logs/LogExport.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// The rows of a log view as an export reads them from the log file on a handle of its own: row i
// is record firstRecord + i and shows the number numberBase + i.
struct LogExportSource
{
    LogExportKind kind = LogExportKind::DataLog;
    std::filesystem::path log;
    std::size_t firstRecord = 0;
    std::size_t rowCount = 0;
    std::size_t numberBase = 0;
    std::string title;
};

struct LogExportOutcome
{
    LogExportResult result;
    std::filesystem::path written; // the workbook written; empty when none was
    std::string error;             // why no workbook was written
};

// The export of `source` into the workbook `target` (exportLogViewToFile): a damaged record gives
// its damaged row; a record that cannot be read ends the export there.
LogExportOutcome exportLogSource(const LogExportSource& source, const std::filesystem::path& target,
                                 Progress& progress);

// Runs exportLogSource on a thread of its own, so that a large log never holds the window's
// thread. The callbacks run on that thread: the caller hands them on to its own. Progress is
// reported when its text changes. A cancelled export delivers nothing and writes nothing.
class BackgroundLogExport
{
public:
    using ProgressCallback = std::function<void(const std::string& text)>;
    using DoneCallback = std::function<void(LogExportOutcome)>;

    // Starts the export, cancelling one still running.
    void start(LogExportSource source, std::filesystem::path target, ProgressCallback progress, DoneCallback done);
    // Cancels a running export and waits for its thread, which stops within one row; so does the
    // destructor.
    void cancel();

private:
    BackgroundJob m_job;
};

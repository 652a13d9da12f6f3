/*
 * Exports a range of log records to a workbook on a background job. The job owns its source and
 * target and runs exportLogSource, which opens a reader for the log's kind and lets
 * exportLogViewToFile pull the rows one by one through a callback. Exceptions become the outcome's
 * error text.
 */
#include "monitor/model/logs/BackgroundLogExport.h"

#include "common/Errors.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/logs/LogViewRows.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace {

// The returned callback keeps references to reader and source, so both must outlive it. With
// firstRecord 100 and numberBase 1, row 5 reads record 105 and shows number 6.
template <typename Reader, typename Texts, typename Damaged>
LogExportRow rowsOf(const Reader& reader, const LogExportSource& source, Texts texts, Damaged damaged)
{
    return [&reader, &source, texts, damaged](std::size_t row, std::vector<std::string>& out) {
        const std::size_t number = source.numberBase + row;
        try {
            const auto read = reader.read(source.firstRecord + row);
            const auto cells = read.damaged ? damaged(number) : texts(read.record, number);
            out.assign(cells.begin(), cells.end());
        } catch (const std::exception&) {
            return false;
        }
        return true;
    };
}

} // namespace

LogExportOutcome exportLogSource(const LogExportSource& source, const std::filesystem::path& target,
                                 Progress& progress)
{
    LogExportOutcome outcome;
    try {
        if (source.kind == LogExportKind::DataLog) {
            const DataLogReader reader(source.log);
            outcome.result = exportLogViewToFile(target, source.kind, source.title, source.rowCount,
                                                 rowsOf(reader, source, dataLogRowTexts, damagedDataLogRowTexts),
                                                 progress);
        } else {
            const EventLogReader reader(source.log);
            outcome.result = exportLogViewToFile(target, source.kind, source.title, source.rowCount,
                                                 rowsOf(reader, source, eventLogRowTexts, damagedEventLogRowTexts),
                                                 progress);
        }
        // After a cancel, written and error both stay empty; only result.cancelled tells that
        // case.
        if (!outcome.result.cancelled)
            outcome.written = target;
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    return outcome;
}

void BackgroundLogExport::start(LogExportSource source, std::filesystem::path target,
                                ProgressCallback progress, DoneCallback done)
{
    // The lambda takes source and target over because start's own parameters are gone once it
    // returns, while the job may still run.
    m_job.start(
        [source = std::move(source), target = std::move(target)](Progress& jobProgress) {
            return exportLogSource(source, target, jobProgress);
        },
        std::move(done), std::move(progress));
}

void BackgroundLogExport::cancel()
{
    m_job.cancel();
}

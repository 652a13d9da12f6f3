#include "monitor/model/logs/BackgroundLogExport.h"

#include "common/Errors.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/logs/LogViewRows.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace {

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
        if (!outcome.result.cancelled)
            outcome.written = target;
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    return outcome;
}

struct BackgroundLogExport::Job
{
    Progress progress;
    std::string lastText;
};

BackgroundLogExport::~BackgroundLogExport()
{
    cancel();
}

void BackgroundLogExport::start(LogExportSource source, std::filesystem::path target, ProgressCallback progressCallback,
                                DoneCallback done)
{
    cancel();
    auto job = std::make_shared<Job>();
    m_job = job;
    job->progress.setListener([job = job.get(), progressCallback = std::move(progressCallback)](
                                  const Progress::Value& value) {
        // A report per row would flood the window; the text changes a thousand times at most.
        if (!progressCallback || job->progress.cancelRequested() || value.text == job->lastText)
            return;
        job->lastText = value.text;
        progressCallback(value.text);
    });
    m_thread = std::thread([job, source = std::move(source), target = std::move(target), done = std::move(done)] {
        LogExportOutcome outcome = exportLogSource(source, target, job->progress);
        if (!job->progress.cancelRequested() && done)
            done(std::move(outcome));
    });
}

void BackgroundLogExport::cancel()
{
    if (m_job)
        m_job->progress.requestCancel();
    if (m_thread.joinable())
        m_thread.join();
    m_job.reset();
}

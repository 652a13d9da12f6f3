#include "monitor/model/charts/BackgroundChartLoad.h"

#include "common/Progress.h"
#include "monitor/model/charts/DataLogLoad.h"
#include "monitor/model/logs/LogReader.h"

#include <algorithm>
#include <exception>
#include <utility>

struct BackgroundChartLoad::Job
{
    Progress progress;
};

BackgroundChartLoad::~BackgroundChartLoad()
{
    cancel();
}

void BackgroundChartLoad::load(const std::filesystem::path& path, std::size_t first, std::size_t last,
                               int channelCount, DataChartRecords storage, ProgressCallback progressCallback,
                               DoneCallback done)
{
    auto job = startJob();
    job->progress.setListener([job = job.get(), progressCallback = std::move(progressCallback)](
                                  const Progress::Value& value) {
        if (progressCallback && !job->progress.cancelRequested())
            progressCallback(value.text);
    });
    m_thread = std::thread([job, path, first, last, channelCount, storage = std::move(storage),
                            done = std::move(done)]() mutable {
        Result result;
        result.records = std::move(storage);
        result.records.clear();
        try {
            const DataLogReader log(path);
            const std::size_t end = std::min(last, log.recordCount());
            const std::size_t begin = std::min(first, end);
            result.read = end - begin;
            const std::size_t added =
                loadChartRecords(log, begin, end, channelCount, result.records, job->progress);
            result.damaged = result.read - std::min(added, result.read);
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        if (!job->progress.cancelRequested() && done)
            done(std::move(result));
    });
}

void BackgroundChartLoad::findDate(const std::filesystem::path& path, int year, int month, int day,
                                   DateDone done)
{
    auto job = startJob();
    m_thread = std::thread([job, path, year, month, day, done = std::move(done)] {
        LogDateSearch search;
        std::string error;
        try {
            const DataLogReader log(path);
            search = findLogDate(&log, year, month, day, &job->progress);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!job->progress.cancelRequested() && done)
            done(search, error);
    });
}

void BackgroundChartLoad::readDates(const std::filesystem::path& path, DatesDone done)
{
    auto job = startJob();
    m_thread = std::thread([job, path, done = std::move(done)] {
        ArchiveDates dates;
        try {
            const DataLogReader log(path);
            dates = archiveDates(&log);
        } catch (const std::exception&) {
            // A log that cannot be opened shows no dates, as one that cannot be read.
        }
        if (!job->progress.cancelRequested() && done)
            done(dates);
    });
}

std::shared_ptr<BackgroundChartLoad::Job> BackgroundChartLoad::startJob()
{
    cancel();
    m_job = std::make_shared<Job>();
    return m_job;
}

void BackgroundChartLoad::cancel()
{
    if (m_job)
        m_job->progress.requestCancel();
    if (m_thread.joinable())
        m_thread.join();
    m_job.reset();
}

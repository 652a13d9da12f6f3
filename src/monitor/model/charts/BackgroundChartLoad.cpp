/*
 * Runs chart loads, date searches and date reads through one shared BackgroundJob, so starting one
 * replaces another. Each job captures its inputs by value, since it outlives the call that started
 * it, and opens its own reader. Exceptions are caught inside the job and become an error text or
 * blank dates, so the done callback still gets a result.
 */
#include "monitor/model/charts/BackgroundChartLoad.h"

#include "common/Progress.h"
#include "monitor/model/charts/DataLogLoad.h"
#include "monitor/model/logs/LogReader.h"

#include <algorithm>
#include <exception>
#include <utility>

void BackgroundChartLoad::load(const std::filesystem::path& path, std::size_t first, std::size_t last,
                               int channelCount, DataChartRecords storage, ProgressCallback progress,
                               DoneCallback done)
{
    m_job.start(
        [path, first, last, channelCount, storage = std::move(storage)](Progress& jobProgress) mutable {
            Result result;
            result.records = std::move(storage);
            result.records.clear();
            try {
                const DataLogReader log(path);
                // Both ends are clamped to the log. With 100 records, 50 to 200 reads 50 to 100,
                // and 150 to 200 becomes an empty range instead of a negative one.
                const std::size_t end = std::min(last, log.recordCount());
                const std::size_t begin = std::min(first, end);
                result.read = end - begin;
                const std::size_t added =
                    loadChartRecords(log, begin, end, channelCount, result.records, jobProgress);
                // Records read but not added count as damaged: 10 read and 8 added give 2. The min
                // keeps the unsigned subtraction from wrapping.
                result.damaged = result.read - std::min(added, result.read);
            } catch (const std::exception& e) {
                result.error = e.what();
            }
            return result;
        },
        std::move(done), std::move(progress));
}

void BackgroundChartLoad::findDate(const std::filesystem::path& path, int year, int month, int day,
                                   DateDone done)
{
    // A job returns one value, so the search and its error travel together and are split again for
    // the callback.
    struct Found
    {
        LogDateSearch search;
        std::string error;
    };
    m_job.start(
        [path, year, month, day](Progress& jobProgress) {
            Found found;
            try {
                const DataLogReader log(path);
                found.search = findLogDate(&log, year, month, day, &jobProgress);
            } catch (const std::exception& e) {
                found.error = e.what();
            }
            return found;
        },
        [done = std::move(done)](Found found) {
            if (done)
                done(found.search, std::move(found.error));
        });
}

void BackgroundChartLoad::readDates(const std::filesystem::path& path, DatesDone done)
{
    m_job.start(
        [path](Progress&) {
            try {
                const DataLogReader log(path);
                return archiveDates(&log);
            } catch (const std::exception&) {
                // A log that cannot be opened shows no dates, as one that cannot be read.
                return ArchiveDates();
            }
        },
        std::move(done));
}

void BackgroundChartLoad::cancel()
{
    m_job.cancel();
}

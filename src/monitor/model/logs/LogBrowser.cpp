/*
 * Finds the log files in a folder, groups them by run sheet, summarises each run from its data
 * log, and turns the summaries into two report tables. A listing comes first: its split names are
 * what the run summaries are built from, and the run list then feeds the tables. Nothing is cached
 * between calls, so after a pair is deleted a listing made earlier still names it until the folder
 * is listed again.
 */
#include "monitor/model/logs/LogBrowser.h"

#include "common/Errors.h"
#include "monitor/model/logs/ArchiveDates.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/logs/LogViewRows.h"

#include <algorithm>
#include <cmath>
#include <system_error>

// Rounds to whole seconds, halves away from zero, and shows a negative span as "00:00:00".
// 3,725,500 ms becomes 3726 s and gives "01:02:06"; hours may run past two digits.
std::string formatElapsedTime(std::int64_t milliseconds)
{
    const std::int64_t seconds = std::llround(static_cast<double>(milliseconds) / 1000.0);
    const std::int64_t total = std::max<std::int64_t>(seconds, 0);
    const std::int64_t h = total / 3600;
    const std::int64_t m = total % 3600 / 60;
    const std::int64_t s = total % 60;
    auto two = [](std::int64_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); };
    return two(h) + ":" + two(m) + ":" + two(s);
}

// Cuts one character before the last capital D, so a run sheet name may itself contain that
// letter. "AR2 D-3-7-09 T-14-05-09.dml" gives "AR2" and " D-3-7-09 T-14-05-09.dml"; the separator
// stays with the second part, so joining both restores the name.
LogFileName splitLogFileName(const std::string& fileName)
{
    const std::size_t d = fileName.rfind('D');
    // With the D at index 0 or 1 no run sheet text would remain before the separator, so the whole
    // name goes into the second part.
    if (d == std::string::npos || d < 2)
        return {{}, fileName};
    return {fileName.substr(0, d - 1), fileName.substr(d - 1)};
}

LogListing listLogFiles(const std::filesystem::path& folder)
{
    LogListing listing;
    std::error_code ec;
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty listing, and an error midway ends the loop
    // with the names found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            names.push_back(it->path().filename().string());
    // Directory order is unspecified. The sort compares text, not dates: "D-10-1-09" comes before
    // "D-3-7-09".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        LogFileName split = splitLogFileName(name);
        if (!split.runSheet.empty() &&
            std::find(listing.runSheets.begin(), listing.runSheets.end(), split.runSheet) ==
                listing.runSheets.end())
            listing.runSheets.push_back(split.runSheet);
        listing.files.push_back(std::move(split));
    }
    return listing;
}

std::string LogRun::title() const
{
    const std::string name = fileName();
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
}

std::string LogRun::runNumberShown() const
{
    if (hasRecords)
        return runNumber;
    return recordCount == 0 ? kEmptyLogText : kUnreadableLogText;
}

std::vector<LogRun> runsOfRunSheet(const LogListing& listing, const std::filesystem::path& folder,
                                   const std::string& runSheet)
{
    std::vector<LogRun> runs;
    for (const LogFileName& file : listing.files) {
        if (file.runSheet != runSheet)
            continue;
        LogRun run;
        run.runSheet = file.runSheet;
        run.stamp = file.rest;
        const std::filesystem::path path = folder / run.fileName();
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            // Start, end and run number come from sound records: a damaged first or last record
            // (a power cut's zeros, a stamp that is no date) is passed over.
            const DataLogReader reader(path);
            const std::size_t count = reader.recordCount();
            run.recordCount = count;
            const std::optional<std::size_t> firstSound = soundRecordIndex(reader, 0, true);
            // The count is unsigned, so count - 1 on an empty log would wrap to a huge index.
            const std::optional<std::size_t> lastSound =
                count > 0 ? soundRecordIndex(reader, count - 1, false) : std::nullopt;
            if (firstSound && lastSound) {
                const TDataLogRecord first = reader.read(*firstSound).record;
                const TDataLogRecord last = reader.read(*lastSound).record;
                run.timeStarted = logTimeText(first.TimeStamp);
                run.dateStarted = logDateText(first.TimeStamp);
                run.timeEnded = logTimeText(last.TimeStamp);
                run.dateEnded = logDateText(last.TimeStamp);
                // Time stamps count in days, and a day has 86,400,000 ms: a difference of 0.5
                // gives "12:00:00".
                run.processTime = formatElapsedTime(
                    std::llround((last.TimeStamp - first.TimeStamp) * 86'400'000.0));
                run.runNumber = last.RunNumber;
                run.hasRecords = true;
            }
        }
        // A run without a file or sound records is still added, which keeps list positions in step
        // with the listing.
        runs.push_back(std::move(run));
    }
    return runs;
}

void deleteLogPair(const std::filesystem::path& dataFolder, const std::filesystem::path& eventFolder,
                   const std::string& fileName)
{
    // The run's message file beside its event log goes with the pair.
    const std::filesystem::path messages = (eventFolder / fileName).replace_extension(".txt");
    for (const std::filesystem::path& path : {dataFolder / fileName, eventFolder / fileName, messages}) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            continue;
        // The first failure stops the loop with earlier files already gone; a repeated call passes
        // over those.
        if (!std::filesystem::remove(path, ec) || ec)
            throw FileIoError("The log file " + path.string() + " cannot be deleted: " + ec.message(),
                              path.string());
    }
}

LogSummaryTables logSummaryTables(const std::string& runSheet, const std::vector<LogRun>& runs)
{
    LogSummaryTables t;
    t.msWave.fields = {ReportField::memo("RS_name", true)};
    t.msWave.records.push_back({runSheet});
    t.msList.fields = {ReportField::smallInt("Run", true), ReportField::memo("RunNumber"),
                       ReportField::string("TimeS", 20),   ReportField::string("DateS", 20),
                       ReportField::string("TimeE", 20),   ReportField::string("DateE", 20),
                       ReportField::string("ProTime", 20)};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const LogRun& r = runs[i];
        if (!r.hasRecords)
            continue;
        // The run's number is its position in the full list, so skipped runs leave gaps (1, 3).
        // The values must follow the order of the fields above.
        t.msList.records.push_back({static_cast<double>(i + 1), r.runNumber, r.timeStarted, r.dateStarted,
                                    r.timeEnded, r.dateEnded, r.processTime});
    }
    return t;
}

void writeLogSummaryTables(const LogSummaryTables& t, const std::string& alias)
{
    writeReportTable(alias, "MSwave", t.msWave.fields, t.msWave.records);
    writeReportTable(alias, "MSList", t.msList.fields, t.msList.records);
}

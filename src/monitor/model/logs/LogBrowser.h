#pragma once

#include "common/ReportTable.h"
#include "common/TableDatabase.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The production data log browser as plain data: the runs found in the per-run data-log folder,
// grouped by run sheet from the file names, each run's start, end, duration and run number read
// from its first and last record, the deletion of a run's log pair and the summary tables.

// "hh:mm:ss" of a duration, rounded to whole seconds; hours take as many digits as they need.
std::string formatElapsedTime(std::int64_t milliseconds);

// A log file name split into its run sheet and the rest from the blank before the start stamp on
// ("AR2 D-3-7-09 T-14-05-09.dml" gives "AR2" and " D-3-7-09 T-14-05-09.dml"). The split is at the
// character before the last "D" past the first two characters; a name without one has no run
// sheet and the whole name as its rest.
struct LogFileName
{
    std::string runSheet;
    std::string rest;
};
LogFileName splitLogFileName(const std::string& fileName);

// Every file of the folder, by name, with its split, and the distinct run sheets in order of first
// appearance. A missing folder lists nothing.
struct LogListing
{
    std::vector<LogFileName> files;
    std::vector<std::string> runSheets;
};
LogListing listLogFiles(const std::filesystem::path& folder);

// One run of a run sheet as the runs grid shows it. A log without sound records (or no longer
// present) keeps only its run sheet and stamp; it is still listed, and can be deleted.
struct LogRun
{
    std::string runNumber;
    std::string timeStarted, dateStarted, timeEnded, dateEnded, processTime;
    std::string runSheet;
    std::string stamp; // the rest of the file name, with ".dml"
    bool hasRecords = false;
    std::size_t recordCount = 0; // records in the file, sound or not

    std::string fileName() const { return runSheet + stamp; }
    // The run-log title: the file name without ".dml".
    std::string title() const;
    // What the run-number column shows: the run number, or for a log without sound records what
    // it holds instead (kEmptyLogText, kUnreadableLogText).
    std::string runNumberShown() const;
};
inline constexpr const char* kEmptyLogText = "(empty log)";
inline constexpr const char* kUnreadableLogText = "(no readable record)";

// The runs of a run sheet in the listing's order, read from the data logs in `folder`. Throws
// FileIoError when a present log cannot be read.
std::vector<LogRun> runsOfRunSheet(const LogListing& listing, const std::filesystem::path& folder,
                                   const std::string& runSheet);

// Deletes a run's data and event log and the message file beside the event log, each only when
// present. Throws FileIoError naming the file that cannot be deleted.
void deleteLogPair(const std::filesystem::path& dataFolder, const std::filesystem::path& eventFolder,
                   const std::string& fileName);

// The summary tables: MSwave (the run sheet's name) and MSList (one record per run with records,
// numbered by its row among the runs; a log without records is passed over).
struct LogSummaryTables
{
    ReportTableData msWave;
    ReportTableData msList;
};
LogSummaryTables logSummaryTables(const std::string& runSheet, const std::vector<LogRun>& runs);
void writeLogSummaryTables(const LogSummaryTables& tables, const std::string& alias = kPrintTablesAlias);

inline constexpr const char* kLogSummaryTemplate = "DMTEM031.rtf";
inline constexpr const char* kLogSummaryOutput = "MSRTF0.rtf";
inline constexpr const char* kLogSummaryErrorCode = "Err00001";

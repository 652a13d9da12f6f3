#pragma once

#include "common/Progress.h"
#include "common/Workbook.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The spreadsheet export of a log view: the run-log title in A1 (bold), the headings in row 3 (bold,
// centred) and one row per view row from row 4 on (centred), with the view's texts; column widths
// follow the texts. Progress reports "Conversion to Excel  =  x.x [%]" after each row.

enum class LogExportKind
{
    EventLog,
    DataLog
};

const std::vector<std::string>& logExportHeadings(LogExportKind kind);

// The texts of view row `row` (record number first, then the view's columns); false when the row
// cannot be read, which ends the export there.
using LogExportRow = std::function<bool(std::size_t row, std::vector<std::string>& texts)>;

struct LogExportResult
{
    std::size_t rowsWritten = 0;
    bool complete = false;  // every row written (not cancelled, no row failed)
    bool cancelled = false; // progress asked to stop
};

// Fills the sheet in row order; stops early when progress asks to cancel or a row cannot be read,
// keeping the rows written so far.
LogExportResult exportLogView(LogExportKind kind, const std::string& title, std::size_t rowCount,
                              const LogExportRow& rowTexts, Progress& progress, SheetCells& sheet);

// The export streamed into the workbook file `target`, which is replaced only when the export
// ends: complete, or at a row that could not be read (the rows before it are kept). A cancelled
// export leaves the target as it was. Throws FileIoError when the workbook cannot be written.
LogExportResult exportLogViewToFile(const std::filesystem::path& target, LogExportKind kind,
                                    const std::string& title, std::size_t rowCount, const LogExportRow& rowTexts,
                                    Progress& progress);

// "Conversion to Excel  =  " + the percentage of rows done after row i of n + " [%]"; a one-row view
// reads 100.0.
std::string logExportProgressText(std::size_t i, std::size_t n);

// The file of an export: the export folder, the run-log title, the log kind and ".xlsx".
std::string logExportFileName(const std::string& title, LogExportKind kind);

// A name beside `taken` that no file has yet: "NAME (2).xlsx", "NAME (3).xlsx", ... An earlier
// export the user keeps is never replaced by a later one.
std::filesystem::path freeExportPath(const std::filesystem::path& taken);

/*
 * Copies the rows of a log view into a spreadsheet, pulling each row's texts from the caller's
 * callback. The file variant opens a streamed sheet on the target, lets exportLogView fill it and
 * commits it afterwards unless the export was cancelled. The log kind chooses both the headings
 * and the file name's suffix, and the number of headings caps the columns written per row.
 */
#include "monitor/model/logs/LogExport.h"

#include "common/NumberFormat.h"

const std::vector<std::string>& logExportHeadings(LogExportKind kind)
{
    // The order is the column order: exportLogView puts text c of a row under heading c, so a
    // heading moved here must move in the callback's texts too.
    static const std::vector<std::string> events = {"Record", "Event", "Run Number", "Layer",
                                                    "Time",   "Date",  "State Time", "Process Time"};
    static const std::vector<std::string> data = {
        "Record",        "Time",          "Date",          "Layer",
        "Xtal 1 [Hz]",   "Xtal 2 [Hz]",   "Xtal 3 [Hz]",   "Xtal 4 [Hz]",
        "Chamber Press [Torr]", "Gas 1 Flow [sccm]", "Gas 2 Flow [sccm]", "Rate [A/sec]",
        "Power [%]",     "Thickness [kA]", "OM Signal [%]", "X Rate [A/sec]",
        "Y Rate [A/sec]", "Z Rate [A/sec]", "X Power [%]",  "Y Power [%]",
        "Z Power [%]",   "Deposition",    "COMM VCX-20",   "Run Number"};
    return kind == LogExportKind::EventLog ? events : data;
}

std::string logExportProgressText(std::size_t i, std::size_t n)
{
    // Dividing by n - 1 lets the last row read 100: for n = 5, row 0 gives 0.0, row 2 gives 50.0
    // and row 4 gives 100.0. With n of 0 or 1 the unsigned divisor would wrap or be zero.
    const double percent = n <= 1 ? 100.0 : static_cast<double>(i) * 100.0 / static_cast<double>(n - 1);
    return "Conversion to Excel  =  " + formatNumber(percent, "0.0") + " [%]";
}

std::string logExportFileName(const std::string& title, LogExportKind kind)
{
    return title + (kind == LogExportKind::EventLog ? " Event Log" : " Data Log") + ".xlsx";
}

std::filesystem::path freeExportPath(const std::filesystem::path& taken)
{
    const std::string stem = taken.stem().string();
    const std::string extension = taken.extension().string();
    // `taken` itself is not tested; the caller has already found it in use.
    for (int n = 2;; ++n) {
        std::filesystem::path candidate =
            taken.parent_path() / (stem + " (" + std::to_string(n) + ")" + extension);
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec) && !ec)
            return candidate;
    }
}

LogExportResult exportLogViewToFile(const std::filesystem::path& target, LogExportKind kind,
                                    const std::string& title, std::size_t rowCount, const LogExportRow& rowTexts,
                                    Progress& progress)
{
    StreamedSheet sheet(target, "Sheet1");
    const LogExportResult result = exportLogView(kind, title, rowCount, rowTexts, progress, sheet);
    // Tests cancelled rather than complete: after an unreadable row both are false, and the rows
    // before it still have to be committed.
    if (!result.cancelled)
        sheet.commit();
    return result;
}

LogExportResult exportLogView(LogExportKind kind, const std::string& title, std::size_t rowCount,
                              const LogExportRow& rowTexts, Progress& progress, SheetCells& sheet)
{
    LogExportResult result;
    CellStyle bold;
    bold.bold = true;
    bold.verticalCenter = true;
    CellStyle heading = bold;
    heading.align = CellAlign::Center;
    CellStyle centred;
    centred.align = CellAlign::Center;
    centred.verticalCenter = true;

    sheet.setText(0, 0, title, bold);
    const std::vector<std::string>& headings = logExportHeadings(kind);
    for (std::size_t c = 0; c < headings.size(); ++c)
        sheet.setText(2, static_cast<int>(c), headings[c], heading);

    const int total = static_cast<int>(rowCount);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < rowCount; ++i) {
        if (progress.cancelRequested()) {
            result.cancelled = true;
            return result;
        }
        // The vector is reused for every row, so a callback that appends must find it empty.
        texts.clear();
        if (!rowTexts(i, texts))
            return result;
        // Sheet indexes count from zero, so view row 0 lands at index 3, the fourth row. Texts
        // beyond the last heading are dropped.
        for (std::size_t c = 0; c < texts.size() && c < headings.size(); ++c)
            sheet.setShownText(static_cast<int>(i) + 3, static_cast<int>(c), texts[c], centred);
        ++result.rowsWritten;
        progress.report(static_cast<int>(i) + 1, total, logExportProgressText(i, rowCount));
    }
    // An empty view also gets here, complete with no rows written and no progress reported.
    result.complete = true;
    return result;
}

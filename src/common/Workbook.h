#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A spreadsheet workbook held as plain data and written as an .xlsx file. Exports build one in
// memory, cell by cell, and write it in one go; the column widths follow the longest text of each
// column, as a spreadsheet's auto-fit would.
enum class CellAlign
{
    General,
    Left,
    Center,
    Right
};

struct CellStyle
{
    bool bold = false;
    CellAlign align = CellAlign::General;
    std::string numberFormat; // a spreadsheet number format such as "0.000"; empty: General
    bool verticalCenter = false;
};

// The number format that shows a number as `text` shows it ("0", "0.000", "0.00E-0"), when the text
// is a plain number a spreadsheet can hold as one: an optional minus, digits without a leading zero
// (other than "0" itself), an optional decimal point with digits, an optional exponent. Nothing for
// any other text (times, dates, names, "007").
std::optional<std::string> numberFormatOfShownText(std::string_view text);

struct WorkbookCell
{
    bool isNumber = false;
    std::string text; // the text of a text cell; for a number, the text it shows (for the width)
    double number = 0;
    CellStyle style;
};

// Where an export puts its cells: a sheet held in memory or one streamed to a file.
class SheetCells
{
public:
    virtual ~SheetCells() = default;
    virtual void setText(int row, int column, std::string text, CellStyle style = {}) = 0;
    // A text as a view shows it: a plain number (numberFormatOfShownText) is stored as that number
    // with the format that shows it the same way, so that a spreadsheet can sum and chart it; any
    // other text as text.
    virtual void setShownText(int row, int column, std::string text, CellStyle style = {}) = 0;
};

class WorkbookSheet : public SheetCells
{
public:
    explicit WorkbookSheet(std::string name) : m_name(std::move(name)) {}

    void setText(int row, int column, std::string text, CellStyle style = {}) override;
    // A number shown through style.numberFormat; shownText is what the format displays, used for
    // the column's width.
    void setNumber(int row, int column, double value, std::string shownText, CellStyle style = {});
    void setShownText(int row, int column, std::string text, CellStyle style = {}) override;

    const std::string& name() const { return m_name; }
    const std::map<std::pair<int, int>, WorkbookCell>& cells() const { return m_cells; }
    // Width of each used column in characters: its longest text plus a margin, at least 8.
    std::map<int, double> autoFitWidths() const;

private:
    std::string m_name;
    std::map<std::pair<int, int>, WorkbookCell> m_cells; // (row, column) from 0
};

class Workbook
{
public:
    WorkbookSheet& addSheet(std::string name);
    const std::vector<WorkbookSheet>& sheets() const { return m_sheets; }

private:
    std::vector<WorkbookSheet> m_sheets;
};

// Writes the workbook as an .xlsx file, atomically: a failure leaves an existing file as it was.
// Throws FileIoError with a message that names the file and what failed.
void writeWorkbook(const std::filesystem::path& path, const Workbook& workbook);

// One sheet written straight to an .xlsx file as its cells come, row after row, for exports too
// large to hold as cells: memory stays small and the cost is the same on the first export of a
// process as on later ones. Cells go in row order (a cell above the last row written is dropped);
// the column widths follow the texts as autoFitWidths does. Nothing reaches the target before
// commit(), which replaces it atomically; a writer destroyed without commit leaves it as it was.
class StreamedSheet : public SheetCells
{
public:
    // Throws FileIoError naming the target when the scratch workbook cannot be made.
    StreamedSheet(std::filesystem::path target, const std::string& sheetName);
    ~StreamedSheet() override;
    StreamedSheet(const StreamedSheet&) = delete;
    StreamedSheet& operator=(const StreamedSheet&) = delete;

    void setText(int row, int column, std::string text, CellStyle style = {}) override;
    void setShownText(int row, int column, std::string text, CellStyle style = {}) override;
    // Finishes the workbook and puts it in place of the target. Throws FileIoError.
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

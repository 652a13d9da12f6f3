#pragma once

#include <string>
#include <vector>

// In-memory spreadsheet that holds the program's tabular data: cells addressed by 1-based row
// and column, each empty, a number or a text. A number cell reads back as the same double, and
// as text in its number format. Column headings, a selection, a protection flag, number formats
// and simple numeric validation rules travel with the sheet. No Qt; the view shows it.
class GridSheet
{
public:
    struct Range
    {
        int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    };
    // How a cell is drawn: a text colour (0xRRGGBB, or none for the view's default), bold, a
    // point size (0 for the view's default), a fill colour and a border colour (0xRRGGBB, or none).
    // Clearing a cell's value keeps its style.
    struct CellStyle
    {
        bool hasTextColor = false;
        unsigned textColor = 0;
        bool bold = false;
        int pointSize = 0;
        bool hasFillColor = false;
        unsigned fillColor = 0;
        bool hasBorderColor = false;
        unsigned borderColor = 0;
        bool operator==(const CellStyle&) const = default;
    };
    struct ValidationRule
    {
        Range range;
        double minimum = 0.0;
        double maximum = 0.0;
        std::string message; // shown when an entry is refused
    };

    GridSheet() = default;
    GridSheet(int maxRow, int maxCol) : m_maxRow(maxRow), m_maxCol(maxCol) {}

    // The used size as the windows see it (a sheet's "MaxRow"/"MaxCol"). Writing beyond grows it.
    int maxRow() const { return m_maxRow; }
    int maxCol() const { return m_maxCol; }
    void setMaxRow(int rows);
    void setMaxCol(int cols);

    bool isEmpty(int row, int col) const;
    bool isNumber(int row, int col) const;
    // Text of a cell: a text cell as stored, a number in its cell's format ("" when empty).
    std::string text(int row, int col) const;
    // Number of a cell: a number as stored, a text parsed as a number, 0 when empty or not numeric.
    double number(int row, int col) const;
    // True and the value when the cell is a number or a numeric text.
    bool tryNumber(int row, int col, double& value) const;

    void setText(int row, int col, const std::string& text);
    void setNumber(int row, int col, double value);
    // Writes a text: a numeric text becomes a number cell (as typing into the grid does).
    void setEntry(int row, int col, const std::string& text);
    void clearCell(int row, int col);
    void clearRange(const Range& range);
    void clear(); // every cell and its style, keeping headings, size and number formats

    void setCellStyle(int row, int col, const CellStyle& style);
    // The cell's style; the default style for a cell never styled.
    CellStyle cellStyle(int row, int col) const;

    void insertRows(int row, int count);
    void deleteRows(int row, int count);

    std::string colHeading(int col) const;
    void setColHeading(int col, const std::string& heading);
    std::string rowHeading(int row) const;
    void setRowHeading(int row, const std::string& heading);

    // Number format of a range; the latest format set over a cell wins. "" is General.
    void setNumberFormat(const Range& range, const std::string& pattern);
    std::string numberFormat(int row, int col) const;

    void setColWidth(int col, int widthChars);
    int colWidth(int col) const;
    void setColHidden(int col, bool hidden);
    bool isColHidden(int col) const;

    Range selection() const { return m_selection; }
    void setSelection(const Range& range) { m_selection = range; }
    int activeRow() const { return m_selection.row1; }
    int activeCol() const { return m_selection.col1; }
    void setActiveCell(int row, int col) { m_selection = {row, col, row, col}; }

    bool isProtected() const { return m_protected; }
    void setProtected(bool on) { m_protected = on; }
    void setColLocked(int col, bool locked);
    bool isColLocked(int col) const;

    void addValidationRule(const ValidationRule& rule) { m_rules.push_back(rule); }
    // The rule that covers a cell, or nullptr.
    const ValidationRule* validationRule(int row, int col) const;

    // The last row that holds a non-empty cell in the column (0 when none).
    int lastUsedRow(int col) const;

private:
    struct Cell
    {
        enum class Kind : unsigned char
        {
            Empty,
            Number,
            Text
        } kind = Kind::Empty;
        double number = 0.0;
        std::string text;
        CellStyle style;
    };
    struct FormatSpan
    {
        Range range;
        std::string pattern;
    };

    const Cell* cellAt(int row, int col) const;
    Cell& cellRef(int row, int col);

    int m_maxRow = 0;
    int m_maxCol = 0;
    std::vector<std::vector<Cell>> m_rows; // m_rows[row - 1][col - 1], grown on demand
    std::vector<std::string> m_colHeadings;
    std::vector<std::string> m_rowHeadings;
    std::vector<int> m_colWidths;
    std::vector<bool> m_colHidden;
    std::vector<bool> m_colLocked;
    std::vector<FormatSpan> m_formats;
    std::vector<ValidationRule> m_rules;
    Range m_selection;
    bool m_protected = false;
};

// A workbook of several sheets (windows that keep hidden sheets beside the visible one).
class GridBook
{
public:
    explicit GridBook(int sheetCount = 1) : m_sheets(sheetCount), m_names(sheetCount) {}
    int sheetCount() const { return static_cast<int>(m_sheets.size()); }
    void setSheetCount(int count);
    // Sheets are numbered from 1.
    GridSheet& sheet(int number) { return m_sheets.at(number - 1); }
    const GridSheet& sheet(int number) const { return m_sheets.at(number - 1); }
    std::string sheetName(int number) const { return m_names.at(number - 1); }
    void setSheetName(int number, const std::string& name) { m_names.at(number - 1) = name; }

private:
    std::vector<GridSheet> m_sheets;
    std::vector<std::string> m_names;
};

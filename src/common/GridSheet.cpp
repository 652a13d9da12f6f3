/*
 * Keeps a sheet's cells in row vectors that grow only when written, so a sheet can report a large
 * size yet store little. Lookups go through cellAt, which answers nullptr for a position without
 * storage, while value and style changes go through cellRef, which grows storage and the reported
 * size together. Number formats and validation rules are lists of ranges searched from newest to
 * oldest, and text combines a stored number with the format found that way.
 */
#include "common/GridSheet.h"

#include "common/NumberFormat.h"

#include <algorithm>

namespace {

// All four edges belong to the range, so a range whose row1 is greater than its row2 covers no
// cell.
bool inRange(const GridSheet::Range& r, int row, int col)
{
    return row >= r.row1 && row <= r.row2 && col >= r.col1 && col <= r.col2;
}

// Indexes are 1-based, and one below 1 is ignored. Setting index 4 in a list of two grows it to
// four entries.
template <typename T> void setAt(std::vector<T>& v, int index, const T& value)
{
    if (index < 1)
        return;
    if (static_cast<int>(v.size()) < index)
        v.resize(index);
    v[index - 1] = value;
}

template <typename T> T getAt(const std::vector<T>& v, int index, const T& fallback)
{
    return (index >= 1 && index <= static_cast<int>(v.size())) ? v[index - 1] : fallback;
}

} // namespace

// Shrinking discards the cells below the new end for good; growing changes only the reported size
// and allocates nothing. A negative count is taken as 0.
void GridSheet::setMaxRow(int rows)
{
    m_maxRow = std::max(rows, 0);
    if (static_cast<int>(m_rows.size()) > m_maxRow)
        m_rows.resize(m_maxRow);
}

void GridSheet::setMaxCol(int cols)
{
    m_maxCol = std::max(cols, 0);
    for (auto& r : m_rows)
        if (static_cast<int>(r.size()) > m_maxCol)
            r.resize(m_maxCol);
}

// The pointer stays valid only until the rows or this row are resized. Rows differ in length, so
// the column is checked against its own row and not against m_maxCol.
const GridSheet::Cell* GridSheet::cellAt(int row, int col) const
{
    if (row < 1 || col < 1 || row > static_cast<int>(m_rows.size()))
        return nullptr;
    const auto& r = m_rows[row - 1];
    if (col > static_cast<int>(r.size()))
        return nullptr;
    return &r[col - 1];
}

// Needs row and col of at least 1, because both are used as indexes unchecked. Writing cell (5, 3)
// of an empty sheet stores five rows, of which only the fifth has cells, and raises the size to at
// least 5 by 3. A later call may move the cells, so don't keep the reference across one.
GridSheet::Cell& GridSheet::cellRef(int row, int col)
{
    m_maxRow = std::max(m_maxRow, row);
    m_maxCol = std::max(m_maxCol, col);
    if (static_cast<int>(m_rows.size()) < row)
        m_rows.resize(row);
    auto& r = m_rows[row - 1];
    if (static_cast<int>(r.size()) < col)
        r.resize(col);
    return r[col - 1];
}

bool GridSheet::isEmpty(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c == nullptr || c->kind == Cell::Kind::Empty;
}

bool GridSheet::isNumber(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c != nullptr && c->kind == Cell::Kind::Number;
}

std::string GridSheet::text(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (c == nullptr)
        return {};
    switch (c->kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Number:
        return formatNumber(c->number, numberFormat(row, col));
    case Cell::Kind::Text:
        return c->text;
    }
    return {};
}

// An empty cell leaves value untouched. A text cell is parsed anew on each call, and its kind
// stays Text.
bool GridSheet::tryNumber(int row, int col, double& value) const
{
    const Cell* c = cellAt(row, col);
    if (c == nullptr || c->kind == Cell::Kind::Empty)
        return false;
    if (c->kind == Cell::Kind::Number) {
        value = c->number;
        return true;
    }
    return parseNumber(c->text, value);
}

double GridSheet::number(int row, int col) const
{
    double value = 0.0;
    return tryNumber(row, col, value) ? value : 0.0;
}

// An empty text makes the cell Empty, but unlike clearCell this still grows the sheet to reach it.
// The number is reset so that no old value stays behind the text; the style is kept.
void GridSheet::setText(int row, int col, const std::string& text)
{
    if (row < 1 || col < 1)
        return;
    Cell& c = cellRef(row, col);
    c.kind = text.empty() ? Cell::Kind::Empty : Cell::Kind::Text;
    c.text = text;
    c.number = 0.0;
}

void GridSheet::setNumber(int row, int col, double value)
{
    if (row < 1 || col < 1)
        return;
    Cell& c = cellRef(row, col);
    c.kind = Cell::Kind::Number;
    c.number = value;
    c.text.clear();
}

// Parsing comes first, so the typed characters of a numeric text are not kept: the cell later
// shows its number in the cell's format.
void GridSheet::setEntry(int row, int col, const std::string& text)
{
    double value = 0.0;
    if (parseNumber(text, value))
        setNumber(row, col, value);
    else
        setText(row, col, text);
}

void GridSheet::clearCell(int row, int col)
{
    // Testing with cellAt first keeps cellRef from growing the sheet just to clear a cell that was
    // never stored.
    if (cellAt(row, col) != nullptr) {
        Cell& c = cellRef(row, col);
        c.kind = Cell::Kind::Empty;
        c.number = 0.0;
        c.text.clear();
    }
}

void GridSheet::setCellStyle(int row, int col, const CellStyle& style)
{
    // A default style on an unstored cell is what cellStyle reports anyway, so nothing is
    // allocated for it.
    if (style == CellStyle{} && cellAt(row, col) == nullptr)
        return;
    cellRef(row, col).style = style;
}

GridSheet::CellStyle GridSheet::cellStyle(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c == nullptr ? CellStyle{} : c->style;
}

// Stopping at the last stored row keeps a range reaching far below the data cheap. Positions
// without storage are passed over by clearCell.
void GridSheet::clearRange(const Range& range)
{
    for (int r = range.row1; r <= range.row2 && r <= static_cast<int>(m_rows.size()); ++r)
        for (int c = range.col1; c <= range.col2; ++c)
            clearCell(r, c);
}

void GridSheet::clear()
{
    m_rows.clear();
}

void GridSheet::insertRows(int row, int count)
{
    if (row < 1 || count <= 0)
        return;
    // New rows start as empty vectors and get cells when written. Inserting below the stored rows
    // needs no storage and only raises m_maxRow.
    if (row <= static_cast<int>(m_rows.size()))
        m_rows.insert(m_rows.begin() + (row - 1), count, std::vector<Cell>{});
    m_maxRow += count;
}

void GridSheet::deleteRows(int row, int count)
{
    if (row < 1 || count <= 0)
        return;
    const int available = static_cast<int>(m_rows.size());
    // The end is capped at the stored rows: with 5 stored, deleting 10 from row 4 erases rows 4
    // and 5 only.
    if (row <= available)
        m_rows.erase(m_rows.begin() + (row - 1), m_rows.begin() + std::min(available, row - 1 + count));
    m_maxRow = std::max(0, m_maxRow - count);
}

std::string GridSheet::colHeading(int col) const
{
    return getAt(m_colHeadings, col, std::string{});
}

// Columns skipped over while the list grows hold empty headings, the same answer colHeading gives
// past its end.
void GridSheet::setColHeading(int col, const std::string& heading)
{
    setAt(m_colHeadings, col, heading);
}

std::string GridSheet::rowHeading(int row) const
{
    return getAt(m_rowHeadings, row, std::string{});
}

void GridSheet::setRowHeading(int row, const std::string& heading)
{
    setAt(m_rowHeadings, row, heading);
}

void GridSheet::setNumberFormat(const Range& range, const std::string& pattern)
{
    // A format that covers an earlier one entirely replaces it, so repeated formatting stays cheap.
    std::erase_if(m_formats, [&](const FormatSpan& f) {
        // Only a span lying wholly inside the new range goes. After rows 1 to 10, a format for
        // rows 3 to 4 leaves the older span in place, which still serves the rows around it.
        return f.range.row1 >= range.row1 && f.range.row2 <= range.row2 && f.range.col1 >= range.col1 &&
               f.range.col2 <= range.col2;
    });
    m_formats.push_back({range, pattern});
}

std::string GridSheet::numberFormat(int row, int col) const
{
    // Newest first, so the latest format over a cell is found before older ones that overlap it.
    for (auto it = m_formats.rbegin(); it != m_formats.rend(); ++it)
        if (inRange(it->range, row, col))
            return it->pattern;
    return {};
}

void GridSheet::setColWidth(int col, int widthChars)
{
    setAt(m_colWidths, col, widthChars);
}

int GridSheet::colWidth(int col) const
{
    return getAt(m_colWidths, col, 10);
}

void GridSheet::setColHidden(int col, bool hidden)
{
    if (col < 1)
        return;
    if (static_cast<int>(m_colHidden.size()) < col)
        m_colHidden.resize(col, false);
    m_colHidden[col - 1] = hidden;
}

bool GridSheet::isColHidden(int col) const
{
    return col >= 1 && col <= static_cast<int>(m_colHidden.size()) && m_colHidden[col - 1];
}

void GridSheet::setColLocked(int col, bool locked)
{
    if (col < 1)
        return;
    // Columns passed over while growing must stay locked: unlocking column 3 first stores true,
    // true, false.
    if (static_cast<int>(m_colLocked.size()) < col)
        m_colLocked.resize(col, true);
    m_colLocked[col - 1] = locked;
}

bool GridSheet::isColLocked(int col) const
{
    // Cells are locked unless unlocked, as in a spreadsheet; locking matters only when protected.
    return !(col >= 1 && col <= static_cast<int>(m_colLocked.size())) || m_colLocked[col - 1];
}

// The latest rule added wins where rules overlap. The pointer refers into m_rules, so adding a
// rule may invalidate it.
const GridSheet::ValidationRule* GridSheet::validationRule(int row, int col) const
{
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it)
        if (inRange(it->range, row, col))
            return &*it;
    return nullptr;
}

// Starts at the last stored row rather than m_maxRow, since rows beyond storage hold no cells.
int GridSheet::lastUsedRow(int col) const
{
    for (int r = static_cast<int>(m_rows.size()); r >= 1; --r)
        if (!isEmpty(r, col))
            return r;
    return 0;
}

// A book keeps at least one sheet. Sheets and names are resized together because both are indexed
// by the same sheet number; shrinking drops the last sheets, and resizing may invalidate
// references obtained from sheet.
void GridBook::setSheetCount(int count)
{
    m_sheets.resize(std::max(count, 1));
    m_names.resize(std::max(count, 1));
}

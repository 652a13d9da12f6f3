/*
 * Presents a GridSheet to Qt views, turning 0-based model indexes into the sheet's 1-based cells.
 * Reads go straight to the sheet, with no copy of the cells kept here. Edits from a view arrive in
 * setData and join direct calls in enterText, which checks, writes and then announces them. The
 * size last shown, kept in m_shownRows and m_shownCols, decides whether a change can be announced
 * in place or needs a model reset.
 */
#include "ui/GridSheetModel.h"

#include "common/GridSheet.h"
#include "common/NumberFormat.h"
#include "ui/MessageHelper.h"

#include <QColor>
#include <QFont>

#include <charconv>

GridSheetModel::GridSheetModel(GridSheet& sheet, QObject* parent)
    : QAbstractTableModel(parent), m_sheet(sheet), m_shownRows(sheet.maxRow()), m_shownCols(sheet.maxCol())
{
}

void GridSheetModel::refresh()
{
    if (m_sheet.maxRow() == m_shownRows && m_sheet.maxCol() == m_shownCols) {
        // A reset would close an open editor under its delegate and lose the current cell.
        if (m_shownRows > 0 && m_shownCols > 0) {
            emit dataChanged(index(0, 0), index(m_shownRows - 1, m_shownCols - 1));
            emit headerDataChanged(Qt::Horizontal, 0, m_shownCols - 1);
            emit headerDataChanged(Qt::Vertical, 0, m_shownRows - 1);
        }
    } else {
        beginResetModel();
        m_shownRows = m_sheet.maxRow();
        m_shownCols = m_sheet.maxCol();
        endResetModel();
    }
    // The view answers this signal by applying the column widths and the sheet's selection again,
    // which refreshCells does not cause.
    emit refreshed();
}

void GridSheetModel::refreshCells(int row1, int col1, int row2, int col2)
{
    // An empty sheet has no cell to announce, and std::clamp needs an upper bound that is not
    // below 1.
    if (rowCount() == 0 || columnCount() == 0)
        return;
    // Clamped to the sheet and made 0-based: with 10 rows, rows 3 to 99 become model rows 2 to 9.
    const int r1 = std::clamp(row1, 1, rowCount()) - 1;
    const int r2 = std::clamp(row2, 1, rowCount()) - 1;
    const int c1 = std::clamp(col1, 1, columnCount()) - 1;
    const int c2 = std::clamp(col2, 1, columnCount()) - 1;
    emit dataChanged(index(r1, c1), index(r2, c2));
}

int GridSheetModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_sheet.maxRow();
}

int GridSheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_sheet.maxCol();
}

namespace {

// The text a number cell offers its editor: fifteen significant digits, so that rounding noise of
// a computed value is not shown ("100" for 100.00000000000001).
QString numberEditText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // to_chars writes no terminating zero, so the length comes from the returned end pointer.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

QVariant GridSheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row() + 1;
    const int col = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(m_sheet.text(row, col));
    case Qt::EditRole:
        // The editor gets the plain number and not its formatted display text, so that number
        // formatting need not be parsed back.
        if (m_sheet.isNumber(row, col))
            return numberEditText(m_sheet.number(row, col));
        return QString::fromStdString(m_sheet.text(row, col));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (m_sheet.isNumber(row, col) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ForegroundRole: {
        const GridSheet::CellStyle style = m_sheet.cellStyle(row, col);
        // An empty variant leaves the choice to the view's own palette; the same holds for the
        // fill and the font below.
        if (!style.hasTextColor)
            return {};
        return QColor(QRgb(style.textColor));
    }
    case Qt::BackgroundRole: {
        const GridSheet::CellStyle style = m_sheet.cellStyle(row, col);
        if (!style.hasFillColor)
            return {};
        return QColor(QRgb(style.fillColor));
    }
    case Qt::FontRole: {
        const GridSheet::CellStyle style = m_sheet.cellStyle(row, col);
        if (!style.bold && style.pointSize <= 0)
            return {};
        QFont font;
        font.setBold(style.bold);
        if (style.pointSize > 0)
            font.setPointSize(style.pointSize);
        return font;
    }
    default:
        return {};
    }
}

QVariant GridSheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) {
        const std::string heading = m_sheet.colHeading(section + 1);
        return heading.empty() ? columnLetters(section + 1) : QString::fromStdString(heading);
    }
    const std::string heading = m_sheet.rowHeading(section + 1);
    return heading.empty() ? QString::number(section + 1) : QString::fromStdString(heading);
}

Qt::ItemFlags GridSheetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index.row() + 1, index.column() + 1))
        f |= Qt::ItemIsEditable;
    return f;
}

bool GridSheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const int row = index.row() + 1;
    const int col = index.column() + 1;
    QString text = value.toString();
    // Confirming the offered text unchanged keeps the value exactly, digits beyond the fifteenth
    // included.
    if (m_sheet.isNumber(row, col) && text == numberEditText(m_sheet.number(row, col))) {
        char buffer[32];
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double. A stored 100.00000000000001 is offered as "100"; confirming that enters
        // "100.00000000000001" again.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, m_sheet.number(row, col));
        text = QString::fromLatin1(buffer, result.ptr - buffer);
    }
    return enterText(row, col, text);
}

// The checks run from the quiet ones to those that report: a cell that is not editable and an
// empty entry left empty return false without a signal, while a refusal by the rule or the handler
// emits entryRefused. Nothing is written here before all of them have passed.
bool GridSheetModel::enterText(int row, int col, const QString& text)
{
    if (!isEditable(row, col))
        return false;
    const std::string entry = text.toStdString();
    // Leaving an empty numeric cell empty is no entry: there is nothing to refuse.
    if (text.trimmed().isEmpty() && m_sheet.text(row, col).empty() && m_sheet.validationRule(row, col) != nullptr)
        return false;
    if (const GridSheet::ValidationRule* rule = m_sheet.validationRule(row, col)) {
        double value = 0.0;
        if (!parseNumber(entry, value)) {
            showWarning(kInvalidNumericEntry);
            emit entryRefused(row, col);
            return false;
        }
        // Both limits are themselves allowed: with a range of 0 to 10, the entry 10 passes and
        // 10.5 is refused.
        if (value < rule->minimum || value > rule->maximum) {
            showWarning(QString::fromStdString(rule->message));
            emit entryRefused(row, col);
            return false;
        }
    }
    // Runs after the rule, so for a cell with a rule the handler sees only numbers within range.
    // It gets the text as entered, not the parsed value.
    if (m_entryHandler && !m_entryHandler(row, col, text)) {
        emit entryRefused(row, col);
        return false;
    }
    if (!(m_entryHandler && m_handlerWritesSheet))
        m_sheet.setEntry(row, col, entry);
    // The write, here or in the handler, may have changed the used size, and the views must then
    // be told by a reset; otherwise announcing the one cell is enough.
    if (m_sheet.maxRow() != m_shownRows || m_sheet.maxCol() != m_shownCols)
        refresh();
    else
        refreshCells(row, col, row, col);
    emit cellEdited(row, col);
    return true;
}

// Counts in base 26 without a zero digit, hence the col - 1 in both steps. For 28 the rest is 1,
// giving "B", and col becomes 1; the next round puts "A" in front, giving "AB". A col of 0 or less
// gives an empty string.
QString GridSheetModel::columnLetters(int col)
{
    QString letters;
    while (col > 0) {
        const int rest = (col - 1) % 26;
        letters.prepend(QChar('A' + rest));
        col = (col - 1) / 26;
    }
    return letters;
}

bool GridSheetModel::isEditable(int row, int col) const
{
    if (m_readOnly || row < 1 || col < 1)
        return false;
    // A column's lock counts only while the sheet is protected. Both flags() and enterText() ask
    // here, so the view and direct calls follow the same rule.
    return !(m_sheet.isProtected() && m_sheet.isColLocked(col));
}

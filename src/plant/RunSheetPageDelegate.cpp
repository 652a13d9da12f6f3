/*
 * Adjusts the style option of a cell in initStyleOption, which the base class's painting and the
 * two shown queries all go through, so a query reports the text and fill that painting would use.
 */
#include "plant/RunSheetPageDelegate.h"

#include "common/GridSheet.h"
#include "common/NumberFormat.h"
#include "plant/model/RunSheetRules.h"

#include <QBrush>
#include <QColor>

RunSheetPageDelegate::RunSheetPageDelegate(int grid, const GridSheet& sheet, QObject* parent)
    : QStyledItemDelegate(parent), m_grid(grid), m_sheet(sheet)
{
}

void RunSheetPageDelegate::setColumnFormat(int col, const std::string& pattern)
{
    m_formats[col] = pattern;
}

QString RunSheetPageDelegate::shownText(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option.text;
}

// An invalid QColor stands for a cell without a fill brush.
QColor RunSheetPageDelegate::shownFill(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option.backgroundBrush.style() == Qt::NoBrush ? QColor() : option.backgroundBrush.color();
}

void RunSheetPageDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The sheet counts rows and columns from 1 and the model index from 0, so index (0, 2) reads
    // sheet cell (1, 3).
    const int row = index.row() + 1;
    const int col = index.column() + 1;
    if (m_sheet.isNumber(row, col) && m_sheet.numberFormat(row, col).empty())
        if (const auto f = m_formats.find(col); f != m_formats.end())
            option->text = QString::fromStdString(formatNumber(m_sheet.number(row, col), f->second));
    // A cell's own fill wins; where no band applies, the brush set by the base class stays.
    if (!m_sheet.cellStyle(row, col).hasFillColor)
        if (const std::optional<unsigned> fill = runSheetBandFill(m_grid, row, col, m_sheet.maxRow()))
            option->backgroundBrush = QColor(QRgb(*fill));
}

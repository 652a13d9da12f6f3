/*
 * Adds row-band colours to grid cells at drawing time. initStyleOption supplies the colour, and
 * shownFill runs the same function, so its answer matches what is painted.
 */
#include "monitor/process/ProcessGridDelegate.h"

#include <QBrush>
#include <QColor>

ProcessGridDelegate::ProcessGridDelegate(MonitorGrid grid, const MonitorProcessModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_grid(grid), m_model(model)
{
}

QColor ProcessGridDelegate::shownFill(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option.backgroundBrush.style() == Qt::NoBrush ? QColor() : option.backgroundBrush.color();
}

void ProcessGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Qt counts from 0, the grid model from 1: index (0, 0) is cell (1, 1).
    const int row = index.row() + 1;
    const int col = index.column() + 1;
    if (m_model.grid(m_grid).cellStyle(row, col).hasFillColor)
        return;
    if (const auto fill = monitorBandFill(m_grid, row, col, m_model.runSheet.F1Book1.maxRow()))
        option->backgroundBrush = QColor(QRgb(*fill));
}

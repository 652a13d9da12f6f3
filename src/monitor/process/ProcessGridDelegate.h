#pragma once

#include "monitor/model/MonitorProcessModel.h"

#include <QStyledItemDelegate>

// Draws the monitor's process and setup grids: cells without a fill of their own in the grid's row
// bands, counted from the process table's row count. The sheets' values and styles stay as they are.
class ProcessGridDelegate : public QStyledItemDelegate
{
public:
    ProcessGridDelegate(MonitorGrid grid, const MonitorProcessModel& model, QObject* parent = nullptr);

    // The fill a cell is drawn with (invalid when none).
    QColor shownFill(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    MonitorGrid m_grid;
    const MonitorProcessModel& m_model;
};

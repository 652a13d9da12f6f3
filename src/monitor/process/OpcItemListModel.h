#pragma once

#include "link/OpcCatalogue.h"
#include "monitor/model/link/ItemListRefresh.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <vector>

// An item list of the "Connections" pages: one row per item of a client's group, read from the
// catalogue only when a row is shown. Columns: the item's index, its item ID, and its value,
// quality and time stamp from the row source the status views set (blank without one).
class OpcItemListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The value, quality and time stamp of a row; null leaves the row blank.
    using RowSource = std::function<const ItemListRow*(int row)>;

    OpcItemListModel(OpcClientKind kind, int group, QObject* parent = nullptr);

    void setRowSource(RowSource source);
    // The row source renewed these rows (in ascending order): the view repaints only them.
    void rowsChanged(const std::vector<int>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::vector<std::string>* m_items;
    RowSource m_rows;
};

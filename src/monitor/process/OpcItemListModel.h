#pragma once

#include "link/OpcCatalogue.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

// An item list of the "Connections" pages: one row per item of a client's group, read from the
// catalogue only when a row is shown. Columns: the item's index, its item ID, and its value, the
// controller's value and the time stamp (blank until the status views fill them).
class OpcItemListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    OpcItemListModel(OpcClientKind kind, int group, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::vector<std::string>* m_items;
};

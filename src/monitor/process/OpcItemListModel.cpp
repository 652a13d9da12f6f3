/*
 * Serves a read-only table whose index and item ID come straight from the catalogue's list, while
 * value, quality and time stamp are asked of the row source at each request. No cell text is
 * cached, so the view shows new values only after rowsChanged or setRowSource announces them.
 */
#include "monitor/process/OpcItemListModel.h"

// Keeps only a pointer to the catalogue's list, which must therefore outlive the model.
OpcItemListModel::OpcItemListModel(OpcClientKind kind, int group, QObject* parent)
    : QAbstractTableModel(parent), m_items(&opcGroupItems(kind, group))
{
}

void OpcItemListModel::setRowSource(RowSource source)
{
    m_rows = std::move(source);
    // With an empty list the last row would be -1, so there is nothing to announce.
    if (!m_items->empty())
        emit dataChanged(index(0, 2), index(int(m_items->size()) - 1, 4));
}

void OpcItemListModel::rowsChanged(const std::vector<int>& rows)
{
    // Runs of neighbouring rows go out as one change.
    const int last = int(m_items->size()) - 1;
    // Rows 3, 4, 5, 9 go out as 3 to 5 and 9. A run that starts below 0 or ends past the last row
    // is skipped whole.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        if (rows[i] >= 0 && rows[j] <= last)
            emit dataChanged(index(rows[i], 2), index(rows[j], 4), {Qt::DisplayRole});
        i = j + 1;
    }
}

int OpcItemListModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_items->size());
}

int OpcItemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant OpcItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items->size()))
        return {};
    if (role == Qt::TextAlignmentRole && index.column() >= 2)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return QString::number(index.row());
    case 1:
        return QString::fromStdString((*m_items)[std::size_t(index.row())]);
    default: {
        // The row source may be unset or return null; both give blank cells.
        const ItemListRow* row = m_rows ? m_rows(index.row()) : nullptr;
        if (row == nullptr)
            return QString();
        const std::string& text = index.column() == 2 ? row->value : index.column() == 3 ? row->quality : row->time;
        return QString::fromStdString(text);
    }
    }
}

QVariant OpcItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    static const char* const titles[] = {"No.", "Item", "Value", "Quality", "Timestamp"};
    return section >= 0 && section < 5 ? QString::fromLatin1(titles[section]) : QVariant();
}

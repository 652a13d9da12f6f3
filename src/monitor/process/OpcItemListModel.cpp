#include "monitor/process/OpcItemListModel.h"

OpcItemListModel::OpcItemListModel(OpcClientKind kind, int group, QObject* parent)
    : QAbstractTableModel(parent), m_items(&opcGroupItems(kind, group))
{
}

int OpcItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items->size());
}

int OpcItemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant OpcItemListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_items->size()))
        return {};
    switch (index.column()) {
    case 0:
        return QString::number(index.row());
    case 1:
        return QString::fromStdString((*m_items)[std::size_t(index.row())]);
    default:
        return QString();
    }
}

QVariant OpcItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    static const char* const titles[] = {"Item", "Item ID", "Value", "Controller Value", "Time Stamp"};
    return section >= 0 && section < 5 ? QString::fromLatin1(titles[section]) : QVariant();
}

#pragma once

#include "monitor/model/logs/LogViewRows.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// An owner-data list view's model: the view says how many rows it has, and a row's texts are
// asked for only when the row is drawn. Rows read are kept in a small cache until the view is
// refreshed, so scrolling back costs nothing and a log of millions of records costs no memory.
class QTimer;

class LogTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Fills the texts of a row; false leaves the row empty this time (not cached).
    using RowFill = std::function<bool(std::size_t row, std::vector<std::string>& texts)>;

    LogTableModel(std::vector<LogViewColumn> columns, RowFill fill, QObject* parent = nullptr);

    const std::vector<LogViewColumn>& columns() const { return m_columns; }
    std::size_t itemCount() const { return m_count; }
    // A grown count adds rows (the view keeps its place); any other change starts the view over.
    void setItemCount(std::size_t count);
    // Grows the count to `count` by at most kRowsPerStep rows per turn of the event loop, the first
    // step at once: the view keeps an entry per row, and a million rows added in one go would hold
    // the window. Any other count change stops the growth. A smaller count is set at once.
    void setItemCountInSteps(std::size_t count);
    // Rows are still being added.
    bool growing() const;
    static constexpr std::size_t kRowsPerStep = 50'000;
    // Forgets the cached rows and redraws every row.
    void refresh();
    // Forgets one row (a record rewritten in place) and redraws it.
    void refreshRow(std::size_t row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void growOneStep();
    const std::vector<QString>* row(std::size_t index) const;

    std::vector<LogViewColumn> m_columns;
    RowFill m_fill;
    std::size_t m_count = 0;
    std::size_t m_growTarget = 0;
    QTimer* m_growth = nullptr;
    mutable std::unordered_map<std::size_t, std::vector<QString>> m_cache;
    mutable std::vector<std::string> m_texts;
};

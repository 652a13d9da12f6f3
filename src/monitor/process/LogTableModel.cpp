/*
 * Serves a table view with log rows whose texts are fetched through a fill callback when the view
 * asks for them. A request for a cell looks in the cache first, then calls the callback and keeps
 * the converted texts if it succeeded. The row count is set from outside, in one go or in timed
 * steps that run through setItemCount. That function stops the step timer first, so a direct count
 * change also ends a growth in progress.
 */
#include "monitor/process/LogTableModel.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

constexpr std::size_t kCachedRows = 4096;
// A QAbstractItemModel counts rows in int.
constexpr std::size_t kMaxRows = static_cast<std::size_t>(std::numeric_limits<int>::max());

} // namespace

LogTableModel::LogTableModel(std::vector<LogViewColumn> columns, RowFill fill, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_fill(std::move(fill)),
      m_growth(new QTimer(this))
{
    m_growth->setInterval(0);
    connect(m_growth, &QTimer::timeout, this, &LogTableModel::growOneStep);
}

void LogTableModel::setItemCountInSteps(std::size_t count)
{
    count = std::min(count, kMaxRows);
    if (count <= m_count) {
        setItemCount(count);
        return;
    }
    // Growing from 0 to 120,000 shows 50,000 rows at once, 100,000 after the next timer event and
    // 120,000 after the one that follows.
    m_growTarget = count;
    growOneStep();
}

bool LogTableModel::growing() const
{
    return m_growth->isActive();
}

void LogTableModel::growOneStep()
{
    setItemCount(std::min(m_growTarget, m_count + kRowsPerStep)); // stops the growth
    if (m_count < m_growTarget)
        m_growth->start();
}

void LogTableModel::setItemCount(std::size_t count)
{
    m_growth->stop();
    count = std::min(count, kMaxRows);
    if (count == m_count)
        return;
    if (count > m_count) {
        // The last index is inclusive: growing from 3 to 5 rows announces rows 3 to 4. Cached rows
        // stay, as their indexes have not moved.
        beginInsertRows({}, int(m_count), int(count - 1));
        m_count = count;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_count = count;
    m_cache.clear();
    endResetModel();
}

void LogTableModel::refresh()
{
    m_cache.clear();
    if (m_count > 0)
        emit dataChanged(index(0, 0), index(int(m_count - 1), columnCount() - 1));
}

void LogTableModel::refreshRow(std::size_t row)
{
    m_cache.erase(row);
    if (row < m_count)
        emit dataChanged(index(int(row), 0), index(int(row), columnCount() - 1));
}

int LogTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_count);
}

int LogTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

const std::vector<QString>* LogTableModel::row(std::size_t index) const
{
    if (const auto hit = m_cache.find(index); hit != m_cache.end())
        return &hit->second;
    m_texts.assign(m_columns.size(), std::string());
    if (!m_fill || !m_fill(index, m_texts))
        return nullptr;
    // The cache is emptied whole once it holds 4096 rows, so a pointer returned earlier must not
    // be kept across another call.
    if (m_cache.size() >= kCachedRows)
        m_cache.clear();
    std::vector<QString> texts;
    texts.reserve(m_texts.size());
    for (const std::string& t : m_texts)
        texts.push_back(QString::fromStdString(t));
    return &m_cache.emplace(index, std::move(texts)).first->second;
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const std::vector<QString>* texts = row(std::size_t(index.row()));
    if (texts == nullptr || std::size_t(index.column()) >= texts->size())
        return QString();
    return (*texts)[std::size_t(index.column())];
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        std::size_t(section) >= m_columns.size())
        return {};
    return QString::fromLatin1(m_columns[std::size_t(section)].caption);
}

/*
 * Keeps chart records as parallel columns, one vector of times and one vector per channel, and
 * thins them out for drawing. A record is the same index in all the vectors, so appending and
 * erasing must treat them alike. Dropped records stay in storage in front of m_begin until a
 * compaction, and the indexes callers see count from m_begin. The window lookups are binary
 * searches and rely on times having been appended in ascending order.
 */
#include "monitor/model/charts/DataChartRecords.h"

#include <algorithm>
#include <cmath>

void DataChartRecords::clear()
{
    m_x.clear();
    for (auto& y : m_y)
        y.clear();
    // The offset must go back to 0 with the vectors, because size() subtracts it and would wrap
    // around.
    m_begin = 0;
}

void DataChartRecords::reserve(std::size_t records)
{
    m_x.reserve(m_x.size() + records);
    for (auto& y : m_y)
        y.reserve(y.size() + records);
}

void DataChartRecords::append(double x, const Values& values)
{
    m_x.push_back(x);
    for (std::size_t c = 0; c < values.size(); ++c)
        m_y[c].push_back(values[c]);
}

void DataChartRecords::dropOldest()
{
    if (empty())
        return;
    // Dropping only moves the offset. With 10,000 stored records the erase below first runs at the
    // 5,001st drop.
    ++m_begin;
    // Compacting only when half the storage is dropped keeps the cost per record constant.
    if (m_begin > 4096 && m_begin * 2 > m_x.size()) {
        const auto cut = static_cast<std::ptrdiff_t>(m_begin);
        m_x.erase(m_x.begin(), m_x.begin() + cut);
        for (auto& y : m_y)
            y.erase(y.begin(), y.begin() + cut);
        m_begin = 0;
    }
}

DataChartRecords::Range DataChartRecords::visibleRange(double xMin, double xMax) const
{
    const auto begin = m_x.begin() + static_cast<std::ptrdiff_t>(m_begin);
    const auto lo = std::lower_bound(begin, m_x.end(), xMin);
    const auto hi = std::upper_bound(lo, m_x.end(), xMax);
    Range range;
    if (lo == hi)
        return range;
    // Positions are relative to the oldest kept record, as x() and y() expect; hi is one past the
    // end, hence the - 1.
    range.first = static_cast<std::size_t>(lo - begin);
    range.last = static_cast<std::size_t>(hi - begin) - 1;
    range.empty = false;
    return range;
}

void DataChartRecords::decimate(int channel, double xMin, double xMax, int columns,
                                std::vector<std::pair<double, double>>& points) const
{
    points.clear();
    const std::size_t n = size();
    // Written as a negated comparison so that a NaN bound is refused along with an empty or
    // reversed window.
    if (n == 0 || channel < 1 || channel > kChartedChannels || !(xMax > xMin))
        return;
    columns = std::max(columns, 1);
    const double* xs = m_x.data() + m_begin;
    const double* ys = m_y[std::size_t(channel - 1)].data() + m_begin;
    const std::size_t lo = static_cast<std::size_t>(std::lower_bound(xs, xs + n, xMin) - xs);
    const std::size_t hi = static_cast<std::size_t>(std::upper_bound(xs + lo, xs + n, xMax) - xs);
    if (lo > 0)
        points.emplace_back(xs[lo - 1], ys[lo - 1]);
    const double scale = columns / (xMax - xMin);
    // A record at xMax belongs to the last column.
    const auto columnOf = [&](double x) {
        // With 100 columns over 0 to 10 the scale is 10, so x = 10 gives 100 and is cut back to
        // column 99.
        return std::min<long long>(static_cast<long long>((x - xMin) * scale), columns - 1);
    };
    std::size_t i = lo;
    while (i < hi) {
        const long long column = columnOf(xs[i]);
        std::size_t minAt = i;
        std::size_t maxAt = i;
        std::size_t j = i + 1;
        for (; j < hi && columnOf(xs[j]) == column; ++j) {
            if (ys[j] < ys[minAt])
                minAt = j;
            if (ys[j] > ys[maxAt])
                maxAt = j;
        }
        // The lower index goes first so the line never runs back in time; a column whose minimum
        // and maximum are the same record gives one point.
        const std::size_t a = std::min(minAt, maxAt);
        const std::size_t b = std::max(minAt, maxAt);
        points.emplace_back(xs[a], ys[a]);
        if (b != a)
            points.emplace_back(xs[b], ys[b]);
        i = j;
    }
    if (hi < n)
        points.emplace_back(xs[hi], ys[hi]);
}

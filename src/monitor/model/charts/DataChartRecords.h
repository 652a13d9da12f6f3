#pragma once

#include "monitor/model/charts/DataChartChannels.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

// The data chart's points: one time (log date-time, ascending) and the 19 channel values per
// record. The chart draws a decimated copy for its current window; zoom and pan decimate again from
// these records, never from what was drawn.
class DataChartRecords
{
public:
    using Values = std::array<double, kChartedChannels>;

    void clear();
    void reserve(std::size_t records);
    void append(double x, const Values& values);
    // Drops the oldest record (the remote plot's cap).
    void dropOldest();

    std::size_t size() const { return m_x.size() - m_begin; }
    bool empty() const { return size() == 0; }
    double x(std::size_t index) const { return m_x[m_begin + index]; }
    // Channel 1..19.
    double y(int channel, std::size_t index) const { return m_y[std::size_t(channel - 1)][m_begin + index]; }

    // The first and last record inside [xMin, xMax]; empty when none lies inside.
    struct Range
    {
        std::size_t first = 0;
        std::size_t last = 0;
        bool empty = true;
    };
    Range visibleRange(double xMin, double xMax) const;

    // The points to draw for channel `channel` over [xMin, xMax] on `columns` pixel columns: per
    // column the minimum and the maximum of its records in time order, plus the nearest record
    // outside each end so the line reaches the plot's edges. At most 2 x columns + 2 points.
    void decimate(int channel, double xMin, double xMax, int columns,
                  std::vector<std::pair<double, double>>& points) const;

private:
    std::vector<double> m_x;
    std::array<std::vector<double>, kChartedChannels> m_y;
    // Records before m_begin were dropped; the vectors are compacted now and then.
    std::size_t m_begin = 0;
};

// The data chart's records: the visible range and the per-column decimation the chart draws.
#include "monitor/model/charts/DataChartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

DataChartRecords ramp(std::size_t n)
{
    DataChartRecords records;
    for (std::size_t i = 0; i < n; ++i) {
        DataChartRecords::Values v{};
        v[0] = static_cast<double>(i % 7);    // channel 1: a saw tooth
        v[17] = static_cast<double>(i / 100); // channel 18: layers
        records.append(static_cast<double>(i), v);
    }
    return records;
}

TEST(DataChartRecords, DecimatesToMinAndMaxPerColumnAndReachesTheEdges)
{
    const DataChartRecords records = ramp(100'000);
    std::vector<std::pair<double, double>> points;
    records.decimate(1, 10'000.0, 19'999.0, 100, points);
    // 100 columns of 100 records: a minimum and a maximum each, plus one record beyond each end.
    ASSERT_EQ(points.size(), 202u);
    EXPECT_EQ(points.front().first, 9'999.0);
    EXPECT_EQ(points.back().first, 20'000.0);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
    for (std::size_t k = 1; k + 1 < points.size(); k += 2) {
        EXPECT_EQ(std::min(points[k].second, points[k + 1].second), 0.0);
        EXPECT_EQ(std::max(points[k].second, points[k + 1].second), 6.0);
    }
    // Zooming in decimates again from the records: every record of a narrow window is drawn.
    records.decimate(18, 150.0, 160.0, 800, points);
    EXPECT_EQ(points.size(), 13u);
    EXPECT_EQ(points[1], std::make_pair(150.0, 1.0));
}

TEST(DataChartRecords, VisibleRangeAndDroppingTheOldest)
{
    DataChartRecords records = ramp(10'000);
    DataChartRecords::Range r = records.visibleRange(99.5, 200.0);
    EXPECT_FALSE(r.empty);
    EXPECT_EQ(r.first, 100u);
    EXPECT_EQ(r.last, 200u);
    EXPECT_TRUE(records.visibleRange(20'000.0, 30'000.0).empty);
    for (int i = 0; i < 6'000; ++i)
        records.dropOldest();
    ASSERT_EQ(records.size(), 4'000u);
    EXPECT_EQ(records.x(0), 6'000.0);
    EXPECT_EQ(records.y(18, 0), 60.0);
    r = records.visibleRange(0.0, 6'050.0);
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(r.last, 50u);
}

} // namespace

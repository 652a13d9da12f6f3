#pragma once

#include "monitor/model/logs/LogRecords.h"

#include <array>
#include <cstdint>

// The data chart's channels: 1 to 19 are data-log fields, 20 (the run number) is never charted.
inline constexpr int kDataChartChannels = 20;
inline constexpr int kChartedChannels = 19;
// Channel 18, the layer number: the cursor read-out and the date title work on its points.
inline constexpr int kLayerChannel = 18;

struct DataChartChannel
{
    const char* legendName;
    // Default colour as $00BBGGRR; systemFrame marks the system's window-frame colour instead.
    std::uint32_t defaultColor;
    bool systemFrame = false;
};

// Channel i (1-based) at index i - 1.
const std::array<DataChartChannel, kDataChartChannels>& dataChartChannels();

// The value channel `channel` (1..19) charts from a record.
double dataChartChannelValue(const TDataLogRecord& record, int channel);

// The X-axis time span choices, in days.
struct ChartTimeSpanChoice
{
    const char* caption;
    double days;
};
inline constexpr int kChartTimeSpanChoices = 12;
inline constexpr int kDefaultTimeSpanItem = 7;     // "60 min"
inline constexpr int kRemoteResetTimeSpanItem = 5; // "10 min"
const std::array<ChartTimeSpanChoice, kChartTimeSpanChoices>& chartTimeSpans();

// The chart's data size estimate: every record counts 0.04 KB per charted channel, up to 100,000 KB.
inline constexpr double kChartKBPerChannelRecord = 0.04;
inline constexpr double kChartSizeLimitKB = 100'000.0;

// "12,345 KB" / "512 KB": the estimate rounded, as the RAM allocation label shows it.
std::string chartDataSizeText(double kilobytes);

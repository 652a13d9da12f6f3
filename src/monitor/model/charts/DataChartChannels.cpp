/*
 * Supplies the data chart's fixed tables and the small conversions that go with them. A channel
 * number ties the tables together: number i picks the legend and colour at index i - 1 and the
 * record field in case i of dataChartChannelValue, so a new or moved channel has to change in both
 * places. The time spans are picked by position as well, and the default items in the header are
 * indexes into that table.
 */
#include "monitor/model/charts/DataChartChannels.h"

#include "common/NumberFormat.h"

#include <cmath>
#include <stdexcept>

const std::array<DataChartChannel, kDataChartChannels>& dataChartChannels()
{
    // A local static is built on the first call and lives until the program ends, so callers may
    // keep the returned reference.
    static const std::array<DataChartChannel, kDataChartChannels> channels = {{
        {"Xtal 1 Frequency [Hz]", 0},
        {"Xtal 2 Frequency [Hz]", 255},
        {"Xtal 3 Frequency [Hz]", 8388608},
        {"Xtal 4 Frequency [Hz]", 2300100},
        {"Chamber Pressure [Torr]", 16711680},
        {"Gas 1 Flow [sccm]", 306744},
        {"Gas 2 Flow [sccm]", 2503267},
        {"Deposition Rate [A/sec]", 32896},
        {"Thickness [kA]", 700100},
        {"OM Signal [%]", 16711935},
        {"Source X Rate [A/sec]", 5238783},
        {"Source Y Rate [A/sec]", 8421376},
        {"Source Z Rate [A/sec]", 8421504},
        {"Source X Power [%]", 0, true},
        {"Source Y Power [%]", 823288},
        {"Source Z Power [%]", 6100100},
        {"Deposition", 6056456},
        {"Layer Number", 6172506},
        {"COMM-VCX-20", 1143414},
        {"Run Number", 6200001},
    }};
    return channels;
}

double dataChartChannelValue(const TDataLogRecord& r, int channel)
{
    // Channel 5 reads the chamber pressure, whose legend sits at index 4. Channel 20 has a legend
    // but no case, so it throws like 0 or a negative number.
    switch (channel) {
    case 1:
        return r.XtalFrequency1;
    case 2:
        return r.XtalFrequency2;
    case 3:
        return r.XtalFrequency3;
    case 4:
        return r.XtalFrequency4;
    case 5:
        return r.ChamberPressure;
    case 6:
        return r.Gas1Flow;
    case 7:
        return r.Gas2Flow;
    case 8:
        return r.DepositionRate;
    case 9:
        return r.Thickness;
    case 10:
        return r.OMSignal;
    case 11:
        return r.SourceRateX;
    case 12:
        return r.SourceRateY;
    case 13:
        return r.SourceRateZ;
    case 14:
        return r.SourcePowerX;
    case 15:
        return r.SourcePowerY;
    case 16:
        return r.SourcePowerZ;
    case 17:
        return r.Deposition;
    case 18:
        return r.LayerNumber;
    case 19:
        return r.CommLink;
    default:
        throw std::out_of_range("no data chart channel " + std::to_string(channel));
    }
}

const std::array<ChartTimeSpanChoice, kChartTimeSpanChoices>& chartTimeSpans()
{
    // Spans are fractions of a day to match the log's date-times: 60 minutes is 1/24, or
    // 0.0416667. Inserting a row would shift the default items 5 and 7.
    static const std::array<ChartTimeSpanChoice, kChartTimeSpanChoices> spans = {{
        {"10 sec", 0.0001157},
        {"30 sec", 0.0003472},
        {"60 sec", 0.0006944},
        {"2 min", 0.0013889},
        {"5 min", 0.0034722},
        {"10 min", 0.0069444},
        {"30 min", 0.0208333},
        {"60 min", 0.0416667},
        {"90 min", 0.0624999},
        {"2 hr", 0.0833332},
        {"4 hr", 0.1666664},
        {"8 hr", 0.3333333},
    }};
    return spans;
}

std::string chartDataSizeText(double kilobytes)
{
    // Rounding comes before the choice of format, so 999.6 becomes 1000 and is shown as "1,000 KB"
    // with its separator.
    const double rounded = std::nearbyint(kilobytes);
    return formatNumber(rounded, rounded >= 1000 ? "#,##0" : "0") + " KB";
}

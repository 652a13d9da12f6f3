// The texts of the data-log and event-log views' rows.
#include "monitor/model/logs/LogViewRows.h"

#include "common/LogDateTime.h"

#include <gtest/gtest.h>

namespace {

TEST(LogViewRows, DataRowFormatsEveryColumn)
{
    TDataLogRecord r;
    r.TimeStamp = logDateTimeFromCivil({2026, 3, 1, 14, 5, 9, 0});
    r.LayerNumber = 3;
    r.XtalFrequency1 = 5'912'345;
    r.ChamberPressure = 2.346e-6;
    r.Gas1Flow = 12.345;
    r.DepositionRate = 3.25;
    r.SourcePowerX = 45.67;
    r.Thickness = 1.23456;
    r.OMSignal = 55.556;
    r.SourceRateZ = 0.04;
    r.Deposition = 1;
    r.CommLink = 1;
    r.RunNumber = "RUN 42";
    // The second argument is the number shown in the first column, printed without digit grouping.
    const auto row = dataLogRowTexts(r, 1'000'007);
    // Fields not set above appear as zeros in their column's own format: "0", "0.00" or "0.0". The
    // rate 3.25 is an exact tie and must round up to "3.3", where rounding half to even would give
    // "3.2". The power 45.67 is expected twice, in columns 12 and 18.
    const std::array<std::string, kDataLogViewColumns> expected = {
        "1000007", "14:05:09", "01.03.2026", "3",   "5912345", "0",     "0",     "0",
        "2.35E-6", "12.35",    "0.00",       "3.3", "45.7",    "1.235", "55.56", "0.0",
        "0.0",     "0.0",      "45.7",       "0.0", "0.0",     "1",     "1",     "RUN 42"};
    EXPECT_EQ(row, expected);
    EXPECT_EQ(dataLogViewColumns()[23].width, 87);
}

TEST(LogViewRows, EventRowLeavesLayerZeroEmpty)
{
    TEventLogRecord e;
    e.Event = "Deposit";
    e.RunNumber = "RUN 42";
    e.StateStart = logDateTimeFromCivil({2026, 3, 1, 23, 59, 59, 0});
    e.StateTime = "00:00:03";
    e.ProcessTime = "01:02:03";
    auto row = eventLogRowTexts(e, 4);
    // The layer has not been set yet, so its default of 0 gives an empty text; the same record
    // with layer 7 shows the number.
    EXPECT_EQ(row[3], "");
    EXPECT_EQ(row[4], "23:59:59");
    EXPECT_EQ(row[5], "01.03.2026");
    e.Layer = 7;
    row = eventLogRowTexts(e, 4);
    EXPECT_EQ(row[0], "4");
    EXPECT_EQ(row[3], "7");
}

} // namespace

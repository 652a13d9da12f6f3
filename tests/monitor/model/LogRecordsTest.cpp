#include "monitor/model/logs/LogRecords.h"

#include "monitor/model/LogGolden.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const std::string kRunNumber = "R\xC3\x84"
                               "2009-03-07-01"; // UTF-8 in memory

TDataLogRecord dataRecord()
{
    TDataLogRecord r;
    r.TimeStamp = kGoldenStamp;
    r.XtalFrequency1 = 5'999'123;
    r.XtalFrequency3 = 5'100'000;
    r.XtalFrequency4 = 3'200'001;
    r.ChamberPressure = 2.5e-6;
    r.Gas1Flow = 12.5;
    r.Gas2Flow = 7.25;
    r.DepositionRate = 3.5;
    r.Thickness = 1.234;
    r.OMSignal = 87.5;
    r.SourceRateX = 3.5;
    r.SourceRateY = 0.5;
    r.SourceRateZ = 0.25;
    r.SourcePowerX = 41.0;
    r.SourcePowerY = 12.0;
    r.Deposition = 1;
    r.LayerNumber = 7;
    r.CommLink = 1;
    r.RunNumber = kRunNumber;
    return r;
}

TEventLogRecord eventRecord()
{
    TEventLogRecord r;
    r.Event = "Deposit";
    r.RunNumber = kRunNumber;
    r.Layer = 7;
    r.StateStart = kGoldenStamp;
    r.StateTime = "01:02:06";
    r.ProcessTime = "100:00:0";
    return r;
}

TEST(LogRecords, EncodeToTheTablesBytesAndDecodeBack)
{
    EXPECT_EQ(encodeDataLogRecord(dataRecord()), goldenDataRecord());
    EXPECT_EQ(encodeEventLogRecord(eventRecord()), goldenEventRecord());
    EXPECT_EQ(decodeRecord(dataLogRecordDescription(), goldenDataRecord()), dataRecord());
    EXPECT_EQ(decodeRecord(eventLogRecordDescription(), goldenEventRecord()), eventRecord());
}

TEST(LogRecords, LongTextsAreCutAndLeaveNoStaleCharacters)
{
    TDataLogRecord d = dataRecord();
    d.RunNumber = std::string(20, 'N');
    const auto bytes = encodeDataLogRecord(d);
    EXPECT_EQ(bytes[132], 15);
    EXPECT_EQ(decodeRecord(dataLogRecordDescription(), bytes).RunNumber, std::string(15, 'N'));

    TEventLogRecord e = eventRecord();
    e.Event = std::string(40, 'E');
    e.ProcessTime = "123:45:06"; // nine characters
    const auto eb = encodeEventLogRecord(e);
    EXPECT_EQ(eb[0], 36);
    EXPECT_EQ(decodeRecord(eventLogRecordDescription(), eb).ProcessTime, "123:45:0");
    // A shorter text after a longer one: the bytes behind it and the padding are zeros.
    e.Event = "Idle";
    const auto shorter = encodeEventLogRecord(e);
    for (std::size_t i = 5; i < 37; ++i)
        EXPECT_EQ(shorter[i], 0) << i;
    for (std::size_t i : {74u, 75u, 106u, 107u, 108u, 109u, 110u, 111u})
        EXPECT_EQ(shorter[i], 0) << i;
}

TEST(LogRecords, SoundnessCheck)
{
    EXPECT_TRUE(dataLogRecordSound(goldenDataRecord()));
    EXPECT_TRUE(eventLogRecordSound(goldenEventRecord()));
    auto badLength = goldenDataRecord();
    badLength[132] = 16;
    EXPECT_FALSE(dataLogRecordSound(badLength));
    auto badStamp = GoldenBytes(152);
    badStamp.bytes = goldenDataRecord();
    badStamp.f64(0, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(dataLogRecordSound(badStamp.bytes));
    for (std::size_t offset : {0u, 37u, 88u, 97u}) {
        auto e = goldenEventRecord();
        e[offset] = offset < 88 ? 37 : 9;
        EXPECT_FALSE(eventLogRecordSound(e)) << offset;
    }
    GoldenBytes nanStart(112);
    nanStart.f64(80, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(eventLogRecordSound(nanStart.bytes));

    // Zero-filled records (a power cut) and stamps no clock gives are damaged; any calendar day is not.
    EXPECT_FALSE(dataLogRecordSound(std::vector<std::uint8_t>(152, 0)));
    EXPECT_FALSE(eventLogRecordSound(std::vector<std::uint8_t>(112, 0)));
    for (const auto& [stamp, sound] : {std::pair{1e300, false}, std::pair{-1e9, false}, std::pair{-1.0, false},
                                       std::pair{2958466.0, false}, std::pair{0.5, true}, std::pair{39879.6, true},
                                       std::pair{2958465.9, true}}) {
        auto data = GoldenBytes(152);
        data.bytes = goldenDataRecord();
        data.f64(0, stamp);
        EXPECT_EQ(dataLogRecordSound(data.bytes), sound) << stamp;
        auto event = GoldenBytes(112);
        event.bytes = goldenEventRecord();
        event.f64(80, stamp);
        EXPECT_EQ(eventLogRecordSound(event.bytes), sound) << stamp;
    }
}

} // namespace

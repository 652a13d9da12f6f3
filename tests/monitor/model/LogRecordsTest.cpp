/*
 * Checks how data and event log records turn into fixed-size bytes and back, and which bytes count
 * as a sound record. The expected bytes come from the golden records, built by offset without the
 * encoder, so an error shared by encoder and decoder still shows. The soundness tests start from
 * those same bytes and damage them a field at a time, which ties a refusal to its cause. Records
 * here and golden bytes describe the same values, so a change to one needs the same change in the
 * other.
 */
#include "monitor/model/logs/LogRecords.h"

#include "monitor/model/LogGolden.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// The umlaut takes two bytes here but one in the record, so these 16 bytes become 15 characters
// and just fill the field. Counting the UTF-8 bytes against the limit would cut the last digit.
// The literal is split because the hex escape would otherwise take in the digits after it.
const std::string kRunNumber = "R\xC3\x84"
                               "2009-03-07-01"; // UTF-8 in memory

// The same values as goldenDataRecord(). The second crystal frequency and the third source power
// are not set, so the comparison also relies on their defaulting to the zeros that the golden
// bytes hold at offsets 12 and 112.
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

// The counterpart of goldenEventRecord() with its default state time. The process time has eight
// characters, the full width of its field.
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
    // Each direction is compared with the golden bytes by itself. A mere round trip would also
    // pass if encoder and decoder used the same wrong offset.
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
    // Offset 132 holds the length byte of the run number; it must give the 15 characters kept, not
    // the 20 handed in.
    EXPECT_EQ(bytes[132], 15);
    EXPECT_EQ(decodeRecord(dataLogRecordDescription(), bytes).RunNumber, std::string(15, 'N'));

    TEventLogRecord e = eventRecord();
    e.Event = std::string(40, 'E');
    e.ProcessTime = "123:45:06"; // nine characters
    const auto eb = encodeEventLogRecord(e);
    // The event's length byte is at 0 and the run number's at 37, which leaves 36 characters
    // between them.
    EXPECT_EQ(eb[0], 36);
    EXPECT_EQ(decodeRecord(eventLogRecordDescription(), eb).ProcessTime, "123:45:0");
    // A shorter text after a longer one: the bytes behind it and the padding are zeros.
    e.Event = "Idle";
    const auto shorter = encodeEventLogRecord(e);
    // "Idle" uses the length byte and offsets 1 to 4, so 5 to 36 are the unused rest of the field.
    for (std::size_t i = 5; i < 37; ++i)
        EXPECT_EQ(shorter[i], 0) << i;
    // Padding: 74 and 75 lie between the run number and the layer at 76, and 106 to 111 between
    // the process time, which ends at 97 + 8 = 105, and the record's end at 112.
    for (std::size_t i : {74u, 75u, 106u, 107u, 108u, 109u, 110u, 111u})
        EXPECT_EQ(shorter[i], 0) << i;
}

TEST(LogRecords, SoundnessCheck)
{
    EXPECT_TRUE(dataLogRecordSound(goldenDataRecord()));
    EXPECT_TRUE(eventLogRecordSound(goldenEventRecord()));
    auto badLength = goldenDataRecord();
    // One more than the 15 characters the field can hold.
    badLength[132] = 16;
    EXPECT_FALSE(dataLogRecordSound(badLength));
    auto badStamp = GoldenBytes(152);
    badStamp.bytes = goldenDataRecord();
    badStamp.f64(0, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(dataLogRecordSound(badStamp.bytes));
    for (std::size_t offset : {0u, 37u, 88u, 97u}) {
        auto e = goldenEventRecord();
        // Each length byte is set one past its limit: 37 for the two texts of 36 characters, 9 for
        // the two times of 8.
        e[offset] = offset < 88 ? 37 : 9;
        EXPECT_FALSE(eventLogRecordSound(e)) << offset;
    }
    GoldenBytes nanStart(112);
    nanStart.f64(80, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(eventLogRecordSound(nanStart.bytes));

    // Zero-filled records (a power cut), stamps no clock gives and stamps before the program's epoch
    // of use are damaged, in event logs as in data logs.
    EXPECT_FALSE(dataLogRecordSound(std::vector<std::uint8_t>(152, 0)));
    EXPECT_FALSE(eventLogRecordSound(std::vector<std::uint8_t>(112, 0)));
    // Stamps count days, and the pairs close in on both limits: 36525.9 is refused and 36526.0
    // accepted, 2958465.9 accepted and 2958466.0 refused.
    for (const auto& [stamp, sound] : {std::pair{1e300, false}, std::pair{-1e9, false}, std::pair{-1.0, false},
                                       std::pair{2958466.0, false}, std::pair{0.5, false}, std::pair{36525.9, false},
                                       std::pair{36526.0, true}, std::pair{39879.6, true},
                                       std::pair{2958465.9, true}}) {
        auto event = GoldenBytes(112);
        event.bytes = goldenEventRecord();
        event.f64(80, stamp);
        EXPECT_EQ(eventLogRecordSound(event.bytes), sound) << stamp;
    }
}

// A data record is sound only when the program can have written it: its stamp inside the log's
// span and after the program's epoch of use, every reading finite and within its range.
TEST(LogRecords, DataRecordPlausibility)
{
    // A day to either side of the golden stamp. The cases at 1.01 days fall about 14 minutes
    // outside it, while the one exactly at the end must pass, so the end belongs to the span.
    const LogTimeSpan span{kGoldenStamp - 1.0, kGoldenStamp + 1.0};
    const struct
    {
        const char* what;
        // Changes one field in place, using the offsets of goldenDataRecord(). For the readings
        // the cases only bracket the limits: a pressure of 2.0e5 passes and 1e13 does not, so a
        // limit may move between them unnoticed.
        std::function<void(GoldenBytes&)> change;
        bool sound;
    } cases[] = {
        {"as written", [](GoldenBytes&) {}, true},
        {"stamp NaN", [](GoldenBytes& g) { g.f64(0, std::numeric_limits<double>::quiet_NaN()); }, false},
        {"stamp infinite", [](GoldenBytes& g) { g.f64(0, std::numeric_limits<double>::infinity()); }, false},
        {"stamp 30.12.1899 noon", [](GoldenBytes& g) { g.f64(0, 0.5); }, false},
        {"stamp after the log's last write", [](GoldenBytes& g) { g.f64(0, kGoldenStamp + 1.01); }, false},
        {"stamp before the log's first record", [](GoldenBytes& g) { g.f64(0, kGoldenStamp - 1.01); }, false},
        {"stamp at the span's end", [](GoldenBytes& g) { g.f64(0, kGoldenStamp + 1.0); }, true},
        {"crystal frequency negative", [](GoldenBytes& g) { g.i32(16, -5'100'000); }, false},
        {"crystal frequency 0 (no crystal)", [](GoldenBytes& g) { g.i32(16, 0); }, true},
        {"crystal frequency above 100 MHz", [](GoldenBytes& g) { g.i32(8, 100'000'001); }, false},
        {"pressure negative", [](GoldenBytes& g) { g.f64(24, -1.67e-253); }, false},
        {"pressure vented", [](GoldenBytes& g) { g.f64(24, 760.0); }, true},
        {"pressure through a gauge adjustment that does not match", [](GoldenBytes& g) { g.f64(24, 2.0e5); }, true},
        {"pressure absurd", [](GoldenBytes& g) { g.f64(24, 1e13); }, false},
        {"gas flow infinite", [](GoldenBytes& g) { g.f64(40, std::numeric_limits<double>::infinity()); }, false},
        {"rate slightly negative", [](GoldenBytes& g) { g.f64(48, -0.2); }, true},
        {"thickness NaN", [](GoldenBytes& g) { g.f64(56, std::numeric_limits<double>::quiet_NaN()); }, false},
        {"OM signal above 100 %", [](GoldenBytes& g) { g.f64(64, 103.5); }, true},
        {"OM signal absurd", [](GoldenBytes& g) { g.f64(64, 1e300); }, false},
        {"source power absurd", [](GoldenBytes& g) { g.f64(112, -3e7); }, false},
        {"deposition flag 2", [](GoldenBytes& g) { g.i32(120, 2); }, false},
        {"layer negative", [](GoldenBytes& g) { g.i32(124, -1); }, false},
        {"link flag -1", [](GoldenBytes& g) { g.i32(128, -1); }, false},
        {"link flag 0", [](GoldenBytes& g) { g.i32(128, 0); }, true},
        {"run number too long", [](GoldenBytes& g) { g.bytes[132] = 16; }, false},
    };
    for (const auto& c : cases) {
        GoldenBytes g(152);
        // A fresh copy for each case, so that no change carries over into the next.
        g.bytes = goldenDataRecord();
        c.change(g);
        EXPECT_EQ(dataLogRecordSound(g.bytes, span), c.sound) << c.what;
    }
    // Without a log's span the program's epoch of use still bounds the stamp.
    GoldenBytes early(152);
    early.bytes = goldenDataRecord();
    // Half a day before the epoch is refused and the epoch itself accepted, so the lower limit is
    // inclusive.
    early.f64(0, kLogEpochOfUse - 0.5);
    EXPECT_FALSE(dataLogRecordSound(early.bytes));
    early.f64(0, kLogEpochOfUse);
    EXPECT_TRUE(dataLogRecordSound(early.bytes));

    // Random bytes pass for no record.
    std::mt19937_64 random(98);
    std::vector<std::uint8_t> bytes(152);
    int sound = 0;
    for (int i = 0; i < 10'000; ++i) {
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // Brings the length into 0 to 15, so that a refusal has to come from the stamp, the
        // readings or the flags and not from an impossible text length.
        bytes[132] = static_cast<std::uint8_t>(bytes[132] % 16);
        sound += dataLogRecordSound(bytes, {36526.0, 47000.0}) ? 1 : 0;
    }
    EXPECT_EQ(sound, 0);
}

} // namespace

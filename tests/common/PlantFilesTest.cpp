/*
 * Checks three binary formats made of fixed-size records: machine configuration (176 bytes a
 * record), monitor material (40) and source/sensor (128). Small offset helpers build and dissect
 * byte buffers, so encoders and decoders can be compared with bytes they did not produce. The
 * checked readers are also fed damaged files, which must raise FileFormatError. The formats share
 * one integrity rule: the last record's tally is the sum of the positions before it, which makes
 * 45 for ten records, 666 for 37 and 496 for 32.
 */
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SourceSensorFile.h"

#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// memcpy lets the offset be unaligned for T. Nothing checks the range: offset + sizeof(T) must
// stay within the buffer.
template <typename T> T at(const Bytes& b, std::size_t offset)
{
    T v;
    std::memcpy(&v, b.data() + offset, sizeof(T));
    return v;
}
// Writes sizeof(T) bytes, with T deduced unless it is named: 12.5 fills eight bytes as a double,
// while put<std::int32_t> fixes a tally at four.
template <typename T> void put(Bytes& b, std::size_t offset, T v)
{
    std::memcpy(b.data() + offset, &v, sizeof(T));
}
// Writes one length byte, then the characters without a terminator: "BK7" becomes 3, B, K, 7.
// Bytes behind the text keep their old content, so the callers here write into zeroed fields. The
// length must fit in one byte.
void putText(Bytes& b, std::size_t offset, const std::string& text)
{
    b[offset] = static_cast<std::uint8_t>(text.size());
    std::memcpy(b.data() + offset + 1, text.data(), text.size());
}
std::string textAt(const Bytes& b, std::size_t offset)
{
    return std::string(reinterpret_cast<const char*>(b.data() + offset + 1), b[offset]);
}
void writeBytes(const fs::path& path, const Bytes& bytes)
{
    writeFileAtomically(path, bytes);
}

// ---- machine configuration ----

MachineConfigData machine(std::size_t sources, std::size_t chips)
{
    MachineConfigData d;
    d.angleOfIncidence = 7.5;
    d.polarization = "S";
    // Names, materials and line colours carry the one-based index, so a shifted row is visible:
    // source 3 is SRC3 with MAT3 and colour 3.
    for (std::size_t i = 1; i <= sources; ++i)
        d.sources.push_back(
            {"SRC" + std::to_string(i), "MAT" + std::to_string(i), static_cast<std::int32_t>(i), 1.5, 2.5});
    for (std::size_t i = 1; i <= chips; ++i)
        d.chips.push_back({"CHIP" + std::to_string(i), "BK7", "Polish/Polish/AR", "Transmission"});
    return d;
}

Bytes machineBytes(const MachineConfigData& d)
{
    const auto records = assembleMachineConfigRecords(d);
    Bytes all;
    for (const auto& r : records) {
        const Bytes b = encodeMachineConfigRecord(r);
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

} // namespace

// Twelve sources need 13 records, while no sources and no chips still give ten. General items,
// sources and chips lie side by side in the same records, so record 3 carries the chip count as
// well as the third source and the third chip.
TEST(MachineConfigFile, GoldenRecordsOfTwelveSourcesAndThreeChips)
{
    namespace O = MachineConfigOffset;
    const Bytes all = machineBytes(machine(12, 3));
    ASSERT_EQ(all.size(), 13 * kMachineConfigRecordSize);
    auto record = [&](std::size_t i) { return Bytes(all.begin() + (i - 1) * 176, all.begin() + i * 176); };
    for (std::size_t i = 1; i <= 12; ++i)
        EXPECT_EQ(at<std::int32_t>(record(i), O::RecordTally), static_cast<std::int32_t>(i));
    const Bytes last = record(13);
    // The sum 1 + 2 + ... + 12 = 78 stands here instead of the record's own number, 13.
    EXPECT_EQ(at<std::int32_t>(last, O::RecordTally), 78);
    // With only twelve sources, record 13 shows what an unused source row holds: empty texts, a
    // white line colour and a zero tooling factor.
    EXPECT_EQ(last[O::SourceName], 0);
    EXPECT_EQ(last[O::SourceMaterial], 0);
    EXPECT_EQ(at<std::int32_t>(last, O::LineColor), 0xFFFFFF);
    EXPECT_EQ(at<double>(last, O::CrystalToolingFactor), 0.0);
    // Counts are stored one too high: 12 sources as 13.0 in record 2, and 3 chips as 4.0 in record
    // 3.
    EXPECT_EQ(at<double>(record(2), O::ItemValue), 13.0);
    EXPECT_EQ(at<double>(record(3), O::ItemValue), 4.0);
    EXPECT_EQ(textAt(record(4), O::ItemText), "S");
    EXPECT_EQ(textAt(record(3), O::ChipFinish), "Polish/Polish/AR");
    EXPECT_EQ(record(4)[O::ChipName], 0);
    // Padding, reserved and unused bytes are zero in every record.
    for (std::size_t i = 1; i <= 13; ++i) {
        const Bytes r = record(i);
        for (std::size_t k : {13u, 14u, 15u, 50u, 51u})
            EXPECT_EQ(r[k], 0) << i << " " << k;
        for (std::size_t k = 128; k < 168; ++k)
            EXPECT_EQ(r[k], 0) << i << " " << k;
        for (std::size_t k = 172; k < 176; ++k)
            EXPECT_EQ(r[k], 0) << i << " " << k;
    }

    const Bytes empty = machineBytes(machine(0, 0));
    ASSERT_EQ(empty.size(), 10 * kMachineConfigRecordSize);
    EXPECT_EQ(at<double>(empty, 176 + O::ItemValue), 1.0);
    EXPECT_EQ(at<double>(empty, 2 * 176 + O::ItemValue), 1.0);
    EXPECT_EQ(at<std::int32_t>(empty, 9 * 176 + O::RecordTally), 45);
}

TEST(MachineConfigFile, HandBuiltRecordReadsBackFieldByField)
{
    namespace O = MachineConfigOffset;
    Bytes r(176, 0);
    putText(r, O::ItemText, "Yes");
    put(r, O::ItemValue, 12.5);
    putText(r, O::SourceName, "E-Gun 1");
    putText(r, O::SourceMaterial, "SiO2");
    put<std::int32_t>(r, O::LineColor, 0x123456);
    put(r, O::CrystalToolingFactor, 1.25);
    put(r, O::OpticalToolingFactor, 0.75);
    putText(r, O::ChipName, "W1");
    putText(r, O::ChipSubstrate, "BK7");
    putText(r, O::ChipFinish, "Polish/Ground");
    putText(r, O::ChipMeasurement, "Reflection");
    put<std::int32_t>(r, O::RecordTally, 3);
    const TMachineConfigRecord d = decodeMachineConfigRecord(r);
    EXPECT_EQ(d.ItemText, "Yes");
    EXPECT_EQ(d.ItemValue, 12.5);
    EXPECT_EQ(d.SourceName, "E-Gun 1");
    EXPECT_EQ(d.SourceMaterial, "SiO2");
    EXPECT_EQ(d.LineColor, 0x123456);
    EXPECT_EQ(d.CrystalToolingFactor, 1.25);
    EXPECT_EQ(d.OpticalToolingFactor, 0.75);
    EXPECT_EQ(d.ChipName, "W1");
    EXPECT_EQ(d.ChipSubstrate, "BK7");
    EXPECT_EQ(d.ChipFinish, "Polish/Ground");
    EXPECT_EQ(d.ChipMeasurement, "Reflection");
    EXPECT_EQ(d.RecordTally, 3);
    // Encoding the decoded record must give back all 176 bytes, which also catches a field that is
    // read correctly but written to another place.
    EXPECT_EQ(encodeMachineConfigRecord(d), r);

    // Texts longer than their fields are cut: names to 12, finishes to 16.
    TMachineConfigRecord longTexts;
    longTexts.SourceMaterial = "ABCDEFGHIJKLMNOP";
    longTexts.ChipFinish = "Polish/Polish/AR/extra";
    const TMachineConfigRecord cut = decodeMachineConfigRecord(encodeMachineConfigRecord(longTexts));
    EXPECT_EQ(cut.SourceMaterial, "ABCDEFGHIJKL");
    EXPECT_EQ(cut.ChipFinish, "Polish/Polish/AR");
}

TEST(MachineConfigFile, WrittenFileReadsBackAndBadFilesAreRefused)
{
    TempFolder dir("machine");
    const fs::path path = dir / "BOX-1100";
    const MachineConfigData data = machine(3, 2);
    writeMachineConfigRecords(path, assembleMachineConfigRecords(data));
    const auto records = readCheckedMachineConfigRecords(path);
    const MachineConfigData back = machineConfigFromRecords(records);
    ASSERT_EQ(back.sources.size(), 3u);
    ASSERT_EQ(back.chips.size(), 2u);
    EXPECT_EQ(back.sources[2].material, "MAT3");
    EXPECT_EQ(back.sources[2].lineColor, 3);
    EXPECT_EQ(back.chips[1].measurement, "Transmission");
    EXPECT_EQ(back.polarization, "S");
    EXPECT_EQ(back.angleOfIncidence, 7.5);
    EXPECT_EQ(machineConfigSourceMaterials(records), (std::vector<std::string>{"MAT1", "MAT2", "MAT3"}));

    // The message names the file without its folder, so it is built from the bare name of the file
    // written below.
    const std::string message = machineConfigIncompatibleMessage("bad");
    const Bytes good = readFileBytes(path);
    Bytes wrongTally = good;
    // Three sources and two chips give ten records with a last tally of 45. Storing 44 leaves the
    // size valid, so only the tally can cause the refusal.
    put<std::int32_t>(wrongTally, good.size() - 176 + MachineConfigOffset::RecordTally, 44);
    // wrongTally must stay last: each case overwrites the same file, and the one left on disk is
    // read again after the loop.
    const Bytes cases[] = {
        {},                                  // no records
        Bytes(good.begin(), good.end() - 1), // not a multiple of 176
        Bytes(261 * 176, 0),                 // more than 260 records
        wrongTally,
    };
    for (const Bytes& bytes : cases) {
        writeBytes(dir / "bad", bytes);
        try {
            readCheckedMachineConfigRecords(dir / "bad");
            ADD_FAILURE() << bytes.size();
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.what(), message) << bytes.size();
        }
    }
    // The unchecked reader takes a file with a wrong tally.
    EXPECT_EQ(readMachineConfigRecords(dir / "bad").size(), 10u);
}

// The stored count is rounded and then lowered by one: 4.4 gives 4 - 1 = 3 rows and 4.6 gives 5 -
// 1 = 4. Zero and negative values give no rows, and 1e300 is held to the ten records present. NaN
// and infinity give none, so infinity is not treated as a very large number.
TEST(MachineConfigFile, StoredRowCountsAreBoundedToTheRecordsPresent)
{
    std::vector<TMachineConfigRecord> records(10);
    const struct
    {
        double stored;
        std::size_t rows;
    } cases[] = {{1.0, 0},
                 {4.4, 3},
                 {4.6, 4},
                 {0.0, 0},
                 {-5.0, 0},
                 {1e300, 10},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        // Record 2 holds the source count and record 3 the chip count; setting both lets one table
        // serve both functions.
        records[1].ItemValue = c.stored;
        records[2].ItemValue = c.stored;
        EXPECT_EQ(machineSourceRowCount(records), c.rows) << c.stored;
        EXPECT_EQ(machineChipRowCount(records), c.rows) << c.stored;
        EXPECT_EQ(machineConfigFromRecords(records).sources.size(), c.rows) << c.stored;
    }
    // A single record leaves no record 2 to hold a count, so the answer must be zero and not a
    // read past the end.
    EXPECT_EQ(machineSourceRowCount(std::span<const TMachineConfigRecord>(records).first(1)), 0u);
}

// ---- monitor material ----

TEST(MonitorMaterialFile, NewMaterialWritesDefaultsAndTally666)
{
    namespace O = MonitorMaterialOffset;
    TempFolder dir("demoma");
    const fs::path path = dir / "SiO2";
    writeMonitorMaterial(path, newMonitorMaterialRecords());
    const Bytes b = readFileBytes(path);
    ASSERT_EQ(b.size(), 37u * 40u);
    // Turns a one-based record number into its byte offset: rec(37) is 36 * 40 = 1440.
    auto rec = [](std::size_t i) { return (i - 1) * 40; };
    EXPECT_EQ(at<float>(b, rec(1) + O::Value), 10.0f);
    EXPECT_EQ(at<float>(b, rec(6) + O::Value), 0.1f);
    EXPECT_EQ(at<float>(b, rec(11) + O::Value), 90.0f);
    EXPECT_EQ(at<float>(b, rec(17) + O::Value), 1.0f);
    EXPECT_EQ(at<float>(b, rec(18) + O::Value), 0.0f);
    EXPECT_EQ(at<float>(b, rec(25) + O::Value), 100.0f);
    EXPECT_EQ(at<float>(b, rec(29) + O::Value), 5.0f);
    EXPECT_EQ(at<float>(b, rec(30) + O::Value), 1.0f);
    EXPECT_EQ(at<float>(b, rec(37) + O::Value), 0.0f);
    EXPECT_EQ(textAt(b, rec(1) + O::ShortText), "  00:00");
    EXPECT_EQ(textAt(b, rec(7) + O::ShortText), "  00:00");
    EXPECT_EQ(b[rec(8) + O::ShortText], 0);
    EXPECT_EQ(b[rec(1) + O::LongText], 0);
    EXPECT_EQ(textAt(b, rec(5) + O::LongText), "100.0");
    EXPECT_EQ(textAt(b, rec(8) + O::LongText), "100.0");
    for (std::size_t i = 1; i <= 36; ++i)
        EXPECT_EQ(at<std::int32_t>(b, rec(i) + O::RecordTally), static_cast<std::int32_t>(i));
    EXPECT_EQ(at<std::int32_t>(b, rec(37) + O::RecordTally), 666);
    for (std::size_t i = 1; i <= 37; ++i)
        for (std::size_t k = 33; k < 36; ++k)
            EXPECT_EQ(b[rec(i) + k], 0);
    EXPECT_EQ(readCheckedMonitorMaterial(path).size(), 37u);

    // The two UTF-8 bytes C3 A9 of the accented letter become the single byte E9 on disk, and
    // reading turns them back. Each line, the last included, ends in CR LF.
    const std::vector<std::string> notes = {"Notes:", "r\xc3\xa9sum\xc3\xa9"};
    writeMonitorMaterialNotes(dir / "SiO2.txt", notes);
    EXPECT_EQ(readFileBytes(dir / "SiO2.txt"),
              (Bytes{'N', 'o', 't', 'e', 's', ':', '\r', '\n', 'r', 0xE9, 's', 'u', 'm', 0xE9, '\r', '\n'}));
    EXPECT_EQ(readMonitorMaterialNotes(dir / "SiO2.txt"), notes);
}

TEST(MonitorMaterialFile, OnlyThirtySevenRecordsWithTally666AreAccepted)
{
    TempFolder dir("demoma");
    Bytes good(37 * 40, 0);
    for (std::size_t i = 1; i <= 36; ++i)
        put<std::int32_t>(good, (i - 1) * 40 + 36, static_cast<std::int32_t>(i));
    put<std::int32_t>(good, 36 * 40 + 36, 666);
    put<float>(good, 10 * 40, 77.5f);
    writeBytes(dir / "good", good);
    EXPECT_EQ(readCheckedMonitorMaterial(dir / "good")[10].Value, 77.5f);

    // 630 is 35 * 36 / 2, the right sum for 36 records, so only the number of records can cause
    // the refusal.
    Bytes short36(good.begin(), good.begin() + 36 * 40);
    put<std::int32_t>(short36, 35 * 40 + 36, 630); // a short file whose last tally matches its positions
    Bytes t665 = good, t667 = good;
    put<std::int32_t>(t665, 36 * 40 + 36, 665);
    put<std::int32_t>(t667, 36 * 40 + 36, 667);
    // Record 37 still holds 666 here, so a reader that looked at that record alone would accept
    // the file; the size has to match too.
    Bytes longer = good;
    longer.resize(38 * 40, 0);
    for (const Bytes& bytes : {short36, t665, t667, longer, Bytes(37 * 40 - 1, 0)}) {
        writeBytes(dir / "bad", bytes);
        try {
            readCheckedMonitorMaterial(dir / "bad");
            ADD_FAILURE() << bytes.size();
        } catch (const FileFormatError& e) {
            EXPECT_STREQ(e.what(), kIncompatibleFileMessage);
        }
    }
    // The co-deposition scan reads without the check, never past record 37.
    writeBytes(dir / "long", longer);
    EXPECT_EQ(readMonitorMaterialRecords(dir / "long").size(), 37u);

    const struct
    {
        float value;
        bool flag;
        bool mbar;
    } values[] = {{1.0f, true, true},
                  {0.0f, false, false},
                  {0.5f, false, true},
                  {2.0f, false, true},
                  {-1.0f, false, true}};
    // Among these values the flag is set for 1 alone, while each non-zero one selects mbar: 0.5
    // gives no flag, but mbar.
    for (const auto& v : values) {
        EXPECT_EQ(monitorFlagSet(v.value), v.flag) << v.value;
        EXPECT_EQ(gasUnitIsMbar(v.value), v.mbar) << v.value;
    }
}

// ---- source/sensor ----

namespace {

// Builds a file image whose last record carries lastTally, whatever the number of records. The
// earlier tallies start at 1001, so a reader that compared them with their positions would refuse
// the file. Sample values reach into record 15, so records must be at least 15.
Bytes sourceSensorBytes(std::int32_t lastTally, std::size_t records = 32)
{
    Bytes b(records * 128, 0);
    for (std::size_t i = 1; i < records; ++i)
        put<std::int32_t>(b, (i - 1) * 128 + 124, static_cast<std::int32_t>(1000 + i)); // any tallies
    put<std::int32_t>(b, (records - 1) * 128 + 124, lastTally);
    putText(b, 0 * 128 + SourceSensorOffset::OutputFunction, "SRC 1 Sweep#");
    put<std::int32_t>(b, 2 * 128 + SourceSensorOffset::CruciblePositions, 3);
    put<double>(b, 4 * 128 + SourceSensorOffset::RelayTime, 2.5);
    putText(b, 14 * 128 + SourceSensorOffset::RelayFunction, "Heater");
    return b;
}

} // namespace

TEST(SourceSensorFile, FixedTallyOfRecord32DecidesAlone)
{
    TempFolder dir("ssf");
    const fs::path path = dir / "BOX.ssf";
    writeBytes(path, sourceSensorBytes(496));
    const auto records = readSourceSensorFile(path);
    ASSERT_EQ(records.size(), 32u);
    EXPECT_EQ(records[0].OutputFunction, "SRC 1 Sweep#");
    EXPECT_EQ(records[2].CruciblePositions, 3);
    EXPECT_EQ(records[4].RelayTime, 2.5);
    EXPECT_EQ(records[14].RelayFunction, "Heater");
    EXPECT_EQ(records[5].RecordTally, 1006);

    // The first file has the right size but a wrong tally. The other two end in 496 but hold 31
    // and 33 records; in the longer one, record 32 holds 1032.
    for (const Bytes& bytes :
         {sourceSensorBytes(495), sourceSensorBytes(496, 31), sourceSensorBytes(496, 33)}) {
        writeBytes(path, bytes);
        try {
            readSourceSensorFile(path);
            ADD_FAILURE() << bytes.size();
        } catch (const FileFormatError& e) {
            EXPECT_STREQ(e.what(), kIncompatibleFileMessage);
        }
    }
}

TEST(SourceSensorFile, WriterCutsTextsAndSetsTallies)
{
    namespace O = SourceSensorOffset;
    TempFolder dir("ssf");
    std::vector<TSourceSensorRecord> records(32);
    records[0].OutputFunction = "ABCDEFGHIJKLMNOPQRSTUV"; // 22 characters
    records[0].RelayFunction = "123456789012345678901234567";
    records[0].TimeText = "  01:30";
    records[0].SensorSetting = 2;
    writeSourceSensorFile(dir / "M.ssf", records);
    const Bytes b = readFileBytes(dir / "M.ssf");
    ASSERT_EQ(b.size(), 32u * 128u);
    // The 22 letters are cut to 20 and the 27 digits of the relay text to 24, without an error.
    EXPECT_EQ(textAt(b, O::OutputFunction), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(textAt(b, O::RelayFunction), "123456789012345678901234");
    EXPECT_EQ(textAt(b, O::TimeText), "  01:30");
    EXPECT_EQ(at<std::int32_t>(b, O::SensorSetting), 2);
    // The test never sets a tally; the writer numbers the records itself and puts the sum in the
    // last one.
    EXPECT_EQ(at<std::int32_t>(b, 30 * 128 + O::RecordTally), 31);
    EXPECT_EQ(at<std::int32_t>(b, 31 * 128 + O::RecordTally), 496);
    for (std::size_t i = 0; i < 32; ++i)
        for (std::size_t k : {16u, 17u, 18u, 19u, 44u, 45u, 46u, 47u, 123u})
            EXPECT_EQ(b[i * 128 + k], 0);
}

// Stamping changes one text field of an existing file and returns the text as stored, or nullopt
// when the file is missing or fails the check.
TEST(SourceSensorFile, StampWritesOneRecordAndLeavesFailingFilesAlone)
{
    namespace O = SourceSensorOffset;
    TempFolder dir("ssf");
    const fs::path path = dir / "BOX.ssf";
    const Bytes before = sourceSensorBytes(496);
    writeBytes(path, before);
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 mean January 2026. The single-digit
    // fields show that the stamp is padded with zeros.
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 3;
    t.tm_sec = 9;
    const std::string stamp = uploadStampText(t);
    EXPECT_EQ(stamp, "2026-01-05 07:03:09");
    EXPECT_EQ(currentUploadStampText().size(), 19u);

    EXPECT_EQ(stampSourceSensorFile(path, SourceSensorStamp::IOAssignment, stamp), stamp);
    // The made-up tallies from 1001 upward must survive, so stamping may not renumber the records.
    Bytes expected = before;
    putText(expected, 15 * 128 + O::RelayFunction, stamp);
    EXPECT_EQ(readFileBytes(path), expected); // record 16 only; everything else as read
    EXPECT_EQ(readSourceSensorFile(path)[15].RelayFunction, stamp);

    // The return value is the cut text, 24 of the 28 characters, so the caller learns what the
    // file really holds. This kind of stamp goes to record 17, next to the one in record 16.
    EXPECT_EQ(
        stampSourceSensorFile(path, SourceSensorStamp::SourceSensorConfig, "0123456789012345678901234567"),
        "012345678901234567890123");
    EXPECT_EQ(readSourceSensorFile(path)[16].RelayFunction, "012345678901234567890123");

    const Bytes failing = sourceSensorBytes(495);
    writeBytes(path, failing);
    EXPECT_EQ(stampSourceSensorFile(path, SourceSensorStamp::IOAssignment, stamp), std::nullopt);
    EXPECT_EQ(readFileBytes(path), failing);
    EXPECT_EQ(stampSourceSensorFile(dir / "missing.ssf", SourceSensorStamp::IOAssignment, stamp),
              std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "missing.ssf"));
}

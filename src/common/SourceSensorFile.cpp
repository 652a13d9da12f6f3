/*
 * Converts source/sensor files to and from record structs, with one field table driving both
 * directions. Reading accepts a file only if its size and its last tally are right, and writing
 * sets the tallies itself so that the result passes that check. Stamping reads the file, changes
 * one text and writes everything back without touching the tallies.
 */
#include "common/SourceSensorFile.h"

#include "common/Cp1252.h"
#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/RecordDescription.h"

#include <chrono>

namespace {

namespace Off = SourceSensorOffset;
using R = TSourceSensorRecord;

// Shared by the field table and the cut in stampSourceSensorFile. The two must agree, or the
// returned stamp would differ from the one read back.
constexpr std::size_t kStampCapacity = 24;

// The offsets leave each text one byte more than its capacity: OutputFunction starts at 56 with 20
// characters, and 56 + 21 = 77 is where InputFunction starts.
constexpr RecordField<R> kSourceSensorFields[] = {
    recordField<&R::SourceNo>("SourceNo", Off::SourceNo),
    recordField<&R::CruciblePositions>("CruciblePositions", Off::CruciblePositions),
    recordField<&R::PositionFeedback>("PositionFeedback", Off::PositionFeedback),
    recordField<&R::ControlVoltage>("ControlVoltage", Off::ControlVoltage),
    recordField<&R::SensorSetting>("SensorSetting", Off::SensorSetting),
    recordField<&R::SensorFeedback>("SensorFeedback", Off::SensorFeedback),
    recordField<&R::SensorShutter>("SensorShutter", Off::SensorShutter),
    recordText<&R::TimeText>("TimeText", Off::TimeText, 7),
    recordField<&R::SourceShutter>("SourceShutter", Off::SourceShutter),
    recordField<&R::RelayTime>("RelayTime", Off::RelayTime),
    recordText<&R::OutputFunction>("OutputFunction", Off::OutputFunction, 20),
    recordText<&R::InputFunction>("InputFunction", Off::InputFunction, 20),
    recordText<&R::RelayFunction>("RelayFunction", Off::RelayFunction, kStampCapacity),
    recordField<&R::RecordTally>("RecordTally", Off::RecordTally),
};
constexpr RecordDescription<R> kSourceSensorRecord{kSourceSensorRecordSize, kSourceSensorFields,
                                                   TallyRule::Fixed, &R::RecordTally, kSourceSensorLastTally};
static_assert(fieldsFit(kSourceSensorRecord));

std::string twoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

} // namespace

std::vector<std::uint8_t> encodeSourceSensorRecord(const TSourceSensorRecord& record)
{
    return encodeRecord(kSourceSensorRecord, record);
}

TSourceSensorRecord decodeSourceSensorRecord(std::span<const std::uint8_t> bytes)
{
    return decodeRecord(kSourceSensorRecord, bytes);
}

bool sourceSensorTallyMatches(std::span<const TSourceSensorRecord> records)
{
    // The count is tested first, so a list of the wrong length is refused before its tallies are
    // looked at.
    return records.size() == kSourceSensorRecordCount && recordTalliesMatch(kSourceSensorRecord, records);
}

std::vector<TSourceSensorRecord> readSourceSensorFile(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytes(path, kSourceSensorRecordCount * kSourceSensorRecordSize);
    } catch (const FileFormatError&) {
        // Replaces the reader's own format message, so that a wrong size is reported in the same
        // words as a wrong tally.
        throw FileFormatError(kIncompatibleFileMessage, path.string());
    }
    // Only 32 * 128 = 4096 bytes pass, so the decoder gets whole records.
    if (bytes.size() != kSourceSensorRecordCount * kSourceSensorRecordSize)
        throw FileFormatError(kIncompatibleFileMessage, path.string());
    std::vector<TSourceSensorRecord> records = decodeRecords(kSourceSensorRecord, bytes, path.string());
    if (!sourceSensorTallyMatches(records))
        throw FileFormatError(kIncompatibleFileMessage, path.string());
    return records;
}

// The records are taken by value because the tallies are set in them; the caller's list stays as
// it was.
void writeSourceSensorFile(const std::filesystem::path& path, std::vector<TSourceSensorRecord> records)
{
    if (records.size() != kSourceSensorRecordCount)
        throw StratavueError("A source/sensor file has 32 records.");
    // Overwrites whatever tallies the caller filled in.
    setRecordTallies(kSourceSensorRecord, std::span(records));
    writeFileAtomically(path,
                        encodeRecords(kSourceSensorRecord, std::span<const TSourceSensorRecord>(records)));
}

std::string uploadStampText(const std::tm& t)
{
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give "2024-01". The zero padding
    // keeps the length fixed and makes stamps sort by time as text.
    return std::to_string(t.tm_year + 1900) + "-" + twoDigits(t.tm_mon + 1) + "-" + twoDigits(t.tm_mday) +
           " " + twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min) + ":" + twoDigits(t.tm_sec);
}

std::string currentUploadStampText()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // localtime_r fills this local struct, where localtime would use a buffer shared between
    // threads.
    std::tm local{};
    localtime_r(&now, &local);
    return uploadStampText(local);
}

std::optional<std::string> stampSourceSensorFile(const std::filesystem::path& path, SourceSensorStamp kind,
                                                 const std::string& stamp)
{
    std::vector<TSourceSensorRecord> records;
    try {
        records = readSourceSensorFile(path);
    } catch (const StratavueError&) {
        return std::nullopt;
    }
    const std::size_t record =
        kind == SourceSensorStamp::IOAssignment ? kIOAssignmentStampRecord : kSourceSensorConfigStampRecord;
    // The stamp as the field holds it, so that the kept value compares equal with what is read back.
    const std::string stored = cp1252ToUtf8(utf8ToCp1252(stamp).substr(0, kStampCapacity));
    // The cut above is made in Windows-1252, where a character is one byte; cutting the UTF-8 text
    // could split a character. Record numbers are 1-based, so record 16 is at index 15.
    records[record - 1].RelayFunction = stored;
    // The other records are rewritten as read, tallies included. A failed write leaves the old file
    // and no stamp to keep.
    try {
        // Encodes directly and not through writeSourceSensorFile, which would set the tallies
        // anew.
        writeFileAtomically(
            path, encodeRecords(kSourceSensorRecord, std::span<const TSourceSensorRecord>(records)));
    } catch (const FileIoError&) {
        return std::nullopt;
    }
    return stored;
}

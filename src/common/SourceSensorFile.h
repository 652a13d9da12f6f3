#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A source/sensor file (DEMOMA/demoms/<machine>.ssf): exactly 32 records of 128 bytes, no header,
// holding the controller's output, input and relay functions and the settings of the sources,
// crystal sensors and optical-monitor relay. Records 1 to 31 store their position as tally; the
// check looks at record 32 only, which must hold 496.

inline constexpr std::size_t kSourceSensorRecordSize = 128;
inline constexpr std::size_t kSourceSensorRecordCount = 32;
inline constexpr std::int32_t kSourceSensorLastTally = 496;
// Relay-function records of the two upload stamps (1-based).
inline constexpr std::size_t kIOAssignmentStampRecord = 16;
inline constexpr std::size_t kSourceSensorConfigStampRecord = 17;

struct TSourceSensorRecord
{
    std::int32_t SourceNo = 0;          // +0, records 1 to 6
    std::int32_t CruciblePositions = 0; // +4, index of "1", "4", "8", "16", "32", "64"
    std::int32_t PositionFeedback = 0;  // +8
    std::int32_t ControlVoltage = 0;    // +12, index of "10", "5", "2.5"
    std::int32_t SensorSetting = 0;     // +20, meaning by record
    std::int32_t SensorFeedback = 0;    // +24
    std::int32_t SensorShutter = 0;     // +28
    std::string TimeText;               // +32, string[7], "  mm:ss"
    std::int32_t SourceShutter = 0;     // +40
    double RelayTime = 0.0;             // +48, seconds
    std::string OutputFunction;         // +56, string[20]
    std::string InputFunction;          // +77, string[20]
    std::string RelayFunction;          // +98, string[24]; records 16 and 17 the upload stamps
    std::int32_t RecordTally = 0;       // +124
};

namespace SourceSensorOffset {
inline constexpr std::size_t SourceNo = 0;
inline constexpr std::size_t CruciblePositions = 4;
inline constexpr std::size_t PositionFeedback = 8;
inline constexpr std::size_t ControlVoltage = 12;
inline constexpr std::size_t SensorSetting = 20;
inline constexpr std::size_t SensorFeedback = 24;
inline constexpr std::size_t SensorShutter = 28;
inline constexpr std::size_t TimeText = 32;
inline constexpr std::size_t SourceShutter = 40;
inline constexpr std::size_t RelayTime = 48;
inline constexpr std::size_t OutputFunction = 56;
inline constexpr std::size_t InputFunction = 77;
inline constexpr std::size_t RelayFunction = 98;
inline constexpr std::size_t RecordTally = 124;
} // namespace SourceSensorOffset

std::vector<std::uint8_t> encodeSourceSensorRecord(const TSourceSensorRecord& record);
// Throws TruncatedRecord when fewer than 128 bytes are given.
TSourceSensorRecord decodeSourceSensorRecord(std::span<const std::uint8_t> bytes);

// True when there are 32 records and record 32 holds 496 (records 1 to 31 are not examined).
bool sourceSensorTallyMatches(std::span<const TSourceSensorRecord> records);

// Reads and checks a file: exactly 32 records and 496 in record 32, else FileFormatError with the
// system's compatibility message. Throws FileIoError when the file cannot be read.
std::vector<TSourceSensorRecord> readSourceSensorFile(const std::filesystem::path& path);

// Writes the 32 records with their tallies (1 to 31, then 496), replacing the file atomically;
// texts longer than their fields are cut. Throws StratavueError for any other number of records.
void writeSourceSensorFile(const std::filesystem::path& path, std::vector<TSourceSensorRecord> records);

// Which upload a stamp records.
enum class SourceSensorStamp
{
    IOAssignment = 1,       // record 16
    SourceSensorConfig = 2, // record 17
};

// The stamp text "yyyy-MM-dd hh:mm:ss" (19 characters) of a local time.
std::string uploadStampText(const std::tm& localTime);
// The stamp text of the current local time.
std::string currentUploadStampText();

// Writes `stamp` (cut to 24 characters) into the relay function of record 16 or 17 and rewrites the
// file with the other records as read. Returns the stamp stored, which the caller keeps as its
// file stamp; returns nothing and leaves the file untouched when it is missing, cannot be read or
// fails the check.
std::optional<std::string> stampSourceSensorFile(const std::filesystem::path& path, SourceSensorStamp kind,
                                                 const std::string& stamp);

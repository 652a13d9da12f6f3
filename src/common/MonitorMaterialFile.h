#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct DataFolders;

// A monitor material file (DEMOMA/<material>, no extension): exactly 37 records of 40 bytes, no
// header. Records 1 to 36 store their position as tally, record 37 the sum 666. Each material has a
// plain-text notes file DEMOMA/demoms/<material>.txt.

inline constexpr std::size_t kMonitorMaterialRecordSize = 40;
inline constexpr std::size_t kMonitorMaterialRecordCount = 37;
inline constexpr std::int32_t kMonitorMaterialLastTally = 666;

struct TDMMaterialRecord
{
    float Value = 0.0f;           // +0, the record's value; flags are 1.0 (set) or 0.0
    std::string ShortText;        // +4, string[7]: records 1 to 7, a time "  mm:ss"
    std::string LongText;         // +12, string[20]: records 1 to 4 sensor roles, 5 to 8 toolings
    std::int32_t RecordTally = 0; // +36
};

namespace MonitorMaterialOffset {
inline constexpr std::size_t Value = 0;
inline constexpr std::size_t ShortText = 4;
inline constexpr std::size_t LongText = 12;
inline constexpr std::size_t RecordTally = 36;
} // namespace MonitorMaterialOffset

// The value of a record as the material editor knows it. Flags (sensor use, gas unit) have no range.
struct MonitorMaterialValue
{
    int record = 0; // 1-based
    const char* label = "";
    const char* unit = "";
    bool ranged = true;
    double minimum = 0.0;
    double maximum = 0.0;
    double newMaterial = 0.0; // the value a new material gets
};

// Records 1 to 36 in order.
extern const std::array<MonitorMaterialValue, 36> kMonitorMaterialValues;

// Records whose value is a flag of crystal sensor 1 to 4: used for thickness, used for rate.
inline constexpr int kThicknessSensorRecord = 17; // 17 to 20
inline constexpr int kRateSensorRecord = 30;      // 30 to 33
inline constexpr int kGasUnitRecord = 34;
// The time text and notes line a new material starts with.
inline constexpr const char* kNewMaterialTime = "  00:00";
inline constexpr const char* kNewMaterialNotes = "Notes:";

// A sensor flag is set only when it holds exactly 1.0 (0.5 or 2.0 read as clear).
inline bool monitorFlagSet(float value)
{
    return value == 1.0f;
}
// Record 34: 0.0 is sccm, any other value mbar.
inline bool gasUnitIsMbar(float value)
{
    return value != 0.0f;
}

// The 37 records of a new material: the editor's defaults, times "  00:00", no co-deposition
// roles, toolings "100.0", tallies set.
std::vector<TDMMaterialRecord> newMonitorMaterialRecords();

std::vector<std::uint8_t> encodeMonitorMaterialRecord(const TDMMaterialRecord& record);
// Throws TruncatedRecord when fewer than 40 bytes are given.
TDMMaterialRecord decodeMonitorMaterialRecord(std::span<const std::uint8_t> bytes);

// The material file and notes file of a material in the data folders.
std::filesystem::path monitorMaterialPath(const DataFolders& folders, const std::string& material);
std::filesystem::path monitorMaterialNotesPath(const DataFolders& folders, const std::string& material);

// Reads the records of a material without the tally check (the co-deposition scans): at most 37,
// never past them. Throws FileIoError, or FileFormatError when the length is not a whole number of
// records.
std::vector<TDMMaterialRecord> readMonitorMaterialRecords(const std::filesystem::path& path);
// Reads a material for use: exactly 37 records whose record 37 holds 666, else FileFormatError
// with the system's compatibility message. Nothing of an earlier read survives.
std::vector<TDMMaterialRecord> readCheckedMonitorMaterial(const std::filesystem::path& path);
// True when the records are 37 and record 37 holds 666.
bool monitorMaterialTallyMatches(std::span<const TDMMaterialRecord> records);

// Writes the 37 records, tallies set, replacing the file atomically. Throws StratavueError for any
// other number of records, FileIoError when the file cannot be written.
void writeMonitorMaterial(const std::filesystem::path& path, std::vector<TDMMaterialRecord> records);

// The notes file: plain text lines (Windows-1252, CR LF; LF alone is read too).
std::vector<std::string> readMonitorMaterialNotes(const std::filesystem::path& path);
void writeMonitorMaterialNotes(const std::filesystem::path& path, std::span<const std::string> lines);

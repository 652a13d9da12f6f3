#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// A machine configuration file (MACDAT/<name>, no extension): records of 176 bytes, no file
// header. Record i carries header item i (items 1 to 5 are used), source row i and chip row i.
// Item 2's value is the number of source rows + 1, item 3's the number of chip rows + 1. A file
// holds max(10, sources + 1, chips + 1) records; records 1 to n-1 store their position as tally,
// record n the sum 1 + ... + (n-1) (checked against the number of records read).

inline constexpr std::size_t kMachineConfigRecordSize = 176;
inline constexpr std::size_t kMachineConfigMinRecords = 10;
// Most records a reader takes; a longer file is refused unread.
inline constexpr std::size_t kMachineConfigMaxRecords = 260;
// The line colour of an empty source row and of a new first source ($00BBGGRR).
inline constexpr std::int32_t kEmptySourceLineColor = 0xFFFFFF;
inline constexpr std::int32_t kNewSourceLineColor = 0x008080;

struct TMachineConfigRecord
{
    std::string ItemText;              // +0, string[12]
    double ItemValue = 0.0;            // +16
    std::string SourceName;            // +24, string[12]
    std::string SourceMaterial;        // +37, string[12]
    std::int32_t LineColor = 0;        // +52, $00BBGGRR
    double CrystalToolingFactor = 0.0; // +56
    double OpticalToolingFactor = 0.0; // +64
    std::string ChipName;              // +72, string[12]
    std::string ChipSubstrate;         // +85, string[12]
    std::string ChipFinish;            // +98, string[16]
    std::string ChipMeasurement;       // +115, string[12]
    std::int32_t RecordTally = 0;      // +168
};

namespace MachineConfigOffset {
inline constexpr std::size_t ItemText = 0;
inline constexpr std::size_t ItemValue = 16;
inline constexpr std::size_t SourceName = 24;
inline constexpr std::size_t SourceMaterial = 37;
inline constexpr std::size_t LineColor = 52;
inline constexpr std::size_t CrystalToolingFactor = 56;
inline constexpr std::size_t OpticalToolingFactor = 64;
inline constexpr std::size_t ChipName = 72;
inline constexpr std::size_t ChipSubstrate = 85;
inline constexpr std::size_t ChipFinish = 98;
inline constexpr std::size_t ChipMeasurement = 115;
inline constexpr std::size_t RecordTally = 168;
} // namespace MachineConfigOffset

struct MachineSource
{
    std::string name;
    std::string material; // a material file name of MATDAT
    std::int32_t lineColor = kEmptySourceLineColor;
    double crystalToolingFactor = 0.0;
    double opticalToolingFactor = 0.0;
};

struct MachineChip
{
    std::string name;
    std::string substrate;   // a file name of SUBDAT
    std::string finish;      // "Polish/Ground", "Polish/Polish" or "Polish/Polish/AR"
    std::string measurement; // "Reflection" or "Transmission"
};

// What a configuration file says, header items and complete rows.
struct MachineConfigData
{
    std::string crystalMonitor = "Yes"; // item 1 text, "Yes" or "No"
    std::string opticalMonitor = "Yes"; // item 2 text
    std::string medium = "AIR";         // item 3 text, a file name of SUBDAT
    std::string polarization = "Ave";   // item 4 text, "Ave", "S" or "P"
    double angleOfIncidence = 0.0;      // item 1 value [deg]
    double monochromatorMin = 400.0;    // item 4 value [nm]
    double monochromatorMax = 900.0;    // item 5 value [nm]
    std::vector<MachineSource> sources;
    std::vector<MachineChip> chips;
};

std::vector<std::uint8_t> encodeMachineConfigRecord(const TMachineConfigRecord& record);
// Throws TruncatedRecord when fewer than 176 bytes are given.
TMachineConfigRecord decodeMachineConfigRecord(std::span<const std::uint8_t> bytes);

// The message every checking reader shows for a file it refuses.
std::string machineConfigIncompatibleMessage(const std::string& name);

// Splits and decodes a whole file without checking the tally. A file with no records, with more
// than 260 or with a length that is not a multiple of 176 throws FileFormatError with
// machineConfigIncompatibleMessage(name).
std::vector<TMachineConfigRecord> decodeMachineConfigRecords(std::span<const std::uint8_t> bytes,
                                                             const std::string& name = {});
// Position tally: the last record holds 1 + ... + (n-1).
bool machineConfigTallyMatches(std::span<const TMachineConfigRecord> records);

// Reads a file without checking the tally (the save clean-up, delete dialog, pickers, file manager).
// Throws FileIoError, or FileFormatError as decodeMachineConfigRecords; the message names the
// file by its name without folder.
std::vector<TMachineConfigRecord> readMachineConfigRecords(const std::filesystem::path& path);
// Reads a file and checks its tally; a mismatch throws FileFormatError with the same message.
std::vector<TMachineConfigRecord> readCheckedMachineConfigRecords(const std::filesystem::path& path);

// Rows of the source (item 2) or chip (item 3) table: round(ItemValue) - 1, bounded to the records
// present before rounding; 0 for a file too short to hold the item or a value that is not finite.
std::size_t machineSourceRowCount(std::span<const TMachineConfigRecord> records);
std::size_t machineChipRowCount(std::span<const TMachineConfigRecord> records);
// The source materials of rows 1 to the source row count, in record order.
std::vector<std::string> machineConfigSourceMaterials(std::span<const TMachineConfigRecord> records);
// The chip substrates of rows 1 to the chip row count, in record order.
std::vector<std::string> machineConfigChipSubstrates(std::span<const TMachineConfigRecord> records);

// Builds the records of a configuration: max(10, sources + 1, chips + 1) records, rows beyond
// their counts empty (line colour $FFFFFF), tallies set. Throws StratavueError when more than 260
// records would be needed.
std::vector<TMachineConfigRecord> assembleMachineConfigRecords(const MachineConfigData& data);
// The configuration of a file's records (rows bounded as machineSourceRowCount).
MachineConfigData machineConfigFromRecords(std::span<const TMachineConfigRecord> records);

// Writes through a temporary file renamed over the target; a read-only target is not overwritten.
// Throws FileIoError.
void writeMachineConfigRecords(const std::filesystem::path& path,
                               std::span<const TMachineConfigRecord> records);

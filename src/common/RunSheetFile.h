#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A run sheet file (.rst): records of 368 bytes, no file header. Record i carries header item i
// (records 1 to 9) and layer i (records 1 to the layer count); there are max(layer count, 9)
// records. Every record but the last stores its 1-based position as tally, the last the sum of
// the others.

inline constexpr std::size_t kRunSheetRecordSize = 368;
inline constexpr std::size_t kRunSheetHeaderItems = 9;
// Most records a run sheet holds (the size of the read and write buffers); a longer file is
// refused unread.
inline constexpr std::size_t kRunSheetMaxRecords = 5000;

// One 368-byte record, field by field. Texts are UTF-8 in memory; capacities in characters.
struct TRunSheetRecord
{
    std::string HeaderText;         // +0, string[255]
    std::string OpticalChip;        // +256, string[12]
    std::string ChipSubstrate;      // +269, string[12]
    double MonitorWavelength = 0.0; // +288, nm
    std::string Cutoff;             // +296, string[20]
    double OMGain = 0.0;            // +320
    std::string XtalChange;         // +328, string[3]
    std::int16_t Crucible = 0;      // +332
    std::int16_t Sweep = 0;         // +334
    std::int16_t Crucible2 = 0;     // +336
    std::int16_t Crucible3 = 0;     // +338
    std::int32_t RecordTally = 0;   // +340
    std::string XtalChange2;        // +344, string[3]
    std::string XtalChange3;        // +348, string[3]
    std::int16_t Sweep2 = 0;        // +352
    std::int16_t Sweep3 = 0;        // +354
    std::int16_t IADPower = 0;      // +356
    std::string ScalingFactor;      // +358, string[5]
};

namespace RunSheetOffset {
inline constexpr std::size_t HeaderText = 0;
inline constexpr std::size_t OpticalChip = 256;
inline constexpr std::size_t ChipSubstrate = 269;
inline constexpr std::size_t MonitorWavelength = 288;
inline constexpr std::size_t Cutoff = 296;
inline constexpr std::size_t OMGain = 320;
inline constexpr std::size_t XtalChange = 328;
inline constexpr std::size_t Crucible = 332;
inline constexpr std::size_t Sweep = 334;
inline constexpr std::size_t Crucible2 = 336;
inline constexpr std::size_t Crucible3 = 338;
inline constexpr std::size_t RecordTally = 340;
inline constexpr std::size_t XtalChange2 = 344;
inline constexpr std::size_t XtalChange3 = 348;
inline constexpr std::size_t Sweep2 = 352;
inline constexpr std::size_t Sweep3 = 354;
inline constexpr std::size_t IADPower = 356;
inline constexpr std::size_t ScalingFactor = 358;
} // namespace RunSheetOffset

// Pocket, crystal change and sweep pattern of a second or third co-deposited material.
struct RunSheetCoDeposition
{
    int crucible = 0;
    std::string xtalChange; // "Yes" or "No"
    int sweep = 0;
};

// What a run sheet stores of one layer (row i of the run sheet's grids, deposition order).
struct RunSheetLayer
{
    std::string opticalChip;
    std::string chipSubstrate;
    double monitorWavelengthNm = 0.0;
    std::string cutoff;
    double omGain = 0.0;
    std::string xtalChange; // "Yes" or "No"
    int crucible = 0;
    int sweep = 0;
    int iadPower = 0;
    // Set only for a layer that names a second (third) material; otherwise its fields stay zero.
    std::optional<RunSheetCoDeposition> second;
    std::optional<RunSheetCoDeposition> third;
};

// The whole content of a run sheet as the run sheet window hands it over for saving.
struct RunSheetData
{
    std::string designName;  // without extension
    std::string machineName; // machine configuration
    std::string saveDate;    // short date format of the computer
    std::string saveTime;    // time format of the computer
    std::string runSheetName;
    std::string tsc1Seconds = "5"; // termination signal change windows, decimal text
    std::string tsc2Seconds = "10";
    std::string tsc3Seconds = "15";
    std::string offsetPercentText; // scaling factors as the window shows them, e.g. "-2.5"
    std::string shiftPercentText;
    std::string pShiftPercentText;
    std::vector<RunSheetLayer> layers;
};

// Encodes one record to its 368 bytes (unused bytes zero). Texts longer than a field are cut;
// an integer value outside 16 bits throws StratavueError.
std::vector<std::uint8_t> encodeRunSheetRecord(const TRunSheetRecord& record);
// Decodes one record; throws TruncatedRecord when fewer than 368 bytes are given.
TRunSheetRecord decodeRunSheetRecord(std::span<const std::uint8_t> bytes);

// The text stored for a scaling factor: unchanged when it fits the 5-character field, otherwise
// the number rounded to as many decimals as fit ("-12.75" -> "-12.8"). A longer text that is not
// a number is cut; a number whose integer part alone does not fit throws StratavueError.
std::string fitScalingFactorText(std::string_view text);

// Builds the max(layer count, 9) records of a run sheet with header items, layers and tallies.
std::vector<TRunSheetRecord> assembleRunSheetRecords(const RunSheetData& data);

// Sets the stored tallies: record k holds k, the last record the sum 1 + ... + (n-1).
void setRunSheetTallies(std::vector<TRunSheetRecord>& records);
// True when the last record's tally equals the sum of the tallies stored in the others.
bool runSheetTallyMatches(std::span<const TRunSheetRecord> records);

// Writes the records through a temporary file renamed over the target, so a failed write leaves
// the old file intact. A read-only target is not overwritten. Throws FileIoError.
void writeRunSheetRecords(const std::filesystem::path& path, std::span<const TRunSheetRecord> records);
// Assembles and writes a run sheet; returns the records written.
std::vector<TRunSheetRecord> writeRunSheetFile(const std::filesystem::path& path, const RunSheetData& data);

// Reads every record without checking the tallies (the run-sheet reference scan, the file manager).
// Throws FileIoError (also for anything but a regular file), or FileFormatError when the length is
// not a whole number of records or exceeds kRunSheetMaxRecords.
std::vector<TRunSheetRecord> readRunSheetRecords(const std::filesystem::path& path);

// Reads and checks a run sheet: at least 9 records and matching tallies, a layer count (record 3)
// within the records, whole numbers of seconds in records 7 to 9, numbers or empty texts as
// scaling factors and finite monitor wavelengths and gains, else FileFormatError with the system's
// compatibility message. Layers are taken from records 1 to the layer count of record 3;
// co-deposition entries are set where a pocket is stored.
RunSheetData readRunSheetFile(const std::filesystem::path& path);

// A scaling factor text as readers take it: empty gives 0; throws FileFormatError when not a number.
double runSheetScalingFactor(std::string_view text);

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The optical-monitor error analysis file (.mea): one 24-byte little-endian record per layer of
// the run sheet, back to back without a header. Only the two results of each layer are kept; the
// thicknesses are recomputed from the grid when the file is opened.
struct TErrorAnalysisRecord
{
    double DeltaThickness = 0; // nm; an empty cell is stored as 0
    double SignalToNoise = 0;  // dB; an empty cell is stored as 0
    std::int32_t RecordTally = 0;

    // Both results 0: a layer without results (the test never reached it). A simulated layer
    // always has a signal-to-noise ratio (80 dB without noise), so a real result is never 0 and 0.
    bool holdsNoResult() const { return DeltaThickness == 0.0 && SignalToNoise == 0.0; }
};

inline constexpr std::size_t kErrorAnalysisRecordSize = 24;

namespace ErrorAnalysisOffset {
inline constexpr std::size_t DeltaThickness = 0;
inline constexpr std::size_t SignalToNoise = 8;
inline constexpr std::size_t RecordTally = 16; // bytes 20..23 are reserved, written as zero
} // namespace ErrorAnalysisOffset

std::vector<std::uint8_t> encodeErrorAnalysisRecords(std::vector<TErrorAnalysisRecord> records);

// Reads every record of the file. A length that is not a whole number of records, or tallies that
// do not add up (the last record holds the sum of the tallies stored before it), throw
// FileFormatError with the incompatible-file message; FileIoError when the file cannot be read.
// An empty file gives no records.
std::vector<TErrorAnalysisRecord> readErrorAnalysisFile(const std::filesystem::path& path);

// Writes the records with their tallies set (record k holds k, the last one the sum; a single
// record holds 0), atomically: a failed write leaves the old file as it was.
void writeErrorAnalysisFile(const std::filesystem::path& path, std::vector<TErrorAnalysisRecord> records);

// The path with the files' extension ".mea" added when it has another or none (a name typed
// without it), so that the open dialog's filter lists the file.
std::filesystem::path withErrorAnalysisExtension(std::filesystem::path path);

// The message that refuses a file whose record count is not the loaded run sheet's layer count.
std::string errorAnalysisCountMismatchMessage(std::size_t fileRecords, std::size_t runSheetLayers);

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A measured-curve file (.msd): records of 40 bytes, no file header and no tally. Record i holds
// curve point i, a turning-point entry and header item i. Records beyond the curve carry a
// wavelength of 0, which no curve point has, so readers skip them.

inline constexpr std::size_t kSpectralDataRecordSize = 40;
inline constexpr std::size_t kSpectralDataMinRecords = 14;
// Most records a reader accepts: far more points than any measured spectrum has; a longer file is
// refused unread.
inline constexpr std::size_t kSpectralDataMaxRecords = 1000000;

// One 40-byte record, field by field.
struct TSpectralDataRecord
{
    double CurveLambda = 0.0;  // +0, nm
    double CurveValue = 0.0;   // +8, %
    double TurningPoint = 0.0; // +16
    std::string HeaderText;    // +24, string[12], UTF-8 in memory
};

namespace SpectralDataOffset {
inline constexpr std::size_t CurveLambda = 0;
inline constexpr std::size_t CurveValue = 8;
inline constexpr std::size_t TurningPoint = 16;
inline constexpr std::size_t HeaderText = 24;
} // namespace SpectralDataOffset

struct CurvePoint
{
    double wavelengthNm = 0.0;
    double valuePercent = 0.0;
    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// Which page of the material manager the curve belongs to; None stores an empty item.
enum class MeasuredQuantity
{
    None,
    Transmittance,
    Reflectance
};

// A measured curve with its turning points and the conditions of the measurement.
struct MeasuredCurve
{
    std::vector<CurvePoint> curve;
    std::vector<CurvePoint> turningPoints;
    MeasuredQuantity quantity = MeasuredQuantity::None;
    std::string substrateName;
    bool matchExtrema = false;
    bool highIndexOnLowIndex = false;
    std::string angleText;        // angle of incidence as the page shows it
    std::string polarizationText; // an item of the polarization list
    std::string fileName;         // without folder, with extension
};

std::vector<std::uint8_t> encodeSpectralDataRecord(const TSpectralDataRecord& record);
// Throws TruncatedRecord when fewer than 40 bytes are given.
TSpectralDataRecord decodeSpectralDataRecord(std::span<const std::uint8_t> bytes);

// The file name pieces of 12 characters stored from record 10 on: up to 5 pieces; a name longer
// than 60 characters is stored as one piece, its first 12 characters.
std::vector<std::string> fileNamePieces(std::string_view fileName);

// Builds the records: n = max(curve points, 14, 2 x turning points), so every turning point fits.
std::vector<TSpectralDataRecord> assembleSpectralDataRecords(const MeasuredCurve& curve);

// Writes the records through a temporary file renamed over the target, so a failed write leaves
// the old file intact. A read-only target is not overwritten. Throws FileIoError.
void writeSpectralDataRecords(const std::filesystem::path& path,
                              std::span<const TSpectralDataRecord> records);
// Assembles and writes a measured curve; returns the records written.
std::vector<TSpectralDataRecord> writeMeasuredCurveFile(const std::filesystem::path& path,
                                                        const MeasuredCurve& curve);

// Reads every record. Throws FileIoError (also for anything but a regular file), or
// FileFormatError for a length that is not a whole number of records or exceeds
// kSpectralDataMaxRecords.
std::vector<TSpectralDataRecord> readSpectralDataRecords(const std::filesystem::path& path);

// Reads and checks a measured curve, else FileFormatError with the system's compatibility message:
// record 1 must hold the record count, record 2 a count u of turning points that fits the records
// (2u at most), record 9 the count of name pieces that follow it; every curve point and turning
// point needs a finite positive wavelength and a finite value. Records with a wavelength of 0 are
// not curve points.
MeasuredCurve readMeasuredCurveFile(const std::filesystem::path& path);
// The same from records already read (the path only names the file in the error).
MeasuredCurve decodeMeasuredCurve(std::span<const TSpectralDataRecord> records,
                                  const std::filesystem::path& path = {});

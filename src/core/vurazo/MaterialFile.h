#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// One 96-byte record of a library entry file (a coating material in DATA/MATDAT/, a substrate or
// medium in DATA/SUBDAT/). One record per point of the entry's n,k table; records 1 and 2 also
// carry the entry's header, the leading records the model coefficients.
struct TMaterialRecord
{
    double Lambda = 0.0;      // wavelength of the table point [nm]
    double N = 0.0;           // refractive index at Lambda
    double K = 0.0;           // extinction coefficient at Lambda
    double LambdaLimit = 0.0; // record 1: shortest, record 2: longest valid wavelength [nm]
    std::int16_t NModelA = 0; // record 1: first index F; record 2: last index T
    std::int16_t NModelB = 0; // record 1: numerator degree p; record 2: model kind
    double NCoef = 0.0;
    std::int16_t KModelA = 0;
    std::int16_t KModelB = 0;
    double KCoef = 0.0;
    std::string SavedStamp;       // UTF-8; record 1 the save date, record 2 the save time
    std::int32_t RecordTally = 0; // own position; the last record the sum 1 + ... + (N-1)
};

inline constexpr std::size_t kMaterialRecordSize = 96;
inline constexpr std::size_t kMinMaterialRecords = 2;
inline constexpr std::size_t kMaxMaterialRecords = 500;
inline constexpr std::size_t kSavedStampCapacity = 20;
inline constexpr int kMaxCoefficientIndex = 50;

// Dispersion model of one quantity (n or k), applied to the wavelength in micrometres.
enum MaterialModelKind : std::int16_t
{
    kRationalModel = 0,
    kPolynomialModel = 1,
    kLinearModel = 2
};

struct DispersionModel
{
    int firstIndex = 0;      // F: 0 with a constant term, 1 without
    int numeratorDegree = 0; // p
    int lastIndex = 0;       // T = p + denominator degree (rational), the degree (polynomial)
    int kind = kRationalModel;
    std::array<double, kMaxCoefficientIndex + 1> coef{};
};

// The content of an entry file in the terms of the library: table, validity range, both models.
struct MaterialEntry
{
    std::vector<double> lambdaNm;
    std::vector<double> n;
    std::vector<double> k;
    double lambdaMinNm = 0.0;
    double lambdaMaxNm = 0.0;
    DispersionModel nModel;
    DispersionModel kModel;
    std::string dateText; // stored in record 1 (at most 20 characters)
    std::string timeText; // stored in record 2
};

TMaterialRecord decodeMaterialRecord(std::span<const std::uint8_t> record);
std::vector<std::uint8_t> encodeMaterialRecord(const TMaterialRecord& record);

// The file check: 2 to 500 records, the last tally equal to 1 + 2 + ... + (N-1), and model
// headers that stay inside the 51 coefficients.
bool materialRecordsPassCheck(const std::vector<TMaterialRecord>& records);

struct MaterialFileContents
{
    bool passesCheck = false;
    std::vector<TMaterialRecord> records; // empty when the file fails its check
};

// Reads and checks an entry file. A file whose length is not a whole number of records, or that
// fails materialRecordsPassCheck, comes back with passesCheck false. Throws FileIoError when the
// file cannot be opened or read.
MaterialFileContents readMaterialFile(const std::filesystem::path& path);

// Writes the records as given through the atomic save. Throws FileIoError.
void writeMaterialFile(const std::filesystem::path& path, const std::vector<TMaterialRecord>& records);

// Builds the records of an entry: one per table point with header, coefficients and tallies
// placed as the library stores them. Throws StratavueError when the table is empty or its three
// columns differ in length.
std::vector<TMaterialRecord> buildMaterialRecords(const MaterialEntry& entry);

// Reads an entry back from checked records: table, range, headers and coefficients.
MaterialEntry materialEntryFromRecords(const std::vector<TMaterialRecord>& records);

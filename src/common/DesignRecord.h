#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// One layer group of a design record (first or second side).
struct DesignLayerFields
{
    std::int32_t number = 0;
    std::string material; // file name in the material folder, at most 12 characters
    double n = 0.0;
    double k = 0.0;
    double phase = 0.0;    // deg
    double physical = 0.0; // nm
    double fwot = 0.0;     // full-wave optical thickness
    std::string optim;     // "Yes" or "No"

    friend bool operator==(const DesignLayerFields&, const DesignLayerFields&) = default;
};

// The target group of a design record.
struct DesignTargetFields
{
    double lambda = 0.0;
    double aoi = 0.0;
    std::string type;  // at most 5 characters
    std::string polar; // at most 3 characters
    double value = 0.0;
    double toler = 0.0;
    double weight = 0.0;

    friend bool operator==(const DesignTargetFields&, const DesignTargetFields&) = default;
};

// One 520-byte record of a design file. Record i carries the i-th design parameter, the i-th layer
// of each side and the i-th target side by side. Texts are UTF-8 in memory and Windows-1252 in
// the file; a text longer than its field is cut when it is encoded.
struct TDesignRecord
{
    static constexpr std::size_t kSize = 520;

    // Field offsets and string capacities within the record.
    static constexpr std::size_t kDesignParam = 0;
    static constexpr std::size_t kDesignInt = 16;
    static constexpr std::size_t kCoatedSides = 20;
    static constexpr std::size_t kDesignText = 28;
    static constexpr std::size_t kDesignTextCapacity = 255;
    static constexpr std::size_t kFormulaFS = 284;
    static constexpr std::size_t kFormulaSS = 297;
    static constexpr std::size_t kNameCapacity = 12;
    // Field offsets of the two layer groups (the groups are padded differently).
    struct LayerOffsets
    {
        std::size_t number, material, n, k, phase, physical, fwot, optim;
    };
    static constexpr LayerOffsets kLayerFS{312, 316, 336, 344, 352, 360, 368, 376};
    static constexpr LayerOffsets kLayerSS{380, 384, 400, 408, 416, 424, 432, 440};
    static constexpr std::size_t kOptimCapacity = 3;
    static constexpr std::size_t kTargetLambda = 448;
    static constexpr std::size_t kTargetAoi = 456;
    static constexpr std::size_t kTargetType = 464;
    static constexpr std::size_t kTargetTypeCapacity = 5;
    static constexpr std::size_t kTargetPolar = 470;
    static constexpr std::size_t kTargetPolarCapacity = 3;
    static constexpr std::size_t kTargetValue = 480;
    static constexpr std::size_t kTargetToler = 488;
    static constexpr std::size_t kTargetWeight = 496;
    static constexpr std::size_t kRecordTally = 512;

    double designParam = 0.0;
    std::int32_t designInt = 0;
    // Record 1 only: the number of coated sides the design was saved with, 1 or 2, where its
    // second-side layers would give the other count; otherwise 0 (the field is reserved and zero
    // in the format, and in every file written before the count was stored).
    std::int32_t coatedSides = 0;
    std::string designText;
    std::string formulaFS;
    std::string formulaSS;
    DesignLayerFields layerFS;
    DesignLayerFields layerSS;
    DesignTargetFields target;
    std::int32_t recordTally = 0;

    // Reads the fields of one record; throws TruncatedRecord when the bytes are fewer than 520.
    static TDesignRecord decode(std::span<const std::uint8_t> bytes);
    // The 520 bytes of the record; padding and reserved fields are zero.
    std::vector<std::uint8_t> encode() const;

    friend bool operator==(const TDesignRecord&, const TDesignRecord&) = default;
};

// The design file extension.
inline constexpr const char* kDesignFileExtension = ".svu";

// Most records a reader accepts (the size of the original record buffers).
inline constexpr int kMaxDesignRecords = 10000;

// Records 1..N of a design file (element 0 is record 1).
using DesignRecords = std::vector<TDesignRecord>;

// The bytes of a whole design file.
std::vector<std::uint8_t> encodeDesignRecords(const DesignRecords& records);
// Splits and decodes a whole file; throws FileFormatError when its length is not a whole number
// of records.
DesignRecords decodeDesignRecords(std::span<const std::uint8_t> bytes,
                                  const std::string& pathForMessage = {});
// The coated sides a design opens with: what record 1 stores, or for a file that does not say,
// 2 when it holds second-side layers and 1 otherwise.
int designCoatedSides(const DesignRecords& records);
// The sides a design without a stored side count has: 2 when it holds second-side layers.
int sidesBySecondSideLayers(int secondSideLayerCount);
// Sets the tallies: i in records 1..N-1, 1 + ... + (N-1) in record N.
void setDesignRecordTallies(DesignRecords& records);
// The stored-tally check: the tallies of records 1..n-1 sum to the tally of record n.
bool designRecordTalliesMatch(const DesignRecords& records);

// Writes the records as a design file: clears the read-only attribute of an existing file, then
// saves through the atomic write; the file is left writable. Throws FileIoError.
void writeDesignFile(const std::filesystem::path& path, const DesignRecords& records);
// Reads every record of a design file without any check of tallies or counts (the read-back
// after a save). Throws FileIoError, and FileFormatError when the length is not a whole number
// of records.
DesignRecords readDesignRecords(const std::filesystem::path& path);

/*
 * Creates, reads and writes the fixed set of 37 records that describes a monitor material,
 * together with its plain-text notes. A value table supplies the defaults of a new material, and
 * one record description drives encoding, decoding and tallies. There are two ways to read: a
 * lenient one that takes fewer records and ignores the tally, and a checked one that demands the
 * exact size and a matching tally. Writing sets the tallies itself, so what it stores passes the
 * checked read.
 */
#include "common/MonitorMaterialFile.h"

#include "common/Cp1252.h"
#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/RecordDescription.h"

namespace {

namespace Off = MonitorMaterialOffset;
using R = TDMMaterialRecord;

constexpr RecordField<R> kMonitorMaterialFields[] = {
    recordField<&R::Value>("Value", Off::Value),
    recordText<&R::ShortText>("ShortText", Off::ShortText, 7),
    recordText<&R::LongText>("LongText", Off::LongText, 20),
    recordField<&R::RecordTally>("RecordTally", Off::RecordTally),
};
// Under the position rule record i holds i and the last record the sum of the earlier positions: 1
// + ... + 36 = 666.
constexpr RecordDescription<R> kMonitorMaterialRecord{kMonitorMaterialRecordSize, kMonitorMaterialFields,
                                                      TallyRule::PositionSum, &R::RecordTally};
static_assert(fieldsFit(kMonitorMaterialRecord));

constexpr std::size_t kTimeRecords = 7;
// This is the number of the last such record, not a count: the loop runs from 5 to 8 inclusive and
// fills four records.
constexpr std::size_t kToolingTextRecords = 8; // records 5 to 8
constexpr std::size_t kFirstToolingTextRecord = 5;

} // namespace

// Each row gives record, label, unit, ranged, minimum, maximum and new value. Where ranged is
// false the two zero limits carry no meaning. The defaults switch on sensor 1 alone for thickness
// (record 17) and rate (record 30). Record 37 has no row.
const std::array<MonitorMaterialValue, 36> kMonitorMaterialValues = {{
    {1, "Density", "g/cm^3", true, 0.1, 99.999, 10},
    {2, "Z - Ratio", "", true, 0.1, 9.999, 1},
    {3, "Source", "", true, 1, 6, 1},
    {4, "Control", "", true, 0, 1, 1},
    {5, "Proportional Gain", "", true, 0, 99.999, 1},
    {6, "Integral / Reset Time", "", true, 0, 99.99, 0.1},
    {7, "Derivative Time", "", true, 0, 99.99, 3},
    {8, "Master Tooling", "%", true, 10, 400, 100},
    {9, "Crystal Quality", "", true, 0, 9, 0},
    {10, "Crystal Stability", "", true, 0, 9, 0},
    {11, "Maximum Power", "%", true, 1, 99.9, 90},
    {12, "Soak Power 1", "%", true, 0, 99.9, 0},
    {13, "Soak Power 2", "%", true, 0, 99.9, 0},
    {14, "Soak Power 3", "%", true, 0, 99.9, 0},
    {15, "Idle Power", "%", true, 0, 99.9, 0},
    {16, "Last Xtal Fail", "", true, 1, 2, 1},
    {17, "Thick. sensor 1", "", false, 0, 0, 1},
    {18, "Thick. sensor 2", "", false, 0, 0, 0},
    {19, "Thick. sensor 3", "", false, 0, 0, 0},
    {20, "Thick. sensor 4", "", false, 0, 0, 0},
    {21, "Weight sensor 1", "%", true, 10, 100, 100},
    {22, "Weight sensor 2", "%", true, 10, 100, 100},
    {23, "Weight sensor 3", "%", true, 10, 100, 100},
    {24, "Weight sensor 4", "%", true, 10, 100, 100},
    {25, "Tooling sensor 1", "%", true, 10, 400, 100},
    {26, "Tooling sensor 2", "%", true, 10, 400, 100},
    {27, "Tooling sensor 3", "%", true, 10, 400, 100},
    {28, "Tooling sensor 4", "%", true, 10, 400, 100},
    {29, "Deposition Rate", "A/s", true, 0.1, 999, 5},
    {30, "Rate sensor 1", "", false, 0, 0, 1},
    {31, "Rate sensor 2", "", false, 0, 0, 0},
    {32, "Rate sensor 3", "", false, 0, 0, 0},
    {33, "Rate sensor 4", "", false, 0, 0, 0},
    {34, "Gas 1 unit", "", false, 0, 0, 0},
    {35, "Gas 1 set value", "sccm or mbar", true, 0, 1, 0},
    {36, "Gas 2 set value", "sccm", true, 0, 100, 0},
}};

std::vector<TDMMaterialRecord> newMonitorMaterialRecords()
{
    std::vector<TDMMaterialRecord> records(kMonitorMaterialRecordCount);
    // Record numbers start at 1 and indexes at 0: the row for record 8 puts 100 at index 7. Record
    // 37 has no row and keeps the value 0.
    for (const MonitorMaterialValue& v : kMonitorMaterialValues)
        records[static_cast<std::size_t>(v.record - 1)].Value = static_cast<float>(v.newMaterial);
    for (std::size_t i = 0; i < kTimeRecords; ++i)
        records[i].ShortText = kNewMaterialTime;
    for (std::size_t i = kFirstToolingTextRecord; i <= kToolingTextRecords; ++i)
        records[i - 1].LongText = "100.0";
    setRecordTallies(kMonitorMaterialRecord, std::span(records));
    return records;
}

std::vector<std::uint8_t> encodeMonitorMaterialRecord(const TDMMaterialRecord& record)
{
    return encodeRecord(kMonitorMaterialRecord, record);
}

TDMMaterialRecord decodeMonitorMaterialRecord(std::span<const std::uint8_t> bytes)
{
    return decodeRecord(kMonitorMaterialRecord, bytes);
}

std::filesystem::path monitorMaterialPath(const DataFolders& folders, const std::string& material)
{
    return std::filesystem::path(folders.DM_MaterialFilesFolder) / material;
}

// The suffix is appended to the whole name, so a dot in a material name survives: "A.b" gives
// "A.b.txt".
std::filesystem::path monitorMaterialNotesPath(const DataFolders& folders, const std::string& material)
{
    return std::filesystem::path(folders.DMMC_FilesFolder) / (material + ".txt");
}

std::vector<TDMMaterialRecord> readMonitorMaterialRecords(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes = readFileBytes(path);
    // Everything past 37 * 40 = 1480 bytes is cut off before decoding, so an overlong file is
    // still readable here. A shorter file keeps its length, and one of 100 bytes is refused
    // because it is not a whole number of records.
    if (bytes.size() > kMonitorMaterialRecordCount * kMonitorMaterialRecordSize)
        bytes.resize(kMonitorMaterialRecordCount * kMonitorMaterialRecordSize);
    return decodeRecords(kMonitorMaterialRecord, bytes, path.string());
}

// The count has to be tested as well, since a shorter file can be consistent in itself: ten
// records ending in 45 satisfy the position rule.
bool monitorMaterialTallyMatches(std::span<const TDMMaterialRecord> records)
{
    return records.size() == kMonitorMaterialRecordCount &&
           recordTalliesMatch(kMonitorMaterialRecord, records);
}

std::vector<TDMMaterialRecord> readCheckedMonitorMaterial(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes;
    // The size limit makes an overlong file fail with a format error, which is rethrown with the
    // compatibility message. I/O errors pass through unchanged.
    try {
        bytes = readFileBytes(path, kMonitorMaterialRecordCount * kMonitorMaterialRecordSize);
    } catch (const FileFormatError&) {
        throw FileFormatError(kIncompatibleFileMessage, path.string());
    }
    // The limit above only stops longer files; this catches shorter ones, an empty file included.
    if (bytes.size() != kMonitorMaterialRecordCount * kMonitorMaterialRecordSize)
        throw FileFormatError(kIncompatibleFileMessage, path.string());
    std::vector<TDMMaterialRecord> records = decodeRecords(kMonitorMaterialRecord, bytes, path.string());
    if (!monitorMaterialTallyMatches(records))
        throw FileFormatError(kIncompatibleFileMessage, path.string());
    return records;
}

void writeMonitorMaterial(const std::filesystem::path& path, std::vector<TDMMaterialRecord> records)
{
    // Tested before the write, so a wrong number of records leaves the existing file as it was.
    if (records.size() != kMonitorMaterialRecordCount)
        throw StratavueError("A monitor material has 37 records.");
    // Works on the function's own copy, so callers may pass records with outdated tallies and
    // their own stay unchanged.
    setRecordTallies(kMonitorMaterialRecord, std::span(records));
    writeFileAtomically(path,
                        encodeRecords(kMonitorMaterialRecord, std::span<const TDMMaterialRecord>(records)));
}

std::vector<std::string> readMonitorMaterialNotes(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    const std::string text =
        cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A last line without a line end is kept, while a final line end adds no empty line: "a\r\nb"
    // gives a and b, "a\r\n" gives only a. Empty lines in between are preserved.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Removes a single CR, so files with CR LF and with LF alone give the same lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The last line gets a line end too, which the reader does not count as another line, so the
// number of lines survives a round trip. A line that itself contains a line feed would come back
// as two.
void writeMonitorMaterialNotes(const std::filesystem::path& path, std::span<const std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += utf8ToCp1252(line) + "\r\n";
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

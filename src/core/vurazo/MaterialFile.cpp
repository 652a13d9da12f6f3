/*
 * Converts a library entry between its in-memory form and a file of fixed-size records. On the way
 * out, buildMaterialRecords spreads the table and both dispersion models over the rows and sets
 * the tallies, and writeMaterialFile encodes and stores them. On the way in, readMaterialFile
 * decodes and checks the bytes, then materialEntryFromRecords gathers the entry again. Records 1
 * and 2 double as the header, with the same fields meaning different things in each, so both
 * directions must agree on the placement.
 */
#include "core/vurazo/MaterialFile.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/RecordDescription.h"

namespace {

constexpr std::size_t kLambdaOffset = 0;
constexpr std::size_t kNOffset = 8;
constexpr std::size_t kKOffset = 16;
constexpr std::size_t kLambdaLimitOffset = 24;
// Offsets 32 and 34 hold two bytes each, so bytes 36 to 39 belong to no field and NCoef starts on
// a multiple of 8. The K group repeats this with bytes 52 to 55.
constexpr std::size_t kNModelAOffset = 32;
constexpr std::size_t kNModelBOffset = 34;
constexpr std::size_t kNCoefOffset = 40;
constexpr std::size_t kKModelAOffset = 48;
constexpr std::size_t kKModelBOffset = 50;
constexpr std::size_t kKCoefOffset = 56;
constexpr std::size_t kSavedStampOffset = 64;
constexpr std::size_t kRecordTallyOffset = 88;

using R = TMaterialRecord;
// Ties each member to its byte offset, so reading and writing share one layout that does not
// depend on how the compiler arranges the struct. Changing an entry here changes the file format
// in both directions.
constexpr RecordField<R> kMaterialFields[] = {
    recordField<&R::Lambda>("Lambda", kLambdaOffset),
    recordField<&R::N>("N", kNOffset),
    recordField<&R::K>("K", kKOffset),
    recordField<&R::LambdaLimit>("LambdaLimit", kLambdaLimitOffset),
    recordField<&R::NModelA>("NModelA", kNModelAOffset),
    recordField<&R::NModelB>("NModelB", kNModelBOffset),
    recordField<&R::NCoef>("NCoef", kNCoefOffset),
    recordField<&R::KModelA>("KModelA", kKModelAOffset),
    recordField<&R::KModelB>("KModelB", kKModelBOffset),
    recordField<&R::KCoef>("KCoef", kKCoefOffset),
    recordText<&R::SavedStamp>("SavedStamp", kSavedStampOffset, kSavedStampCapacity),
    recordField<&R::RecordTally>("RecordTally", kRecordTallyOffset),
};
constexpr RecordDescription<R> kMaterialRecord{kMaterialRecordSize, kMaterialFields, TallyRule::PositionSum,
                                               &R::RecordTally};
// A field moved or widened beyond the record size stops the build instead of corrupting files.
static_assert(fieldsFit(kMaterialRecord));

bool headerInRange(int first, int numeratorDegree, int last)
{
    // The last index has no lower bound: a small or negative one only means that no record after
    // the second carries a coefficient.
    return first >= 0 && first <= kMaxCoefficientIndex && numeratorDegree >= 0 &&
           numeratorDegree <= kMaxCoefficientIndex && last <= kMaxCoefficientIndex;
}

double coefficientOrZero(const DispersionModel& model, int index)
{
    // The index follows the row number and can run past the array in a long table, so anything
    // outside it reads as zero.
    return index >= 0 && index <= kMaxCoefficientIndex ? model.coef[static_cast<std::size_t>(index)] : 0.0;
}

// The coefficient record r (1-based) carries for a model.
double placedCoefficient(const DispersionModel& model, std::size_t r)
{
    const int index = static_cast<int>(r) - 1 + model.firstIndex;
    // Records 1 and 2 are filled whatever the last index is, as the reader takes them
    // unconditionally. With first index 0 and last index 4, records 1 to 5 carry c0 to c4 and
    // record 6 onward carries 0.
    if (r <= 2 || static_cast<int>(r) <= model.lastIndex + 1)
        return coefficientOrZero(model, index);
    return 0.0;
}

// Takes the coefficient of record r (1-based) into the model whose header is already known.
void takeCoefficient(DispersionModel& model, std::size_t r, double value)
{
    const int row = static_cast<int>(r);
    // Stays -1 for a row that carries no coefficient, which the bounds test at the end then skips.
    // With first index 1 and last index 4, records 1 to 4 give c1 to c4 and record 5 is ignored;
    // with first index 0, record 5 gives c4.
    int index = -1;
    if (r == 1)
        index = model.firstIndex;
    else if (r == 2)
        index = (model.firstIndex == 0 ? 0 : 1) + 1;
    else if (model.firstIndex == 0 && row <= model.lastIndex + 1)
        index = row - 1;
    else if (model.firstIndex == 1 && row <= model.lastIndex)
        index = row;
    if (index >= 0 && index <= kMaxCoefficientIndex)
        model.coef[static_cast<std::size_t>(index)] = value;
}

} // namespace

TMaterialRecord decodeMaterialRecord(std::span<const std::uint8_t> bytes)
{
    return decodeRecord(kMaterialRecord, bytes);
}

std::vector<std::uint8_t> encodeMaterialRecord(const TMaterialRecord& record)
{
    return encodeRecord(kMaterialRecord, record);
}

bool materialRecordsPassCheck(const std::vector<TMaterialRecord>& records)
{
    // Must come before the header test, which reads records[0] and records[1]; the minimum may
    // therefore not drop below 2.
    if (records.size() < kMinMaterialRecords || records.size() > kMaxMaterialRecords)
        return false;
    if (!recordTalliesMatch(kMaterialRecord, std::span(records)))
        return false;
    // A header that would place or read coefficients outside c[0..50] is not a file we wrote.
    return headerInRange(records[0].NModelA, records[0].NModelB, records[1].NModelA) &&
           headerInRange(records[0].KModelA, records[0].KModelB, records[1].KModelA);
}

MaterialFileContents readMaterialFile(const std::filesystem::path& path)
{
    MaterialFileContents contents;
    // A file longer than the most records an entry holds fails unread, so its size never decides
    // how much is allocated.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // When the size cannot be obtained, the test is skipped and the same limit is applied to the
    // bytes actually read.
    if (!ec && size > kMaxMaterialRecords * kMaterialRecordSize)
        return contents;
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    // A partial record at the end rejects the whole file; nothing is salvaged from the complete
    // ones.
    if (bytes.empty() || bytes.size() % kMaterialRecordSize != 0 ||
        bytes.size() / kMaterialRecordSize > kMaxMaterialRecords)
        return contents;
    std::vector<TMaterialRecord> records = decodeRecords(kMaterialRecord, bytes, path.string());
    if (!materialRecordsPassCheck(records))
        return contents;
    // Set only after every test has passed, so callers must look at it before using the records.
    contents.passesCheck = true;
    contents.records = std::move(records);
    return contents;
}

void writeMaterialFile(const std::filesystem::path& path, const std::vector<TMaterialRecord>& records)
{
    // Writes the records as given, without checking them or renewing their tallies; records edited
    // after buildMaterialRecords need their tallies set again first.
    writeFileAtomically(path, encodeRecords(kMaterialRecord, std::span(records)));
}

std::vector<TMaterialRecord> buildMaterialRecords(const MaterialEntry& entry)
{
    const std::size_t count = entry.lambdaNm.size();
    // The loop below indexes all three columns by one count, and records[0] must exist for the
    // header.
    if (count == 0 || entry.n.size() != count || entry.k.size() != count)
        throw StratavueError("A library entry needs a table of wavelength, n and k of equal length.");
    std::vector<TMaterialRecord> records(count);
    for (std::size_t i = 0; i < count; ++i) {
        TMaterialRecord& r = records[i];
        const std::size_t position = i + 1;
        r.Lambda = entry.lambdaNm[i];
        r.N = entry.n[i];
        r.K = entry.k[i];
        // Coefficients share the rows of the table, one per model and row, so a model starting at
        // c0 with last index 4 needs at least 5 rows to be stored whole.
        r.NCoef = placedCoefficient(entry.nModel, position);
        r.KCoef = placedCoefficient(entry.kModel, position);
    }
    TMaterialRecord& first = records[0];
    first.LambdaLimit = entry.lambdaMinNm;
    first.NModelA = static_cast<std::int16_t>(entry.nModel.firstIndex);
    first.NModelB = static_cast<std::int16_t>(entry.nModel.numeratorDegree);
    first.KModelA = static_cast<std::int16_t>(entry.kModel.firstIndex);
    first.KModelB = static_cast<std::int16_t>(entry.kModel.numeratorDegree);
    first.SavedStamp = entry.dateText;
    // The second half of the header needs a second row. A one-row table goes without the upper
    // wavelength limit, last indices, kinds and time text, and materialRecordsPassCheck needs that
    // row.
    if (count >= 2) {
        TMaterialRecord& second = records[1];
        second.LambdaLimit = entry.lambdaMaxNm;
        second.NModelA = static_cast<std::int16_t>(entry.nModel.lastIndex);
        second.NModelB = static_cast<std::int16_t>(entry.nModel.kind);
        second.KModelA = static_cast<std::int16_t>(entry.kModel.lastIndex);
        second.KModelB = static_cast<std::int16_t>(entry.kModel.kind);
        second.SavedStamp = entry.timeText;
    }
    // Comes last so that the tallies are formed from the finished records.
    setRecordTallies(kMaterialRecord, std::span(records));
    return records;
}

MaterialEntry materialEntryFromRecords(const std::vector<TMaterialRecord>& records)
{
    MaterialEntry entry;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TMaterialRecord& r = records[i];
        const std::size_t position = i + 1;
        entry.lambdaNm.push_back(r.Lambda);
        entry.n.push_back(r.N);
        entry.k.push_back(r.K);
        // The header fields of a row are taken before its coefficients: record 1 needs the first
        // index to place its own, and from record 3 on the last index from record 2 decides
        // whether a row still carries one.
        if (position == 1) {
            entry.lambdaMinNm = r.LambdaLimit;
            entry.nModel.firstIndex = r.NModelA;
            entry.nModel.numeratorDegree = r.NModelB;
            entry.kModel.firstIndex = r.KModelA;
            entry.kModel.numeratorDegree = r.KModelB;
            entry.dateText = r.SavedStamp;
        } else if (position == 2) {
            entry.lambdaMaxNm = r.LambdaLimit;
            entry.nModel.lastIndex = r.NModelA;
            entry.nModel.kind = r.NModelB;
            entry.kModel.lastIndex = r.KModelA;
            entry.kModel.kind = r.KModelB;
            entry.timeText = r.SavedStamp;
        }
        takeCoefficient(entry.nModel, position, r.NCoef);
        takeCoefficient(entry.kModel, position, r.KCoef);
    }
    return entry;
}

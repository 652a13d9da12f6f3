/*
 * Stores a measured curve as fixed-size records in which three tables share the same rows: curve
 * points, turning points and header texts. Writing turns a MeasuredCurve into a record array,
 * encodes it and replaces the target in one step. Reading goes the other way, and a MeasuredCurve
 * is returned only after counts, wavelengths and values have been checked. Both directions depend
 * on the same field table and header positions, so changing either changes the file format.
 */
#include "common/MeasuredCurveFile.h"

#include "common/Cp1252.h"
#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "common/RecordDescription.h"

#include <algorithm>
#include <cmath>

namespace {

namespace Off = SpectralDataOffset;

// Serves both as the capacity of the stored text and as the length of a name piece, so a full
// piece fits one record.
constexpr std::size_t kHeaderCapacity = 12;
constexpr std::size_t kMaxPieces = 5;
// Five pieces take records 10 to 14, which is why the smallest file of 14 records has room for
// them.
constexpr std::size_t kFirstNamePieceRecord = 10; // 1-based

// The order is the file layout: inserting an item would shift every later one and push the piece
// count onto the first name piece.
enum HeaderItem : std::size_t // 0-based record index of each header item
{
    RecordCountItem = 0,
    TurningPointCountItem,
    QuantityItem,
    SubstrateItem,
    MatchExtremaItem,
    SampleTypeItem,
    AngleItem,
    PolarizationItem,
    PieceCountItem
};

bool parseCount(std::string_view text, std::size_t& count)
{
    // Parsed as a signed number so that a negative count is refused before the cast could turn it
    // into a huge one. The upper bound keeps 2 * u from overflowing in the turning-point check.
    long long number = 0;
    if (!parseWholeNumber(text, number) || number < 0 || number > 1000000000LL)
        return false;
    count = static_cast<std::size_t>(number);
    return true;
}

[[noreturn]] void refuse(const std::filesystem::path& path)
{
    throw FileFormatError(kIncompatibleFileMessage, path.string());
}

const char* quantityText(MeasuredQuantity quantity)
{
    switch (quantity) {
    case MeasuredQuantity::Transmittance:
        return "T";
    case MeasuredQuantity::Reflectance:
        return "R";
    case MeasuredQuantity::None:
        break;
    }
    return "";
}

using R = TSpectralDataRecord;
// Encoding and decoding both work from this table, so a field's offset is given once for both.
constexpr RecordField<R> kSpectralDataFields[] = {
    recordField<&R::CurveLambda>("CurveLambda", Off::CurveLambda),
    recordField<&R::CurveValue>("CurveValue", Off::CurveValue),
    recordField<&R::TurningPoint>("TurningPoint", Off::TurningPoint),
    recordText<&R::HeaderText>("HeaderText", Off::HeaderText, kHeaderCapacity),
};
// No tally: record 1 holds the record count as text, which the reader checks.
constexpr RecordDescription<R> kSpectralDataRecord{kSpectralDataRecordSize, kSpectralDataFields};
static_assert(fieldsFit(kSpectralDataRecord));

} // namespace

std::vector<std::uint8_t> encodeSpectralDataRecord(const TSpectralDataRecord& record)
{
    return encodeRecord(kSpectralDataRecord, record);
}

TSpectralDataRecord decodeSpectralDataRecord(std::span<const std::uint8_t> bytes)
{
    return decodeRecord(kSpectralDataRecord, bytes);
}

std::vector<std::string> fileNamePieces(std::string_view fileName)
{
    // The cut is made on single-byte characters, so no piece can end in the middle of a UTF-8
    // sequence and its length equals the bytes stored.
    const std::string bytes = utf8ToCp1252(fileName);
    if (bytes.size() > kMaxPieces * kHeaderCapacity)
        return {cp1252ToUtf8(bytes.substr(0, kHeaderCapacity))};
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The body runs once even for an empty name, giving one empty piece, so the stored piece count
    // is at least 1. A name of 25 characters gives pieces of 12, 12 and 1.
    do {
        pieces.push_back(cp1252ToUtf8(bytes.substr(start, kHeaderCapacity)));
        start += kHeaderCapacity;
    } while (start < bytes.size());
    return pieces;
}

std::vector<TSpectralDataRecord> assembleSpectralDataRecords(const MeasuredCurve& curve)
{
    const std::size_t p = curve.curve.size();
    const std::size_t u = curve.turningPoints.size();
    // With 20 curve points and 12 turning points, n is max(20, 14, 24) = 24. The last four records
    // then have no curve point and keep a wavelength of 0.
    const std::size_t n = std::max({p, kSpectralDataMinRecords, 2 * u});
    std::vector<TSpectralDataRecord> records(n);

    for (std::size_t i = 0; i < p; ++i) {
        // Readers take 0 as "no curve point here", so such a point would vanish when the file is
        // read back.
        if (curve.curve[i].wavelengthNm == 0.0)
            throw StratavueError("A measured curve point cannot have a wavelength of 0 nm.");
        records[i].CurveLambda = curve.curve[i].wavelengthNm;
        records[i].CurveValue = curve.curve[i].valuePercent;
    }
    // Wavelengths come first and all values follow: with u = 3, records 1 to 3 hold the
    // wavelengths and records 4 to 6 the matching values.
    for (std::size_t i = 0; i < u; ++i) {
        records[i].TurningPoint = curve.turningPoints[i].wavelengthNm;
        records[u + i].TurningPoint = curve.turningPoints[i].valuePercent;
    }

    const std::vector<std::string> pieces = fileNamePieces(curve.fileName);
    records[RecordCountItem].HeaderText = std::to_string(n);
    records[TurningPointCountItem].HeaderText = std::to_string(u);
    records[QuantityItem].HeaderText = quantityText(curve.quantity);
    records[SubstrateItem].HeaderText = curve.substrateName;
    records[MatchExtremaItem].HeaderText = curve.matchExtrema ? "ME" : "";
    records[SampleTypeItem].HeaderText = curve.highIndexOnLowIndex ? "H" : "L";
    records[AngleItem].HeaderText = curve.angleText;
    records[PolarizationItem].HeaderText = curve.polarizationText;
    records[PieceCountItem].HeaderText = std::to_string(pieces.size());
    for (std::size_t j = 0; j < pieces.size(); ++j)
        records[kFirstNamePieceRecord - 1 + j].HeaderText = pieces[j];
    return records;
}

void writeSpectralDataRecords(const std::filesystem::path& path, std::span<const TSpectralDataRecord> records)
{
    // A name the file system refuses (too long, say) is reported by the write below.
    std::error_code ec;
    // Checked up front because on some systems a rename can replace a read-only file without an
    // error.
    if (std::filesystem::exists(path, ec) && isReadOnly(path))
        throw FileIoError("Cannot write the file " + path.string() + ": it is read-only.", path.string());
    writeFileAtomically(path, encodeRecords(kSpectralDataRecord, records));
}

std::vector<TSpectralDataRecord> writeMeasuredCurveFile(const std::filesystem::path& path,
                                                        const MeasuredCurve& curve)
{
    std::vector<TSpectralDataRecord> records = assembleSpectralDataRecords(curve);
    writeSpectralDataRecords(path, records);
    return records;
}

std::vector<TSpectralDataRecord> readSpectralDataRecords(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes =
        readFileBytes(path, kSpectralDataMaxRecords * kSpectralDataRecordSize);
    return decodeRecords(kSpectralDataRecord, bytes, path.string());
}

MeasuredCurve decodeMeasuredCurve(std::span<const TSpectralDataRecord> records,
                                  const std::filesystem::path& path)
{
    const std::size_t n = records.size();
    std::size_t storedCount = 0;
    std::size_t u = 0;
    // The size test must stay first: it guarantees at least eight records, which makes the
    // indexing here and of the items up to the polarization valid.
    if (n <= PolarizationItem || !parseCount(records[RecordCountItem].HeaderText, storedCount) ||
        storedCount != n || !parseCount(records[TurningPointCountItem].HeaderText, u))
        refuse(path);

    // Every turning point has its wavelength in record j and its value in record u + j.
    if (2 * u > n)
        refuse(path);
    const auto isWavelength = [](double nm) { return std::isfinite(nm) && nm > 0.0; };

    MeasuredCurve curve;
    // A zero wavelength skips the record and does not end the loop, so points after a gap are
    // still taken. A NaN is not equal to 0 and therefore reaches the check and is refused.
    for (const TSpectralDataRecord& r : records) {
        if (r.CurveLambda == 0.0)
            continue; // a record after the curve
        if (!isWavelength(r.CurveLambda) || !std::isfinite(r.CurveValue))
            refuse(path);
        curve.curve.push_back({r.CurveLambda, r.CurveValue});
    }
    // Unlike in the curve, a zero wavelength is an error here, because u states that the entry
    // exists.
    for (std::size_t j = 0; j < u; ++j) {
        const CurvePoint point{records[j].TurningPoint, records[u + j].TurningPoint};
        if (!isWavelength(point.wavelengthNm) || !std::isfinite(point.valuePercent))
            refuse(path);
        curve.turningPoints.push_back(point);
    }

    const std::string& quantity = records[QuantityItem].HeaderText;
    // Any other text, including an empty one, reads as None and does not refuse the file.
    curve.quantity = quantity == "T"   ? MeasuredQuantity::Transmittance
                     : quantity == "R" ? MeasuredQuantity::Reflectance
                                       : MeasuredQuantity::None;
    curve.substrateName = records[SubstrateItem].HeaderText;
    curve.matchExtrema = records[MatchExtremaItem].HeaderText == "ME";
    curve.highIndexOnLowIndex = records[SampleTypeItem].HeaderText == "H";
    curve.angleText = records[AngleItem].HeaderText;
    // A transmittance curve sets the angle of incidence the substrate curves are computed at.
    double angle = 0.0;
    // The angle is only checked here; the text itself is what the curve keeps. 0 and 89.9 pass, 90
    // does not, and the negated range test also refuses NaN.
    if (curve.quantity == MeasuredQuantity::Transmittance &&
        (!parseNumber(curve.angleText, angle) || !(angle >= 0.0 && angle < 90.0)))
        refuse(path);
    curve.polarizationText = records[PolarizationItem].HeaderText;

    // A file of exactly eight records ends before the piece count and is accepted with an empty
    // file name.
    if (n > PieceCountItem) {
        std::size_t pieces = 0;
        // With n = 14 the limit is 14 - 10 + 1 = 5 pieces. With n = 9 the unsigned subtraction
        // wraps and adding 1 brings it back to 0, so only a count of 0 passes.
        if (!parseCount(records[PieceCountItem].HeaderText, pieces) || pieces > n - kFirstNamePieceRecord + 1)
            refuse(path);
        for (std::size_t j = 0; j < pieces; ++j)
            curve.fileName += records[kFirstNamePieceRecord - 1 + j].HeaderText;
    }
    return curve;
}

MeasuredCurve readMeasuredCurveFile(const std::filesystem::path& path)
{
    std::vector<TSpectralDataRecord> records;
    // Only the format error is replaced by the compatibility message; an I/O error such as a
    // missing file reaches the caller unchanged.
    try {
        records = readSpectralDataRecords(path);
    } catch (const FileFormatError&) {
        refuse(path);
    }
    return decodeMeasuredCurve(records, path);
}

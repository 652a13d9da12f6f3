/*
 * Converts designs between records in memory and the fixed-size binary records of a design file. A
 * whole design is a sequence of TDesignRecord, each stored at the same field offsets, and
 * readLayer and writeLayer serve both sides by taking the offsets as a parameter. The record
 * tallies form a check over the sequence: they are set once the list is complete and compared
 * again by designRecordTalliesMatch. Encoding and decoding neither set nor verify them, so that
 * remains the caller's task.
 */
#include "design/DesignRecord.h"

#include "common/RecordIo.h"

namespace {

using R = TDesignRecord;

// Must read the same fields with the same capacities as writeLayer, or a design changes when it is
// saved and loaded again.
DesignLayerFields readLayer(const RecordReader& in, const R::LayerOffsets& at)
{
    DesignLayerFields layer;
    layer.number = in.int32At(at.number);
    layer.material = in.shortStringAt(at.material, R::kNameCapacity);
    layer.n = in.doubleAt(at.n);
    layer.k = in.doubleAt(at.k);
    layer.phase = in.doubleAt(at.phase);
    layer.physical = in.doubleAt(at.physical);
    layer.fwot = in.doubleAt(at.fwot);
    layer.optim = in.shortStringAt(at.optim, R::kOptimCapacity);
    return layer;
}

// The string capacities are fixed by the file layout; changing one here without its offsets would
// make neighbouring fields overlap or leave gaps.
void writeLayer(RecordWriter& out, const R::LayerOffsets& at, const DesignLayerFields& layer)
{
    out.setInt32(at.number, layer.number);
    out.setShortString(at.material, R::kNameCapacity, layer.material);
    out.setDouble(at.n, layer.n);
    out.setDouble(at.k, layer.k);
    out.setDouble(at.phase, layer.phase);
    out.setDouble(at.physical, layer.physical);
    out.setDouble(at.fwot, layer.fwot);
    out.setShortString(at.optim, R::kOptimCapacity, layer.optim);
}

} // namespace

TDesignRecord TDesignRecord::decode(std::span<const std::uint8_t> bytes)
{
    // Surplus bytes are cut off, while a short input is passed on as it is so that the next line
    // can detect it.
    const RecordReader in(bytes.size() > kSize ? bytes.first(kSize) : bytes);
    in.byteAt(kSize - 1); // the whole record must be there
    TDesignRecord r;
    r.designParam = in.doubleAt(kDesignParam);
    r.designInt = in.int32At(kDesignInt);
    r.coatedSides = in.int32At(kCoatedSides);
    r.designText = in.shortStringAt(kDesignText, kDesignTextCapacity);
    r.formulaFS = in.shortStringAt(kFormulaFS, kNameCapacity);
    r.formulaSS = in.shortStringAt(kFormulaSS, kNameCapacity);
    r.layerFS = readLayer(in, kLayerFS);
    r.layerSS = readLayer(in, kLayerSS);
    r.target.lambda = in.doubleAt(kTargetLambda);
    r.target.aoi = in.doubleAt(kTargetAoi);
    r.target.type = in.shortStringAt(kTargetType, kTargetTypeCapacity);
    r.target.polar = in.shortStringAt(kTargetPolar, kTargetPolarCapacity);
    r.target.value = in.doubleAt(kTargetValue);
    r.target.toler = in.doubleAt(kTargetToler);
    r.target.weight = in.doubleAt(kTargetWeight);
    r.recordTally = in.int32At(kRecordTally);
    return r;
}

std::vector<std::uint8_t> TDesignRecord::encode() const
{
    // The buffer has the full record size from the start and each field goes to its own offset, so
    // the order of these calls does not affect the layout. A new field needs a line both here and
    // in decode.
    RecordWriter out(kSize);
    out.setDouble(kDesignParam, designParam);
    out.setInt32(kDesignInt, designInt);
    out.setInt32(kCoatedSides, coatedSides);
    out.setShortString(kDesignText, kDesignTextCapacity, designText);
    out.setShortString(kFormulaFS, kNameCapacity, formulaFS);
    out.setShortString(kFormulaSS, kNameCapacity, formulaSS);
    writeLayer(out, kLayerFS, layerFS);
    writeLayer(out, kLayerSS, layerSS);
    out.setDouble(kTargetLambda, target.lambda);
    out.setDouble(kTargetAoi, target.aoi);
    out.setShortString(kTargetType, kTargetTypeCapacity, target.type);
    out.setShortString(kTargetPolar, kTargetPolarCapacity, target.polar);
    out.setDouble(kTargetValue, target.value);
    out.setDouble(kTargetToler, target.toler);
    out.setDouble(kTargetWeight, target.weight);
    out.setInt32(kRecordTally, recordTally);
    return out.take();
}

std::vector<std::uint8_t> encodeDesignRecords(const DesignRecords& records)
{
    std::vector<std::uint8_t> bytes;
    // The final size is known in advance, so the buffer does not have to grow while records are
    // appended.
    bytes.reserve(records.size() * TDesignRecord::kSize);
    for (const TDesignRecord& r : records) {
        const std::vector<std::uint8_t> one = r.encode();
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

DesignRecords decodeDesignRecords(std::span<const std::uint8_t> bytes, const std::string& pathForMessage)
{
    DesignRecords records;
    for (const auto& record : splitRecords(bytes, TDesignRecord::kSize, pathForMessage))
        records.push_back(TDesignRecord::decode(record));
    return records;
}

// An explicit 1 or 2 in the first record wins. Any other value falls back on the layer count of
// the second side in record 8: a count of 5 there gives 2, while a count of 0 or a list of fewer
// than 8 records gives 1.
int designCoatedSides(const DesignRecords& records)
{
    // A design without records counts as one-sided, and records[0] must not be read.
    if (records.empty())
        return 1;
    if (records[0].coatedSides == 1 || records[0].coatedSides == 2)
        return records[0].coatedSides;
    constexpr std::size_t kSecondCountRecord = 8;
    return records.size() >= kSecondCountRecord && records[kSecondCountRecord - 1].designInt > 0 ? 2 : 1;
}

// Three records get 1, 2 and positionTallySum(3); a single record gets just the sum. Call it after
// the last change to the list, since adding, removing or moving records makes the tallies stale.
void setDesignRecordTallies(DesignRecords& records)
{
    const std::size_t n = records.size();
    // Written as i + 1 < n because n - 1 would wrap around to a huge unsigned number for an empty
    // list.
    for (std::size_t i = 0; i + 1 < n; ++i)
        records[i].recordTally = static_cast<std::int32_t>(i + 1);
    if (n > 0)
        records[n - 1].recordTally = static_cast<std::int32_t>(positionTallySum(n));
}

bool designRecordTalliesMatch(const DesignRecords& records)
{
    // Collected in record order, because the expected value depends on the position.
    std::vector<std::int32_t> tallies;
    tallies.reserve(records.size());
    for (const TDesignRecord& r : records)
        tallies.push_back(r.recordTally);
    return storedTallyMatches(tallies);
}

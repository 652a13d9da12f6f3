/*
 * Describes the byte layout of a design record once, as a table, and runs encoding, decoding and
 * tally handling through it. Reading goes from the file's bytes through decodeDesignRecords to a
 * vector of records; writing goes the other way and ends in the atomic save. writeDesignFile does
 * not set tallies itself, so a caller that builds or changes records calls setDesignRecordTallies
 * first.
 */
#include "common/DesignRecord.h"

#include "common/FileIo.h"
#include "common/RecordDescription.h"

namespace {

using R = TDesignRecord;
using L = DesignLayerFields;
using T = DesignTargetFields;

// Each entry ties a member to its name and offset, and a text also to its capacity. A text takes
// one byte more than its capacity: designText starts at 28 with 255 characters, and formulaFS
// follows at 284. A member added to the record needs an entry here, or it is not carried through
// the file.
constexpr RecordField<R> kDesignFields[] = {
    recordField<&R::designParam>("designParam", R::kDesignParam),
    recordField<&R::designInt>("designInt", R::kDesignInt),
    recordField<&R::coatedSides>("coatedSides", R::kCoatedSides),
    recordText<&R::designText>("designText", R::kDesignText, R::kDesignTextCapacity),
    recordText<&R::formulaFS>("formulaFS", R::kFormulaFS, R::kNameCapacity),
    recordText<&R::formulaSS>("formulaSS", R::kFormulaSS, R::kNameCapacity),

    recordField<&R::layerFS, &L::number>("layerFS.number", R::kLayerFS.number),
    recordText<&R::layerFS, &L::material>("layerFS.material", R::kLayerFS.material, R::kNameCapacity),
    recordField<&R::layerFS, &L::n>("layerFS.n", R::kLayerFS.n),
    recordField<&R::layerFS, &L::k>("layerFS.k", R::kLayerFS.k),
    recordField<&R::layerFS, &L::phase>("layerFS.phase", R::kLayerFS.phase),
    recordField<&R::layerFS, &L::physical>("layerFS.physical", R::kLayerFS.physical),
    recordField<&R::layerFS, &L::fwot>("layerFS.fwot", R::kLayerFS.fwot),
    recordText<&R::layerFS, &L::optim>("layerFS.optim", R::kLayerFS.optim, R::kOptimCapacity),

    recordField<&R::layerSS, &L::number>("layerSS.number", R::kLayerSS.number),
    recordText<&R::layerSS, &L::material>("layerSS.material", R::kLayerSS.material, R::kNameCapacity),
    recordField<&R::layerSS, &L::n>("layerSS.n", R::kLayerSS.n),
    recordField<&R::layerSS, &L::k>("layerSS.k", R::kLayerSS.k),
    recordField<&R::layerSS, &L::phase>("layerSS.phase", R::kLayerSS.phase),
    recordField<&R::layerSS, &L::physical>("layerSS.physical", R::kLayerSS.physical),
    recordField<&R::layerSS, &L::fwot>("layerSS.fwot", R::kLayerSS.fwot),
    recordText<&R::layerSS, &L::optim>("layerSS.optim", R::kLayerSS.optim, R::kOptimCapacity),

    recordField<&R::target, &T::lambda>("target.lambda", R::kTargetLambda),
    recordField<&R::target, &T::aoi>("target.aoi", R::kTargetAoi),
    recordText<&R::target, &T::type>("target.type", R::kTargetType, R::kTargetTypeCapacity),
    recordText<&R::target, &T::polar>("target.polar", R::kTargetPolar, R::kTargetPolarCapacity),
    recordField<&R::target, &T::value>("target.value", R::kTargetValue),
    recordField<&R::target, &T::toler>("target.toler", R::kTargetToler),
    recordField<&R::target, &T::weight>("target.weight", R::kTargetWeight),

    recordField<&R::recordTally>("recordTally", R::kRecordTally),
};
constexpr RecordDescription<R> kDesignRecord{R::kSize, kDesignFields, TallyRule::StoredSum, &R::recordTally};
// Evaluated at compile time, so a table that fails the check stops the build.
static_assert(fieldsFit(kDesignRecord));

} // namespace

TDesignRecord TDesignRecord::decode(std::span<const std::uint8_t> bytes)
{
    return decodeRecord(kDesignRecord, bytes);
}

std::vector<std::uint8_t> TDesignRecord::encode() const
{
    return encodeRecord(kDesignRecord, *this);
}

std::vector<std::uint8_t> encodeDesignRecords(const DesignRecords& records)
{
    return encodeRecords(kDesignRecord, std::span(records));
}

DesignRecords decodeDesignRecords(std::span<const std::uint8_t> bytes, const std::string& pathForMessage)
{
    return decodeRecords(kDesignRecord, bytes, pathForMessage);
}

int designCoatedSides(const DesignRecords& records)
{
    if (records.empty())
        return 1;
    // Only 1 and 2 count as a stored answer; 0 or another value falls through to the layer count.
    if (records[0].coatedSides == 1 || records[0].coatedSides == 2)
        return records[0].coatedSides;
    // The second-side layer count is the designInt of record 8, which is element 7. A list with
    // fewer records counts as 0 layers and so one side; a count of 3 there gives two sides.
    constexpr std::size_t kSecondCountRecord = 8;
    return sidesBySecondSideLayers(
        records.size() >= kSecondCountRecord ? records[kSecondCountRecord - 1].designInt : 0);
}

int sidesBySecondSideLayers(int secondSideLayerCount)
{
    return secondSideLayerCount > 0 ? 2 : 1;
}

// Four records get the tallies 1, 2, 3 and 6. The last one depends on the number of records, so
// this belongs after the last insertion or removal.
void setDesignRecordTallies(DesignRecords& records)
{
    setRecordTallies(kDesignRecord, std::span(records));
}

bool designRecordTalliesMatch(const DesignRecords& records)
{
    return recordTalliesMatch(kDesignRecord, std::span(records));
}

void writeDesignFile(const std::filesystem::path& path, const DesignRecords& records)
{
    // The atomic save copies the permissions of the existing file to its replacement, so a
    // read-only design would stay read-only without this step.
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        setReadOnly(path, false);
    writeFileAtomically(path, encodeDesignRecords(records));
}

DesignRecords readDesignRecords(const std::filesystem::path& path)
{
    return decodeDesignRecords(readFileBytes(path), path.string());
}

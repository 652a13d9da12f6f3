/*
 * Translates between a run sheet in memory and its fixed-size records on disk. One field table
 * describes the record and drives both directions. Saving builds header items, scaling factors and
 * layers into shared records, sets the tallies last and writes the result. Loading reads raw
 * records, checks everything that is later indexed or parsed, and only then fills a RunSheetData.
 * Each check that fails there ends in the same incompatibility message, while
 * readRunSheetRecords() serves callers who want the records without those checks.
 */
#include "common/RunSheetFile.h"

#include "common/Cp1252.h"
#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "common/RecordDescription.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

namespace Off = RunSheetOffset;

// Capacities count characters; on disk each text takes one byte more. OpticalChip starts at 256
// and ChipSubstrate at 269, which is 13 bytes for 12 characters.
constexpr std::size_t kHeaderCapacity = 255;
constexpr std::size_t kChipCapacity = 12;
constexpr std::size_t kCutoffCapacity = 20;
constexpr std::size_t kYesNoCapacity = 3;
constexpr std::size_t kScalingCapacity = 5;

// Layers hold plain int while the record stores 16 bits, so a value such as 40000 is refused here
// instead of wrapping to a negative number. The field text only serves the message.
std::int16_t toInt16(int value, const char* field)
{
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        throw StratavueError(std::string("The run sheet value ") + std::to_string(value) + " (" + field +
                             ") is out of range.");
    return static_cast<std::int16_t>(value);
}

// The limit of one thousand million either way keeps the cast to int lossless. On failure the
// caller's value stays as it was.
bool parseInteger(std::string_view text, int& value)
{
    long long number = 0;
    if (!parseWholeNumber(text, number) || number < -1000000000LL || number > 1000000000LL)
        return false;
    value = static_cast<int>(number);
    return true;
}

[[noreturn]] void refuse(const std::filesystem::path& path)
{
    throw FileFormatError(kIncompatibleFileMessage, path.string());
}

using R = TRunSheetRecord;
// Offsets and capacities are the file format itself: changing one makes existing files unreadable.
// A new field needs an entry here, otherwise it is neither written nor read.
constexpr RecordField<R> kRunSheetFields[] = {
    recordText<&R::HeaderText>("HeaderText", Off::HeaderText, kHeaderCapacity),
    recordText<&R::OpticalChip>("OpticalChip", Off::OpticalChip, kChipCapacity),
    recordText<&R::ChipSubstrate>("ChipSubstrate", Off::ChipSubstrate, kChipCapacity),
    recordField<&R::MonitorWavelength>("MonitorWavelength", Off::MonitorWavelength),
    recordText<&R::Cutoff>("Cutoff", Off::Cutoff, kCutoffCapacity),
    recordField<&R::OMGain>("OMGain", Off::OMGain),
    recordText<&R::XtalChange>("XtalChange", Off::XtalChange, kYesNoCapacity),
    recordField<&R::Crucible>("Crucible", Off::Crucible),
    recordField<&R::Sweep>("Sweep", Off::Sweep),
    recordField<&R::Crucible2>("Crucible2", Off::Crucible2),
    recordField<&R::Crucible3>("Crucible3", Off::Crucible3),
    recordField<&R::RecordTally>("RecordTally", Off::RecordTally),
    recordText<&R::XtalChange2>("XtalChange2", Off::XtalChange2, kYesNoCapacity),
    recordText<&R::XtalChange3>("XtalChange3", Off::XtalChange3, kYesNoCapacity),
    recordField<&R::Sweep2>("Sweep2", Off::Sweep2),
    recordField<&R::Sweep3>("Sweep3", Off::Sweep3),
    recordField<&R::IADPower>("IADPower", Off::IADPower),
    recordText<&R::ScalingFactor>("ScalingFactor", Off::ScalingFactor, kScalingCapacity),
};
constexpr RecordDescription<R> kRunSheetRecord{kRunSheetRecordSize, kRunSheetFields, TallyRule::StoredSum,
                                               &R::RecordTally};
// Checks the table against the record size while compiling, so a wrong offset stops the build
// rather than damaging a file.
static_assert(fieldsFit(kRunSheetRecord));

} // namespace

std::vector<std::uint8_t> encodeRunSheetRecord(const TRunSheetRecord& record)
{
    return encodeRecord(kRunSheetRecord, record);
}

TRunSheetRecord decodeRunSheetRecord(std::span<const std::uint8_t> bytes)
{
    return decodeRecord(kRunSheetRecord, bytes);
}

std::string fitScalingFactorText(std::string_view text)
{
    // The length is measured in Cp1252, one byte per character, because a UTF-8 text can be longer
    // in memory than in the record.
    if (utf8ToCp1252(text).size() <= kScalingCapacity)
        return std::string(text);
    double value = 0.0;
    // Cutting the Cp1252 form keeps a multi-byte UTF-8 character from being split.
    if (!parseNumber(text, value))
        return cp1252ToUtf8(utf8ToCp1252(text).substr(0, kScalingCapacity));
    // Tries the most decimals first and keeps the first text that fits: 0.12345 is 6 characters
    // with four decimals and becomes "0.123" with three. 123456 is still too long with none and
    // reaches the throw.
    for (int decimals = 4; decimals >= 0; --decimals) {
        const std::string rounded = formatFixed(value, decimals);
        if (rounded.size() <= kScalingCapacity)
            return rounded;
    }
    throw StratavueError("The scaling factor " + std::string(text) + " does not fit the run sheet file.");
}

std::vector<TRunSheetRecord> assembleRunSheetRecords(const RunSheetData& data)
{
    const std::size_t layerCount = data.layers.size();
    // Three layers still give nine records, twenty layers give twenty. Header and scaling items
    // can therefore be stored without a bounds check, and records past the last layer keep their
    // zero defaults.
    std::vector<TRunSheetRecord> records(std::max(layerCount, kRunSheetHeaderItems));

    // The order is the file's: readRunSheetFile() picks the items by index, and item 2, the layer
    // count, tells it how many records carry a layer.
    const std::string header[kRunSheetHeaderItems] = {
        data.designName,   data.machineName, std::to_string(layerCount), data.saveDate,   data.saveTime,
        data.runSheetName, data.tsc1Seconds, data.tsc2Seconds,           data.tsc3Seconds};
    for (std::size_t i = 0; i < kRunSheetHeaderItems; ++i)
        records[i].HeaderText = header[i];
    records[0].ScalingFactor = fitScalingFactorText(data.offsetPercentText);
    records[1].ScalingFactor = fitScalingFactorText(data.shiftPercentText);
    records[2].ScalingFactor = fitScalingFactorText(data.pShiftPercentText);

    for (std::size_t i = 0; i < layerCount; ++i) {
        const RunSheetLayer& layer = data.layers[i];
        TRunSheetRecord& r = records[i];
        r.OpticalChip = layer.opticalChip;
        r.ChipSubstrate = layer.chipSubstrate;
        r.MonitorWavelength = layer.monitorWavelengthNm;
        r.Cutoff = layer.cutoff;
        r.OMGain = layer.omGain;
        r.XtalChange = layer.xtalChange;
        r.Crucible = toInt16(layer.crucible, "pocket");
        r.Sweep = toInt16(layer.sweep, "sweep pattern");
        r.IADPower = toInt16(layer.iadPower, "ion-assist power");
        // Without a second material the fields stay zero, and the reader takes pocket 0 as "none".
        // The third material follows the same rule.
        if (layer.second) {
            r.Crucible2 = toInt16(layer.second->crucible, "second-material pocket");
            r.XtalChange2 = layer.second->xtalChange;
            r.Sweep2 = toInt16(layer.second->sweep, "second-material sweep pattern");
        }
        if (layer.third) {
            r.Crucible3 = toInt16(layer.third->crucible, "third-material pocket");
            r.XtalChange3 = layer.third->xtalChange;
            r.Sweep3 = toInt16(layer.third->sweep, "third-material sweep pattern");
        }
    }
    // Comes last because the tallies depend on the final number of records. Nine records end with
    // 1 + ... + 8 = 36; at the reader's limit of 5000 the sum is 12497500, which fits the 32-bit
    // field.
    setRunSheetTallies(records);
    return records;
}

void setRunSheetTallies(std::vector<TRunSheetRecord>& records)
{
    setRecordTallies(kRunSheetRecord, std::span(records));
}

// Only the sum is compared, so two exchanged tallies among the earlier records still match.
bool runSheetTallyMatches(std::span<const TRunSheetRecord> records)
{
    return recordTalliesMatch(kRunSheetRecord, records);
}

void writeRunSheetRecords(const std::filesystem::path& path, std::span<const TRunSheetRecord> records)
{
    // A name the file system refuses (too long, say) is reported by the write below.
    std::error_code ec;
    // The attribute is asked only of a file that exists; a new name goes straight to the write.
    if (std::filesystem::exists(path, ec) && isReadOnly(path))
        throw FileIoError("Cannot write the file " + path.string() + ": it is read-only.", path.string());
    writeFileAtomically(path, encodeRecords(kRunSheetRecord, records));
}

std::vector<TRunSheetRecord> writeRunSheetFile(const std::filesystem::path& path, const RunSheetData& data)
{
    // A value out of range throws here, before the target file is touched.
    std::vector<TRunSheetRecord> records = assembleRunSheetRecords(data);
    writeRunSheetRecords(path, records);
    return records;
}

std::vector<TRunSheetRecord> readRunSheetRecords(const std::filesystem::path& path)
{
    // The limit is 5000 * 368 = 1840000 bytes.
    const std::vector<std::uint8_t> bytes = readFileBytes(path, kRunSheetMaxRecords * kRunSheetRecordSize);
    return decodeRecords(kRunSheetRecord, bytes, path.string());
}

double runSheetScalingFactor(std::string_view text)
{
    if (text.empty())
        return 0.0;
    double value = 0.0;
    if (!parseNumber(text, value))
        throw FileFormatError("'" + std::string(text) + "' is not a valid floating point value.");
    return value;
}

RunSheetData readRunSheetFile(const std::filesystem::path& path)
{
    std::vector<TRunSheetRecord> records;
    try {
        // Only format errors are reworded into the compatibility message; other exceptions pass
        // through unchanged.
        records = readRunSheetRecords(path);
    } catch (const FileFormatError&) {
        refuse(path);
    }
    // The size test must come first: the code below indexes records 0 to 8 directly.
    if (records.size() < kRunSheetHeaderItems || !runSheetTallyMatches(records))
        refuse(path);
    int layerCount = 0;
    // A count of 0 is accepted and gives a sheet without layers. The upper bound protects the
    // layer loops, which index by this count.
    if (!parseInteger(records[2].HeaderText, layerCount) || layerCount < 0 ||
        static_cast<std::size_t>(layerCount) > records.size())
        refuse(path);

    // The texts that readers turn into numbers: the three scaling factors and the three
    // termination-signal windows, which are whole seconds.
    for (std::size_t i = 0; i < 3; ++i) {
        // The number is discarded; the call only proves that later readers can parse the text,
        // which is kept as text.
        try {
            runSheetScalingFactor(records[i].ScalingFactor);
        } catch (const FileFormatError&) {
            refuse(path);
        }
        int seconds = 0;
        if (!parseInteger(records[6 + i].HeaderText, seconds))
            refuse(path);
    }
    // Only records that carry a layer are checked; those after the layer count are ignored here
    // and below.
    for (int i = 0; i < layerCount; ++i) {
        const TRunSheetRecord& r = records[static_cast<std::size_t>(i)];
        if (!std::isfinite(r.MonitorWavelength) || !std::isfinite(r.OMGain))
            refuse(path);
    }

    // From here on nothing is refused, so a caller never gets a partly filled sheet. The layer
    // count is not copied, as the size of the layers vector carries it.
    RunSheetData data;
    data.designName = records[0].HeaderText;
    data.machineName = records[1].HeaderText;
    data.saveDate = records[3].HeaderText;
    data.saveTime = records[4].HeaderText;
    data.runSheetName = records[5].HeaderText;
    data.tsc1Seconds = records[6].HeaderText;
    data.tsc2Seconds = records[7].HeaderText;
    data.tsc3Seconds = records[8].HeaderText;
    data.offsetPercentText = records[0].ScalingFactor;
    data.shiftPercentText = records[1].ScalingFactor;
    data.pShiftPercentText = records[2].ScalingFactor;
    for (int i = 0; i < layerCount; ++i) {
        const TRunSheetRecord& r = records[static_cast<std::size_t>(i)];
        RunSheetLayer layer;
        layer.opticalChip = r.OpticalChip;
        layer.chipSubstrate = r.ChipSubstrate;
        layer.monitorWavelengthNm = r.MonitorWavelength;
        layer.cutoff = r.Cutoff;
        layer.omGain = r.OMGain;
        layer.xtalChange = r.XtalChange;
        layer.crucible = r.Crucible;
        layer.sweep = r.Sweep;
        layer.iadPower = r.IADPower;
        // The pocket alone decides: with pocket 0, a stored crystal change or sweep is dropped.
        if (r.Crucible2 != 0)
            layer.second = RunSheetCoDeposition{r.Crucible2, r.XtalChange2, r.Sweep2};
        if (r.Crucible3 != 0)
            layer.third = RunSheetCoDeposition{r.Crucible3, r.XtalChange3, r.Sweep3};
        data.layers.push_back(std::move(layer));
    }
    return data;
}

/*
 * Maps machine configurations to and from files of fixed-size records. Reading goes from bytes to
 * size-checked records, then to an optional tally check, and machineConfigFromRecords turns the
 * records into data; saving assembles records with their tallies and writes them atomically. Each
 * record carries parts of three independent lists side by side: general items, a source row and a
 * chip row. The lengths of the last two are stored as item values in records 2 and 3.
 */
#include "common/MachineConfigFile.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/RecordDescription.h"

#include <algorithm>
#include <cmath>

namespace {

namespace Off = MachineConfigOffset;
using R = TMachineConfigRecord;

// One table describes the layout for encoding, decoding and tallies alike, so a changed entry
// changes the file format in both directions.
constexpr RecordField<R> kMachineConfigFields[] = {
    recordText<&R::ItemText>("ItemText", Off::ItemText, 12),
    recordField<&R::ItemValue>("ItemValue", Off::ItemValue),
    recordText<&R::SourceName>("SourceName", Off::SourceName, 12),
    recordText<&R::SourceMaterial>("SourceMaterial", Off::SourceMaterial, 12),
    recordField<&R::LineColor>("LineColor", Off::LineColor),
    recordField<&R::CrystalToolingFactor>("CrystalToolingFactor", Off::CrystalToolingFactor),
    recordField<&R::OpticalToolingFactor>("OpticalToolingFactor", Off::OpticalToolingFactor),
    recordText<&R::ChipName>("ChipName", Off::ChipName, 12),
    recordText<&R::ChipSubstrate>("ChipSubstrate", Off::ChipSubstrate, 12),
    recordText<&R::ChipFinish>("ChipFinish", Off::ChipFinish, 16),
    recordText<&R::ChipMeasurement>("ChipMeasurement", Off::ChipMeasurement, 12),
    recordField<&R::RecordTally>("RecordTally", Off::RecordTally),
};
constexpr RecordDescription<R> kMachineConfigRecord{kMachineConfigRecordSize, kMachineConfigFields,
                                                    TallyRule::PositionSum, &R::RecordTally};
// Checked at compile time, so a table that fieldsFit rejects stops the build.
static_assert(fieldsFit(kMachineConfigRecord));

// item is the 1-based record whose ItemValue holds the list's row count plus one. A missing record
// or a value that is not finite counts as no rows.
std::size_t rowCount(std::span<const TMachineConfigRecord> records, std::size_t item)
{
    if (records.size() < item)
        return 0;
    const double stored = records[item - 1].ItemValue;
    if (!std::isfinite(stored))
        return 0;
    // Only records the file holds can carry a row; bounding before rounding keeps any stored value
    // from overflowing.
    const double bounded = std::clamp(stored, 0.0, static_cast<double>(records.size() + 1));
    // In a file of 10 records, a stored 4 gives 3 rows, a stored 500 is bounded to 11 and gives
    // 10, and a stored 0 gives -1, returned as 0.
    const long rows = std::lround(bounded) - 1;
    return rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

} // namespace

std::vector<std::uint8_t> encodeMachineConfigRecord(const TMachineConfigRecord& record)
{
    return encodeRecord(kMachineConfigRecord, record);
}

TMachineConfigRecord decodeMachineConfigRecord(std::span<const std::uint8_t> bytes)
{
    return decodeRecord(kMachineConfigRecord, bytes);
}

// The size check, the over-long file and the tally mismatch share this text, so each kind of
// unusable file reads the same to the user.
std::string machineConfigIncompatibleMessage(const std::string& name)
{
    return "The Machine configuration file ' " + name + " ' " +
           "that the Stratavue program attempts to open is not compatible with " +
           "required format. Operation canceled.";
}

std::vector<TMachineConfigRecord> decodeMachineConfigRecords(std::span<const std::uint8_t> bytes,
                                                             const std::string& name)
{
    // The size must be a whole number of records, at least one and at most the maximum. Tallies
    // are not looked at here.
    if (bytes.empty() || bytes.size() % kMachineConfigRecordSize != 0 ||
        bytes.size() > kMachineConfigMaxRecords * kMachineConfigRecordSize)
        throw FileFormatError(machineConfigIncompatibleMessage(name), name);
    return decodeRecords(kMachineConfigRecord, bytes, name);
}

bool machineConfigTallyMatches(std::span<const TMachineConfigRecord> records)
{
    return recordTalliesMatch(kMachineConfigRecord, records);
}

// Checks the size only; readCheckedMachineConfigRecords adds the tally check. A FileIoError from
// reading passes through unchanged.
std::vector<TMachineConfigRecord> readMachineConfigRecords(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    std::vector<std::uint8_t> bytes;
    try {
        // A file longer than 260 records is refused unread.
        bytes = readFileBytes(path, kMachineConfigMaxRecords * kMachineConfigRecordSize);
    } catch (const FileFormatError&) {
        // Replaces the general message of readFileBytes with the one for machine configurations,
        // and gives the full path as the file.
        throw FileFormatError(machineConfigIncompatibleMessage(name), path.string());
    }
    return decodeMachineConfigRecords(bytes, name);
}

// Refuses the whole file when the tallies don't match, so a caller never gets part of its records.
std::vector<TMachineConfigRecord> readCheckedMachineConfigRecords(const std::filesystem::path& path)
{
    std::vector<TMachineConfigRecord> records = readMachineConfigRecords(path);
    if (!machineConfigTallyMatches(records))
        throw FileFormatError(machineConfigIncompatibleMessage(path.filename().string()), path.string());
    return records;
}

std::size_t machineSourceRowCount(std::span<const TMachineConfigRecord> records)
{
    return rowCount(records, 2);
}

std::size_t machineChipRowCount(std::span<const TMachineConfigRecord> records)
{
    return rowCount(records, 3);
}

// One entry per source row in file order; blanks and duplicates are kept, so index i still belongs
// to row i.
std::vector<std::string> machineConfigSourceMaterials(std::span<const TMachineConfigRecord> records)
{
    std::vector<std::string> materials;
    const std::size_t rows = std::min(machineSourceRowCount(records), records.size());
    for (std::size_t i = 0; i < rows; ++i)
        materials.push_back(records[i].SourceMaterial);
    return materials;
}

std::vector<std::string> machineConfigChipSubstrates(std::span<const TMachineConfigRecord> records)
{
    std::vector<std::string> substrates;
    const std::size_t rows = std::min(machineChipRowCount(records), records.size());
    for (std::size_t i = 0; i < rows; ++i)
        substrates.push_back(records[i].ChipSubstrate);
    return substrates;
}

std::vector<TMachineConfigRecord> assembleMachineConfigRecords(const MachineConfigData& data)
{
    // These are stored one higher than the row count, which rowCount subtracts again: 3 sources
    // are stored as 4.
    const std::size_t sourceMaxRow = data.sources.size() + 1;
    const std::size_t chipMaxRow = data.chips.size() + 1;
    // The longer list sets the number of records, with a minimum. With 3 sources and 12 chips, n
    // is at least 13. The extra row means that at most kMachineConfigMaxRecords - 1 sources or
    // chips fit.
    const std::size_t n = std::max({kMachineConfigMinRecords, sourceMaxRow, chipMaxRow});
    if (n > kMachineConfigMaxRecords)
        throw StratavueError("The machine configuration has too many rows to be saved.");
    // The fixed items below index up to records[4], so kMachineConfigMinRecords must be at least
    // 5.
    std::vector<TMachineConfigRecord> records(n);
    records[0].ItemText = data.crystalMonitor;
    records[1].ItemText = data.opticalMonitor;
    records[2].ItemText = data.medium;
    records[3].ItemText = data.polarization;
    records[0].ItemValue = data.angleOfIncidence;
    records[1].ItemValue = static_cast<double>(sourceMaxRow);
    records[2].ItemValue = static_cast<double>(chipMaxRow);
    records[3].ItemValue = data.monochromatorMin;
    records[4].ItemValue = data.monochromatorMax;
    for (std::size_t i = 0; i < n; ++i) {
        TMachineConfigRecord& r = records[i];
        if (i < data.sources.size()) {
            const MachineSource& s = data.sources[i];
            r.SourceName = s.name;
            r.SourceMaterial = s.material;
            r.LineColor = s.lineColor;
            r.CrystalToolingFactor = s.crystalToolingFactor;
            r.OpticalToolingFactor = s.opticalToolingFactor;
        } else {
            // Records past the last source still need a line colour, so they get the one for an
            // empty row; their other source fields keep their defaults.
            r.LineColor = kEmptySourceLineColor;
        }
        if (i < data.chips.size()) {
            const MachineChip& c = data.chips[i];
            r.ChipName = c.name;
            r.ChipSubstrate = c.substrate;
            r.ChipFinish = c.finish;
            r.ChipMeasurement = c.measurement;
        }
    }
    // Tallies come last, once the other fields have their final values. A field changed afterwards
    // needs them set again.
    setRecordTallies(kMachineConfigRecord, std::span(records));
    return records;
}

// The reverse of assembleMachineConfigRecords, so the item numbers here must match the indexes
// there, item 1 being records[0]. An item beyond the end gives an empty text or 0, which lets a
// short span be read without an error.
MachineConfigData machineConfigFromRecords(std::span<const TMachineConfigRecord> records)
{
    MachineConfigData data;
    auto text = [&](std::size_t item) {
        return records.size() >= item ? records[item - 1].ItemText : std::string();
    };
    auto value = [&](std::size_t item) { return records.size() >= item ? records[item - 1].ItemValue : 0.0; };
    data.crystalMonitor = text(1);
    data.opticalMonitor = text(2);
    data.medium = text(3);
    data.polarization = text(4);
    data.angleOfIncidence = value(1);
    data.monochromatorMin = value(4);
    data.monochromatorMax = value(5);
    // Sources and chips have separate counts, so each list is read in its own loop although both
    // come from the same records.
    const std::size_t sources = std::min(machineSourceRowCount(records), records.size());
    for (std::size_t i = 0; i < sources; ++i) {
        const TMachineConfigRecord& r = records[i];
        data.sources.push_back(
            {r.SourceName, r.SourceMaterial, r.LineColor, r.CrystalToolingFactor, r.OpticalToolingFactor});
    }
    const std::size_t chips = std::min(machineChipRowCount(records), records.size());
    for (std::size_t i = 0; i < chips; ++i) {
        const TMachineConfigRecord& r = records[i];
        data.chips.push_back({r.ChipName, r.ChipSubstrate, r.ChipFinish, r.ChipMeasurement});
    }
    return data;
}

void writeMachineConfigRecords(const std::filesystem::path& path,
                               std::span<const TMachineConfigRecord> records)
{
    std::error_code ec;
    // The rename in writeFileAtomically needs write permission on the folder, not on the old file,
    // so on Linux a read-only file would be replaced without this check. If exists fails, it
    // returns false and the write itself reports any problem.
    if (std::filesystem::exists(path, ec) && isReadOnly(path))
        throw FileIoError("Cannot write the file " + path.string() + ": it is read-only.", path.string());
    writeFileAtomically(path, encodeRecords(kMachineConfigRecord, records));
}

#include "common/SettingsFile.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/RecordIo.h"

namespace {

constexpr std::size_t kTextOffset = 0;
constexpr std::size_t kIntegerOffset = 256;
constexpr std::size_t kRealOffset = 264;
constexpr std::size_t kFlagOffset = 272;
constexpr std::size_t kTallyOffset = 276;

constexpr const char* kNotCompatible = "The file 'Stvuinf.svx' that the Stratavue program attempts to open "
                                       "is not compatible with required format. "
                                       "Operation Canceled.";

template <typename Setter> void patch(std::vector<std::uint8_t>& bytes, std::size_t offset, Setter set)
{
    RecordWriter record(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                                  bytes.begin() + static_cast<std::ptrdiff_t>(offset) +
                                                      SettingsFile::kRecordSize));
    set(record);
    std::copy(record.bytes().begin(), record.bytes().end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

SettingsFileError::SettingsFileError(std::string path) : FileFormatError(kNotCompatible, std::move(path)) {}

SettingsSlotError::SettingsSlotError(std::size_t slot, std::string detail, std::string path)
    : SettingsFileError(std::move(path)), m_slot(slot), m_detail(std::move(detail))
{
}

SettingsFile::SettingsFile(std::vector<std::uint8_t> bytes, const std::string& pathForMessage)
    : m_bytes(std::move(bytes))
{
    const std::size_t count = recordCount();
    if (m_bytes.size() % kRecordSize != 0 || count < kMinRecords || count > kMaxRecords)
        throw SettingsFileError(pathForMessage);
}

std::size_t SettingsFile::recordOffset(std::size_t slot) const
{
    if (slot >= recordCount())
        throw SettingsSlotError(slot, "The settings file has no slot " + std::to_string(slot) + ".");
    return slot * kRecordSize;
}

std::string SettingsFile::text(std::size_t slot) const
{
    const RecordReader record(
        std::span<const std::uint8_t>(m_bytes).subspan(recordOffset(slot), kRecordSize));
    return record.shortStringAt(kTextOffset, kTextCapacity);
}

std::int32_t SettingsFile::integer(std::size_t slot) const
{
    const RecordReader record(
        std::span<const std::uint8_t>(m_bytes).subspan(recordOffset(slot), kRecordSize));
    return record.int32At(kIntegerOffset);
}

double SettingsFile::real(std::size_t slot) const
{
    const RecordReader record(
        std::span<const std::uint8_t>(m_bytes).subspan(recordOffset(slot), kRecordSize));
    return record.doubleAt(kRealOffset);
}

bool SettingsFile::flag(std::size_t slot) const
{
    const RecordReader record(
        std::span<const std::uint8_t>(m_bytes).subspan(recordOffset(slot), kRecordSize));
    return record.boolAt(kFlagOffset);
}

std::int32_t SettingsFile::tally(std::size_t slot) const
{
    const RecordReader record(
        std::span<const std::uint8_t>(m_bytes).subspan(recordOffset(slot), kRecordSize));
    return record.int32At(kTallyOffset);
}

void SettingsFile::setText(std::size_t slot, std::string_view utf8Text)
{
    patch(m_bytes, recordOffset(slot),
          [&](RecordWriter& r) { r.setShortString(kTextOffset, kTextCapacity, utf8Text); });
}

void SettingsFile::setInteger(std::size_t slot, std::int32_t value)
{
    patch(m_bytes, recordOffset(slot), [&](RecordWriter& r) { r.setInt32(kIntegerOffset, value); });
}

void SettingsFile::setReal(std::size_t slot, double value)
{
    patch(m_bytes, recordOffset(slot), [&](RecordWriter& r) { r.setDouble(kRealOffset, value); });
}

void SettingsFile::setFlag(std::size_t slot, bool value)
{
    patch(m_bytes, recordOffset(slot), [&](RecordWriter& r) { r.setBool(kFlagOffset, value); });
}

void SettingsFile::setTally(std::size_t slot, std::int32_t value)
{
    patch(m_bytes, recordOffset(slot), [&](RecordWriter& r) { r.setInt32(kTallyOffset, value); });
}

bool SettingsFile::tallyCheckPasses() const
{
    std::vector<std::int32_t> tallies;
    for (std::size_t slot = 0; slot < recordCount(); ++slot)
        tallies.push_back(tally(slot));
    return storedTallyMatches(tallies);
}

std::filesystem::path settingsFilePath()
{
    return dataFolders().SettingsFolder + "Stvuinf.svx";
}

SettingsFile& settingsRecords()
{
    static SettingsFile table;
    return table;
}

namespace {

// Reads with the attribute cleared and leaves it cleared for a writer that rewrites at once; a
// file outside the format is made read-only again before it is refused.
SettingsFile readWritable(const std::filesystem::path& path)
{
    setReadOnly(path, false);
    try {
        // A file longer than the format allows is refused before it is read.
        SettingsFile settings(readFileBytes(path, SettingsFile::kMaxRecords * SettingsFile::kRecordSize),
                              path.string());
        settingsRecords() = settings;
        return settings;
    } catch (const SettingsFileError&) {
        setReadOnly(path, true);
        throw;
    } catch (const FileFormatError&) {
        setReadOnly(path, true);
        throw SettingsFileError(path.string());
    }
}

void requireTally(const SettingsFile& settings, const std::filesystem::path& path)
{
    if (!settings.tallyCheckPasses())
        throw SettingsFileError(path.string());
}

} // namespace

SettingsFile readSettingsFile(const std::filesystem::path& path)
{
    SettingsFile settings = readWritable(path);
    setReadOnly(path, true);
    return settings;
}

SettingsFile readCheckedSettingsFile(const std::filesystem::path& path)
{
    SettingsFile settings = readSettingsFile(path);
    requireTally(settings, path);
    return settings;
}

void writeSettingsFile(const std::filesystem::path& path, const SettingsFile& settings)
{
    if (settings.recordCount() == 0)
        throw SettingsFileError(path.string());
    setReadOnly(path, false);
    writeFileAtomically(path, settings.bytes());
    setReadOnly(path, true);
}

SettingsFile changeSettingsFile(const std::filesystem::path& path,
                                const std::function<void(SettingsFile&)>& change, bool check)
{
    SettingsFile settings = readWritable(path);
    if (check && !settings.tallyCheckPasses()) {
        setReadOnly(path, true);
        throw SettingsFileError(path.string());
    }
    try {
        change(settings);
    } catch (...) {
        setReadOnly(path, true);
        throw;
    }
    settingsRecords() = settings;
    writeFileAtomically(path, settings.bytes());
    setReadOnly(path, true);
    return settings;
}

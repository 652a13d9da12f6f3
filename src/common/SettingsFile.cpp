/*
 * Holds the settings file as raw bytes and reads or changes single fields of its 280-byte records
 * through one field table. The file on disk is kept read-only between uses, so the functions that
 * read or write it clear that attribute first and set it again afterwards. readWritable() is the
 * shared first step: it returns with the attribute still cleared, and its caller has to set it.
 * Content read successfully also goes to the program-wide table returned by settingsRecords().
 */
#include "common/SettingsFile.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/RecordDescription.h"

#include <algorithm>

namespace {

// Slot errors show this text too; their specific reason is available only through detail().
constexpr const char* kNotCompatible = "The file 'Stvuinf.svx' that the Stratavue program attempts to open "
                                       "is not compatible with required format. "
                                       "Operation Canceled.";

// One 280-byte record: every slot has a text, an integer, a real, a flag and its tally.
struct TSettingsRecord
{
    std::string text; // UTF-8 in memory
    std::int32_t integer = 0;
    double real = 0.0;
    bool flag = false;
    std::int32_t tally = 0;
};

using S = TSettingsRecord;
// The values are indexes into kSettingsFields, so both lists must keep the same order: RealField
// is 2 and picks the entry at offset 264.
enum SettingsField : std::size_t
{
    TextField,
    IntegerField,
    RealField,
    FlagField,
    TallyField
};
// Bytes 260 to 263, between the integer and the real, belong to no field. They survive a save
// because a record is never built anew from these fields.
constexpr RecordField<S> kSettingsFields[] = {
    recordText<&S::text>("text", 0, SettingsFile::kTextCapacity),
    recordField<&S::integer>("integer", 256),
    recordField<&S::real>("real", 264),
    recordField<&S::flag>("flag", 272),
    recordField<&S::tally>("tally", 276),
};
constexpr RecordDescription<S> kSettingsRecord{SettingsFile::kRecordSize, kSettingsFields,
                                               TallyRule::StoredSum, &S::tally};
static_assert(fieldsFit(kSettingsRecord));

// Slots are read and changed one field at a time, so that every other byte of the file stays as
// it was read.
TSettingsRecord readSlotField(const std::vector<std::uint8_t>& bytes, std::size_t offset, SettingsField which)
{
    // The offset must come from recordOffset(), as subspan() does not check its range.
    const RecordReader in(std::span<const std::uint8_t>(bytes).subspan(offset, SettingsFile::kRecordSize));
    const RecordField<S>& field = kSettingsFields[which];
    TSettingsRecord record;
    // Fills only the chosen member; the others keep their defaults and say nothing about the file.
    field.read(in, field, record);
    return record;
}

void writeSlotField(std::vector<std::uint8_t>& bytes, std::size_t offset, SettingsField which,
                    const TSettingsRecord& record)
{
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    // The writer starts from a copy of the record's present bytes, so writing one field leaves the
    // rest as they were. The copy goes back only after the field has been written, so an exception
    // leaves the slot unchanged.
    RecordWriter out(std::vector<std::uint8_t>(first, first + SettingsFile::kRecordSize));
    const RecordField<S>& field = kSettingsFields[which];
    field.write(out, field, record);
    std::copy(out.bytes().begin(), out.bytes().end(), first);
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
    // The remainder is tested separately because recordCount() rounds down: 30600 bytes count as
    // 109 records but leave 80 bytes over, and are refused.
    if (m_bytes.size() % kRecordSize != 0 || count < kMinRecords || count > kMaxRecords)
        throw SettingsFileError(pathForMessage);
}

std::size_t SettingsFile::recordOffset(std::size_t slot) const
{
    // Every getter and setter passes through this check. A default-constructed object has no
    // records, so it refuses each slot. Slot 3 starts at byte 840.
    if (slot >= recordCount())
        throw SettingsSlotError(slot, "The settings file has no slot " + std::to_string(slot) + ".");
    return slot * kRecordSize;
}

std::string SettingsFile::text(std::size_t slot) const
{
    return readSlotField(m_bytes, recordOffset(slot), TextField).text;
}

std::int32_t SettingsFile::integer(std::size_t slot) const
{
    return readSlotField(m_bytes, recordOffset(slot), IntegerField).integer;
}

double SettingsFile::real(std::size_t slot) const
{
    return readSlotField(m_bytes, recordOffset(slot), RealField).real;
}

bool SettingsFile::flag(std::size_t slot) const
{
    return readSlotField(m_bytes, recordOffset(slot), FlagField).flag;
}

std::int32_t SettingsFile::tally(std::size_t slot) const
{
    return readSlotField(m_bytes, recordOffset(slot), TallyField).tally;
}

// Setters leave the tallies alone, and the tally check does not look at other fields, so a changed
// text, number or flag cannot make it fail.
void SettingsFile::setText(std::size_t slot, std::string_view utf8Text)
{
    TSettingsRecord record;
    record.text = utf8Text;
    writeSlotField(m_bytes, recordOffset(slot), TextField, record);
}

void SettingsFile::setInteger(std::size_t slot, std::int32_t value)
{
    TSettingsRecord record;
    record.integer = value;
    writeSlotField(m_bytes, recordOffset(slot), IntegerField, record);
}

void SettingsFile::setReal(std::size_t slot, double value)
{
    TSettingsRecord record;
    record.real = value;
    writeSlotField(m_bytes, recordOffset(slot), RealField, record);
}

void SettingsFile::setFlag(std::size_t slot, bool value)
{
    TSettingsRecord record;
    record.flag = value;
    writeSlotField(m_bytes, recordOffset(slot), FlagField, record);
}

// Changing one record's tally without adjusting the last record's sum makes tallyCheckPasses()
// fail.
void SettingsFile::setTally(std::size_t slot, std::int32_t value)
{
    TSettingsRecord record;
    record.tally = value;
    writeSlotField(m_bytes, recordOffset(slot), TallyField, record);
}

// With 1 to 108 stored in the first 108 of 109 records, the last must hold 5886.
bool SettingsFile::tallyCheckPasses() const
{
    std::vector<std::int32_t> tallies;
    tallies.reserve(recordCount());
    for (std::size_t slot = 0; slot < recordCount(); ++slot)
        tallies.push_back(tally(slot));
    return tallyRuleHolds(kSettingsRecord.tallyRule, tallies);
}

std::filesystem::path settingsFilePath()
{
    // The name is appended directly, so SettingsFolder has to end with a separator.
    return dataFolders().SettingsFolder + "Stvuinf.svx";
}

SettingsFile& settingsRecords()
{
    // Created empty at the first call; until a file has been read, slot access throws
    // SettingsSlotError.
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
        // Reached only when the length was accepted, so a refused file leaves the previous content
        // in the table.
        settingsRecords() = settings;
        return settings;
    } catch (const SettingsFileError&) {
        // This handler must stand before the next one, since SettingsFileError is itself a
        // FileFormatError. The next one turns the remaining format errors into the settings
        // message.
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
    // Nothing is rewritten here, so the attribute that readWritable() cleared is set again at
    // once.
    setReadOnly(path, true);
    return settings;
}

SettingsFile readCheckedSettingsFile(const std::filesystem::path& path)
{
    SettingsFile settings = readSettingsFile(path);
    // The attribute is already set again at this point, so a failed check needs no clean-up. The
    // program-wide table has been filled by then.
    requireTally(settings, path);
    return settings;
}

void writeSettingsFile(const std::filesystem::path& path, const SettingsFile& settings)
{
    // An object that never received a file would replace the settings with an empty one, which no
    // later reading accepts. The test comes before the attribute is touched.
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
    // The check runs before the change, on the tallies as read; tallies set by the callback are
    // not checked again.
    if (check && !settings.tallyCheckPasses()) {
        setReadOnly(path, true);
        throw SettingsFileError(path.string());
    }
    try {
        change(settings);
    } catch (...) {
        // The callback may throw, for example for a missing slot. It worked on a local copy, so
        // the file and the program-wide table keep the content as read, and only the attribute
        // needs restoring.
        setReadOnly(path, true);
        throw;
    }
    // Replaces the unchanged records that readWritable() stored, so the table matches what is
    // written next.
    settingsRecords() = settings;
    writeFileAtomically(path, settings.bytes());
    // Must follow the write, which needs the target writable and puts a new file in its place.
    setReadOnly(path, true);
    return settings;
}

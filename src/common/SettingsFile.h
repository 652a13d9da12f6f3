#pragma once

#include "common/Errors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The settings file refused: wrong length, a record count outside 109..500, a failed tally check,
// or a slot whose text the program cannot use. what() is the message the windows show.
class SettingsFileError : public FileFormatError
{
public:
    explicit SettingsFileError(std::string path = {});
};

// A slot that does not exist in the file read, or whose text does not parse.
class SettingsSlotError : public SettingsFileError
{
public:
    SettingsSlotError(std::size_t slot, std::string detail, std::string path = {});
    std::size_t slot() const { return m_slot; }
    const std::string& detail() const { return m_detail; }

private:
    std::size_t m_slot;
    std::string m_detail;
};

// The settings file's records as read: every record a slot with a text, an integer, a real and a
// flag. Slot n is the file's record n + 1. The bytes are kept as read, so fields nobody changes,
// padding and unused string characters are written back unchanged.
class SettingsFile
{
public:
    static constexpr std::size_t kRecordSize = 280;
    static constexpr std::size_t kMinRecords = 109;
    static constexpr std::size_t kMaxRecords = 500;
    static constexpr std::size_t kTextCapacity = 255;

    SettingsFile() = default;
    // Takes a whole file's bytes; throws SettingsFileError when the length is not 109 to 500
    // whole records.
    explicit SettingsFile(std::vector<std::uint8_t> bytes, const std::string& pathForMessage = {});

    std::size_t recordCount() const { return m_bytes.size() / kRecordSize; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

    // Field access; a slot at or past recordCount() throws SettingsSlotError.
    std::string text(std::size_t slot) const; // UTF-8
    std::int32_t integer(std::size_t slot) const;
    double real(std::size_t slot) const;
    bool flag(std::size_t slot) const;
    std::int32_t tally(std::size_t slot) const;

    void setText(std::size_t slot, std::string_view utf8Text); // cut to 255 characters
    void setInteger(std::size_t slot, std::int32_t value);
    void setReal(std::size_t slot, double value);
    void setFlag(std::size_t slot, bool value);
    void setTally(std::size_t slot, std::int32_t value);

    // The tally check: the sum of the tallies of all records but the last equals the last one's.
    bool tallyCheckPasses() const;

private:
    std::size_t recordOffset(std::size_t slot) const;
    std::vector<std::uint8_t> m_bytes;
};

// zavi/Stvuinf/Stvuinf.svx below the program folder, from the program-wide data folder set.
std::filesystem::path settingsFilePath();

// Reads the settings file: clears its read-only attribute, reads, sets it again, and leaves the
// content in the program-wide table settingsRecords() as well. Throws FileIoError when the file
// cannot be read or is not a regular file, and SettingsFileError when its length is outside the
// format (a file longer than 500 records is refused unread).
SettingsFile readSettingsFile(const std::filesystem::path& path);
// As readSettingsFile, and throws SettingsFileError when the tally check fails.
SettingsFile readCheckedSettingsFile(const std::filesystem::path& path);

// Rewrites the file with the records given (through the atomic save) and sets it read-only.
// Throws FileIoError; the file's read-only attribute is then left as it was at the failure.
void writeSettingsFile(const std::filesystem::path& path, const SettingsFile& settings);

// The change protocol of the writers: read (without checking unless asked), let `change` set
// fields, write back the same records, read-only afterwards. With check = true a failed tally
// check throws SettingsFileError and nothing is written. Returns what was written.
SettingsFile changeSettingsFile(const std::filesystem::path& path,
                                const std::function<void(SettingsFile&)>& change, bool check = false);

// The content of the last reading by any window (the program-wide scratch table).
SettingsFile& settingsRecords();

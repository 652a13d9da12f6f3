#pragma once

#include "monitor/model/logs/LogRecords.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// A production log opened read-only on its own handle, read record by record by index, while a
// writer may go on appending to the same file. The count follows the file as it grows; bytes after
// the last whole record (a torn tail) are ignored and reported. Each record is checked as it is
// read: a damaged one reads as damaged and the rest of the file stays readable.
class LogReader
{
public:
    using SoundCheck = bool (*)(std::span<const std::uint8_t>);

    // Throws FileIoError when the file cannot be opened or is not a regular file.
    LogReader(std::filesystem::path path, std::size_t recordSize, SoundCheck check);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Whole records in the file now.
    std::size_t recordCount() const;
    // Bytes after the last whole record.
    std::size_t tailBytes() const;

    // Reads record `index` into `bytes` (recordSize bytes); false when the record is damaged.
    // Throws std::out_of_range for an index at or past the end, FileIoError when reading fails.
    bool readBytes(std::size_t index, std::span<std::uint8_t> bytes) const;
    // Reads the records from `first` on into `bytes` (a whole number of records) in one read, for
    // loads of many records; the caller checks each record. Throws like readBytes.
    void readRange(std::size_t first, std::span<std::uint8_t> bytes) const;
    // Whether one record's bytes are sound.
    bool sound(std::span<const std::uint8_t> bytes) const { return m_check(bytes); }
    std::size_t recordSize() const { return m_recordSize; }

private:
    std::uint64_t fileSize() const;

    std::filesystem::path m_path;
    std::size_t m_recordSize = 0;
    SoundCheck m_check = nullptr;
    int m_fd = -1;
};

// The index of the first sound record from `from` on (forward) or from `from` back to the start;
// nothing when every record on the way is damaged or `from` is past the end. Throws like readBytes.
std::optional<std::size_t> soundRecordIndex(const LogReader& log, std::size_t from, bool forward);

// A record as read: its fields as far as they can be decoded, and whether it is damaged.
template <typename Record> struct LogRecordRead
{
    Record record;
    bool damaged = false;
};

class DataLogReader : public LogReader
{
public:
    explicit DataLogReader(std::filesystem::path path)
        : LogReader(std::move(path), kDataLogRecordSize, dataLogRecordSound)
    {
    }
    LogRecordRead<TDataLogRecord> read(std::size_t index) const;
};

class EventLogReader : public LogReader
{
public:
    explicit EventLogReader(std::filesystem::path path)
        : LogReader(std::move(path), kEventLogRecordSize, eventLogRecordSound)
    {
    }
    LogRecordRead<TEventLogRecord> read(std::size_t index) const;
};

#pragma once

#include "monitor/model/logs/LogRecords.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <span>

// A production log opened read-only on its own handle, read record by record by index, while a
// writer may go on appending to the same file. The count follows the file as it grows; bytes after
// the last whole record (a torn tail) are ignored and reported. Each record is checked as it is
// read, against the log's time span: a damaged one reads as damaged and the rest of the file stays
// readable.
//
// The span trusts no single record, nor a group of them. It ends a day after the file's last write.
// It begins a day before the log's anchor: the first stamp that most of the records after it
// confirm, following on from it one after another (each from a day before the last to
// kAnchorConfirmDays after it), so that stray stamps at the head of a log (a clock that was wrong,
// bytes left by a crash), one or many, neither shift the span nor let later stray stamps through.
// Data and event logs follow the same rule, each with its own stamp field.
class LogReader
{
public:
    using SoundCheck = bool (*)(std::span<const std::uint8_t>, const LogTimeSpan&);

    // Throws FileIoError when the file cannot be opened or is not a regular file.
    LogReader(std::filesystem::path path, std::size_t recordSize, std::size_t stampOffset, SoundCheck check);
    virtual ~LogReader();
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
    // The span the records' stamps must lie in now (see above; a day's slack for time zones and
    // clock changes), never before the program's epoch of use. Throws FileIoError.
    LogTimeSpan timeSpan() const;
    // Whether one record's bytes are sound within `span`.
    bool sound(std::span<const std::uint8_t> bytes, const LogTimeSpan& span) const { return m_check(bytes, span); }
    std::size_t recordSize() const { return m_recordSize; }

    // The slack around a log's span, in days.
    static constexpr double kSpanSlackDays = 1.0;
    // How far after a candidate anchor the records that confirm it may lie: logging pauses and
    // long controller states (a weekend idle) leave gaps of days between neighbouring records.
    static constexpr double kAnchorConfirmDays = 7.0;
    // The anchor is looked for among the first this many records.
    static constexpr std::size_t kAnchorSearch = 1000;

private:
    struct Anchor
    {
        std::optional<double> stamp;
        bool settled = false; // the search is full: later appends cannot change it
    };
    Anchor findAnchor(const LogTimeSpan& outer) const;

    struct FileStat
    {
        std::uint64_t size = 0;
        double lastWrite = 0.0; // log date-time
    };
    FileStat fileStat() const;
    std::uint64_t fileSize() const;

    std::filesystem::path m_path;
    std::size_t m_recordSize = 0;
    std::size_t m_stampOffset = 0;
    SoundCheck m_check = nullptr;
    int m_fd = -1;
    mutable std::optional<double> m_anchor; // once settled
    // The anchor while not yet settled, and the record count and span end it was found for.
    mutable std::optional<double> m_unsettledAnchor;
    mutable std::optional<std::pair<std::size_t, double>> m_unsettledFor;
};

// The index of the first sound record from `from` on (forward) or from `from` back to the start;
// nothing when every record on the way is damaged or `from` is past the end. Throws like readBytes.
std::optional<std::size_t> soundRecordIndex(const LogReader& log, std::size_t from, bool forward);

// How many of the log's records are damaged, read in blocks. Throws like readRange.
std::size_t countDamagedRecords(const LogReader& log);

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
        : LogReader(std::move(path), kDataLogRecordSize, kDataLogStampOffset, dataLogRecordSound)
    {
    }
    LogRecordRead<TDataLogRecord> read(std::size_t index) const;
};

class EventLogReader : public LogReader
{
public:
    explicit EventLogReader(std::filesystem::path path)
        : LogReader(std::move(path), kEventLogRecordSize, kEventLogStampOffset, eventLogRecordSound)
    {
    }
    LogRecordRead<TEventLogRecord> read(std::size_t index) const;
};

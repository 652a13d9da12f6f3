#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

// One open production log for writing: fixed-size records addressed by number. A record goes to
// the file in one write of the whole record at its record boundary and is flushed to the disk
// before the call returns, so a crash or power cut keeps every record written so far. The file is
// never rewritten whole; only a torn tail left by a crash is cut when it is opened to append.
class LogWriter
{
public:
    enum class Mode
    {
        Empty, // created, or emptied when it exists
        Append // created empty when missing; writing continues after its last whole record
    };

    // Throws FileIoError when the file cannot be opened, created or repaired, or is not a regular
    // file.
    LogWriter(std::filesystem::path path, std::size_t recordSize, Mode mode);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::size_t recordSize() const { return m_recordSize; }
    // Whole records in the file.
    std::size_t recordCount() const { return m_count; }
    // Bytes of a torn last record cut when the file was opened to append (0 for none).
    std::size_t tornBytesCut() const { return m_tornBytesCut; }

    // Writes the record after the last one and flushes it. On failure (FileIoError) the count
    // stays, and the next append writes at the same boundary.
    void append(std::span<const std::uint8_t> record);
    // Writes the whole record over record `index` (below recordCount) and flushes it.
    void rewrite(std::size_t index, std::span<const std::uint8_t> record);

private:
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> record);

    std::filesystem::path m_path;
    std::size_t m_recordSize = 0;
    std::size_t m_count = 0;
    std::size_t m_tornBytesCut = 0;
    int m_fd = -1;
};

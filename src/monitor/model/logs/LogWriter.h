#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

// One open production log for writing: fixed-size records addressed by number. A record goes to
// the file in one write of the whole record at its record boundary before the call returns, so a
// killed program keeps every record written so far; the flush to the disk (against a power cut)
// follows on a thread of the log's own, in the records' order, and the caller never waits for it.
// A flush that fails is reported by the next takeSyncError(). The file is never rewritten whole;
// only a torn tail left by a crash is cut when it is opened to append.
class LogWriter
{
public:
    enum class Mode
    {
        Empty, // created, or emptied when it exists
        Append // created empty when missing; writing continues after its last whole record
    };
    // Flushes the file's data to the disk: 0, or the error number. The disk's own by default
    // (fdatasync); tests put in one they control.
    using SyncFunction = std::function<int(int fd)>;
    static int syncToDisk(int fd);

    // Throws FileIoError when the file cannot be opened, created or repaired, or is not a regular
    // file.
    LogWriter(std::filesystem::path path, std::size_t recordSize, Mode mode, SyncFunction sync = syncToDisk);
    // Waits for the last flush (flush()) and closes the file.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::size_t recordSize() const { return m_recordSize; }
    // Whole records in the file.
    std::size_t recordCount() const { return m_count; }
    // Bytes of a torn last record cut when the file was opened to append (0 for none).
    std::size_t tornBytesCut() const { return m_tornBytesCut; }

    // Writes the record after the last one and has it flushed. On failure (FileIoError) the count
    // stays, and the next append writes at the same boundary.
    void append(std::span<const std::uint8_t> record);
    // Writes the whole record over record `index` (below recordCount) and has it flushed.
    void rewrite(std::size_t index, std::span<const std::uint8_t> record);

    // Waits until everything written so far is flushed to the disk (closing a log, tests).
    void flush();
    // The message of a flush that failed since the last call ("Cannot flush log file ..."), once.
    std::optional<std::string> takeSyncError();

private:
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> record);
    void requestSync();
    void syncLoop();

    std::filesystem::path m_path;
    std::size_t m_recordSize = 0;
    std::size_t m_count = 0;
    std::size_t m_tornBytesCut = 0;
    int m_fd = -1;
    SyncFunction m_sync;

    // The flushing thread's queue: writes counted by the caller, writes flushed by the thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_synced;
    std::uint64_t m_written = 0;
    std::uint64_t m_flushed = 0;
    bool m_stopping = false;
    std::optional<std::string> m_syncError;
    std::thread m_thread;
};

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
#include <vector>

// One open production log for writing: fixed-size records addressed by number. The caller hands a
// record over and goes on: a thread of the log's own writes it to the file at once, in one write of
// the whole record at its record boundary and in the order handed over, then flushes it to the disk
// (against a power cut). So the caller (the window's thread) never waits for the file or the disk.
// A write or flush that fails is reported by the next takeError(). The file is never rewritten
// whole; only a torn tail left by a crash is cut when it is opened to append.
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
    // Whole records in the file once everything handed over is written.
    std::size_t recordCount() const { return m_count; }
    // Bytes of a torn last record cut when the file was opened to append (0 for none).
    std::size_t tornBytesCut() const { return m_tornBytesCut; }

    // Hands the record over to be written after the last one. Throws FileIoError only for a record
    // of the wrong size; a failed write comes back from takeError().
    void append(std::span<const std::uint8_t> record);
    // Hands the record over to be written over record `index` (below recordCount).
    void rewrite(std::size_t index, std::span<const std::uint8_t> record);

    // Waits until everything handed over so far is in the file (reading it back at once). What the
    // writer's thread has not taken yet the caller writes itself; the thread flushes it.
    void waitWritten();
    // Waits until everything handed over so far is written and flushed to the disk (closing a log).
    void flush();
    // The message of a write or flush that failed since the last call ("Cannot write log file ..."
    // or "Cannot flush log file ..."), once. After a failed write, recordCount() is back at the
    // whole records in the file: records handed over after the failed one are dropped, and the next
    // append writes at the same boundary, so the file never holds a gap.
    std::optional<std::string> takeError();

private:
    struct Pending
    {
        std::uint64_t offset = 0;
        bool append = false;
        std::vector<std::uint8_t> bytes; // none: the new or cut file itself goes to the disk
    };
    void checkSize(std::span<const std::uint8_t> record) const;
    void handOver(std::uint64_t offset, bool append, std::span<const std::uint8_t> record);
    int writeAt(const Pending& record) const;
    int syncNewFile() const;
    void writerLoop();
    // Writes a batch taken from the queue, with the lock held on entry and on return (released
    // while writing); whether some record was written. A new file's flush in it sets
    // newFileSyncError.
    bool writeBatch(std::unique_lock<std::mutex>& lock, const std::vector<Pending>& batch,
                    int& newFileSyncError);
    void noteSyncError(int syncError);

    std::filesystem::path m_path;
    std::size_t m_recordSize = 0;
    std::size_t m_count = 0;
    std::size_t m_tornBytesCut = 0;
    int m_fd = -1;
    SyncFunction m_sync;

    // The writing thread's queue and what it reports back; all under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Pending> m_queue;
    std::uint64_t m_handedOver = 0;
    std::uint64_t m_written = 0; // in the file, or dropped after a failed write
    std::uint64_t m_finished = 0; // also flushed
    std::size_t m_countOnDisk = 0; // whole records the file holds
    bool m_writeFailed = false; // until takeError() takes it: later records are dropped
    bool m_created = false; // a new file: its folder is flushed with it
    bool m_stopping = false;
    bool m_writing = false; // a batch is being written (by the thread or a waiting caller)
    std::uint64_t m_unsynced = 0; // records a waiting caller wrote, for the thread to flush
    std::optional<std::string> m_error;
    std::thread m_thread;
};

#include "monitor/model/logs/LogWriter.h"

#include "common/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error)
{
    throw FileIoError(what + " " + path.string() + ": " + std::strerror(error), path.string());
}

// Makes a newly created file's name durable: flushes the folder that holds it.
void syncFolderOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

int LogWriter::syncToDisk(int fd)
{
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

LogWriter::LogWriter(std::filesystem::path path, std::size_t recordSize, Mode mode, SyncFunction sync)
    : m_path(std::move(path)), m_recordSize(recordSize), m_sync(std::move(sync))
{
    bool created = true;
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0644);
    if (m_fd < 0 && errno == EEXIST) {
        created = false;
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    }
    if (m_fd < 0)
        fail("Cannot open log file", m_path, errno);
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        fail("Not a log file", m_path, S_ISREG(st.st_mode) ? error : EINVAL);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t keep = size - size % m_recordSize;
    if (mode == Mode::Empty)
        keep = 0;
    else
        m_tornBytesCut = static_cast<std::size_t>(size - keep);
    const bool cut = keep != size;
    if (cut && ::ftruncate(m_fd, static_cast<off_t>(keep)) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        fail("Cannot repair log file", m_path, error);
    }
    m_count = static_cast<std::size_t>(keep / m_recordSize);
    // A new or cut file goes to the disk first, off the caller's thread like every record; a new
    // file's name with its folder.
    if (created || cut) {
        m_created = created;
        handOver(0, false, {});
    }
}

LogWriter::~LogWriter()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join(); // the thread writes and flushes what was handed over before it stops
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void LogWriter::checkSize(std::span<const std::uint8_t> record) const
{
    if (record.size() != m_recordSize)
        throw FileIoError("Record of " + std::to_string(record.size()) + " bytes for a log of " +
                              std::to_string(m_recordSize) + "-byte records: " + m_path.string(),
                          m_path.string());
}

void LogWriter::append(std::span<const std::uint8_t> record)
{
    checkSize(record);
    handOver(static_cast<std::uint64_t>(m_count) * m_recordSize, true, record);
    ++m_count;
}

void LogWriter::rewrite(std::size_t index, std::span<const std::uint8_t> record)
{
    if (index >= m_count)
        throw FileIoError("No record " + std::to_string(index) + " to rewrite in " + m_path.string(),
                          m_path.string());
    checkSize(record);
    handOver(static_cast<std::uint64_t>(index) * m_recordSize, false, record);
}

void LogWriter::handOver(std::uint64_t offset, bool append, std::span<const std::uint8_t> record)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            m_countOnDisk = m_count;
            m_thread = std::thread([this] { writerLoop(); });
        }
        m_queue.push_back(Pending{offset, append, {record.begin(), record.end()}});
        ++m_handedOver;
    }
    m_wake.notify_one();
}

int LogWriter::syncNewFile() const
{
    // A flush put in by a test stands for every flush of the file: the disk is left alone.
    const auto* flush = m_sync.target<int (*)(int)>();
    if (!flush || *flush != &syncToDisk)
        return 0;
    const int error = ::fsync(m_fd) == 0 ? 0 : errno;
    if (m_created)
        syncFolderOf(m_path);
    return error;
}

int LogWriter::writeAt(const Pending& record) const
{
    std::size_t done = 0;
    while (done < record.bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, record.bytes.data() + done, record.bytes.size() - done,
                                   static_cast<off_t>(record.offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void LogWriter::writerLoop()
{
    std::vector<Pending> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock,
                    [this] { return (!m_queue.empty() && !m_writing) || m_unsynced > 0 || m_stopping; });
        if (!m_queue.empty() && !m_writing) {
            batch.swap(m_queue);
            int newFileSyncError = 0;
            const bool wrote = writeBatch(lock, batch, newFileSyncError);
            lock.unlock();

            // One flush covers every record written so far.
            const int syncError = wrote ? m_sync(m_fd) : newFileSyncError;

            lock.lock();
            noteSyncError(syncError);
            m_finished += batch.size();
            batch.clear();
            m_done.notify_all();
        } else if (m_unsynced > 0) {
            // Records a waiting caller wrote itself: flushed here, off its thread.
            const std::uint64_t unsynced = std::exchange(m_unsynced, 0);
            lock.unlock();
            const int syncError = m_sync(m_fd);
            lock.lock();
            noteSyncError(syncError);
            m_finished += unsynced;
            m_done.notify_all();
        } else if (!m_writing) {
            return; // stopping, and everything handed over is written and flushed
        }
    }
}

bool LogWriter::writeBatch(std::unique_lock<std::mutex>& lock, const std::vector<Pending>& batch,
                           int& newFileSyncError)
{
    m_writing = true;
    bool failed = m_writeFailed;
    std::size_t onDisk = m_countOnDisk;
    lock.unlock();

    // Records after a failed write are dropped: their boundaries lie past the failed one.
    int writeError = 0;
    std::size_t written = 0;
    for (const Pending& record : batch) {
        if (failed)
            break;
        if (record.bytes.empty()) {
            newFileSyncError = syncNewFile();
            continue;
        }
        writeError = writeAt(record);
        if (writeError != 0) {
            failed = true;
            break;
        }
        ++written;
        if (record.append)
            ++onDisk;
    }
    lock.lock();
    m_writing = false;
    m_countOnDisk = onDisk;
    if (writeError != 0 && !m_writeFailed) {
        m_writeFailed = true;
        m_error = "Cannot write log file " + m_path.string() + ": " + std::strerror(writeError);
    }
    m_written += batch.size();
    m_done.notify_all();
    m_wake.notify_one();
    return written > 0;
}

void LogWriter::noteSyncError(int syncError)
{
    if (syncError != 0 && !m_error)
        m_error = "Cannot flush log file " + m_path.string() + ": " + std::strerror(syncError);
}

void LogWriter::waitWritten()
{
    std::unique_lock lock(m_mutex);
    // The caller waits anyway: it writes what is still queued itself rather than wait until the
    // writer's thread gets a processor (or ends a flush to the disk). A batch the thread has taken
    // is waited for, so records reach the file in the order handed over; the disk flush stays with
    // the thread. The new file's own flush is left to the thread as well.
    for (;;) {
        m_done.wait(lock, [this] { return m_written >= m_handedOver || !m_writing; });
        if (m_written >= m_handedOver)
            return;
        const bool newFileQueued = std::any_of(m_queue.begin(), m_queue.end(),
                                               [](const Pending& record) { return record.bytes.empty(); });
        if (newFileQueued || m_queue.empty()) {
            m_done.wait(lock, [this] { return m_written >= m_handedOver; });
            return;
        }
        std::vector<Pending> batch;
        batch.swap(m_queue);
        int noNewFile = 0;
        if (writeBatch(lock, batch, noNewFile))
            m_unsynced += batch.size();
        else
            m_finished += batch.size();
        m_wake.notify_one();
    }
}

void LogWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_finished >= m_handedOver; });
}

std::optional<std::string> LogWriter::takeError()
{
    const std::lock_guard lock(m_mutex);
    if (m_writeFailed) {
        // Records still queued lie past the failed one: dropped, and counting starts again at the
        // file's whole records.
        m_written += m_queue.size();
        m_finished += m_queue.size();
        m_queue.clear();
        m_count = m_countOnDisk;
        m_writeFailed = false;
        m_done.notify_all();
    }
    return std::exchange(m_error, std::nullopt);
}

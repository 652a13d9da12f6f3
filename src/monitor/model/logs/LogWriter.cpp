#include "monitor/model/logs/LogWriter.h"

#include "common/Errors.h"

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
    if (keep != size) {
        if (::ftruncate(m_fd, static_cast<off_t>(keep)) != 0 || ::fdatasync(m_fd) != 0) {
            const int error = errno;
            ::close(m_fd);
            m_fd = -1;
            fail("Cannot repair log file", m_path, error);
        }
    }
    m_count = static_cast<std::size_t>(keep / m_recordSize);
    if (created) {
        ::fsync(m_fd);
        syncFolderOf(m_path);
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
        m_thread.join(); // the thread flushes what was written before it stops
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void LogWriter::requestSync()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_written;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { syncLoop(); });
    }
    m_wake.notify_one();
}

void LogWriter::syncLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_written > m_flushed || m_stopping; });
        if (m_written == m_flushed)
            return; // stopping, and everything is flushed
        // One flush covers every write counted so far; writes meanwhile wait for the next.
        const std::uint64_t covered = m_written;
        lock.unlock();
        const int error = m_sync(m_fd);
        lock.lock();
        if (error != 0 && !m_syncError)
            m_syncError = "Cannot flush log file " + m_path.string() + ": " + std::strerror(error);
        m_flushed = covered;
        m_synced.notify_all();
    }
}

void LogWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_synced.wait(lock, [this] { return m_flushed >= m_written; });
}

std::optional<std::string> LogWriter::takeSyncError()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_syncError, std::nullopt);
}

void LogWriter::append(std::span<const std::uint8_t> record)
{
    writeAt(static_cast<std::uint64_t>(m_count) * m_recordSize, record);
    ++m_count;
}

void LogWriter::rewrite(std::size_t index, std::span<const std::uint8_t> record)
{
    if (index >= m_count)
        throw FileIoError("No record " + std::to_string(index) + " to rewrite in " + m_path.string(),
                          m_path.string());
    writeAt(static_cast<std::uint64_t>(index) * m_recordSize, record);
}

void LogWriter::writeAt(std::uint64_t offset, std::span<const std::uint8_t> record)
{
    if (record.size() != m_recordSize)
        throw FileIoError("Record of " + std::to_string(record.size()) + " bytes for a log of " +
                              std::to_string(m_recordSize) + "-byte records: " + m_path.string(),
                          m_path.string());
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n =
            ::pwrite(m_fd, record.data() + done, record.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write log file", m_path, errno);
        }
        if (n == 0)
            fail("Cannot write log file", m_path, ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    requestSync();
}

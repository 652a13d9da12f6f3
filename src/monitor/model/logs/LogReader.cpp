#include "monitor/model/logs/LogReader.h"

#include "common/Errors.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error)
{
    throw FileIoError(what + " " + path.string() + ": " + std::strerror(error), path.string());
}

template <typename Record, std::size_t Size>
LogRecordRead<Record> readRecord(const LogReader& reader, std::size_t index,
                                 const RecordDescription<Record>& description)
{
    std::array<std::uint8_t, Size> bytes{};
    LogRecordRead<Record> result;
    result.damaged = !reader.readBytes(index, bytes);
    result.record = decodeRecord(description, bytes);
    return result;
}

} // namespace

LogReader::LogReader(std::filesystem::path path, std::size_t recordSize, SoundCheck check)
    : m_path(std::move(path)), m_recordSize(recordSize), m_check(check)
{
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        fail("Cannot open log file", m_path, errno);
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        fail("Not a log file", m_path, EINVAL);
    }
}

LogReader::~LogReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint64_t LogReader::fileSize() const
{
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0)
        fail("Cannot read log file", m_path, errno);
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t LogReader::recordCount() const
{
    return static_cast<std::size_t>(fileSize() / m_recordSize);
}

std::size_t LogReader::tailBytes() const
{
    return static_cast<std::size_t>(fileSize() % m_recordSize);
}

bool LogReader::readBytes(std::size_t index, std::span<std::uint8_t> bytes) const
{
    if (bytes.size() != m_recordSize)
        throw std::invalid_argument("record buffer of the wrong size");
    readRange(index, bytes);
    return m_check(bytes);
}

void LogReader::readRange(std::size_t index, std::span<std::uint8_t> bytes) const
{
    if (bytes.size() % m_recordSize != 0)
        throw std::invalid_argument("record buffer of the wrong size");
    const auto offset = static_cast<std::uint64_t>(index) * m_recordSize;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot read log file", m_path, errno);
        }
        if (n == 0)
            throw std::out_of_range("no record " + std::to_string(index) + " in " + m_path.string());
        done += static_cast<std::size_t>(n);
    }
}

LogRecordRead<TDataLogRecord> DataLogReader::read(std::size_t index) const
{
    return readRecord<TDataLogRecord, kDataLogRecordSize>(*this, index, dataLogRecordDescription());
}

LogRecordRead<TEventLogRecord> EventLogReader::read(std::size_t index) const
{
    return readRecord<TEventLogRecord, kEventLogRecordSize>(*this, index, eventLogRecordDescription());
}

std::optional<std::size_t> soundRecordIndex(const LogReader& log, std::size_t from, bool forward)
{
    const std::size_t count = log.recordCount();
    if (from >= count)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(log.recordSize());
    for (std::size_t i = from;; forward ? ++i : --i) {
        if (log.readBytes(i, bytes))
            return i;
        if ((forward && i + 1 >= count) || (!forward && i == 0))
            return std::nullopt;
    }
}

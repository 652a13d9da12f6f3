#include "monitor/model/logs/LogReader.h"

#include "common/Errors.h"
#include "common/LogDateTime.h"
#include "common/RecordIo.h"

#include <algorithm>
#include <array>
#include <chrono>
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

// Whether `next` follows on from a stamp `last` of the same clock: no more than a day before it and
// no more than kAnchorConfirmDays after it.
bool followsOn(double last, double next)
{
    return next >= last - LogReader::kSpanSlackDays && next <= last + LogReader::kAnchorConfirmDays;
}

// How many of the stamps after `first` follow on from it, one after another as one clock writes
// them. A stray stamp is passed over, so it breaks no chain: one that leaps ahead is taken only when
// the stamp after it follows on from it. A group of stray stamps at a log's head follows on only
// from its own members, never on to the run's records.
std::size_t confirmingRecords(const std::vector<double>& stamps, std::size_t first)
{
    std::size_t confirming = 0;
    double last = stamps[first];
    for (std::size_t k = first + 1; k < stamps.size(); ++k) {
        if (!followsOn(last, stamps[k]))
            continue;
        const bool leap = stamps[k] > last + LogReader::kSpanSlackDays;
        if (leap && k + 1 < stamps.size() && !followsOn(stamps[k], stamps[k + 1]))
            continue;
        last = stamps[k];
        ++confirming;
    }
    return confirming;
}

} // namespace

LogReader::LogReader(std::filesystem::path path, std::size_t recordSize, std::size_t stampOffset,
                     SoundCheck check)
    : m_path(std::move(path)), m_recordSize(recordSize), m_stampOffset(stampOffset), m_check(check)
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

LogReader::FileStat LogReader::fileStat() const
{
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0)
        fail("Cannot read log file", m_path, errno);
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return {static_cast<std::uint64_t>(st.st_size), logDateTime(written)};
}

std::uint64_t LogReader::fileSize() const
{
    return fileStat().size;
}

LogTimeSpan LogReader::timeSpan() const
{
    LogTimeSpan span;
    span.latest = fileStat().lastWrite + kSpanSlackDays;
    std::optional<double> anchor = m_anchor;
    if (!anchor) {
        // Until it is settled the anchor is looked for again only when the file has changed.
        const std::pair<std::size_t, double> file{recordCount(), span.latest};
        if (m_unsettledFor != file) {
            const Anchor found = findAnchor(span);
            if (found.settled)
                m_anchor = found.stamp;
            m_unsettledAnchor = found.stamp;
            m_unsettledFor = file;
        }
        anchor = m_anchor ? m_anchor : m_unsettledAnchor;
    }
    if (anchor)
        span.earliest = std::max(kLogEpochOfUse, *anchor - kSpanSlackDays);
    return span;
}

LogReader::Anchor LogReader::findAnchor(const LogTimeSpan& outer) const
{
    const std::size_t searched = std::min(recordCount(), kAnchorSearch);
    std::vector<std::uint8_t> bytes(searched * m_recordSize);
    readRange(0, bytes);
    // The stamps of the records that are sound within the outer span, in file order.
    std::vector<double> stamps;
    for (std::size_t i = 0; i < searched; ++i) {
        const auto one = std::span<const std::uint8_t>(bytes).subspan(i * m_recordSize, m_recordSize);
        if (m_check(one, outer))
            stamps.push_back(RecordReader(one).doubleAt(m_stampOffset));
    }
    const bool searchFull = searched == kAnchorSearch;
    for (std::size_t j = 0; j < stamps.size(); ++j) {
        const std::size_t voters = stamps.size() - j - 1;
        if (2 * confirmingRecords(stamps, j) > voters || voters == 0)
            return {stamps[j], searchFull};
    }
    // A log whose first records are all damaged is bounded by the epoch alone.
    return {std::nullopt, searchFull};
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
    return m_check(bytes, timeSpan());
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
    // Read in blocks that grow from one record (the usual answer is the first one read) to a
    // thousand, the span taken once a block: a long run of damaged records costs reads of the
    // disk's speed, not two system calls a record.
    constexpr std::size_t kLargestBlock = 1024;
    const std::size_t count = log.recordCount();
    if (from >= count)
        return std::nullopt;
    const std::size_t size = log.recordSize();
    std::vector<std::uint8_t> block;
    std::size_t checked = 0; // records from `from` on (or back) already checked
    for (std::size_t want = 1;; want = std::min(2 * want, kLargestBlock)) {
        const std::size_t left = forward ? count - from - checked : from + 1 - checked;
        if (left == 0)
            return std::nullopt;
        const std::size_t n = std::min(want, left);
        const std::size_t first = forward ? from + checked : from + 1 - checked - n;
        block.resize(n * size);
        log.readRange(first, block);
        const LogTimeSpan span = log.timeSpan();
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = forward ? k : n - 1 - k;
            if (log.sound(std::span<const std::uint8_t>(block).subspan(i * size, size), span))
                return first + i;
        }
        checked += n;
    }
}

std::size_t countDamagedRecords(const LogReader& log)
{
    constexpr std::size_t kBlock = 1000;
    const std::size_t count = log.recordCount();
    const LogTimeSpan span = log.timeSpan();
    std::vector<std::uint8_t> block(kBlock * log.recordSize());
    std::size_t damaged = 0;
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t n = std::min(kBlock, count - at);
        const std::span<std::uint8_t> bytes(block.data(), n * log.recordSize());
        log.readRange(at, bytes);
        for (std::size_t i = 0; i < n; ++i)
            damaged += log.sound(bytes.subspan(i * log.recordSize(), log.recordSize()), span) ? 0 : 1;
    }
    return damaged;
}

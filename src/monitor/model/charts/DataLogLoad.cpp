/*
 * Chooses which archive records go into the data chart, finds a date in the archive and copies log
 * records into DataChartRecords. A window function first limits the range [first, last) to the
 * chart's size limit, and loadChartRecords then reads such a range block by block. The date search
 * gives a record number that can serve as the start for archiveWindowFrom. Both the search and the
 * load poll Progress for a cancel and treat damaged records as absent.
 */
#include "monitor/model/charts/DataLogLoad.h"

#include "common/LogDateTime.h"
#include "common/Progress.h"
#include "common/RecordDescription.h"
#include "monitor/model/logs/LogReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::size_t kLoadBlock = 1000;

double recordsWithinLimit(int channelCount)
{
    // For 19 channels this is 100,000 / 0.76, about 131,579 records. It is called only once the
    // size exceeds the limit, which zero channels cannot reach, so the divisor is not 0.
    return kChartSizeLimitKB / (channelCount * kChartKBPerChannelRecord);
}

} // namespace

LogLoadWindow newestArchiveWindow(std::size_t count, int channelCount)
{
    LogLoadWindow w;
    w.sizeKB = static_cast<double>(count) * channelCount * kChartKBPerChannelRecord;
    w.last = count;
    if (w.sizeKB > kChartSizeLimitKB) {
        const auto kept = static_cast<std::size_t>(std::nearbyint(recordsWithinLimit(channelCount)));
        // 200,000 records of 19 channels would take 152,000 KB, so loading starts at 200,000 -
        // 131,579 = 68,421. The min keeps the unsigned subtraction from wrapping.
        w.first = count - std::min(kept, count);
        w.sizeKB = kChartSizeLimitKB;
    }
    // With no channels the size is 0 and there is nothing to chart, so the window is made empty at
    // the archive's end.
    if (w.sizeKB <= 0.0)
        w.first = w.last = count;
    return w;
}

LogLoadWindow archiveWindowFrom(std::size_t count, std::size_t from, int channelCount)
{
    LogLoadWindow w;
    // A start beyond the archive gives an empty window instead of a wrapped count.
    from = std::min(from, count);
    w.first = from;
    w.last = count;
    w.sizeKB =
        static_cast<double>(channelCount) * static_cast<double>(count - from) * kChartKBPerChannelRecord;
    if (w.sizeKB > kChartSizeLimitKB) {
        // Here the oldest records are kept and the newest cut: from 50,000 of 200,000 with 19
        // channels, the window ends at 181,579.
        w.last = std::min(count, static_cast<std::size_t>(std::nearbyint(recordsWithinLimit(channelCount) +
                                                                         static_cast<double>(from))));
        w.sizeKB = kChartSizeLimitKB;
    }
    return w;
}

std::size_t findLogDateStride(std::size_t n)
{
    if (n < kMinimumDateRecords)
        return 0;
    if (n < 1'000'000)
        return 600;
    if (n < 2'000'000)
        return 1200;
    if (n < 4'000'000)
        return 1800;
    if (n < 7'000'000)
        return 2400;
    if (n < 10'000'000)
        return 3000;
    if (n < 14'000'000)
        return 3600;
    // 14,000,000 records give 4200 and 18,000,000 give 4800.
    return 4200 + 600 * ((n - 14'000'000) / 4'000'000);
}

LogDateSearch findLogDate(const DataLogReader* archive, int year, int month, int day, Progress* progress)
{
    LogDateSearch search;
    const std::size_t n = archive != nullptr ? archive->recordCount() : 0;
    const std::size_t stride = findLogDateStride(n);
    // A null archive counts as 0 records and leaves here too, before the stride is used as a
    // divisor.
    if (stride == 0)
        return search;
    search.outcome = LogDateSearch::NotEnough;
    // Rounded up, since 1000 records at stride 600 are probed twice, at 0 and 600; the cap keeps
    // the count within int.
    const auto probes = static_cast<int>(std::min<std::size_t>((n + stride - 1) / stride, 2'000'000'000));
    for (std::size_t i = 0; i < n; i += stride) {
        if (progress != nullptr && (i / stride) % 100 == 0) {
            if (progress->cancelRequested())
                return LogDateSearch{};
            progress->report(static_cast<int>(i / stride), probes);
        }
        const LogRecordRead<TDataLogRecord> read = archive->read(i);
        if (read.damaged)
            continue;
        const CivilDateTime c = civilFromLogDateTime(read.record.TimeStamp);
        if (c.year == year && c.month == month && c.day == day) {
            // The first hit settles the search either way, because a later record would have even
            // fewer records after it.
            if (n - i >= kMinimumDateRecords) {
                search.outcome = LogDateSearch::Found;
                search.record = i;
            }
            return search;
        }
    }
    return search;
}

DataChartRecords::Values chartValues(const TDataLogRecord& record)
{
    DataChartRecords::Values values{};
    for (int c = 1; c <= kChartedChannels; ++c)
        values[std::size_t(c - 1)] = dataChartChannelValue(record, c);
    return values;
}

std::size_t loadChartRecords(const DataLogReader& log, std::size_t first, std::size_t last, int channelCount,
                             DataChartRecords& records, Progress& progress)
{
    const auto& description = dataLogRecordDescription();
    const std::size_t size = log.recordSize();
    // Taking the smaller bound makes a reversed range count as 0 instead of wrapping.
    const auto total = static_cast<int>(std::min<std::size_t>(last - std::min(first, last), 2'000'000'000));
    std::vector<std::uint8_t> block(kLoadBlock * size);
    records.reserve(last > first ? last - first : 0);
    const LogTimeSpan span = log.timeSpan();
    std::size_t added = 0;
    // The text estimates the size from records read, damaged ones included: after 1000 records of
    // 19 channels it says "761 KB".
    const auto report = [&](std::size_t done) {
        progress.report(
            static_cast<int>(done), total,
            chartDataSizeText(static_cast<double>(done + 1) * channelCount * kChartKBPerChannelRecord));
    };
    for (std::size_t at = first; at < last && !progress.cancelRequested(); at += kLoadBlock) {
        report(at - first);
        // The last block may be shorter; the buffer is reused, so only the bytes just read are
        // passed on.
        const std::size_t count = std::min(kLoadBlock, last - at);
        const std::span<std::uint8_t> bytes(block.data(), count * size);
        log.readRange(at, bytes);
        for (std::size_t i = 0; i < count; ++i) {
            const auto one = bytes.subspan(i * size, size);
            // Each record is checked on its raw bytes before decoding, against the log's time span
            // fetched once before the loop.
            if (!log.sound(one, span))
                continue;
            const TDataLogRecord record = decodeRecord(description, one);
            records.append(record.TimeStamp, chartValues(record));
            ++added;
        }
    }
    return added;
}

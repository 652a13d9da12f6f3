// The log writer and reader on real files: appending, rewriting in place, a torn tail, damaged
// records, and child processes killed while they write.
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/logs/LogWriter.h"

#include "common/Errors.h"
#include "common/LogDateTime.h"
#include "monitor/model/LogGolden.h"
#include "support/FailingWrites.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::uintmax_t sizeOf(const std::filesystem::path& p)
{
    return std::filesystem::file_size(p);
}

void appendRawBytes(const std::filesystem::path& p, std::size_t count, char fill)
{
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out << std::string(count, fill);
}

TDataLogRecord numberedData(std::size_t i)
{
    TDataLogRecord r;
    r.TimeStamp = 40000.0 + static_cast<double>(i) / 86400.0;
    r.XtalFrequency1 = static_cast<std::int32_t>(i);
    r.RunNumber = "R" + std::to_string(i);
    return r;
}

TEST(LogWriter, AppendsRewritesAndReadsBackByIndex)
{
    TempFolder folder("logwriter");
    const auto path = folder / "VCX20ELF.dml";
    {
        LogWriter writer(path, kEventLogRecordSize, LogWriter::Mode::Empty);
        writer.append(goldenEventRecord());
        TEventLogRecord second;
        second.Event = "Standby";
        second.StateTime = "00:00:01";
        writer.append(encodeEventLogRecord(second));
        second.StateTime = "00:00:02";
        writer.rewrite(1, encodeEventLogRecord(second));
        EXPECT_EQ(writer.recordCount(), 2u);
        EXPECT_THROW(writer.rewrite(2, encodeEventLogRecord(second)), FileIoError);
        EXPECT_THROW(writer.append(goldenDataRecord()), FileIoError); // wrong record size
    }
    EXPECT_EQ(sizeOf(path), 2 * kEventLogRecordSize);

    EventLogReader reader(path);
    ASSERT_EQ(reader.recordCount(), 2u);
    const auto first = reader.read(0);
    EXPECT_FALSE(first.damaged);
    EXPECT_EQ(first.record.ProcessTime, "100:00:0");
    EXPECT_EQ(reader.read(1).record.StateTime, "00:00:02");
    EXPECT_THROW(reader.read(2), std::out_of_range);

    // Opening to append keeps the records; emptying starts over.
    {
        LogWriter again(path, kEventLogRecordSize, LogWriter::Mode::Append);
        EXPECT_EQ(again.recordCount(), 2u);
        EXPECT_EQ(again.tornBytesCut(), 0u);
        again.append(goldenEventRecord());
        again.flush();
        EXPECT_EQ(reader.recordCount(), 3u); // the reader follows the growing file
    }
    LogWriter emptied(path, kEventLogRecordSize, LogWriter::Mode::Empty);
    EXPECT_EQ(emptied.recordCount(), 0u);
    EXPECT_EQ(sizeOf(path), 0u);
}

TEST(LogWriter, CutsATornTailWhenOpenedToAppend)
{
    TempFolder folder("logtorn");
    const auto path = folder / "d.dml";
    {
        LogWriter writer(path, kDataLogRecordSize, LogWriter::Mode::Append);
        writer.append(encodeDataLogRecord(numberedData(0)));
        writer.append(encodeDataLogRecord(numberedData(1)));
    }
    appendRawBytes(path, 100, '\x7f');
    {
        DataLogReader reader(path);
        EXPECT_EQ(reader.recordCount(), 2u);
        EXPECT_EQ(reader.tailBytes(), 100u);
    }
    LogWriter writer(path, kDataLogRecordSize, LogWriter::Mode::Append);
    EXPECT_EQ(writer.tornBytesCut(), 100u);
    EXPECT_EQ(writer.recordCount(), 2u);
    writer.append(encodeDataLogRecord(numberedData(2)));
    writer.flush();
    EXPECT_EQ(sizeOf(path), 3 * kDataLogRecordSize);
    EXPECT_EQ(DataLogReader(path).read(2).record, numberedData(2));
}

TEST(LogReader, DamagedRecordsReadAsDamagedAndTheRestStaysReadable)
{
    TempFolder folder("logdamaged");
    const auto path = folder / "e.dml";
    auto bad = goldenEventRecord();
    bad[88] = 200; // state time length beyond its 8 characters
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto& r : {goldenEventRecord(), bad, goldenEventRecord()})
            out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
        out << "xyz";
    }
    EventLogReader reader(path);
    EXPECT_EQ(reader.recordCount(), 3u);
    EXPECT_EQ(reader.tailBytes(), 3u);
    EXPECT_FALSE(reader.read(0).damaged);
    const auto damaged = reader.read(1);
    EXPECT_TRUE(damaged.damaged);
    EXPECT_EQ(damaged.record.StateTime, "01:02:06"); // the length is clamped to the field
    EXPECT_FALSE(reader.read(2).damaged);

    EXPECT_THROW(EventLogReader(folder / "missing.dml"), FileIoError);
    EXPECT_THROW(LogWriter(folder.path(), kEventLogRecordSize, LogWriter::Mode::Append), FileIoError);
}

// A data log's span runs from a day before its first sound record to a day after the file's last
// write: a record stamped outside it, or before the program's epoch of use, reads as damaged.
TEST(LogReader, DataRecordsOutsideTheLogsTimeSpanReadAsDamaged)
{
    TempFolder folder("logspan");
    const auto path = folder / "d.dml";
    // The file is last written on 12 December 2025 at noon, its first record 3.5 days before.
    const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(1'765'540'800));
    const double lastWrite = logDateTime(written);
    const double first = lastWrite - 3.5;
    {
        std::ofstream out(path, std::ios::binary);
        for (const double stamp : {30'000.0, first, first + 0.5, first - 1.2, first + 3.0, lastWrite + 1.2}) {
            TDataLogRecord r = numberedData(0);
            r.TimeStamp = stamp;
            for (const std::uint8_t b : encodeDataLogRecord(r))
                out.put(static_cast<char>(b));
        }
    }
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(written));
    DataLogReader reader(path);
    const LogTimeSpan span = reader.timeSpan();
    EXPECT_NEAR(span.earliest, first - 1.0, 1e-9);
    EXPECT_NEAR(span.latest, lastWrite + 1.0, 1e-9);
    const std::vector<bool> damaged = {true, false, false, true, false, true};
    for (std::size_t i = 0; i < damaged.size(); ++i)
        EXPECT_EQ(reader.read(i).damaged, damaged[i]) << i;
}

// No single record sets a log's span, nor a group of them. Plausible but wrong stamps at the head
// of a log (a clock set to 2001) read as damaged, and so do later stray stamps between them and the
// run, in data and event logs alike; a run whose own head is right keeps every record of the run.
TEST(LogReader, AStrayStampAtTheHeadOfALogDoesNotWidenItsSpan)
{
    TempFolder folder("logstray");
    const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(1'765'540'800));
    const double run = logDateTime(written) - 0.2; // the run began some hours before the last write
    const double year2001 = logDateTimeFromCivil({2001, 6, 1, 8, 0, 0, 0});
    const double year2005 = logDateTimeFromCivil({2005, 2, 3, 9, 0, 0, 0});
    const double second = 1.0 / 86400.0;
    struct Case
    {
        const char* what;
        std::vector<double> stamps;
        std::vector<bool> damaged;
    };
    std::vector<Case> cases = {
        {"2001 first, 2005 later", {year2001, run, run + second, year2005, run + 3 * second, run + 4 * second},
         {true, false, false, true, false, false}},
        {"two stray heads", {year2001, year2001 + second, run, run + second, run + 2 * second, run + 3 * second,
                             year2005},
         {true, true, false, false, false, false, true}},
        {"a sound head", {run, run + second, year2005, run + 3 * second}, {false, false, true, false}},
    };
    // A clock wrong for the first records agrees with itself: five stamps of 2001, then the run
    // with later records stamped years and days off.
    std::vector<double> wrongClock;
    std::vector<bool> wrongClockDamaged;
    for (int i = 0; i < 5; ++i) {
        wrongClock.push_back(year2001 + i * second);
        wrongClockDamaged.push_back(true);
    }
    for (int i = 0; i < 12; ++i) {
        wrongClock.push_back(run + i * second);
        wrongClockDamaged.push_back(false);
        if (i == 4 || i == 8) {
            wrongClock.push_back(i == 4 ? year2005 : run - 3.0);
            wrongClockDamaged.push_back(true);
        }
    }
    cases.push_back({"a wrong clock at the head", wrongClock, wrongClockDamaged});
    for (const auto& c : cases)
        for (const bool events : {false, true}) {
            const auto path = folder / (std::string(events ? "e" : "d") + std::to_string(&c - cases.data()) + ".dml");
            {
                std::ofstream out(path, std::ios::binary);
                for (const double stamp : c.stamps) {
                    std::vector<std::uint8_t> bytes;
                    if (events) {
                        TEventLogRecord r;
                        r.Event = "Deposit";
                        r.StateStart = stamp;
                        r.StateTime = "00:00:01";
                        bytes = encodeEventLogRecord(r);
                    } else {
                        TDataLogRecord r = numberedData(0);
                        r.TimeStamp = stamp;
                        bytes = encodeDataLogRecord(r);
                    }
                    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                }
            }
            std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(written));
            const std::unique_ptr<LogReader> reader =
                events ? std::unique_ptr<LogReader>(std::make_unique<EventLogReader>(path))
                       : std::unique_ptr<LogReader>(std::make_unique<DataLogReader>(path));
            std::vector<std::uint8_t> bytes(reader->recordSize());
            for (std::size_t i = 0; i < c.damaged.size(); ++i)
                EXPECT_EQ(!reader->readBytes(i, bytes), c.damaged[i]) << c.what << (events ? " events " : " data ") << i;
        }
}

// A flush to the disk the test holds until it lets go: how many ran, and the file's size each saw.
struct HeldSync
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int started = 0;
    std::vector<std::uintmax_t> sizesSeen;
    std::filesystem::path file;

    LogWriter::SyncFunction function()
    {
        return [this](int) {
            std::unique_lock lock(mutex);
            ++started;
            sizesSeen.push_back(std::filesystem::file_size(file));
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            return 0;
        };
    }
    void waitStarted()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return started > 0; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The caller hands records over and goes on while the writer's thread is held in a flush to the
// disk: the records wait for that thread, not the caller for the file; they then follow in order,
// and one flush covers them.
TEST(LogWriter, TheCallerNeverWaitsForTheFileOrTheDisk)
{
    TempFolder folder("logasync");
    HeldSync sync;
    sync.file = folder / "d.dml";
    LogWriter writer(sync.file, kDataLogRecordSize, LogWriter::Mode::Empty, sync.function());
    writer.append(encodeDataLogRecord(numberedData(0)));
    sync.waitStarted(); // the first record is written and its flush is held
    for (std::size_t i = 1; i < 40; ++i)
        writer.append(encodeDataLogRecord(numberedData(i)));
    writer.rewrite(3, encodeDataLogRecord(numberedData(33)));
    EXPECT_EQ(writer.recordCount(), 40u);
    EXPECT_EQ(sizeOf(sync.file), kDataLogRecordSize); // the others are still with the writer
    sync.release();
    writer.flush();
    {
        DataLogReader reader(sync.file);
        ASSERT_EQ(reader.recordCount(), 40u);
        for (std::size_t i = 0; i < 40; ++i)
            EXPECT_EQ(reader.read(i).record, numberedData(i == 3 ? 33 : i)) << i;
    }
    // The held flush, then one for everything written meanwhile.
    EXPECT_EQ(sync.started, 2);
    EXPECT_EQ(sync.sizesSeen.back(), 40 * kDataLogRecordSize);
    EXPECT_FALSE(writer.takeError());
}

// Reading back at once while the writer's thread is held in a flush to the disk: the caller writes
// the records still queued itself (in order, the rewrite over its earlier record) instead of
// waiting for the thread, and the thread flushes them once it is free.
TEST(LogWriter, ReadingBackWritesWhatTheHeldThreadHasNotTaken)
{
    TempFolder folder("logreadback");
    HeldSync sync;
    sync.file = folder / "d.dml";
    LogWriter writer(sync.file, kDataLogRecordSize, LogWriter::Mode::Empty, sync.function());
    writer.append(encodeDataLogRecord(numberedData(0)));
    sync.waitStarted();
    for (std::size_t i = 1; i < 5; ++i)
        writer.append(encodeDataLogRecord(numberedData(i)));
    writer.rewrite(2, encodeDataLogRecord(numberedData(22)));
    writer.append(encodeDataLogRecord(numberedData(5)));
    writer.waitWritten();
    {
        DataLogReader reader(sync.file);
        ASSERT_EQ(reader.recordCount(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(reader.read(i).record, numberedData(i == 2 ? 22 : i)) << i;
    }
    EXPECT_EQ(sync.started, 1);
    sync.release();
    writer.flush();
    EXPECT_EQ(sync.started, 2);
    EXPECT_EQ(sync.sizesSeen.back(), 6 * kDataLogRecordSize);
    EXPECT_FALSE(writer.takeError());
}

// A write that fails (the disk full) drops the records handed over after it, whose boundaries lie
// past it; once the failure is taken, appending goes on at the file's last whole record.
TEST(LogWriter, AFailedWriteLeavesNoGapAndTheNextAppendTakesItsPlace)
{
    TempFolder folder("logwritefail");
    const auto path = folder / "d.dml";
    LogWriter writer(path, kDataLogRecordSize, LogWriter::Mode::Empty);
    writer.append(encodeDataLogRecord(numberedData(0)));
    writer.flush();
    {
        const FailingWrites diskFull;
        writer.append(encodeDataLogRecord(numberedData(1)));
        writer.rewrite(0, encodeDataLogRecord(numberedData(7)));
        writer.append(encodeDataLogRecord(numberedData(2)));
        writer.flush();
    }
    writer.append(encodeDataLogRecord(numberedData(3))); // handed over before the failure is taken
    EXPECT_EQ(writer.takeError(), "Cannot write log file " + path.string() + ": " + std::strerror(EFBIG));
    EXPECT_FALSE(writer.takeError());
    EXPECT_EQ(writer.recordCount(), 1u);
    writer.append(encodeDataLogRecord(numberedData(4)));
    writer.flush();
    EXPECT_FALSE(writer.takeError());
    EXPECT_EQ(writer.recordCount(), 2u);
    DataLogReader reader(path);
    ASSERT_EQ(reader.recordCount(), 2u);
    EXPECT_EQ(reader.tailBytes(), 0u);
    EXPECT_EQ(reader.read(0).record, numberedData(0));
    EXPECT_EQ(reader.read(1).record, numberedData(4));
}

TEST(LogWriter, AFailedFlushIsReportedOnceAndWritingGoesOn)
{
    TempFolder folder("logsyncfail");
    const auto path = folder / "e.dml";
    int calls = 0;
    LogWriter writer(path, kEventLogRecordSize, LogWriter::Mode::Empty, [&calls](int) { return ++calls == 1 ? EIO : 0; });
    writer.append(goldenEventRecord());
    writer.flush();
    EXPECT_EQ(writer.takeError(), "Cannot flush log file " + path.string() + ": " + std::strerror(EIO));
    EXPECT_FALSE(writer.takeError());
    writer.append(goldenEventRecord());
    writer.flush();
    EXPECT_FALSE(writer.takeError());
    EXPECT_EQ(writer.recordCount(), 2u);
    EXPECT_EQ(sizeOf(path), 2 * kEventLogRecordSize);
}

// Runs in a child: appends numbered data records, keeps an event log whose last record is
// rewritten between new ones, and reports each data record's number once the writer has it in the
// file (the kill also lands during writes and flushes).
[[noreturn]] void writeUntilKilled(const std::filesystem::path& data, const std::filesystem::path& events,
                                   int reportFd)
{
    try {
        LogWriter dataLog(data, kDataLogRecordSize, LogWriter::Mode::Append);
        LogWriter eventLog(events, kEventLogRecordSize, LogWriter::Mode::Append);
        for (std::size_t i = dataLog.recordCount();; ++i) {
            dataLog.append(encodeDataLogRecord(numberedData(i)));
            TEventLogRecord e;
            e.StateStart = 46000.0; // a date: a record stamped 0 reads as damaged
            e.StateTime = std::to_string(i % 1000);
            if (eventLog.recordCount() == 0 || i % 4 == 0) {
                e.Event = "S" + std::to_string(eventLog.recordCount());
                eventLog.append(encodeEventLogRecord(e));
            } else {
                e.Event = "S" + std::to_string(eventLog.recordCount() - 1);
                eventLog.rewrite(eventLog.recordCount() - 1, encodeEventLogRecord(e));
            }
            // A record a second or so in the program: waiting for the writer keeps the file small
            // here.
            dataLog.flush();
            eventLog.flush();
            const auto n = static_cast<std::uint64_t>(i);
            if (::write(reportFd, &n, sizeof n) != sizeof n)
                ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

TEST(LogWriter, EveryRecordWrittenBeforeAKillReadsBackIntact)
{
    TempFolder folder("logcrash");
    const auto data = folder / "d.dml";
    const auto events = folder / "e.dml";
    std::mt19937 random(20090307);
    std::uniform_int_distribution<int> delayUs(0, 25000);
    std::uint64_t confirmed = 0; // data records the children reported written
    // At least 300 kills, and on a busy machine more until enough records were confirmed to matter.
    for (int trial = 0; trial < 300 || (confirmed <= 50 && trial < 3000); ++trial) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            writeUntilKilled(data, events, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        std::uint64_t n = 0;
        while (::read(pipeFds[0], &n, sizeof n) == sizeof n)
            confirmed = std::max(confirmed, n + 1);
        ::close(pipeFds[0]);
        // Now and then a power cut tears the record being written.
        if (trial % 7 == 3 && std::filesystem::exists(data) && std::filesystem::exists(events) &&
            sizeOf(data) % kDataLogRecordSize == 0 && sizeOf(events) % kEventLogRecordSize == 0) {
            appendRawBytes(data, 1 + trial % 151, '\xff');
            appendRawBytes(events, 1 + trial % 111, '\xff');
        }

        if (!std::filesystem::exists(data))
            continue;
        DataLogReader dataReader(data);
        const std::size_t count = dataReader.recordCount();
        ASSERT_GE(count, confirmed) << "trial " << trial;
        for (std::size_t i = 0; i < count; ++i) {
            const auto r = dataReader.read(i);
            ASSERT_FALSE(r.damaged) << "trial " << trial << " record " << i;
            ASSERT_EQ(r.record, numberedData(i)) << "trial " << trial << " record " << i;
        }
        if (!std::filesystem::exists(events))
            continue;
        EventLogReader eventReader(events);
        for (std::size_t i = 0; i < eventReader.recordCount(); ++i) {
            const auto e = eventReader.read(i);
            ASSERT_FALSE(e.damaged) << "trial " << trial << " event " << i;
            ASSERT_EQ(e.record.Event, "S" + std::to_string(i)) << "trial " << trial;
        }
    }
    EXPECT_GT(confirmed, 50u);
    // Appending afterwards continues at a record boundary.
    LogWriter writer(data, kDataLogRecordSize, LogWriter::Mode::Append);
    const std::size_t before = writer.recordCount();
    writer.append(encodeDataLogRecord(numberedData(before)));
    writer.flush();
    EXPECT_EQ(sizeOf(data), (before + 1) * kDataLogRecordSize);
    EXPECT_EQ(DataLogReader(data).read(before).record, numberedData(before));
}

} // namespace

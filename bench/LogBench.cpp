// The production logs: appending one data record with its flush to the disk, and reading any record
// of a 100,000-record log by its index, as the log viewers do for every row they show. An append
// should stay under 2 ms (its yardstick: one bare 152-byte write and its flush), a read by index
// under 20 us (its yardstick: one bare 152-byte read at the record's offset).

#include "YardstickRatioReporter.h"
#include "support/TempFolder.h"

#include "monitor/model/logs/LogReader.h"
#include "monitor/model/logs/LogRecords.h"
#include "monitor/model/logs/LogWriter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kLogRecords = 100'000;

TDataLogRecord sample(std::size_t i)
{
    TDataLogRecord r;
    r.TimeStamp = 46000.0 + static_cast<double>(i) / 86400.0;
    r.XtalFrequency1 = 5'900'000 - static_cast<std::int32_t>(i % 1000);
    r.ChamberPressure = 2.0e-6;
    r.DepositionRate = 3.5;
    r.Thickness = 0.001 * static_cast<double>(i % 1000);
    r.OMSignal = 50.0 + static_cast<double>(i % 50);
    r.Deposition = 1;
    r.LayerNumber = static_cast<std::int32_t>(i / 600);
    r.CommLink = 1;
    r.RunNumber = "RUN 1042";
    return r;
}

// The log every read case reads from, written once.
const std::filesystem::path& bigLog()
{
    static TempFolder folder("logbench");
    static const std::filesystem::path path = [] {
        const auto p = folder.path() / "big.dml";
        std::vector<std::uint8_t> bytes;
        bytes.reserve(kLogRecords * kDataLogRecordSize);
        for (std::size_t i = 0; i < kLogRecords; ++i) {
            const auto r = encodeDataLogRecord(sample(i));
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::close(fd);
        return p;
    }();
    return path;
}

void BM_Append(benchmark::State& bench)
{
    TempFolder folder("logbench");
    LogWriter writer(folder.path() / "append.dml", kDataLogRecordSize, LogWriter::Mode::Empty);
    std::size_t i = 0;
    // The append and its flush to the disk (which runs on the log's own thread) together.
    for (auto _ : bench) {
        writer.append(encodeDataLogRecord(sample(i++)));
        writer.flush();
    }
}
BENCHMARK(BM_Append)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_Append_Yardstick(benchmark::State& bench)
{
    TempFolder folder("logbench");
    const auto path = folder.path() / "bare.dml";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    const auto bytes = encodeDataLogRecord(sample(0));
    off_t offset = 0;
    for (auto _ : bench) {
        if (::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()) ||
            ::fdatasync(fd) != 0)
            bench.SkipWithError("write failed");
        offset += static_cast<off_t>(bytes.size());
    }
    ::close(fd);
}
BENCHMARK(BM_Append_Yardstick)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_ReadByIndex(benchmark::State& bench)
{
    DataLogReader reader(bigLog());
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> index(0, kLogRecords - 1);
    for (auto _ : bench) {
        const auto r = reader.read(index(random));
        benchmark::DoNotOptimize(r.record.TimeStamp);
    }
}
BENCHMARK(BM_ReadByIndex)->Repetitions(3);

void BM_ReadByIndex_Yardstick(benchmark::State& bench)
{
    const int fd = ::open(bigLog().c_str(), O_RDONLY);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> index(0, kLogRecords - 1);
    std::array<std::uint8_t, kDataLogRecordSize> bytes{};
    for (auto _ : bench) {
        const auto offset = static_cast<off_t>(index(random) * kDataLogRecordSize);
        benchmark::DoNotOptimize(::pread(fd, bytes.data(), bytes.size(), offset));
        benchmark::DoNotOptimize(bytes.data());
    }
    ::close(fd);
}
BENCHMARK(BM_ReadByIndex_Yardstick)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}

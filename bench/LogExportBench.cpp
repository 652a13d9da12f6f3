// The monitor reports' heavy paths: exporting a 100,000-row data-log view to a workbook (under
// 10 s) and listing a browser folder of 1,000 runs with the first and last record of each (under
// 1 s; its yardstick: opening each file and reading those two records bare).
//
// The export is timed twice. BM_ExportCold is the first export of the process, as a user's first
// click meets it (one-time set-up, the first memory the process takes); its yardstick writes the
// same rows' texts as a CSV file with stdio, once, right after it. BM_Export is the best of two
// later exports; its yardstick reads the same 100,000 records once in one bare read.

#include "YardstickRatioReporter.h"
#include "support/TempFolder.h"

#include "monitor/model/logs/BackgroundLogExport.h"
#include "monitor/model/logs/LogBrowser.h"
#include "monitor/model/logs/LogExport.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/logs/LogRecords.h"
#include "monitor/model/logs/LogViewRows.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kExportRows = 100'000;
constexpr int kRuns = 1000;
constexpr int kRunSheets = 25;
constexpr std::size_t kRunRecords = 20;

TDataLogRecord sample(std::size_t i)
{
    TDataLogRecord r;
    r.TimeStamp = 46000.0 + static_cast<double>(i) / 86400.0;
    r.XtalFrequency1 = 5'900'000 - static_cast<std::int32_t>(i % 1000);
    r.ChamberPressure = 2.0e-6 * (1.0 + static_cast<double>(i % 10));
    r.Gas1Flow = 12.5;
    r.DepositionRate = static_cast<double>(i % 100) / 10.0;
    r.Thickness = 0.001 * static_cast<double>(i % 1000);
    r.OMSignal = 50.0 + static_cast<double>(i % 50);
    r.SourcePowerX = 40.0;
    r.Deposition = 1;
    r.LayerNumber = static_cast<std::int32_t>(i / 600);
    r.CommLink = 1;
    r.RunNumber = "RUN 1042";
    return r;
}

void writeLog(const std::filesystem::path& path, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count * kDataLogRecordSize);
    for (std::size_t i = 0; i < count; ++i) {
        const auto r = encodeDataLogRecord(sample(i));
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

TempFolder& folder()
{
    static TempFolder f("exportbench");
    return f;
}

const std::filesystem::path& bigLog()
{
    static const std::filesystem::path path = [] {
        const auto p = folder().path() / "big.dml";
        writeLog(p, kExportRows);
        return p;
    }();
    return path;
}

const std::filesystem::path& runFolder()
{
    static const std::filesystem::path path = [] {
        const auto p = folder().path() / "runs";
        std::filesystem::create_directories(p);
        for (int k = 0; k < kRuns; ++k) {
            char name[96];
            std::snprintf(name, sizeof name, "SHEET%02d D-%d-%d-26 T-%02d-%02d-00.dml", k % kRunSheets,
                          1 + k % 12, 1 + k % 28, k / 60 % 24, k % 60);
            writeLog(p / name, kRunRecords);
        }
        return p;
    }();
    return path;
}

// The export as the window runs it: its own reader on the log, the rows streamed to the workbook.
void exportBigLog(benchmark::State& bench)
{
    LogExportSource source;
    source.log = bigLog();
    source.rowCount = kExportRows;
    source.title = "BENCH D-1-1-26 T-00-00-00";
    const auto out = folder().path() / "export.xlsx";
    for (auto _ : bench) {
        Progress progress;
        const LogExportOutcome outcome = exportLogSource(source, out, progress);
        if (!outcome.error.empty() || !outcome.result.complete)
            bench.SkipWithError("export failed");
    }
}

void BM_ExportCold(benchmark::State& bench)
{
    exportBigLog(bench);
}
// Registered first: the first export of the process.
BENCHMARK(BM_ExportCold)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

void BM_ExportCold_Yardstick(benchmark::State& bench)
{
    const DataLogReader reader(bigLog());
    const auto out = folder().path() / "export.csv";
    for (auto _ : bench) {
        std::FILE* file = std::fopen(out.c_str(), "w");
        if (file == nullptr)
            std::abort();
        for (std::size_t row = 0; row < kExportRows; ++row) {
            const auto cells = dataLogRowTexts(reader.read(row).record, row);
            for (std::size_t c = 0; c < cells.size(); ++c)
                std::fprintf(file, c + 1 < cells.size() ? "%s;" : "%s\n", cells[c].c_str());
        }
        std::fclose(file);
    }
}
BENCHMARK(BM_ExportCold_Yardstick)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& bench)
{
    exportBigLog(bench);
}
BENCHMARK(BM_Export)->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond);

void BM_Export_Yardstick(benchmark::State& bench)
{
    std::vector<std::uint8_t> bytes(kExportRows * kDataLogRecordSize);
    for (auto _ : bench) {
        const int fd = ::open(bigLog().c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::pread(fd, bytes.data(), bytes.size(), 0));
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_Export_Yardstick)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_List(benchmark::State& bench)
{
    const auto& path = runFolder();
    for (auto _ : bench) {
        const LogListing listing = listLogFiles(path);
        std::size_t runs = 0;
        for (const std::string& sheet : listing.runSheets)
            runs += runsOfRunSheet(listing, path, sheet).size();
        if (runs != static_cast<std::size_t>(kRuns))
            bench.SkipWithError("runs missing");
    }
}
BENCHMARK(BM_List)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_List_Yardstick(benchmark::State& bench)
{
    const auto& path = runFolder();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        files.push_back(entry.path());
    std::array<std::uint8_t, kDataLogRecordSize> bytes{};
    for (auto _ : bench)
        for (const auto& file : files) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            benchmark::DoNotOptimize(::pread(fd, bytes.data(), bytes.size(), 0));
            benchmark::DoNotOptimize(
                ::pread(fd, bytes.data(), bytes.size(), off_t((kRunRecords - 1) * kDataLogRecordSize)));
            ::close(fd);
        }
}
BENCHMARK(BM_List_Yardstick)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}

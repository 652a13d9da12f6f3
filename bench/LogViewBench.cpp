// The log viewers and the data chart, offscreen: switching the data-log view to a day's log
// (86,400 records) and drawing its rows (under 200 ms), scrolling to any row (under 20 ms), Load All
// Series of a 100,000-record archive (15.2 MB) with 19 channels into the chart (under 1.5 s), a zoom
// or pan redraw (under 100 ms), and the date search over a sparse 14,000,000-record archive (under
// 100 ms). Each case's yardstick reads the same records sequentially with bare preads.

#include "YardstickRatioReporter.h"

#include "common/DataFolders.h"
#include "monitor/model/charts/DataLogLoad.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/process/LogTableModel.h"
#include "monitor/process/LogViewerPages.h"

#include "support/LogArchiveFixture.h"

#include <QApplication>
#include <QChart>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

constexpr std::size_t kDayRecords = 86'400;
constexpr std::size_t kArchiveRecords = 100'000;
constexpr std::size_t kSparseRecords = 14'007'300;

// Logs that sample nothing and show nothing.
struct Source : LogSampleSource, LogDisplay
{
    LogInputs logInputs() const override { return {}; }
    std::vector<std::string> remoteItemValues() const override { return {}; }
    void showDataLogCount(std::size_t) override {}
    void showEventLogCount(std::size_t) override {}
    void refreshChartDateTitle() override {}
    void appendRemoteChartPoint(const RemoteChartPoint&) override {}
    void showChartDataSize(const std::string&) override {}
};

// A monitor's log pages over a folder with a 100,000-record archive and a day's current log.
struct Setup
{
    std::filesystem::path root;
    DataFolders folders;
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    Source source;
    std::unique_ptr<DataLogging> logging;
    QWidget window;
    std::unique_ptr<LogViewerPages> pages;
    std::filesystem::path sparse;

    Setup()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sv_logviewbench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        folders.LogFolder = root.string() + "/";
        writeFixtureDataLog(root / DataLogging::kArchiveDataLogName, kArchiveRecords, fixtureDay(2026, 3, 1));
        logging = std::make_unique<DataLogging>(state, scheduler, clock, folders, source, source);
        logging->openAtCreation();
        // The current log holds a day of records.
        writeFixtureDataLog(logging->dataLogPath(), kDayRecords, fixtureDay(2026, 3, 3));
        logging->RunDataLogCount = kDayRecords;

        auto* layout = new QHBoxLayout(&window);
        LogViewerPages::Pages p;
        for (QWidget** page : {&p.eventLog, &p.dataLog, &p.charting}) {
            *page = new QWidget(&window);
            new QVBoxLayout(*page);
            layout->addWidget(*page, page == &p.charting ? 3 : 1);
        }
        std::array<bool, kChartedChannels> all{};
        all.fill(true);
        pages = std::make_unique<LogViewerPages>(state, *logging, all, p, &window);
        pages->logsOpened();
        window.resize(2400, 1000);
        window.show();
        QApplication::processEvents();

        sparse = root / "sparse.dml";
        writeSparseDataLog(sparse, kSparseRecords,
                           {{0, fixtureDataRecord(fixtureDay(2026, 1, 1), 0)},
                            {14'007'000, fixtureDataRecord(fixtureDay(2026, 6, 1), 0)}});
    }
    ~Setup()
    {
        pages.reset();
        logging.reset();
        std::filesystem::remove_all(root);
    }
};

// Made at the first case and taken down before the application ends.
std::unique_ptr<Setup> g_setup;

Setup& setup()
{
    if (!g_setup)
        g_setup = std::make_unique<Setup>();
    return *g_setup;
}

// Reads records [first, first + count) of a file with bare preads of 1000 records.
void readSequentially(const std::filesystem::path& path, std::size_t first, std::size_t count)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<std::uint8_t> block(1000 * kDataLogRecordSize);
    for (std::size_t at = first; at < first + count; at += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, first + count - at);
        benchmark::DoNotOptimize(
            ::pread(fd, block.data(), n * kDataLogRecordSize, off_t(at * kDataLogRecordSize)));
    }
    ::close(fd);
}

int visibleRows(QTableView* view)
{
    return view->viewport()->height() / std::max(1, view->verticalHeader()->defaultSectionSize()) + 1;
}

void BM_OpenDayLog(benchmark::State& bench)
{
    Setup& s = setup();
    for (auto _ : bench) {
        s.pages->dataLogModel().setItemCount(0);
        s.pages->showDataLogCount(kDayRecords);
        benchmark::DoNotOptimize(s.pages->DLLV->grab());
    }
}
BENCHMARK(BM_OpenDayLog)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_OpenDayLog_Yardstick(benchmark::State& bench)
{
    Setup& s = setup();
    const auto rows = std::size_t(visibleRows(s.pages->DLLV));
    for (auto _ : bench)
        readSequentially(s.logging->dataLogPath(), kDayRecords - rows, rows);
}
BENCHMARK(BM_OpenDayLog_Yardstick)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_ScrollToRow(benchmark::State& bench)
{
    Setup& s = setup();
    s.pages->showDataLogCount(kDayRecords);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> row(0, int(kDayRecords) - 1);
    QAbstractItemModel* model = s.pages->DLLV->model();
    for (auto _ : bench) {
        s.pages->DLLV->scrollTo(model->index(row(random), 0), QAbstractItemView::PositionAtTop);
        benchmark::DoNotOptimize(s.pages->DLLV->grab());
    }
}
BENCHMARK(BM_ScrollToRow)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_ScrollToRow_Yardstick(benchmark::State& bench)
{
    Setup& s = setup();
    const auto rows = std::size_t(visibleRows(s.pages->DLLV));
    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> row(0, kDayRecords - rows);
    for (auto _ : bench)
        readSequentially(s.logging->dataLogPath(), row(random), rows);
}
BENCHMARK(BM_ScrollToRow_Yardstick)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Load All Series of the whole archive and the chart drawn with every channel shown.
void loadAllSeries(Setup& s)
{
    s.pages->LoadAllSClick();
    s.pages->Timer20Timer();
    // The archive is read on a thread of its own: the window's events run until the chart holds it.
    while (s.pages->loading() || s.pages->dataLogModel().growing())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    benchmark::DoNotOptimize(s.pages->Chart9->grab());
}

void BM_LoadAllSeries(benchmark::State& bench)
{
    Setup& s = setup();
    if (s.pages->HSAllS->text() == QLatin1String("Show All Series"))
        s.pages->HSAllSClick();
    for (auto _ : bench)
        loadAllSeries(s);
    bench.counters["records"] = double(s.pages->chartRecords().size());
}
BENCHMARK(BM_LoadAllSeries)->Repetitions(3)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_LoadAllSeries_Yardstick(benchmark::State& bench)
{
    Setup& s = setup();
    for (auto _ : bench)
        readSequentially(s.logging->archivePath(), 0, kArchiveRecords);
}
BENCHMARK(BM_LoadAllSeries_Yardstick)->Repetitions(3)->Unit(benchmark::kMillisecond);

// A zoom or pan to a random window of an hour or less, redrawn from the loaded records.
void BM_ZoomRedraw(benchmark::State& bench)
{
    Setup& s = setup();
    if (s.pages->chartRecords().size() != kArchiveRecords) {
        if (s.pages->HSAllS->text() == QLatin1String("Show All Series"))
            s.pages->HSAllSClick();
        loadAllSeries(s);
    }
    const DataChartRecords& records = s.pages->chartRecords();
    std::mt19937 random(5);
    std::uniform_real_distribution<double> start(records.x(0), records.x(records.size() - 1) - 1.0 / 24);
    std::uniform_real_distribution<double> span(1.0 / 1440, 1.0 / 24);
    for (auto _ : bench) {
        const double from = start(random);
        s.pages->setXWindow(from, from + span(random));
        QApplication::processEvents();
        benchmark::DoNotOptimize(s.pages->Chart9->grab());
    }
}
BENCHMARK(BM_ZoomRedraw)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_ZoomRedraw_Yardstick(benchmark::State& bench)
{
    Setup& s = setup();
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> start(0, kArchiveRecords - 3600);
    for (auto _ : bench)
        readSequentially(s.logging->archivePath(), start(random), 1800);
}
BENCHMARK(BM_ZoomRedraw_Yardstick)->Repetitions(3)->Unit(benchmark::kMillisecond);

// GoTo's date search finds a date at the sparse archive's end, past record 14,000,000.
void BM_GoTo(benchmark::State& bench)
{
    Setup& s = setup();
    DataLogReader archive(s.sparse);
    for (auto _ : bench) {
        const LogDateSearch found = findLogDate(&archive, 2026, 6, 1);
        if (found.outcome != LogDateSearch::Found)
            bench.SkipWithError("date not found");
        benchmark::DoNotOptimize(found.record);
    }
}
BENCHMARK(BM_GoTo)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_GoTo_Yardstick(benchmark::State& bench)
{
    Setup& s = setup();
    const std::size_t stride = findLogDateStride(kSparseRecords);
    const int fd = ::open(s.sparse.c_str(), O_RDONLY);
    std::array<std::uint8_t, kDataLogRecordSize> bytes{};
    for (auto _ : bench)
        for (std::size_t i = 0; i < kSparseRecords; i += stride)
            benchmark::DoNotOptimize(::pread(fd, bytes.data(), bytes.size(), off_t(i * kDataLogRecordSize)));
    ::close(fd);
}
BENCHMARK(BM_GoTo_Yardstick)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    YardstickRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_setup.reset();
    benchmark::Shutdown();
    return 0;
}

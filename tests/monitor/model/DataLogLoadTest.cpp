// Loading logs into the data chart: the 100,000 KB cap, the date search over the archive and the
// load itself with its progress reports.
#include "monitor/model/charts/DataLogLoad.h"

#include "common/Progress.h"
#include "monitor/model/logs/LogReader.h"

#include "support/LogArchiveFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// One load window and its expected result. The window runs from first up to but not including
// last, so 68,421 to 200,000 holds 131,579 records.
struct WindowCase
{
    std::size_t count;
    std::optional<std::size_t> from; // none: the newest records
    int channels;
    std::size_t first, last;
    double sizeKB;
};

class LoadWindow : public testing::TestWithParam<WindowCase>
{
};

// Runs both ways of choosing a window. With a start record the window reaches forward: from 10,000
// it ends at 10,000 + 131,579 = 141,579, and from 150,000 the archive's end cuts it to 50,000 x
// 0.76 = 38,000 KB. Without one it reaches back from the newest record. No channels give an empty
// window at the end of the archive.
TEST_P(LoadWindow, CapsAt100000KB)
{
    const WindowCase& c = GetParam();
    const LogLoadWindow w =
        c.from ? archiveWindowFrom(c.count, *c.from, c.channels) : newestArchiveWindow(c.count, c.channels);
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.last, c.last);
    EXPECT_NEAR(w.sizeKB, c.sizeKB, 1e-6);
}

// 19 channels count 0.76 KB a record: 100,000 / 0.76 = 131,578.9, so 131,579 records.
INSTANTIATE_TEST_SUITE_P(Archive, LoadWindow,
                         testing::Values(WindowCase{200'000, std::nullopt, 19, 68'421, 200'000, 100'000.0},
                                         WindowCase{1'000, std::nullopt, 19, 0, 1'000, 760.0},
                                         WindowCase{131'579, std::nullopt, 19, 0, 131'579, 100'000.0},
                                         WindowCase{0, std::nullopt, 19, 0, 0, 0.0},
                                         WindowCase{5'000, std::nullopt, 0, 5'000, 5'000, 0.0},
                                         WindowCase{200'000, 10'000, 19, 10'000, 141'579, 100'000.0},
                                         WindowCase{200'000, 150'000, 19, 150'000, 200'000, 38'000.0},
                                         WindowCase{1'000'000, 0, 1, 0, 1'000'000, 40'000.0}));

TEST(FindLogDateStride, FollowsTheTableAndAdvancesBeyondIt)
{
    // Pairs of neighbouring counts pin the edges of the table: 239 records give stride 0, which
    // means no search, and 240 give the first stride of 600. At 40,000,000 the stride is 4200 +
    // 3600 = 7800.
    const std::pair<std::size_t, std::size_t> cases[] = {{239, 0},           {240, 600},
                                                         {999'999, 600},     {1'000'000, 1200},
                                                         {3'999'999, 1800},  {6'999'999, 2400},
                                                         {9'999'999, 3000},  {13'999'999, 3600},
                                                         {14'000'000, 4200}, {40'000'000, 4200 + 6 * 600}};
    for (const auto& [n, stride] : cases)
        EXPECT_EQ(findLogDateStride(n), stride) << n;
}

// Gives each test its own folder and archive path; the test writes the log it needs there.
class FindLogDate : public testing::Test
{
protected:
    TempFolder folder{"finddate"};
    std::filesystem::path path = folder.path() / "VCX20DL.dml";
};

TEST_F(FindLogDate, FindsTheFirstProbedRecordOfTheDate)
{
    // From 1 March 2026 18:00 to 4 March 06:00, one record a second: 1 March has 21,600 records.
    writeFixtureDataLog(path, 2 * 86'400 + 2 * 21'600, fixtureDay(2026, 3, 1, 18));
    DataLogReader archive(path);
    const auto found = [&](int d) { return findLogDate(&archive, 2026, 3, d); };
    EXPECT_EQ(found(1).outcome, LogDateSearch::Found);
    EXPECT_EQ(found(1).record, 0u);
    // 2 March begins at record 21,600 = 36 x 600, a probed position.
    EXPECT_EQ(found(2).record, 21'600u);
    // 3 March begins at 108,000 = 180 x 600; 4 March's 0 - 6 h are the last 21,600 records.
    EXPECT_EQ(found(3).record, 108'000u);
    EXPECT_EQ(found(4).outcome, LogDateSearch::Found);
    // 194,400 = 324 x 600 is again a probed position, with 21,600 records from there to the end.
    EXPECT_EQ(found(4).record, 194'400u);
    EXPECT_EQ(found(5).outcome, LogDateSearch::NotEnough);
    // A cancelled search stops and finds nothing.
    Progress cancelled;
    // Cancelled before the search begins, so even a date that is in the archive is not reported.
    cancelled.requestCancel();
    EXPECT_EQ(findLogDate(&archive, 2026, 3, 2, &cancelled).outcome, LogDateSearch::NoArchive);
}

TEST_F(FindLogDate, RefusesShortArchivesDatesBetweenProbesAndHitsNearTheEnd)
{
    const double start = fixtureDay(2026, 3, 1);
    writeSparseDataLog(path, 1'000,
                       {{0, fixtureDataRecord(start, 0)},
                        {300, fixtureDataRecord(start + 1, 300)},   // only between probes
                        {600, fixtureDataRecord(start + 2, 600)}}); // 400 records follow
    {
        DataLogReader archive(path);
        // The probes go from record 0 to record 600 and step over record 300, so 2 March is not
        // found although the archive contains it.
        EXPECT_EQ(findLogDate(&archive, 2026, 3, 2).outcome, LogDateSearch::NotEnough);
        EXPECT_EQ(findLogDate(&archive, 2026, 3, 3).record, 600u);
    }
    writeSparseDataLog(path, 1'000,
                       {{0, fixtureDataRecord(start, 0)}, {600, fixtureDataRecord(start + 3, 0)}});
    {
        // Each reader lives in its own block, so it is gone before the file is written anew under
        // the same path.
        DataLogReader archive(path);
        // 400 records after a hit are enough; a hit with fewer than 240 after it is not.
        EXPECT_EQ(findLogDate(&archive, 2026, 3, 4).outcome, LogDateSearch::Found);
    }
    writeSparseDataLog(path, 840, {{600, fixtureDataRecord(start + 3, 0)}});
    {
        DataLogReader archive(path);
        // 840 - 600 = 240 records from the hit to the end are just enough; one record fewer, as in
        // the next case, refuses the same hit.
        EXPECT_EQ(findLogDate(&archive, 2026, 3, 4).outcome, LogDateSearch::Found);
    }
    writeSparseDataLog(path, 839, {{600, fixtureDataRecord(start + 3, 0)}});
    {
        DataLogReader archive(path);
        EXPECT_EQ(findLogDate(&archive, 2026, 3, 4).outcome, LogDateSearch::NotEnough);
    }
    writeFixtureDataLog(path, 239, start);
    DataLogReader tiny(path);
    // Fewer than 240 records are treated like having no archive at all, even though the very first
    // record has the wanted date.
    EXPECT_EQ(findLogDate(&tiny, 2026, 3, 1).outcome, LogDateSearch::NoArchive);
    EXPECT_EQ(findLogDate(nullptr, 2026, 3, 1).outcome, LogDateSearch::NoArchive);
}

TEST_F(FindLogDate, AdvancesInArchivesOf14MillionRecordsAndMore)
{
    // 14,007,300 records, sparse: only the first and a record at 3335 x 4200 carry dates.
    const double start = fixtureDay(2026, 3, 1);
    writeSparseDataLog(path, 14'007'300,
                       {{0, fixtureDataRecord(start, 0)}, {14'007'000, fixtureDataRecord(start + 162, 0)}});
    DataLogReader archive(path);
    EXPECT_EQ(findLogDate(&archive, 2026, 3, 1).record, 0u);
    // The date is worked out from the day number, so the test needs no calendar sum of its own for
    // 162 days after 1 March.
    const CivilDateTime late = civilFromLogDateTime(start + 162);
    const LogDateSearch search = findLogDate(&archive, late.year, late.month, late.day);
    EXPECT_EQ(search.outcome, LogDateSearch::Found);
    EXPECT_EQ(search.record, 14'007'000u);
}

TEST(LoadChartRecords, ReadsTheWindowReportsEvery1000AndSkipsDamagedRecords)
{
    TempFolder folder("chartload");
    const auto path = folder.path() / "log.dml";
    const double start = fixtureDay(2026, 3, 1);
    writeFixtureDataLog(path, 2'600, start);
    {
        // Record 1500 gets a run number longer than its field: damaged.
        const int fd = ::open(path.c_str(), O_WRONLY);
        const std::uint8_t bad = 200;
        // Overwrites a single byte inside record 1500, which lies in the window loaded below; the
        // rest of the log stays readable.
        ASSERT_EQ(::pwrite(fd, &bad, 1, 1500 * kDataLogRecordSize + 132), 1);
        ::close(fd);
    }
    DataLogReader log(path);
    std::vector<Progress::Value> reports;
    Progress progress([&](const Progress::Value& v) { reports.push_back(v); });
    DataChartRecords records;
    // Records 100 to 2,599 are 2,500 records; the damaged one is left out of both the result and
    // the chart, which leaves 2,499.
    EXPECT_EQ(loadChartRecords(log, 100, 2'600, 19, records, progress), 2'499u);
    ASSERT_EQ(records.size(), 2'499u);
    // Times are counted in days and the log has one record a second, so record 100 lies 100 /
    // 86400 of a day after the start.
    EXPECT_DOUBLE_EQ(records.x(0), start + 100.0 / 86400.0);
    // The log's last record, 2,599, ends up at index 2,498: 100 lower for the start of the window
    // and one lower for the skipped record.
    const TDataLogRecord r = fixtureDataRecord(0, 2'599);
    EXPECT_DOUBLE_EQ(records.y(1, 2'498), r.XtalFrequency1);
    EXPECT_DOUBLE_EQ(records.y(18, 2'498), r.LayerNumber);
    EXPECT_DOUBLE_EQ(records.y(10, 2'498), r.OMSignal);
    // Before the first record and after 1000 and 2000: (read + 1) x 0.76 KB.
    ASSERT_EQ(reports.size(), 3u);
    // 1 x 0.76 rounds to 1 KB, 1,001 x 0.76 = 760.76 to 761 KB and 2,001 x 0.76 = 1,520.76 to
    // 1,521 KB.
    EXPECT_EQ(reports[0].text, "1 KB");
    EXPECT_EQ(reports[1].text, "761 KB");
    EXPECT_EQ(reports[2].text, "1,521 KB");
    // The total counts the records of the window, including the damaged one, and not kilobytes.
    EXPECT_EQ(reports[2].total, 2'500);
}

} // namespace

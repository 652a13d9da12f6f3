// The data chart's loads on a thread of their own: a range of records into the chart's old storage,
// and the archive's dates and the date search of GoTo.
#include "monitor/model/charts/BackgroundChartLoad.h"

#include "support/LogArchiveFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <tuple>

namespace {

TEST(BackgroundChartLoad, ReadsItsRangeIntoTheOldStorageAndFindsADate)
{
    TempFolder folder("bgload");
    const auto path = folder.path() / "log.dml";
    // 3,000 records from 1 March 2026 23:30, one a second: 2 March begins at record 1,800.
    const double start = fixtureDay(2026, 3, 1, 23) + 0.5 / 24.0;
    writeFixtureDataLog(path, 3'000, start);
    BackgroundChartLoad load;

    DataChartRecords old;
    old.append(-1.0, {});
    std::promise<BackgroundChartLoad::Result> loaded;
    // The range ends past the log: the load reads what the log has.
    load.load(path, 1'000, 5'000, 19, std::move(old), {},
              [&](BackgroundChartLoad::Result result) { loaded.set_value(std::move(result)); });
    auto result = loaded.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const BackgroundChartLoad::Result r = result.get();
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(r.read, 2'000u);
    EXPECT_EQ(r.damaged, 0u);
    ASSERT_EQ(r.records.size(), 2'000u);
    EXPECT_DOUBLE_EQ(r.records.x(0), start + 1'000.0 / 86'400.0);

    std::promise<LogDateSearch> found;
    load.findDate(path, 2026, 3, 2, [&](LogDateSearch search, const std::string&) { found.set_value(search); });
    auto search = found.get_future();
    ASSERT_EQ(search.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const LogDateSearch s = search.get();
    EXPECT_EQ(s.outcome, LogDateSearch::Found);
    EXPECT_EQ(s.record, 1'800u);

    // The first and last dates; a missing log has none.
    for (const auto& [log, first, last] : {std::tuple{path, "01.03.2026", "02.03.2026"},
                                           std::tuple{folder.path() / "none.dml", " ", " "}}) {
        std::promise<ArchiveDates> read;
        load.readDates(log, [&](ArchiveDates dates) { read.set_value(dates); });
        auto dates = read.get_future();
        ASSERT_EQ(dates.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        const ArchiveDates d = dates.get();
        EXPECT_EQ(d.start, first);
        EXPECT_EQ(d.end, last);
    }

    // A missing log is an error, not a hang.
    std::promise<std::string> failed;
    load.findDate(folder.path() / "none.dml", 2026, 3, 2,
                  [&](LogDateSearch, const std::string& error) { failed.set_value(error); });
    auto error = failed.get_future();
    ASSERT_EQ(error.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_FALSE(error.get().empty());
}

} // namespace

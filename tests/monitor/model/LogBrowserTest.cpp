// The production log browser's listing, run read-out, deletion and summary tables.
#include "monitor/model/logs/LogBrowser.h"

#include "common/LogDateTime.h"
#include "monitor/model/logs/LogRecords.h"

#include "support/LogArchiveFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Encodes the records back to back with nothing before or between them, so the first and last
// records in the vector are the first and last in the file. An empty vector still creates the
// file, with a length of zero; the listing test uses that as a log without records.
void writeRecords(const std::filesystem::path& path, const std::vector<TDataLogRecord>& records)
{
    std::ofstream out(path, std::ios::binary);
    for (const TDataLogRecord& r : records) {
        const auto bytes = encodeDataLogRecord(r);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// Sets only the time stamp and the run number, the two record fields the listing test checks; the
// rest keep their defaults.
TDataLogRecord record(const CivilDateTime& at, const std::string& runNumber)
{
    TDataLogRecord r;
    r.TimeStamp = logDateTimeFromCivil(at);
    r.RunNumber = runNumber;
    return r;
}

TEST(LogBrowser, ElapsedTimeRoundsToSecondsAndKeepsLongHours)
{
    // Milliseconds round to the nearest second, a half going up: 3'725'499 gives 3725 s, or
    // 01:02:05, and 3'725'500 gives 3726 s. Rounding comes before the split into fields, so 59'999
    // carries into the minute instead of showing 60 seconds. Hours do not wrap at a day.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "00:00:00"},         {3'725'000, "01:02:05"},  {3'725'499, "01:02:05"}, {3'725'500, "01:02:06"},
        {59'999, "00:01:00"},    {36'000'000, "10:00:00"}, {360'000'000, "100:00:00"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(formatElapsedTime(ms), text) << ms;
}

TEST(LogBrowser, FileNameSplitsBeforeTheStampsDate)
{
    struct Case
    {
        const char* name;
        const char* runSheet;
        const char* rest;
    };
    // The rest keeps the space in front of "D-", so the two parts joined give the file name again.
    // The " D " inside "DUAL D AR" must not be taken for the stamp. A name without a stamp goes
    // wholly into the rest and leaves the run sheet empty.
    for (const Case& c : {Case{"AR2 D-3-7-09 T-14-05-09.dml", "AR2", " D-3-7-09 T-14-05-09.dml"},
                          Case{"DUAL D AR D-12-31-26 T-01-02-03.dml", "DUAL D AR", " D-12-31-26 T-01-02-03.dml"},
                          Case{"notes.txt", "", "notes.txt"},
                          Case{"XD", "", "XD"}}) {
        const LogFileName split = splitLogFileName(c.name);
        EXPECT_EQ(split.runSheet, c.runSheet) << c.name;
        EXPECT_EQ(split.rest, c.rest) << c.name;
    }
}

class LogBrowserFolder : public testing::Test
{
protected:
    LogBrowserFolder()
    {
        std::filesystem::create_directories(m_data);
        std::filesystem::create_directories(m_events);
    }
    std::filesystem::path data(const std::string& name) const { return m_data / name; }

    // Declared before the two paths because members are initialised in this order and both are
    // built from it.
    TempFolder m_dir{"logbrowser"};
    std::filesystem::path m_data = m_dir.path() / "VCX20DL" / "VCX20DF";
    std::filesystem::path m_events = m_dir.path() / "VCX20EL" / "VCX20EF";
};

TEST_F(LogBrowserFolder, ListsRunSheetsAndTheirRunsFromFirstAndLastRecords)
{
    // The stamp in the name puts the month first, so D-3-7-09 is 7 March 2009, shown below as
    // 07.03.2009. The run number changes within the file to tell the first record's from the
    // last's.
    writeRecords(data("AR2 D-3-7-09 T-14-05-09.dml"),
                 {record({2009, 3, 7, 14, 5, 9, 0}, "RUN 1"), record({2009, 3, 7, 14, 30, 0, 0}, "RUN 1"),
                  record({2009, 3, 7, 15, 7, 14, 0}, "RUN 2")});
    writeRecords(data("AR2 D-3-8-09 T-09-00-00.dml"),
                 {record({2009, 3, 8, 9, 0, 0, 0}, "A"), record({2009, 3, 12, 13, 0, 1, 0}, "B")});
    writeRecords(data("BP D-3-7-09 T-10-00-00.dml"), {});

    const LogListing listing = listLogFiles(m_data);
    ASSERT_EQ(listing.files.size(), 3u);
    // Two files of AR2 give one entry.
    EXPECT_EQ(listing.runSheets, (std::vector<std::string>{"AR2", "BP"}));

    const std::vector<LogRun> runs = runsOfRunSheet(listing, m_data, "AR2");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].runNumber, "RUN 2"); // the last record's
    EXPECT_EQ(runs[0].timeStarted, "14:05:09");
    EXPECT_EQ(runs[0].dateStarted, "07.03.2009");
    EXPECT_EQ(runs[0].timeEnded, "15:07:14");
    EXPECT_EQ(runs[0].dateEnded, "07.03.2009");
    EXPECT_EQ(runs[0].processTime, "01:02:05");
    EXPECT_EQ(runs[0].title(), "AR2 D-3-7-09 T-14-05-09");
    EXPECT_EQ(runs[1].runNumber, "B");
    // From 8 March 09:00:00 to 12 March 13:00:01 is 4 days, 4 hours and 1 second: 96 + 4 = 100
    // hours.
    EXPECT_EQ(runs[1].processTime, "100:00:01");

    // An empty log and one gone since the listing keep only their name and stamp.
    const std::vector<LogRun> empty = runsOfRunSheet(listing, m_data, "BP");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_FALSE(empty[0].hasRecords);
    EXPECT_EQ(empty[0].runNumber, "");
    EXPECT_EQ(empty[0].runNumberShown(), kEmptyLogText);
    EXPECT_EQ(empty[0].stamp, " D-3-7-09 T-10-00-00.dml");
    // The listing taken earlier still names this file, so its run stays in second place, now
    // without records.
    std::filesystem::remove(data("AR2 D-3-8-09 T-09-00-00.dml"));
    EXPECT_FALSE(runsOfRunSheet(listing, m_data, "AR2")[1].hasRecords);

    EXPECT_TRUE(listLogFiles(m_dir.path() / "missing").files.empty());
}

TEST_F(LogBrowserFolder, DeleteRemovesThePairAndTheListingShowsTheRest)
{
    const std::string a = "AR2 D-3-7-09 T-14-05-09.dml";
    const std::string b = "AR2 D-3-8-09 T-09-00-00.dml";
    writeFixtureDataLog(data(a), 3, 40000.0);
    writeFixtureDataLog(data(b), 3, 40001.0);
    // The event log has the data log's file name in its own folder, which is how one name
    // identifies the pair. The temporary stream closes at the end of this statement, before the
    // deletion.
    std::ofstream(m_events / a) << "e";

    deleteLogPair(m_data, m_events, a);
    EXPECT_FALSE(std::filesystem::exists(data(a)));
    EXPECT_FALSE(std::filesystem::exists(m_events / a));
    const auto runs = runsOfRunSheet(listLogFiles(m_data), m_data, "AR2");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].fileName(), b);
    deleteLogPair(m_data, m_events, b); // no event log: only the data log goes
    EXPECT_TRUE(listLogFiles(m_data).files.empty());
}

// A log without records (a run with data logging disabled) is passed over; the runs after it are
// listed, each numbered by its row.
TEST(LogBrowserSummary, ListsEveryRunWithRecords)
{
    LogRun a;
    a.hasRecords = true;
    a.runNumber = "RUN 1";
    a.timeStarted = "14:05:09";
    a.processTime = "01:02:05";
    LogRun empty;
    LogRun c;
    c.hasRecords = true;
    c.runNumber = "RUN 3";
    const LogSummaryTables t = logSummaryTables("AR2", {a, empty, c});
    ASSERT_EQ(t.msWave.records.size(), 1u);
    EXPECT_EQ(std::get<std::string>(t.msWave.records[0][0]), "AR2");
    ASSERT_EQ(t.msList.records.size(), 2u);
    EXPECT_EQ(formatReportValue(t.msList.fields[0], t.msList.records[0][0]), "1");
    EXPECT_EQ(std::get<std::string>(t.msList.records[0][1]), "RUN 1");
    EXPECT_EQ(std::get<std::string>(t.msList.records[0][6]), "01:02:05");
    // The number is the run's place in the list passed in, with the empty log counted: the second
    // record shows 3, not 2.
    EXPECT_EQ(formatReportValue(t.msList.fields[0], t.msList.records[1][0]), "3");
    EXPECT_EQ(std::get<std::string>(t.msList.records[1][1]), "RUN 3");
}

} // namespace

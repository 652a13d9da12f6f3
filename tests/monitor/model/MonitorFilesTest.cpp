// The monitor's files at creation: the machine folder's clean-up and the archive's dates, and the
// lock table's captions.
#include "monitor/model/MonitorFolders.h"
#include "monitor/model/config/MonitorLockTable.h"
#include "monitor/model/logs/ArchiveDates.h"
#include "monitor/model/logs/LogReader.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Truncates a file already at the path. With the default empty vector it leaves a zero-length
// file, enough for a test that looks only at names.
void writeFile(const fs::path& path, const std::vector<char>& bytes = {})
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An archive of `count` records whose time stamps count steps of `stepDays` from `firstDay`.
void writeArchive(const fs::path& path, int count, double firstDay, double stepDays = 1.0)
{
    std::vector<char> bytes(std::size_t(count) * kDataLogRecordSize, 0);
    for (int i = 0; i < count; ++i) {
        const double stamp = firstDay + i * stepDays;
        // The stamp fills the first eight bytes of its record and the rest stays zero. Copying
        // bytes avoids writing a double through a char buffer that may not be aligned for it.
        std::memcpy(&bytes[std::size_t(i) * kDataLogRecordSize], &stamp, sizeof stamp);
    }
    writeFile(path, bytes);
}

TEST(MonitorFiles, MachineFolderLosesDottedFilesOnly)
{
    TempFolder folder("macdat");
    const fs::path root = folder.path();
    writeFile(root / "x.y");
    writeFile(root / ".hidden");
    writeFile(root / "MACHINE1");
    fs::create_directories(root / "Images");
    fs::create_directories(root / "dir.with.dot");
    // The two are x.y and .hidden; a leading dot counts as a dot too. The folder dir.with.dot is
    // neither removed nor counted.
    EXPECT_EQ(removeDottedFiles(root), 2);
    EXPECT_FALSE(fs::exists(root / "x.y"));
    EXPECT_FALSE(fs::exists(root / ".hidden"));
    EXPECT_TRUE(fs::exists(root / "MACHINE1"));
    EXPECT_TRUE(fs::is_directory(root / "Images"));
    EXPECT_TRUE(fs::is_directory(root / "dir.with.dot"));
    // A folder that does not exist gives 0 instead of an exception.
    EXPECT_EQ(removeDottedFiles(root / "missing"), 0);
}

TEST(MonitorFiles, ArchiveShowsItsDatesFromItsTwoHundredFortyFirstRecord)
{
    TempFolder folder("logs");
    const fs::path archive = folder.path() / "VCX20DL.dml";
    struct Case
    {
        int records;
        const char* start;
        const char* end;
    };
    // Day 46023 is 1 January 2026.
    for (const Case& c : {Case{240, " ", " "}, Case{241, "01.01.2026", "29.08.2026"}}) {
        // Rewrites the same path, so the second case replaces the first case's archive. The
        // fraction .75 is 18:00 and must not show in the date. With 241 records the last stamp is
        // 46023.75 + 240 = 46263.75, which is 29 August 2026.
        writeArchive(archive, c.records, 46023.75);
        const DataLogReader reader(archive);
        const ArchiveDates dates = archiveDates(&reader);
        EXPECT_EQ(dates.start, c.start) << c.records;
        EXPECT_EQ(dates.end, c.end) << c.records;
    }
    EXPECT_EQ(archiveDates(nullptr).start, " ");
}

// The first sound record from a place on, forward or back, past runs of damaged (zeroed) records
// longer than one read.
TEST(MonitorFiles, SoundRecordFoundPastLongDamagedRuns)
{
    TempFolder folder("soundrecord");
    const fs::path log = folder.path() / "VCX20DL.dml";
    writeArchive(log, 5000, 46023.75, 0.001);
    {
        // Records 0..2999 and 3001..4899 damaged: 3000 and 4900..4999 stay sound.
        std::fstream f(log, std::ios::binary | std::ios::in | std::ios::out);
        const std::vector<char> zeros(kDataLogRecordSize, 0);
        for (int i = 0; i < 4900; ++i)
            if (i != 3000) {
                // Opening with in and out keeps the existing content, so records not overwritten
                // here stay sound. The cast comes before the multiplication so that the offset is
                // computed in the stream's own type.
                f.seekp(std::streamoff(i) * kDataLogRecordSize);
                f.write(zeros.data(), std::streamsize(zeros.size()));
            }
    }
    // The block above has closed its stream, so the zeros are in the file before the reader opens
    // it.
    const DataLogReader reader(log);
    struct Case
    {
        std::size_t from;
        bool forward;
        std::optional<std::size_t> found;
    };
    // A sound starting record is its own answer. From 3001 on, the search crosses 1,899 damaged
    // records to 4900; from 4899 back, it crosses as many to 3000. From 2999 back it reaches the
    // start with nothing found, and 5000 lies one past the last record.
    const Case cases[] = {{0, true, 3000},    {3000, true, 3000}, {3001, true, 4900}, {4999, true, 4999},
                          {4899, false, 3000}, {2999, false, {}},  {4999, false, 4999}, {5000, true, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(soundRecordIndex(reader, c.from, c.forward), c.found) << c.from << (c.forward ? " on" : " back");
}

TEST(MonitorFiles, CaptionsCompareWithoutTheirAcceleratorMark)
{
    EXPECT_EQ(captionWithoutMark("U&nlock Source 1"), "Unlock Source 1");
    EXPECT_EQ(captionWithoutMark("Unlock All Sensors && Timers"), "Unlock All Sensors & Timers");
    // Each single command switches between its own two captions; the groups hold 6 and 7.
    int sources = 0;
    int sensors = 0;
    for (const MonitorLockCommand& c : monitorLockCommands()) {
        if (c.kind != MonitorLockCommand::Kind::Single)
            continue;
        // Dropping three characters and putting L in front turns "Unlock Source 1" into "Lock
        // Source 1". This works for captions stored without the mark: "U&nlock Source 1" would
        // give "Llock Source 1".
        EXPECT_EQ("L" + std::string(c.unlockCaption).substr(3), c.lockCaption) << c.itemName;
        ++(c.group == MonitorLockCommand::Group::Sources ? sources : sensors);
    }
    EXPECT_EQ(sources, 6);
    EXPECT_EQ(sensors, 7);
}

} // namespace

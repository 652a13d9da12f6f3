// The monitor's files at creation: the machine folder's clean-up, the log files and the archive's
// dates, and the lock table's captions.
#include "common/Errors.h"
#include "monitor/model/MonitorFolders.h"
#include "monitor/model/MonitorLockTable.h"
#include "monitor/model/MonitorLogFiles.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::vector<char>& bytes = {})
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An archive of `count` records whose time stamps count days from `firstDay`.
void writeArchive(const fs::path& path, int count, double firstDay)
{
    std::vector<char> bytes(std::size_t(count) * MonitorLogFiles::kDataRecordSize, 0);
    for (int i = 0; i < count; ++i) {
        const double stamp = firstDay + i;
        std::memcpy(&bytes[std::size_t(i) * MonitorLogFiles::kDataRecordSize], &stamp, sizeof stamp);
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
    EXPECT_EQ(removeDottedFiles(root), 2);
    EXPECT_FALSE(fs::exists(root / "x.y"));
    EXPECT_FALSE(fs::exists(root / ".hidden"));
    EXPECT_TRUE(fs::exists(root / "MACHINE1"));
    EXPECT_TRUE(fs::is_directory(root / "Images"));
    EXPECT_TRUE(fs::is_directory(root / "dir.with.dot"));
    EXPECT_EQ(removeDottedFiles(root / "missing"), 0);
}

TEST(MonitorFiles, LogsOpenWithTheArchiveKeptAndTheScratchLogsEmptied)
{
    TempFolder folder("logs");
    const fs::path root = folder.path();
    writeFile(root / MonitorLogFiles::kScratchDataName, std::vector<char>(152 * 3, 'x'));
    writeFile(root / MonitorLogFiles::kScratchEventName, std::vector<char>(112 * 2, 'x'));
    MonitorLogFiles logs;
    logs.open(root); // no archive yet: created empty
    EXPECT_TRUE(fs::exists(root / MonitorLogFiles::kArchiveName));
    EXPECT_EQ(logs.ArchiveLogCount, 0);
    EXPECT_EQ(fs::file_size(root / MonitorLogFiles::kScratchDataName), 0u);
    EXPECT_EQ(fs::file_size(root / MonitorLogFiles::kScratchEventName), 0u);
    logs.close();

    // 240 records show no dates, 241 the first and last record's.
    struct Case
    {
        int records;
        const char* start;
        const char* end;
    };
    // Day 46023 is 1 January 2026.
    for (const Case& c : {Case{240, " ", " "}, Case{241, "01.01.2026", "29.08.2026"}}) {
        writeArchive(root / MonitorLogFiles::kArchiveName, c.records, 46023.75);
        logs.open(root);
        EXPECT_EQ(logs.ArchiveLogCount, c.records);
        const auto dates = logs.archiveDates();
        EXPECT_EQ(dates.start, c.start) << c.records;
        EXPECT_EQ(dates.end, c.end) << c.records;
        logs.close();
        EXPECT_EQ(fs::file_size(root / MonitorLogFiles::kArchiveName), std::uintmax_t(c.records) * 152);
    }

    fs::create_directories(root / "blocked" / MonitorLogFiles::kArchiveName);
    EXPECT_THROW(logs.open(root / "blocked"), FileIoError);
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
        EXPECT_EQ("L" + std::string(c.unlockCaption).substr(3), c.lockCaption) << c.itemName;
        ++(c.group == MonitorLockCommand::Group::Sources ? sources : sensors);
    }
    EXPECT_EQ(sources, 6);
    EXPECT_EQ(sensors, 7);
}

} // namespace

// Saving and listing: a save's temporary file is hidden and unique, a failed save leaves none, a
// killed save's leftover is skipped by listings and removed on request, other files never are.
#include "common/FileIo.h"

#include "common/Errors.h"

#include "support/FailingWrites.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies the characters one for one, without a terminating zero.
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Lists hidden files and subfolders too, so a leftover temporary cannot escape the checks that use
// it.
std::vector<std::string> allNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator returns entries in no particular order, so they are sorted to be
    // comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileIo, SaveTemporariesAreHiddenAndLeftOnlyByAKilledSave)
{
    TempFolder dir("fileio");
    writeFileAtomically(dir.path() / "M1", bytesOf("one"));
    writeFileAtomically(dir.path() / "M1", bytesOf("two"));
    EXPECT_EQ(readFileBytes(dir.path() / "M1"), bytesOf("two"));
    // Two saves leave exactly one name, so neither left its temporary file behind.
    EXPECT_EQ(allNames(dir.path()), std::vector<std::string>{"M1"});
    EXPECT_EQ(fs::status(dir.path() / "M1").permissions() & fs::perms::owner_read, fs::perms::owner_read);
    {
        // The inner block limits the simulated failure to this one save; the reads after it work
        // normally.
        const FailingWrites failing;
        EXPECT_THROW(writeFileAtomically(dir.path() / "M1", bytesOf("three")), FileIoError);
    }
    EXPECT_EQ(readFileBytes(dir.path() / "M1"), bytesOf("two"));
    EXPECT_EQ(allNames(dir.path()), std::vector<std::string>{"M1"});
}

// A save flushes through the function it is given; a flush that fails fails the save and keeps
// the old file.
TEST(FileIo, SaveFlushesThroughItsFlushFunction)
{
    TempFolder dir("fileioflush");
    int flushes = 0;
    // The comma expression counts the call and then returns 0, which tells the save that the flush
    // succeeded.
    writeFileAtomically(dir.path() / "M1", bytesOf("one"), [&](int) { return ++flushes, 0; });
    EXPECT_EQ(flushes, 1);
    try {
        // A nonzero return is taken as an error number, here an I/O error, and turns into an
        // exception.
        writeFileAtomically(dir.path() / "M1", bytesOf("two"), [](int) { return EIO; });
        ADD_FAILURE() << "a failed flush saved";
    } catch (const FileIoError& e) {
        EXPECT_NE(std::string(e.what()).find("flush"), std::string::npos) << e.what();
    }
    // The old content is still in place, so the flush must come before the new file replaces it.
    EXPECT_EQ(readFileBytes(dir.path() / "M1"), bytesOf("one"));
    EXPECT_EQ(allNames(dir.path()), std::vector<std::string>{"M1"});
}

TEST(FileIo, ListingsSkipAndCleaningRemovesOnlySaveTemporaries)
{
    TempFolder dir("fileio");
    // Only the last two names have both the leading dot and the ending of a save temporary. The
    // others are near misses that must be listed and kept.
    for (const char* name : {"M1", "M1.tmp", ".hidden", ".M1.x7Qa2B.sv-save", ".M2.dsn.k3Lm9Z.sv-save"})
        std::ofstream(dir.path() / name) << "x";
    // A folder whose name ends like a temporary must survive the cleaning, which removes files
    // only.
    fs::create_directory(dir.path() / ".sub.sv-save");

    EXPECT_TRUE(isSaveTemporaryName(".M1.x7Qa2B.sv-save"));
    EXPECT_FALSE(isSaveTemporaryName("M1.sv-save"));
    // The ending alone is not enough: a file name has to stand before it.
    EXPECT_FALSE(isSaveTemporaryName(".sv-save"));
    EXPECT_EQ(regularFileNames(dir.path()), (std::vector<std::string>{".hidden", "M1", "M1.tmp"}));

    // The result is the number of files removed, two here.
    EXPECT_EQ(removeStaleSaveTemporaries(dir.path()), 2);
    EXPECT_EQ(allNames(dir.path()), (std::vector<std::string>{".hidden", ".sub.sv-save", "M1", "M1.tmp"}));
    // A folder that does not exist is no error; nothing is removed.
    EXPECT_EQ(removeStaleSaveTemporaries(dir.path() / "missing"), 0);
}

} // namespace

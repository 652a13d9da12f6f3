/*
 * Runs the deletes, renames and listings of FileManagerFiles against real files in a temporary
 * program folder, then reads the disk back to see what changed. The fixture builds a small set of
 * designs, machines, run sheets and materials whose references overlap, so that each operation has
 * something to change and something to leave alone. A test usually asks for a listing first and
 * hands it to the delete or rename, which works on that list. Refused operations are checked for
 * leaving the files and settings as they were.
 */
#include "plant/FileManagerFiles.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/RunSheetFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "support/ProgramFolderCopy.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A copy of the program folder with designs D1 and D2, machines BOX and OTHER, run sheets naming
// them, and the default machines set in the settings file.
class FileManagerFilesTest : public testing::Test
{
protected:
    FileManagerFilesTest()
        : m_folders(deriveDataFolders(m_program.root().toStdString())),
          m_settings(m_folders.SettingsFolder + "Stvuinf.svx"), files(m_folders, m_settings)
    {
        // The tests only look at whether a design file exists, so two arbitrary bytes are enough
        // content.
        for (const char* d : {"D1", "D2"})
            writeFileAtomically(m_folders.AppFilesFolder + d + ".svu", std::vector<std::uint8_t>{7, 7});
        // The three sheets cross designs with machines: D1 is named by "one" and "two", BOX by
        // "one" and "other". Each listing therefore has to return two sheets and leave one out.
        runSheet("one", "D1", "BOX");
        runSheet("two", "D1", "OTHER");
        runSheet("other", "d1", "BOX"); // names the design in other case
        MachineConfigData box;
        // SiO2 belongs to BOX alone while TiO2 is also a source of OTHER. The listing and delete
        // tests depend on this difference.
        box.sources = {{"Gun 1", "SiO2", 0, 1.0, 1.0}, {"Gun 2", "TiO2", 0, 1.0, 1.0}};
        writeMachineConfigRecords(m_folders.MC_FilesFolder + "BOX", assembleMachineConfigRecords(box));
        MachineConfigData other;
        other.sources = {{"Gun", "TiO2", 0, 1.0, 1.0}};
        writeMachineConfigRecords(m_folders.MC_FilesFolder + "OTHER", assembleMachineConfigRecords(other));
        for (const char* m : {"SiO2", "TiO2"}) {
            writeFileAtomically(m_folders.DM_MaterialFilesFolder + m, std::vector<std::uint8_t>{1});
            writeFileAtomically(m_folders.DMMC_FilesFolder + m + ".txt", std::vector<std::uint8_t>{1});
        }
        writeFileAtomically(m_folders.DMMC_FilesFolder + "BOX.ssf", std::vector<std::uint8_t>{3});
        // The two slots name different machines, so a test can tell a change to the slot of the
        // affected machine from a change to both.
        changeSettingsFile(m_settings, [](SettingsFile& s) {
            s.setText(SettingsSlot::DepMonDefaultMachine, "OTHER");
            s.setText(SettingsSlot::DesignDefaultMachine, "BOX");
        });
    }

    void runSheet(const std::string& name, const std::string& design, const std::string& machine)
    {
        RunSheetData data;
        data.designName = design;
        data.machineName = machine;
        data.layers.resize(12);
        writeRunSheetFile(sheet(name), data);
        // Protected only after writing, so the tests start from read-only sheets.
        setReadOnly(sheet(name), true);
    }
    fs::path sheet(const std::string& name) const { return m_folders.AppFilesFolder + name + ".rst"; }
    bool present(const std::string& path) const { return fs::exists(path); }
    // Reads the file again on each call, so it shows what an operation really stored and not a
    // copy held in memory.
    std::string slot(std::size_t s) const { return readSettingsFile(m_settings).text(s); }
    void breakSettings()
    {
        SettingsFile corrupt(readFileBytes(m_settings));
        // Needs at least one record, since the subtraction would wrap around on zero.
        const std::size_t last = corrupt.recordCount() - 1;
        // One more than the stored tally no longer agrees with the record, while the rest of the
        // file stays as it was.
        corrupt.setTally(last, corrupt.tally(last) + 1);
        setReadOnly(m_settings, false);
        writeFileAtomically(m_settings, corrupt.bytes());
    }

    // The order of these members matters: the folders come from the program copy, the settings
    // path from the folders, and the last member takes both. They are also destroyed in reverse,
    // so the copy outlives everything that points into it.
    ProgramFolderCopy m_program;
    DataFolders m_folders;
    fs::path m_settings;
    FileManagerFiles files;
};

} // namespace

TEST_F(FileManagerFilesTest, ListsAndRunSheetsByExactName)
{
    const auto designs = files.designNames();
    // Looks for D1 among the names instead of comparing the whole list, because the copied folder
    // may hold designs of its own.
    EXPECT_NE(std::find(designs.begin(), designs.end(), "D1"), designs.end());
    EXPECT_EQ(files.runSheetsOfDesign("D1"), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(isReadOnly(sheet("other"))); // listing makes every run sheet writable
    EXPECT_EQ(files.runSheetsOfMachine("BOX"), (std::vector<std::string>{"one", "other"}));
    const MachineDeleteListing listing = files.machineListing("BOX");
    EXPECT_EQ(listing.materials, (std::vector<std::string>{"SiO2", "TiO2"}));
    // A monitor material is listed only if no other machine uses it: SiO2 and TiO2 less the TiO2
    // of OTHER leaves SiO2.
    EXPECT_EQ(listing.monitorMaterials, (std::vector<std::string>{"SiO2"})); // OTHER lists TiO2
}

TEST_F(FileManagerFilesTest, DeleteDesignTakesItsRunSheets)
{
    const auto result = files.deleteDesign("D1", files.runSheetsOfDesign("D1"));
    EXPECT_TRUE(result.done);
    EXPECT_FALSE(present(m_folders.AppFilesFolder + "D1.svu"));
    EXPECT_FALSE(fs::exists(sheet("one")));
    EXPECT_FALSE(fs::exists(sheet("two")));
    EXPECT_TRUE(fs::exists(sheet("other")));
    // Handing over a sheet that still exists shows that a missing design stops the call before it
    // reaches the sheets.
    EXPECT_FALSE(files.deleteDesign("D1", {"other"}).done); // gone: nothing happens
    EXPECT_TRUE(fs::exists(sheet("other")));
}

TEST_F(FileManagerFilesTest, RenameDesignRewritesOnlyTheHeaderText)
{
    const auto before = readFileBytes(sheet("one"));
    const auto otherBefore = readFileBytes(sheet("other"));
    // The new name is longer than the old one and has a space and a dot, which design names may
    // contain.
    const auto result = files.renameDesign("D1", "New D.1", files.runSheetsOfDesign("D1"));
    ASSERT_TRUE(result.done);
    EXPECT_TRUE(present(m_folders.AppFilesFolder + "New D.1.svu"));
    EXPECT_FALSE(present(m_folders.AppFilesFolder + "D1.svu"));
    for (const char* s : {"one", "two"}) {
        const auto records = readRunSheetRecords(sheet(s));
        EXPECT_EQ(records[0].HeaderText, "New D.1");
        EXPECT_TRUE(runSheetTallyMatches(records));
    }
    const auto after = readFileBytes(sheet("one"));
    // Equal sizes come first because the loop indexes both buffers. It starts at 256, past one
    // length byte and up to 255 characters in bytes 0 to 255.
    ASSERT_EQ(after.size(), before.size());
    // Only the header text of record 1 (length byte and characters) differs.
    for (std::size_t i = 256; i < after.size(); ++i)
        ASSERT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(readFileBytes(sheet("other")), otherBefore);
}

TEST_F(FileManagerFilesTest, RenameRefusesTakenBlankAndInvalidNames)
{
    const auto one = readFileBytes(sheet("one"));
    const auto taken = files.renameDesign("D1", "D2", {"one", "two"});
    EXPECT_FALSE(taken.done);
    // Stops the test here if there is no message, since the next line dereferences it.
    ASSERT_TRUE(taken.message);
    EXPECT_NE(taken.message->find("already exists"), std::string::npos);
    EXPECT_FALSE(files.renameDesign("D1", "   ", {"one"}).done);
    // The slash would otherwise let the renamed file land outside its folder.
    EXPECT_FALSE(files.renameDesign("D1", "../x", {"one"}).done);
    EXPECT_FALSE(files.renameMachine("BOX", "OTHER", {"one"}).done);
    EXPECT_TRUE(present(m_folders.AppFilesFolder + "D1.svu"));
    EXPECT_TRUE(present(m_folders.MC_FilesFolder + "BOX"));
    EXPECT_EQ(readFileBytes(sheet("one")), one);
    EXPECT_EQ(slot(SettingsSlot::DesignDefaultMachine), "BOX");
}

TEST_F(FileManagerFilesTest, MachineNameCharacters)
{
    struct Case
    {
        const char* name;
        bool machine, design;
    };
    // The first two names differ by one character, 17 against 16, which puts the longest machine
    // name at 16. Spaces and inner dots are for designs only; a lone dot, a blank, a slash or a
    // non-ASCII letter is refused for both.
    const Case cases[] = {
        {"Box-12_@#$%&()[]?", false, true}, // 17 characters
        {"Box-1_@#$%&()[]?", true, true},
        {"A B", false, true},
        {".", false, false},
        {"a.b", false, true},
        {" ", false, false},
        {"", false, false},
        {"x/y", false, false},
        {"ä", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidFileManagerName(c.name, true), c.machine) << c.name;
        EXPECT_EQ(isValidFileManagerName(c.name, false), c.design) << c.name;
    }
}

TEST_F(FileManagerFilesTest, DeleteMachineKeepsSharedMonitorMaterialsAndEmptiesSlots)
{
    // The caller supplies the function that removes a path and reports success. remove_all returns
    // the number of entries removed, so a path that did not exist counts as a failure.
    const auto result = files.deleteMachine(files.machineListing("BOX"),
                                            [](const fs::path& p) { return fs::remove_all(p) > 0; });
    EXPECT_TRUE(result.done);
    EXPECT_FALSE(present(m_folders.MC_FilesFolder + "BOX"));
    EXPECT_FALSE(present(m_folders.DMMC_FilesFolder + "BOX.ssf"));
    EXPECT_FALSE(present(m_folders.DM_MaterialFilesFolder + "SiO2"));
    EXPECT_FALSE(present(m_folders.DMMC_FilesFolder + "SiO2.txt"));
    EXPECT_TRUE(present(m_folders.DM_MaterialFilesFolder + "TiO2"));
    EXPECT_TRUE(present(m_folders.DMMC_FilesFolder + "TiO2.txt"));
    // "one" goes because it names BOX, although its design D1 still exists; "two" names OTHER and
    // stays.
    EXPECT_FALSE(fs::exists(sheet("one")));
    EXPECT_TRUE(fs::exists(sheet("two")));
    EXPECT_EQ(slot(SettingsSlot::DesignDefaultMachine), "");
    EXPECT_EQ(slot(SettingsSlot::DepMonDefaultMachine), "OTHER");
}

TEST_F(FileManagerFilesTest, RenameMachineFollowsThroughRunSheetsAndSettings)
{
    const auto result = files.renameMachine("BOX", "CRATE", files.runSheetsOfMachine("BOX"));
    ASSERT_TRUE(result.done);
    EXPECT_FALSE(result.message);
    EXPECT_TRUE(present(m_folders.MC_FilesFolder + "CRATE"));
    EXPECT_TRUE(present(m_folders.DMMC_FilesFolder + "CRATE.ssf"));
    EXPECT_FALSE(present(m_folders.DMMC_FilesFolder + "BOX.ssf"));
    // Record 0 carries the design name and record 1 the machine name, so a machine rename may
    // change only the second.
    EXPECT_EQ(readRunSheetRecords(sheet("one"))[1].HeaderText, "CRATE");
    EXPECT_EQ(readRunSheetRecords(sheet("other"))[1].HeaderText, "CRATE");
    EXPECT_EQ(readRunSheetRecords(sheet("one"))[0].HeaderText, "D1");
    EXPECT_EQ(slot(SettingsSlot::DesignDefaultMachine), "CRATE");
    EXPECT_EQ(slot(SettingsSlot::DepMonDefaultMachine), "OTHER");
    EXPECT_TRUE(present(m_folders.DM_MaterialFilesFolder + "SiO2")); // monitor materials keep their names
}

TEST_F(FileManagerFilesTest, BrokenSettingsFileStopsMachineChangesBeforeAnyFile)
{
    breakSettings();
    const std::string compatibility =
        "The file 'Stvuinf.svx' that the Stratavue program attempts to open is not "
        "compatible with required format. Operation Canceled.";
    // The remover is left empty because the refusal has to come before anything is deleted.
    const auto deleted = files.deleteMachine(files.machineListing("BOX"), {});
    EXPECT_FALSE(deleted.done);
    ASSERT_TRUE(deleted.message);
    EXPECT_EQ(*deleted.message, compatibility);
    const auto renamed = files.renameMachine("BOX", "CRATE", {"one"});
    EXPECT_FALSE(renamed.done);
    ASSERT_TRUE(renamed.message);
    EXPECT_EQ(*renamed.message, compatibility);
    EXPECT_TRUE(present(m_folders.MC_FilesFolder + "BOX"));
    EXPECT_TRUE(fs::exists(sheet("one")));
    // The sheet was passed to the rename, so its old machine name shows that the settings are
    // checked before any sheet is rewritten.
    EXPECT_EQ(readRunSheetRecords(sheet("one"))[1].HeaderText, "BOX");
}

// The lists of the monitor's run-sheet picker over a small data folder tree.
#include "monitor/model/run/RunSheetPickerLists.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

class RunSheetPickerListsTest : public RunSheetFixture
{
};

TEST_F(RunSheetPickerListsTest, ListsOnlyTheMachinesRunSheetsAndItsMaterialsWithMonitorFiles)
{
    using Names = std::vector<std::string>;
    RunSheetPickerLists empty = listRunSheetPicker(m_folders, "M1");
    EXPECT_TRUE(empty.problem.empty()) << empty.problem;
    EXPECT_TRUE(empty.runSheets.empty());

    writeDesign("ABC", {{"A", 100}, {"B", 120}});
    writeRunSheet("Zeta", "ABC", {layer("Auto"), layer("Auto")});
    writeRunSheet("Alpha", "ABC", {layer("Auto"), layer("Auto")});
    writeRunSheet("Other", "ABC", {layer("Auto"), layer("Auto")}, "M2");
    // A file that is not a run sheet of whole records is left out; so is a name without ".rst".
    std::ofstream(fs::path(m_folders.AppFilesFolder) / "Broken.rst") << "short";
    fs::copy_file(rst("Alpha"), fs::path(m_folders.AppFilesFolder) / "Alpha.bak");
    fs::permissions(rst("Zeta"), fs::perms::owner_write, fs::perm_options::remove);

    const RunSheetPickerLists lists = listRunSheetPicker(m_folders, "M1");
    EXPECT_TRUE(lists.problem.empty()) << lists.problem;
    EXPECT_EQ(lists.runSheets, (Names{"Alpha", "Zeta"}));
    EXPECT_EQ(lists.machineMaterials, (Names{"A", "B", "C", "CO", "D"}));
    EXPECT_EQ(lists.monitorMaterials, (Names{"A", "B", "C"}));
    // The picker clears the read-only attribute of what it reads.
    EXPECT_NE(fs::status(rst("Zeta")).permissions() & fs::perms::owner_write, fs::perms::none);

    EXPECT_EQ(listRunSheetPicker(m_folders, "M2").runSheets, (Names{"Other"}));
}

TEST_F(RunSheetPickerListsTest, AMissingMachineConfigurationListsNothing)
{
    const RunSheetPickerLists lists = listRunSheetPicker(m_folders, "Nowhere");
    EXPECT_FALSE(lists.problem.empty());
    EXPECT_TRUE(lists.runSheets.empty());
    EXPECT_TRUE(lists.machineMaterials.empty());
}

/*
 * Tests the checks made before the program starts and the clean-up of files left by earlier runs.
 * The tests build a complete FolderTree in a temporary directory, remove or add items, and call
 * the function under test. A check returns an empty optional when all is well, otherwise a failure
 * with a code and a message.
 */
#include "app/StartupChecks.h"

#include "common/TableDatabase.h"

#include "support/ProgramFolderCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A complete folder tree built from the folder set itself.
struct FolderTree
{
    // dir must stay declared before folders, whose initialiser reads its path. It also owns the
    // tree and deletes it when the object goes out of scope.
    QTemporaryDir dir;
    DataFolders folders = deriveDataFolders(dir.path().toStdString());

    FolderTree()
    {
        // OpcServerFolder is left out on purpose, since the first test relies on its absence.
        // create_directories also makes the parents, so the order of the list does not matter.
        for (const std::string* folder :
             {&folders.AppFilesFolder, &folders.ExportFolder, &folders.TemplateFolder,
              &folders.MaterialFilesFolder, &folders.SubstrateFilesFolder, &folders.MC_FilesFolder,
              &folders.ParadoxFolder, &folders.DBaseFolder, &folders.DM_MaterialFilesFolder,
              &folders.DMMC_FilesFolder, &folders.SettingsFolder, &folders.SummaryFolder,
              &folders.NetZipFolder, &folders.MachineImagesFolder, &folders.HelpFolder,
              &folders.LogDataFolder, &folders.LogEventFolder, &folders.OMErrorFolder})
            fs::create_directories(*folder);
        touch(folders.SettingsFolder + "Stvuinf.svx");
        touch(folders.HelpFilePath);
    }
    static void touch(const fs::path& file) { std::ofstream(file) << "x"; }
};

} // namespace

TEST(StartupChecks, CompleteTreePassesWithoutTheOpcServerFolder)
{
    FolderTree tree;
    EXPECT_FALSE(fs::exists(tree.folders.OpcServerFolder));
    EXPECT_FALSE(checkDataFolderTree(tree.folders).has_value());
    EXPECT_FALSE(checkHelpFile(tree.folders).has_value());
}

// Each case removes something from a complete tree and expects the failure for the first item
// found missing. With EXPORT and PRTEM both gone, EXPORT is reported. Removing DATA/Stratavue also
// takes Summary Documents with it, yet the result is Err0002 and not Err0015.
TEST(StartupChecks, FirstMissingItemIsReportedWithItsCodeAndWords)
{
    struct Case
    {
        std::vector<std::string> removed; // relative to the program folder
        const char* code;
        const char* wordAndKind;
    };
    const Case cases[] = {
        {{"DATA/EXPORT", "PRTEM"}, "Err0003", "' EXPORT ' Folder"},
        {{"DATA/Stratavue"}, "Err0002", "' Stratavue ' Folder"},
        {{"DATA/DEMOMA/demoms"}, "Err0012", "' demoms ' Directory"},
        {{"zavi/Stvuinf/Stvuinf.svx"}, "Err0014", "' Stvuinf.svx ' File"},
        {{"DATA/Stratavue/Summary Documents"}, "Err0015", "' Summary Documents ' Directory"},
        {{"zavi/help"}, "Err0018", "' Help ' Folder"},
        {{"DATA/OMERAN"}, "Err0022", "' OMERAN ' Directory"},
    };
    for (const Case& c : cases) {
        // A new tree for every case keeps one removal from showing up in the next.
        FolderTree tree;
        for (const std::string& item : c.removed)
            fs::remove_all(fs::path(tree.folders.AppFolder) / item);
        const auto failure = checkDataFolderTree(tree.folders);
        ASSERT_TRUE(failure.has_value()) << c.code;
        EXPECT_EQ(failure->code, c.code);
        // The whole text is compared. The code appears twice in a failure, as its own field and
        // inside the message.
        EXPECT_EQ(failure->message,
                  std::string("The ") + c.wordAndKind +
                      " has either changed the name, has been moved to a different location, or "
                      "has been deleted. ERROR CODE = " +
                      c.code +
                      ". The Stratavue program will terminate. Please contact customer support "
                      "at Ulmar Vurazo.");
    }
}

TEST(StartupChecks, MissingHelpPageAndWrongResolution)
{
    FolderTree tree;
    fs::remove(tree.folders.HelpFilePath);
    const auto help = checkHelpFile(tree.folders);
    ASSERT_TRUE(help.has_value());
    EXPECT_EQ(help->code, "Err0023");

    // 96 passes and 120 fails. That failure has an empty code and no code in its text, unlike
    // those for missing files.
    EXPECT_FALSE(checkScreenResolution(96).has_value());
    const auto dpi = checkScreenResolution(120);
    ASSERT_TRUE(dpi.has_value());
    EXPECT_TRUE(dpi->code.empty());
    EXPECT_EQ(dpi->message.find("ERROR CODE"), std::string::npos);
}

TEST(StartupChecks, TemporaryFilesAreDeleted)
{
    // Report copies "DERTF" + n + ".rtf" go for every n and letter case; target tables 1..99.
    FolderTree tree;
    const fs::path templates = tree.folders.TemplateFolder;
    const fs::path tables = tree.folders.ParadoxFolder;
    // Mixes both letter cases of the extension, numbers above 99 for reports, and several file
    // types for the tables.
    const fs::path removed[] = {templates / "DERTF3.RTF",  templates / "DERTF99.RTF", templates / "DERTF1.rtf",
                                templates / "DERTF100.RTF", templates / "DERTF250.rtf", tables / "OPTtbl2.PX",
                                tables / "OPTtbl1.DB",     tables / "OPTtbl7.VAL"};
    for (const fs::path& f : removed)
        FolderTree::touch(f);
    // Near misses that must survive: a leading zero, the number 0, no number, a further extension,
    // another prefix, a table number above 99 and an ordinary table.
    const fs::path kept[] = {templates / "DERTF03.RTF", templates / "DERTF0.rtf",  templates / "DERTF.rtf",
                             templates / "DERTF1.rtf.bak", templates / "DETEM001.rtf", tables / "OPTtbl100.DB",
                             tables / "MaSuData.DB"};
    for (const fs::path& f : kept)
        FolderTree::touch(f);

    deleteTemporaryFiles(tree.folders);

    for (const fs::path& f : removed)
        EXPECT_FALSE(fs::exists(f)) << f;
    for (const fs::path& f : kept)
        EXPECT_TRUE(fs::exists(f)) << f;
}

TEST(StartupChecks, KilledSavesLeaveNothingAfterTheNextStart)
{
    FolderTree tree;
    const fs::path machine = fs::path(tree.folders.MC_FilesFolder) / "M1";
    // A leftover is named with a dot, the target file's name, six random characters and the ending
    // .sv-save. Three different folders are used to show that the clean-up is not limited to one.
    const fs::path leftovers[] = {fs::path(tree.folders.MC_FilesFolder) / ".M1.a1B2c3.sv-save",
                                  fs::path(tree.folders.MaterialFilesFolder) / ".SIO2.Zz9y8X.sv-save",
                                  fs::path(tree.folders.SettingsFolder) / ".Stvuinf.svx.Qq1w2E.sv-save"};
    FolderTree::touch(machine);
    for (const fs::path& f : leftovers)
        FolderTree::touch(f);

    deleteTemporaryFiles(tree.folders);

    for (const fs::path& f : leftovers)
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::exists(machine));
    EXPECT_TRUE(fs::exists(tree.folders.SettingsFolder + "Stvuinf.svx"));
}

// With an alias registered, tables are dropped through the database, and here number 150 goes too.
// Names without a number, with a leading zero or with a letter instead stay.
TEST(StartupChecks, WindowTargetTablesAreDroppedAndOptDataKept)
{
    FolderTree tree;
    // The aliases outlive a single test, so they are cleared before use and again at the end, when
    // the folder behind them is about to vanish.
    clearTableAliases();
    registerTableAlias(kMaterialTablesAlias, tree.folders.ParadoxFolder);
    const std::vector<TableField> fields = {{"Key_Field", TableFieldType::Integer}};
    for (const char* name : {"OPTtbl1", "OPTtbl7", "OPTtbl150", "OptData", "OPTtbl", "OPTtbl01", "OPTtblX"})
        createTable(kMaterialTablesAlias, name, fields);

    deleteTemporaryFiles(tree.folders);

    // The expected order is by character code: capital P sorts before small p, so the OPTtbl names
    // come before OptData.
    EXPECT_EQ(tableNames(kMaterialTablesAlias),
              (std::vector<std::string>{"OPTtbl", "OPTtbl01", "OPTtblX", "OptData"}));
    clearTableAliases();
}

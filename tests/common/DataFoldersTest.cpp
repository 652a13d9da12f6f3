/*
 * These tests fix the folder layout that is derived from the program folder, and the rule for
 * storing folders so that they survive a move of the program. One function builds the whole set of
 * paths from a single root, and a setter and getter hold one set for the whole program. A second
 * pair of functions converts a folder to its stored form and back, using relative paths only for
 * folders inside the program folder.
 */
#include "common/DataFolders.h"

#include <gtest/gtest.h>

TEST(DataFolders, DerivesEveryFolderFromTheProgramFolder)
{
    const DataFolders f = deriveDataFolders("/opt/sv");
    // Pointers to the members are paired with the wanted text, so one loop can compare them. They
    // point into f, which must outlive the loop.
    const std::pair<const std::string*, const char*> expected[] = {
        {&f.AppFolder, "/opt/sv/"},
        {&f.AppFilesFolder, "/opt/sv/DATA/Stratavue/"},
        {&f.ExportFolder, "/opt/sv/DATA/EXPORT/"},
        {&f.TemplateFolder, "/opt/sv/PRTEM/"},
        {&f.MaterialFilesFolder, "/opt/sv/DATA/MATDAT/"},
        {&f.SubstrateFilesFolder, "/opt/sv/DATA/SUBDAT/"},
        {&f.MC_FilesFolder, "/opt/sv/DATA/MACDAT/"},
        {&f.ParadoxFolder, "/opt/sv/PADBTE55/"},
        {&f.DBaseFolder, "/opt/sv/DBDBTE55/"},
        {&f.ZaviFolder, "/opt/sv/zavi/"},
        {&f.DM_MaterialFilesFolder, "/opt/sv/DATA/DEMOMA/"},
        {&f.DMMC_FilesFolder, "/opt/sv/DATA/DEMOMA/demoms/"},
        {&f.SettingsFolder, "/opt/sv/zavi/Stvuinf/"},
        {&f.SummaryFolder, "/opt/sv/DATA/Stratavue/Summary Documents/"},
        {&f.NetZipFolder, "/opt/sv/zavi/NetZip/"},
        {&f.OpcServerFolder, "/opt/sv/zavi/TnDCEOPC/"},
        {&f.MachineImagesFolder, "/opt/sv/DATA/MACDAT/Images/"},
        {&f.HelpFolder, "/opt/sv/zavi/help/"},
        {&f.LogFolder, "/opt/sv/VCX20DL/"},
        {&f.LogDataFolder, "/opt/sv/VCX20DL/VCX20DF/"},
        {&f.LogEventFolder, "/opt/sv/VCX20DL/VCX20EF/"},
        {&f.OMErrorFolder, "/opt/sv/DATA/OMERAN/"},
        {&f.HelpFilePath, "/opt/sv/zavi/help/index.html"},
    };
    for (const auto& [actual, want] : expected)
        EXPECT_EQ(*actual, want);
}

TEST(DataFolders, TrailingSlashIsNotDoubled)
{
    // A root given with or without its final slash yields the same paths.
    EXPECT_EQ(deriveDataFolders("/opt/sv/").AppFolder, "/opt/sv/");
    EXPECT_EQ(deriveDataFolders("/opt/sv/").ZaviFolder, "/opt/sv/zavi/");
}

TEST(DataFolders, ProgramWideSetKeepsWhatWasSet)
{
    // This replaces the program-wide set and does not restore it, so later code in the same
    // process sees the /a/b folders.
    setDataFolders(deriveDataFolders("/a/b"));
    EXPECT_EQ(dataFolders().MaterialFilesFolder, "/a/b/DATA/MATDAT/");
}

TEST(DataFolders, FoldersInsideTheProgramFolderAreKeptRelativeToIt)
{
    const std::string app = "/opt/sv/";
    // The result ends in a slash even if the input did not. The program folder itself becomes
    // "./", which keeps it distinct from the empty text that stands for no folder.
    const struct
    {
        const char* folder;
        const char* kept;
    } cases[] = {{"/opt/sv/DATA/EXPORT/", "DATA/EXPORT/"},
                 {"/opt/sv/DATA/EXPORT", "DATA/EXPORT/"},
                 {"/opt/sv/", "./"},
                 {"/opt/sv2/DATA/", "/opt/sv2/DATA/"}, // a name that only begins like it
                 {"/data/csv/", "/data/csv/"},
                 {"DATA/EXPORT/", "DATA/EXPORT/"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(programRelativeFolder(c.folder, app), c.kept) << c.folder;
    // A kept folder leads into the program folder wherever that now is.
    EXPECT_EQ(programFolderPath("DATA/EXPORT/", "/home/u/moved/"), "/home/u/moved/DATA/EXPORT/");
    // The program folder may be passed without its final slash; the result still gets one.
    EXPECT_EQ(programFolderPath("./", "/home/u/moved"), "/home/u/moved/");
    // Absolute and empty folders come back unchanged, whatever the program folder is.
    EXPECT_EQ(programFolderPath("/data/csv/", "/home/u/moved/"), "/data/csv/");
    EXPECT_EQ(programFolderPath("", "/home/u/moved/"), "");
}

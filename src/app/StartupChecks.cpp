/*
 * Verifies at start-up that the program's folders, settings file, help file and screen resolution
 * are as needed, and clears leftovers of earlier runs. The checks share one result form: no value
 * means passed, otherwise a failure carries the code and the finished message for the caller to
 * show. The folder check walks a fixed table and stops at the first missing entry. The cleanup is
 * independent of the checks and works through plain files first, then tables of the registered
 * database.
 */
#include "app/StartupChecks.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/TableDatabase.h"

#include <cctype>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One row of the folder check: where to look, and the words and code that go into the message if
// nothing is there.
struct TreeItem
{
    // A pointer to member, so the static table can name a folder without holding a path. The real
    // path is read from the DataFolders object passed to the check.
    const std::string DataFolders::*path;
    const char* fileName; // nullptr for a folder
    const char* word;
    const char* kind;
    const char* code;
};

// The order of the rows decides which error is reported when several items are missing. The
// settings folder stands before the file inside it, so a missing folder gives Err0013 and not
// Err0014.
const std::vector<TreeItem>& treeItems()
{
    static const std::vector<TreeItem> items = {
        {&DataFolders::AppFilesFolder, nullptr, "Stratavue", "Folder", "Err0002"},
        {&DataFolders::ExportFolder, nullptr, "EXPORT", "Folder", "Err0003"},
        {&DataFolders::TemplateFolder, nullptr, "PRTEM", "Folder", "Err0004"},
        {&DataFolders::MaterialFilesFolder, nullptr, "MATDAT", "Folder", "Err0005"},
        {&DataFolders::SubstrateFilesFolder, nullptr, "SUBDAT", "Folder", "Err0006"},
        {&DataFolders::MC_FilesFolder, nullptr, "MACDAT", "Folder", "Err0007"},
        {&DataFolders::ParadoxFolder, nullptr, "PADBTE55", "Folder", "Err0008"},
        {&DataFolders::DBaseFolder, nullptr, "DBDBTE55", "Folder", "Err0009"},
        {&DataFolders::ZaviFolder, nullptr, "zavi", "Folder", "Err0010"},
        {&DataFolders::DM_MaterialFilesFolder, nullptr, "DEMOMA", "Directory", "Err0011"},
        {&DataFolders::DMMC_FilesFolder, nullptr, "demoms", "Directory", "Err0012"},
        {&DataFolders::SettingsFolder, nullptr, "Stvuinf", "Directory", "Err0013"},
        {&DataFolders::SettingsFolder, "Stvuinf.svx", "Stvuinf.svx", "File", "Err0014"},
        {&DataFolders::SummaryFolder, nullptr, "Summary Documents", "Directory", "Err0015"},
        {&DataFolders::NetZipFolder, nullptr, "NetZip", "Directory", "Err0016"},
        {&DataFolders::MachineImagesFolder, nullptr, "Images", "Folder", "Err0017"},
        {&DataFolders::HelpFolder, nullptr, "Help", "Folder", "Err0018"},
        {&DataFolders::LogFolder, nullptr, "VCX20DL", "Folder", "Err0019"},
        {&DataFolders::LogDataFolder, nullptr, "VCX20DF", "Directory", "Err0020"},
        {&DataFolders::LogEventFolder, nullptr, "VCX20EF", "Directory", "Err0021"},
        {&DataFolders::OMErrorFolder, nullptr, "OMERAN", "Directory", "Err0022"},
    };
    return items;
}

bool present(const fs::path& path, bool isFile)
{
    // With an error code the queries do not throw. A path that cannot be examined yields false and
    // therefore counts as missing.
    std::error_code ec;
    return isFile ? fs::is_regular_file(path, ec) : fs::is_directory(path, ec);
}

} // namespace

std::string missingItemMessage(const std::string& word, const std::string& kind, const std::string& code)
{
    return "The ' " + word + " ' " + kind +
           " has either changed the name, has been moved to a different location, or has been deleted. "
           "ERROR CODE = " +
           code + ". The Stratavue program will terminate. Please contact customer support at Ulmar Vurazo.";
}

std::optional<StartupFailure> checkDataFolderTree(const DataFolders& folders)
{
    for (const TreeItem& item : treeItems()) {
        // Applies the row's member pointer to the given folders. For a file row the name is
        // appended below, and the same null test on fileName selects whether a file or a folder is
        // expected.
        fs::path path = folders.*item.path;
        if (item.fileName != nullptr)
            path /= item.fileName;
        if (!present(path, item.fileName != nullptr))
            return StartupFailure{item.code, missingItemMessage(item.word, item.kind, item.code)};
    }
    return std::nullopt;
}

std::optional<StartupFailure> checkHelpFile(const DataFolders& folders)
{
    // A folder of that name would not pass, because a regular file is required.
    if (present(folders.HelpFilePath, true))
        return std::nullopt;
    return StartupFailure{
        "Err0023", "The ' Stratavue.chm ' help file is not located in its folder. ERROR CODE = Err0023. "
                   "The Stratavue program will terminate. Please contact customer support at Ulmar Vurazo."};
}

std::string screenResolutionMessage()
{
    return "\nIn order to properly display the Stratavue forms and menues, it is necessary to set the screen "
           "font "
           "size to the Smaller - 100% (default) setting.\n\nRight click on the screen, choose "
           "'Personalize', then "
           "click on 'Display', and select 'Smaller - 100% (default)' font size.";
}

std::optional<StartupFailure> checkScreenResolution(int pixelsPerInch)
{
    // Only an exact 96 passes; 120, for example, returns the warning with an empty code.
    if (pixelsPerInch == 96)
        return std::nullopt;
    return StartupFailure{"", screenResolutionMessage()};
}

void deleteTemporaryFiles(const DataFolders& folders)
{
    // Folders that are not configured have an empty path and are skipped, so no cleanup is started
    // on an empty name.
    for (const std::string* folder :
         {&folders.AppFolder, &folders.AppFilesFolder, &folders.ExportFolder, &folders.TemplateFolder,
          &folders.MaterialFilesFolder, &folders.SubstrateFilesFolder, &folders.MC_FilesFolder,
          &folders.ParadoxFolder, &folders.DBaseFolder, &folders.ZaviFolder, &folders.DM_MaterialFilesFolder,
          &folders.DMMC_FilesFolder, &folders.SettingsFolder, &folders.SummaryFolder, &folders.NetZipFolder,
          &folders.OpcServerFolder, &folders.MachineImagesFolder, &folders.HelpFolder, &folders.LogFolder,
          &folders.LogDataFolder, &folders.LogEventFolder, &folders.OMErrorFolder})
        if (!folder->empty())
            removeStaleSaveTemporaries(*folder);

    // Shared by the file operations below and not examined afterwards, so a file that cannot be
    // removed does not stop the cleanup.
    std::error_code ec;
    // The design reports' numbered copies "DERTF" + n + ".rtf", every n, in any letter case.
    if (!folders.TemplateFolder.empty() && fs::is_directory(folders.TemplateFolder, ec)) {
        // Matches are collected first and removed after the loop, so the folder does not change
        // while it is being iterated.
        std::vector<fs::path> copies;
        for (const fs::directory_entry& entry : fs::directory_iterator(folders.TemplateFolder, ec)) {
            // Only this copy is turned to upper case for the comparison; the path kept for removal
            // retains its real spelling.
            std::string name = entry.path().filename().string();
            for (char& ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // The size test demands at least one digit between the 5-character prefix and the
            // 4-character extension. DERTF12.RTF has 11 characters and its first non-digit after
            // the prefix at 7, which equals 11 - 4, so it matches. DERTF.RTF, DERTF07.RTF and
            // DERTF1A.RTF do not.
            if (name.size() > 9 && name.compare(0, 5, "DERTF") == 0 && name[5] != '0' &&
                name.compare(name.size() - 4, 4, ".RTF") == 0 &&
                name.find_first_not_of("0123456789", 5) == name.size() - 4)
                copies.push_back(entry.path());
        }
        for (const fs::path& copy : copies)
            fs::remove(copy, ec);
    }
    // These names are built rather than searched for, so only numbers 1 to 99 and this exact
    // spelling are tried. Removing a file that does not exist is not an error.
    for (int n = 1; n <= 99; ++n) {
        const std::string number = std::to_string(n);
        for (const char* extension : {".DB", ".PX", ".VAL"})
            fs::remove(fs::path(folders.ParadoxFolder) / ("OPTtbl" + number + extension), ec);
    }
    // The window target tables: "OPTtbl" followed by a positive whole number, without leading zeros.
    try {
        // Called only to see whether it throws; the returned path is not used.
        tableDatabasePath(kMaterialTablesAlias);
    } catch (const FileIoError&) {
        return; // no table database registered
    }
    // The first FileIoError leaves the loop, so the names after the failing one are not tried in
    // this run.
    try {
        for (const std::string& name : tableNames(kMaterialTablesAlias)) {
            const std::string prefix = "OPTtbl";
            // The length test keeps a table named just OPTtbl, which the digit test below would
            // let through. The prefix comparison is case-sensitive, so OptData does not match.
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
                name[prefix.size()] == '0')
                continue;
            // Everything after the prefix must be digits: OPTtbl12 goes on to be dropped, OPTtbl1a
            // is kept.
            if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
                continue;
            dropTable(kMaterialTablesAlias, name);
        }
    } catch (const FileIoError&) {
        // A locked or broken database leaves its tables; the next start tries again.
    }
}

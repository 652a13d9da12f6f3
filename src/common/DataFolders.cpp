/*
 * Builds the set of data folder paths, holds one set for the whole program, and converts folder
 * texts between absolute and program-relative form. deriveDataFolders only returns a set; readers
 * of dataFolders() see it once setDataFolders has stored it. The two conversions use no shared
 * state: programFolderPath turns what programRelativeFolder made back into a full path, given the
 * same program folder.
 */
#include "common/DataFolders.h"

namespace {

DataFolders& programWideFolders()
{
    // Constructed on the first call, so getter and setter do not depend on the order in which
    // source files initialise their statics.
    static DataFolders folders;
    return folders;
}

} // namespace

DataFolders deriveDataFolders(const std::filesystem::path& programFolder)
{
    DataFolders f;
    f.AppFolder = programFolder.generic_string();
    // The empty test must come first, because back() on an empty string is undefined. An empty
    // program folder gives "/".
    if (f.AppFolder.empty() || f.AppFolder.back() != '/')
        f.AppFolder += '/';
    f.AppFilesFolder = f.AppFolder + "DATA/Stratavue/";
    f.ExportFolder = f.AppFolder + "DATA/EXPORT/";
    f.TemplateFolder = f.AppFolder + "PRTEM/";
    f.MaterialFilesFolder = f.AppFolder + "DATA/MATDAT/";
    f.SubstrateFilesFolder = f.AppFolder + "DATA/SUBDAT/";
    f.MC_FilesFolder = f.AppFolder + "DATA/MACDAT/";
    f.ParadoxFolder = f.AppFolder + "PADBTE55/";
    f.DBaseFolder = f.AppFolder + "DBDBTE55/";
    f.ZaviFolder = f.AppFolder + "zavi/";
    f.DM_MaterialFilesFolder = f.AppFolder + "DATA/DEMOMA/";
    // Built from a member assigned above; moved up before it, this line would append to an empty
    // string. The same holds for the other nested folders.
    f.DMMC_FilesFolder = f.DM_MaterialFilesFolder + "demoms/";
    f.SettingsFolder = f.ZaviFolder + "Stvuinf/";
    f.SummaryFolder = f.AppFilesFolder + "Summary Documents/";
    f.NetZipFolder = f.ZaviFolder + "NetZip/";
    f.OpcServerFolder = f.ZaviFolder + "TnDCEOPC/";
    f.MachineImagesFolder = f.MC_FilesFolder + "Images/";
    f.HelpFolder = f.ZaviFolder + "help/";
    f.LogFolder = f.AppFolder + "VCX20DL/";
    f.LogDataFolder = f.LogFolder + "VCX20DF/";
    f.LogEventFolder = f.LogFolder + "VCX20EF/";
    f.OMErrorFolder = f.AppFolder + "DATA/OMERAN/";
    f.HelpFilePath = f.HelpFolder + kHelpIndexFileName;
    return f;
}

const DataFolders& dataFolders()
{
    return programWideFolders();
}

void setDataFolders(const DataFolders& folders)
{
    programWideFolders() = folders;
}

namespace {

// The folder in generic form, normalised and ending with "/".
std::string folderForm(const std::string& folder)
{
    std::string f = std::filesystem::path(folder).lexically_normal().generic_string();
    if (f.empty() || f.back() != '/')
        f += '/';
    return f;
}

} // namespace

std::string programRelativeFolder(const std::string& folder, const std::string& appFolder)
{
    if (folder.empty() || appFolder.empty() || !std::filesystem::path(folder).is_absolute())
        return folder;
    const std::string f = folderForm(folder);
    const std::string app = folderForm(appFolder);
    // Both texts end with "/", so a match ends at a folder boundary: "/opt/app2/" does not count
    // as inside "/opt/app/".
    if (!f.starts_with(app))
        return folder;
    const std::string relative = f.substr(app.size());
    return relative.empty() ? "./" : relative;
}

std::string programFolderPath(const std::string& stored, const std::string& appFolder)
{
    if (stored.empty() || std::filesystem::path(stored).is_absolute() || appFolder.empty())
        return stored;
    std::string path = appFolder;
    if (path.back() != '/')
        path += '/';
    return stored == "./" ? path : path + stored;
}

#pragma once

#include <filesystem>
#include <string>

// The program's data folders. Every path ends with "/"; each is formed by appending its relative
// folder to the folder it lives in, starting from the program folder.
struct DataFolders
{
    std::string AppFolder;
    std::string AppFilesFolder;
    std::string ExportFolder;
    std::string TemplateFolder;
    std::string MaterialFilesFolder;
    std::string SubstrateFilesFolder;
    std::string MC_FilesFolder;
    std::string ParadoxFolder;
    std::string DBaseFolder;
    std::string ZaviFolder;
    std::string DM_MaterialFilesFolder;
    std::string DMMC_FilesFolder;
    std::string SettingsFolder;
    std::string SummaryFolder;
    std::string NetZipFolder;
    std::string OpcServerFolder;
    std::string MachineImagesFolder;
    std::string HelpFolder;
    std::string LogFolder;
    std::string LogDataFolder;
    std::string LogEventFolder;
    std::string OMErrorFolder;
    // The help index page that every window's help command opens.
    std::string HelpFilePath;
};

// File name of the help index page inside HelpFolder.
inline constexpr const char* kHelpIndexFileName = "index.html";

// Derives every folder from the program folder (the folder of the program file). A missing
// trailing "/" is added; the folders need not exist.
DataFolders deriveDataFolders(const std::filesystem::path& programFolder);

// The program-wide folder set: empty strings until setDataFolders is called at start-up, after
// which it stays as set.
const DataFolders& dataFolders();
void setDataFolders(const DataFolders& folders);

// A folder as the settings file keeps it: a folder inside the program folder relative to it (so
// that a program folder copied or installed elsewhere still finds it; the program folder itself
// is "./"), any other folder as given.
std::string programRelativeFolder(const std::string& folder, const std::string& appFolder);
// A folder as kept in the settings file, made usable: a relative one lies in the program folder.
// An empty text stays empty.
std::string programFolderPath(const std::string& stored, const std::string& appFolder);

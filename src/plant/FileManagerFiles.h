#pragma once

#include "common/DataFolders.h"
#include "plant/MachineDelete.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the file manager deletes and renames, over a data folder set: designs (AppFilesFolder,
// "<name>.svu") and machine configurations (MC_FilesFolder, "<name>"), with the run sheets that
// name them, a machine's source/sensor file and monitor materials, and the default-machine slots
// of the settings file. Names are compared exactly.
class FileManagerFiles
{
public:
    FileManagerFiles(DataFolders folders, std::filesystem::path settingsPath);

    // Design names (*.svu without the extension) and machine configuration files, sorted.
    std::vector<std::string> designNames() const;
    std::vector<std::string> machineNames() const;

    // Run sheets (names without ".rst", sorted) whose record 1 names the design. Every run sheet
    // of the folder is made writable on the way, as the later rewrite needs.
    std::vector<std::string> runSheetsOfDesign(const std::string& design) const;
    // Run sheets whose record 2 names the machine configuration.
    std::vector<std::string> runSheetsOfMachine(const std::string& machine) const;
    // The machine's source materials and those of them whose monitor material file goes with it.
    MachineDeleteListing machineListing(const std::string& machine) const;

    struct Result
    {
        bool done = false;                  // the operation was carried out
        std::optional<std::string> message; // why nothing (or not everything) was done
    };

    // Deletes the design and its run sheets; nothing happens when the design file is gone.
    Result deleteDesign(const std::string& design, const std::vector<std::string>& runSheets) const;
    // Renames the design and rewrites record 1 of each run sheet. A blank or invalid new name,
    // a name already taken or a failed rename change nothing.
    Result renameDesign(const std::string& oldName, const std::string& newName,
                        const std::vector<std::string>& runSheets) const;
    // Deletes the configuration with what goes with it (the machine manager's delete rule: the
    // settings file is checked first; monitor materials another configuration lists stay).
    Result deleteMachine(const MachineDeleteListing& listing, const MoveToTrash& trash) const;
    // Renames the configuration and its source/sensor file, rewrites record 2 of each run sheet
    // and the default-machine slots that named it. The settings file is checked first.
    Result renameMachine(const std::string& oldName, const std::string& newName,
                         const std::vector<std::string>& runSheets) const;

    const DataFolders& folders() const { return m_folders; }

private:
    DataFolders m_folders;
    std::filesystem::path m_settingsPath;
};

// The characters the new-name edits accept: design names also take the blank and the full stop.
bool isFileManagerNameChar(char c, bool machinePage);
// Longest machine configuration name.
inline constexpr int kMachineNameMaxLength = 16;
// A new name the file manager accepts: not blank, only the page's characters, a bare file name,
// a machine name of at most 16 characters.
bool isValidFileManagerName(const std::string& name, bool machinePage);

// Sets the header text of record `recordIndex` (0-based) of a run sheet and writes the file back
// with every other byte as read. Throws StratavueError.
void rewriteRunSheetHeaderText(const std::filesystem::path& path, std::size_t recordIndex,
                               const std::string& text);

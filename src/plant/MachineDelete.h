#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DataFolders;

// What deleting a machine configuration takes with it, as the delete dialog lists it.
struct MachineDeleteListing
{
    std::string name;
    std::vector<std::string> configurations;   // every file of MACDAT, sorted
    int selectedIndex = -1;                    // position of `name` among them
    std::vector<std::string> materials;        // source materials of the configuration, sorted
    std::vector<std::string> monitorMaterials; // those with a monitor material file that no other
                                               // configuration lists: they go with it, sorted
    std::vector<std::string> runSheets;        // run sheets built on it (names without ".rst"), sorted
    std::string readError;                     // the configuration could not be read (materials empty)
};

// Reads what the dialog shows for configuration `name`. Changes no file and no attribute. When
// another configuration cannot be read, no monitor material is offered for deletion (it might
// list any of them).
MachineDeleteListing listMachineDelete(const DataFolders& folders, const std::string& name);

struct MachineDeleteResult
{
    bool deleted = false;                   // the configuration and what goes with it are gone
    std::optional<std::string> message;     // an error to show; the dialog then stays open
    std::vector<std::string> trashFailures; // image folders that could not be moved to the trash
};

// Moves a file or folder to the desktop's trash; false when it could not.
using MoveToTrash = std::function<bool(const std::filesystem::path&)>;

// Deletes the configuration of `listing`: the settings file is read and checked first (a failed
// check or read deletes nothing and gives the message); then the configuration, its source/sensor
// file, its image folder (to the trash), its run sheets and the listed monitor materials with
// their notes, each made writable just before it is deleted; then the default-machine records of
// the settings file that named it are emptied. Nothing happens when the configuration file no
// longer exists.
MachineDeleteResult deleteMachineConfiguration(const DataFolders& folders,
                                               const std::filesystem::path& settingsPath,
                                               const MachineDeleteListing& listing, const MoveToTrash& trash);

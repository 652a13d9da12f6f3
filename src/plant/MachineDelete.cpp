/*
 * Works out what goes with a machine configuration and then deletes it. listMachineDelete gathers
 * the names by reading only, and deleteMachineConfiguration acts on that listing without working
 * it out again, so the listing should be fresh when it is passed on. The deletion checks the
 * settings file first, removes files next and empties the default-machine slots last.
 */
#include "plant/MachineDelete.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "plant/model/MachineConfigModel.h"

#include <algorithm>
#include <set>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    // Names that differ only in case compare as equal; the stable sort then keeps them in the
    // order they arrived.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void sortNames(std::vector<std::string>& names)
{
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
}

// Makes a file writable and removes it; false when it is not there or stays.
bool removeFile(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    try {
        // A failure to change the attribute is ignored because the removal below may still
        // succeed, and its result is what counts.
        setReadOnly(path, false);
    } catch (const StratavueError&) {
    }
    return fs::remove(path, ec);
}

} // namespace

MachineDeleteListing listMachineDelete(const DataFolders& folders, const std::string& name)
{
    MachineDeleteListing listing;
    listing.name = name;
    listing.configurations = regularFileNames(folders.MC_FilesFolder);
    // The comparison is exact, so a name differing in case leaves selectedIndex at -1.
    for (std::size_t i = 0; i < listing.configurations.size(); ++i)
        if (listing.configurations[i] == name)
            listing.selectedIndex = static_cast<int>(i);

    // A read failure is recorded and the listing goes on with no materials, which also leaves no
    // monitor materials to delete.
    try {
        listing.materials =
            machineConfigSourceMaterials(readMachineConfigRecords(fs::path(folders.MC_FilesFolder) / name));
    } catch (const StratavueError& error) {
        listing.readError = error.what();
    }
    sortNames(listing.materials);

    // Materials another configuration still lists keep their monitor material files.
    std::set<std::string> usedElsewhere;
    bool othersReadable = true;
    for (const std::string& other : listing.configurations) {
        // The configuration itself is skipped, or its own materials would all count as used
        // elsewhere. Names containing a full stop are not read, so they neither keep a material
        // nor affect othersReadable.
        if (other == name || other.find('.') != std::string::npos)
            continue;
        try {
            for (const std::string& m : machineConfigSourceMaterials(
                     readMachineConfigRecords(fs::path(folders.MC_FilesFolder) / other)))
                usedElsewhere.insert(m);
        } catch (const StratavueError&) {
            othersReadable = false;
        }
    }
    const std::vector<std::string> monitorFiles = regularFileNames(folders.DM_MaterialFilesFolder);
    // A material has to pass three tests: it has a monitor file, no other configuration lists it,
    // and it is not yet in the list. With sources Ag, Ag and SiO2, both having files and SiO2 used
    // elsewhere, the result is Ag once.
    if (othersReadable)
        for (const std::string& m : listing.materials)
            if (std::find(monitorFiles.begin(), monitorFiles.end(), m) != monitorFiles.end() &&
                usedElsewhere.count(m) == 0 &&
                std::find(listing.monitorMaterials.begin(), listing.monitorMaterials.end(), m) ==
                    listing.monitorMaterials.end())
                listing.monitorMaterials.push_back(m);
    sortNames(listing.monitorMaterials);

    // Run sheets are looked up only if the configuration file was found in the folder.
    if (listing.selectedIndex >= 0)
        listing.runSheets = runSheetsUsingMachine(folders, name);
    return listing;
}

MachineDeleteResult deleteMachineConfiguration(const DataFolders& folders, const fs::path& settingsPath,
                                               const MachineDeleteListing& listing, const MoveToTrash& trash)
{
    MachineDeleteResult result;
    const std::string& name = listing.name;
    std::error_code ec;
    // Returns deleted as false with no message, which tells this case apart from a settings
    // failure.
    if (name.empty() || !fs::is_regular_file(fs::path(folders.MC_FilesFolder) / name, ec))
        return result;

    // The settings file must be sound before anything goes, or records 8 and 9 could keep naming
    // a configuration that no longer exists.
    try {
        // Called only for its exception; the settings read here are not used.
        readCheckedSettingsFile(settingsPath);
    } catch (const StratavueError& error) {
        result.message = error.what();
        return result;
    }

    removeFile(fs::path(folders.MC_FilesFolder) / name);
    removeFile(fs::path(folders.DMMC_FilesFolder) / (name + ".ssf"));
    const fs::path images = fs::path(folders.MachineImagesFolder) / name;
    // A missing image folder is no failure. An existing one is reported if the move fails or if no
    // trash callback was given, since it is then left in place.
    if (fs::is_directory(images, ec) && !(trash && trash(images)))
        result.trashFailures.push_back(images.string());
    for (const std::string& sheet : listing.runSheets)
        removeFile(fs::path(folders.AppFilesFolder) / (sheet + ".rst"));
    for (const std::string& m : listing.monitorMaterials) {
        removeFile(fs::path(folders.DM_MaterialFilesFolder) / m);
        removeFile(fs::path(folders.DMMC_FilesFolder) / (m + ".txt"));
    }

    try {
        changeSettingsFile(
            settingsPath,
            [&name](SettingsFile& settings) {
                // Each slot is tested by itself, so one that names another configuration keeps its
                // text.
                for (std::size_t slot :
                     {SettingsSlot::DepMonDefaultMachine, SettingsSlot::DesignDefaultMachine})
                    if (settings.text(slot) == name)
                        settings.setText(slot, "");
            },
            true);
    } catch (const StratavueError& error) {
        result.message = error.what();
        return result;
    }
    // Reached even when trashFailures has entries, so callers must look at that list separately.
    result.deleted = true;
    return result;
}

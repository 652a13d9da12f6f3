/*
 * Finds out which source materials the default design machine offers. The settings file is read
 * first because it names the machine; the machine's configuration file is then read, decoded and
 * its materials sorted. The errors caught on the way become fields of the result, so a caller
 * looks at `settingsRefused`, `restricted` and `message` to tell the outcomes apart.
 */
#include "design/MachineMaterials.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

std::vector<std::string> machineSourceMaterials(const std::vector<unsigned char>& bytes)
{
    return machineConfigSourceMaterials(decodeMachineConfigRecords(bytes));
}

MachineMaterials readDefaultMachineMaterials(const DataFolders& folders)
{
    MachineMaterials result;
    SettingsFile settings;
    try {
        settings = readCheckedSettingsFile(folders.SettingsFolder + "Stvuinf.svx");
        result.machineName = settings.text(SettingsSlot::DesignDefaultMachine);
    } catch (const SettingsFileError& e) {
        result.settingsRefused = true;
        result.message = e.what();
        return result;
    } catch (const FileIoError&) {
        // The start-up checks guard the settings file; without it no machine limits the materials.
        return result;
    }
    // With no default machine set, the result carries neither a restriction nor a message.
    if (result.machineName.empty())
        return result;
    const std::filesystem::path path = folders.MC_FilesFolder + result.machineName;
    try {
        if (std::filesystem::exists(path) && isReadOnly(path))
            setReadOnly(path, false);
        result.materials = machineSourceMaterials(readFileBytes(path));
        // The stable sort keeps names that differ only in case in their record order.
        std::stable_sort(
            result.materials.begin(), result.materials.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        // Set last, so that an error while reading or decoding leaves the materials unrestricted.
        result.restricted = true;
    } catch (const StratavueError&) {
        result.message =
            "The Machine Configuration file ' " + result.machineName +
            " ' of the design default machine is missing or cannot be read. All materials of the "
            "material database are offered for the layers.";
    }
    return result;
}

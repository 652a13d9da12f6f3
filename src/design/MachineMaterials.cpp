#include "design/MachineMaterials.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/RecordIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <strings.h>

namespace {

constexpr std::size_t kMachineRecordSize = 176;
constexpr std::size_t kItemValueOffset = 16;
constexpr std::size_t kSourceMaterialOffset = 37;
constexpr std::size_t kSourceMaterialCapacity = 12;

} // namespace

std::vector<std::string> machineSourceMaterials(const std::vector<unsigned char>& bytes)
{
    const auto records = splitRecords(bytes, kMachineRecordSize);
    std::vector<std::string> materials;
    if (records.size() < 2)
        return materials;
    const double stored = RecordReader(records[1]).doubleAt(kItemValueOffset);
    // Only records the file holds can name a source; the stored count is bounded before rounding
    // so that no value from the file overflows.
    const auto available = static_cast<long>(records.size());
    const long last = std::isfinite(stored)
                          ? std::lround(std::clamp(stored, 0.0, static_cast<double>(available + 1))) - 1
                          : 0;
    for (long i = 1; i <= last; ++i)
        materials.push_back(
            RecordReader(records[i - 1]).shortStringAt(kSourceMaterialOffset, kSourceMaterialCapacity));
    return materials;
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
    if (result.machineName.empty())
        return result;
    const std::filesystem::path path = folders.MC_FilesFolder + result.machineName;
    try {
        if (std::filesystem::exists(path) && isReadOnly(path))
            setReadOnly(path, false);
        result.materials = machineSourceMaterials(readFileBytes(path));
        std::stable_sort(
            result.materials.begin(), result.materials.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        result.restricted = true;
    } catch (const StratavueError&) {
        result.message =
            "The Machine Configuration file ' " + result.machineName +
            " ' of the design default machine is missing or cannot be read. All materials of the "
            "material database are offered for the layers.";
    }
    return result;
}

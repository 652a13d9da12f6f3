/*
 * Decides which saved designs a coating machine can make, by comparing the material names in the
 * design files with the source materials of the machine's configuration file. designsForMachine
 * reads the machine's materials and hands them to designsUsingOnly, which scans the design folder
 * and applies usesOnly to each decoded file. The two listing functions answer a StratavueError
 * with fewer or no names, while pickerMachineMaterials throws, so its caller can tell an
 * unreadable machine file from one without materials.
 */
#include "design/DesignPicker.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "design/DesignFile.h"
#include "common/DesignRecord.h"
#include "design/MachineMaterials.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <strings.h>

namespace {

constexpr std::size_t kFirstSideCount = 6; // records 7 and 8 (0-based 6, 7) hold the layer counts

// Layer i of both sides sits in record i, in layerFS and layerSS, so one record can serve two
// layers. With counts 3 and 1 the test reads layerFS of records 0 to 2 and layerSS of record 0.
// Names must match exactly, including case.
bool usesOnly(const DesignRecords& records, const std::set<std::string>& materials)
{
    // Both count records must exist before they are read: 7 records are refused, 8 are enough.
    if (records.size() <= kFirstSideCount + 1)
        return false;
    const int counts[2] = {records[kFirstSideCount].designInt, records[kFirstSideCount + 1].designInt};
    for (int side = 0; side < 2; ++side) {
        // The counts come from the file, so this bound keeps records[i] within the vector below.
        if (counts[side] < 0 || static_cast<std::size_t>(counts[side]) > records.size())
            return false;
        for (int i = 0; i < counts[side]; ++i) {
            const DesignLayerFields& layer = side == 0 ? records[i].layerFS : records[i].layerSS;
            if (materials.count(layer.material) == 0)
                return false;
        }
    }
    return true;
}

// The name is appended to a folder path, so a separator or a dot entry could lead out of that
// folder, and an empty name would mean the folder itself.
bool isBareFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

} // namespace

std::vector<std::string> pickerMachineMaterials(const DataFolders& folders, const std::string& machineName)
{
    // Built ahead because both failure paths below report the same text.
    const std::string message = "The Machine Configuration file ' " + machineName +
                                " ' of the design default machine is missing or cannot be read. No design "
                                "can be listed for it.";
    const std::filesystem::path path = folders.MC_FilesFolder + machineName;
    std::error_code error;
    // The error_code overload returns false for a missing or unreachable file instead of throwing
    // a filesystem error past the callers.
    if (!isBareFileName(machineName) || !std::filesystem::is_regular_file(path, error))
        throw FileIoError(message, path.string());
    std::vector<std::string> materials;
    try {
        if (isReadOnly(path))
            setReadOnly(path, false);
        materials = machineSourceMaterials(readFileBytes(path));
    } catch (const StratavueError&) {
        throw FileIoError(message, path.string());
    }
    // Names that differ only in case compare equal here, and the stable sort keeps them in the
    // order of the file.
    std::stable_sort(materials.begin(), materials.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return materials;
}

std::vector<std::string> monitorMaterialsAmong(const DataFolders& folders,
                                               const std::vector<std::string>& materials)
{
    std::set<std::string> files;
    std::error_code error;
    // With the error_code constructor a folder that cannot be opened gives an empty loop, so no
    // material is found and nothing is thrown.
    for (const auto& entry : std::filesystem::directory_iterator(folders.DM_MaterialFilesFolder, error)) {
        if (entry.is_regular_file() && !isSaveTemporaryName(entry.path().filename().string()))
            files.insert(entry.path().filename().string());
    }
    std::vector<std::string> found;
    for (const std::string& m : materials) {
        if (files.count(m) != 0)
            found.push_back(m);
    }
    return found;
}

std::vector<std::string> designsForMachine(const DataFolders& folders, const std::string& machineName)
{
    if (machineName.empty())
        return {};
    try {
        return designsUsingOnly(folders,
                                machineSourceMaterials(readFileBytes(folders.MC_FilesFolder + machineName)));
    } catch (const StratavueError&) {
        return {};
    }
}

std::vector<std::string> designsUsingOnly(const DataFolders& folders,
                                          const std::vector<std::string>& machineMaterials)
{
    std::vector<std::string> names;
    const std::set<std::string> materials(machineMaterials.begin(), machineMaterials.end());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folders.AppFilesFolder, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".svu" ||
            isSaveTemporaryName(entry.path().filename().string()))
            continue;
        // A file longer than any design is not read: it could not be opened anyway.
        std::error_code sizeError;
        // The size is taken from the directory entry, so an oversized file is skipped without
        // loading it into memory.
        const std::uintmax_t size = entry.file_size(sizeError);
        if (sizeError || size > static_cast<std::uintmax_t>(kMaxDesignRecords) * TDesignRecord::kSize)
            continue;
        try {
            const DesignRecords records = decodeDesignRecords(readFileBytes(entry.path()));
            // Set after decoding has succeeded and before the material test: a file that fails to
            // decode keeps its attribute, and a design that is not listed still becomes read-only.
            setReadOnly(entry.path(), true);
            if (usesOnly(records, materials))
                names.push_back(entry.path().stem().string());
        } catch (const StratavueError&) {
            // an unreadable design is not offered
        }
    }
    // This order is by character code, so upper case comes before lower case, unlike the order of
    // pickerMachineMaterials.
    std::sort(names.begin(), names.end());
    return names;
}

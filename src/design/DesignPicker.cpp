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

namespace {

constexpr std::size_t kFirstSideCount = 6; // records 7 and 8 (0-based 6, 7) hold the layer counts

bool usesOnly(const DesignRecords& records, const std::set<std::string>& materials)
{
    if (records.size() <= kFirstSideCount + 1)
        return false;
    const int counts[2] = {records[kFirstSideCount].designInt, records[kFirstSideCount + 1].designInt};
    for (int side = 0; side < 2; ++side) {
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

} // namespace

std::vector<std::string> designsForMachine(const DataFolders& folders, const std::string& machineName)
{
    std::vector<std::string> names;
    if (machineName.empty())
        return names;
    std::set<std::string> materials;
    try {
        for (const std::string& m :
             machineSourceMaterials(readFileBytes(folders.MC_FilesFolder + machineName)))
            materials.insert(m);
    } catch (const StratavueError&) {
        return names;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folders.AppFilesFolder, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".svu")
            continue;
        // A file longer than any design is not read: it could not be opened anyway.
        std::error_code sizeError;
        const std::uintmax_t size = entry.file_size(sizeError);
        if (sizeError || size > static_cast<std::uintmax_t>(kMaxDesignRecords) * TDesignRecord::kSize)
            continue;
        try {
            const DesignRecords records = decodeDesignRecords(readFileBytes(entry.path()));
            setReadOnly(entry.path(), true);
            if (usesOnly(records, materials))
                names.push_back(entry.path().stem().string());
        } catch (const StratavueError&) {
            // an unreadable design is not offered
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

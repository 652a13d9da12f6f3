/*
 * Finds what refers to a monitor material and can strip materials of their co-deposition settings.
 * The searches go through the files on disk each time and keep no state: one follows each run
 * sheet to its design, the other reads the sensor roles of the given materials. The reset rewrites
 * the same material files that the role search reads.
 */
#include "monitor/model/config/CoDepositionChecks.h"

#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "common/FileIo.h"
#include "common/RunSheetFile.h"
#include "monitor/model/config/MaterialEditorRules.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::vector<std::string> runSheetsUsingMaterial(const DataFolders& folders, const std::string& machine,
                                                const std::string& material)
{
    std::vector<std::string> found;
    const fs::path folder = folders.AppFilesFolder;
    for (const std::string& file : regularFileNames(folder, ".rst")) {
        const fs::path sheet = folder / file;
        setReadOnly(sheet, false);
        const std::vector<TRunSheetRecord> records = readRunSheetRecords(sheet);
        // The machine name stands in the second record, so a sheet with fewer than two records
        // cannot match and its design is not opened.
        if (records.size() < 2 || records[1].HeaderText != machine)
            continue;
        const fs::path design = folder / (records[0].HeaderText + kDesignFileExtension);
        setReadOnly(design, false);
        DesignRecords layers;
        try {
            layers = readDesignRecords(design);
        } catch (...) {
            // The design is made read-only again before the exception goes on, so a failed read
            // leaves the same file state as a good one.
            setReadOnly(design, true);
            throw;
        }
        setReadOnly(design, true);
        // The layer count is kept in the seventh record; a design too short to have it counts as
        // having no layers. The loop is also bounded by the records present, in case the count is
        // larger.
        const int count = layers.size() > 6 ? layers[6].designInt : 0;
        for (int i = 0; i < count && i < static_cast<int>(layers.size()); ++i) {
            if (layers[i].layerFS.material == material) {
                found.push_back(file.substr(0, file.size() - 4));
                // One matching layer is enough; going on would list the sheet once for each
                // further match.
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::array<std::string, 4> sensorRoles(const std::vector<TDMMaterialRecord>& records)
{
    // Roles beyond the records present stay empty strings, so callers can search all four without
    // checking the length.
    std::array<std::string, 4> roles;
    for (std::size_t k = 0; k < 4 && k < records.size(); ++k)
        roles[k] = records[k].LongText;
    return roles;
}

bool rolesDefineCoDeposition(const std::array<std::string, 4>& roles)
{
    return std::find(roles.begin(), roles.end(), kThicknessRole) != roles.end();
}

std::vector<std::string> coDepositionDependents(const DataFolders& folders,
                                                const std::vector<std::string>& checkedMaterials,
                                                const std::string& material)
{
    std::vector<std::string> dependents;
    for (const std::string& other : checkedMaterials) {
        // A material's own roles do not make it a dependent of itself, and its file is not opened
        // here.
        if (other == material)
            continue;
        const fs::path path = monitorMaterialPath(folders, other);
        setReadOnly(path, false);
        const auto roles = sensorRoles(readMonitorMaterialRecords(path));
        if (std::find(roles.begin(), roles.end(), material) != roles.end())
            dependents.push_back(other);
    }
    return dependents;
}

void resetToSingleMaterial(const DataFolders& folders, const std::vector<std::string>& materials)
{
    for (const std::string& material : materials) {
        const fs::path path = monitorMaterialPath(folders, material);
        setReadOnly(path, false);
        std::vector<TDMMaterialRecord> records = readMonitorMaterialRecords(path);
        // Records 1 to 4 hold the roles and 5 to 8 the toolings. All records are encoded again,
        // not just these eight, because the whole file is replaced.
        for (std::size_t k = 0; k < 8 && k < records.size(); ++k)
            records[k].LongText = k < 4 ? "" : "100.0";
        std::vector<std::uint8_t> bytes;
        for (const TDMMaterialRecord& record : records) {
            const auto encoded = encodeMonitorMaterialRecord(record);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        }
        // Materials are written one by one, so an exception at a later one leaves the earlier ones
        // already reset.
        writeFileAtomically(path, bytes);
    }
}

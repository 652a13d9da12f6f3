/*
 * Builds the picker's lists for one machine from three folders. The machine configuration is read
 * first and its failure ends the work with only the problem text set; otherwise its materials are
 * matched against the monitor-material file names, and then each run sheet is opened to see which
 * machine it names.
 */
#include "monitor/model/run/RunSheetPickerLists.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/MachineConfigFile.h"
#include "common/RunSheetFile.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

void clearReadOnly(const fs::path& path)
{
    std::error_code error;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
}

std::set<std::string> fileNames(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    // The error code overloads keep this from throwing: a folder that can't be opened gives an
    // empty set.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            names.insert(it->path().filename().string());
    return names;
}

} // namespace

RunSheetPickerLists listRunSheetPicker(const DataFolders& folders, const std::string& machine)
{
    RunSheetPickerLists lists;
    const std::set<std::string> monitorFiles = fileNames(folders.DM_MaterialFilesFolder);

    const fs::path machineFile = fs::path(folders.MC_FilesFolder) / machine;
    try {
        clearReadOnly(machineFile);
        lists.machineMaterials = machineConfigSourceMaterials(readMachineConfigRecords(machineFile));
    } catch (const StratavueError& e) {
        lists.problem = e.what();
        return lists;
    }
    std::sort(lists.machineMaterials.begin(), lists.machineMaterials.end());
    // Walking the sorted list keeps the matches sorted too. A material must equal a whole file
    // name, extension and case included.
    for (const std::string& material : lists.machineMaterials)
        if (monitorFiles.contains(material))
            lists.monitorMaterials.push_back(material);

    for (const std::string& name : fileNames(folders.AppFilesFolder)) {
        if (name.size() <= 4 || !name.ends_with(".rst"))
            continue;
        const fs::path file = fs::path(folders.AppFilesFolder) / name;
        try {
            clearReadOnly(file);
            const std::vector<TRunSheetRecord> records = readRunSheetRecords(file);
            if (records.size() > 1 && records[1].HeaderText == machine)
                lists.runSheets.push_back(name.substr(0, name.size() - 4));
        } catch (const StratavueError&) {
        }
    }
    // Dropping ".rst" can change the order: "A-1.rst" sorts before "A.rst", but "A" before "A-1".
    std::sort(lists.runSheets.begin(), lists.runSheets.end());
    return lists;
}

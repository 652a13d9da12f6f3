// Lays out the generated part of the program folder: the data folders, the settings file and the
// library entry files, from the readable sources.
//   sv_mkprogram <sources folder> <program folder>

#include "ProgramSources.h"

#include "common/DataFolders.h"
#include "common/Errors.h"

#include <iostream>

namespace fs = std::filesystem;

namespace {

void createFolders(const DataFolders& f)
{
    for (const std::string* folder : {&f.AppFilesFolder,         &f.ExportFolder,         &f.TemplateFolder,
                                      &f.MaterialFilesFolder,    &f.SubstrateFilesFolder, &f.MC_FilesFolder,
                                      &f.ParadoxFolder,          &f.DBaseFolder,          &f.ZaviFolder,
                                      &f.DM_MaterialFilesFolder, &f.DMMC_FilesFolder,     &f.SettingsFolder,
                                      &f.SummaryFolder,          &f.NetZipFolder,         &f.OpcServerFolder,
                                      &f.MachineImagesFolder,    &f.HelpFolder,           &f.LogFolder,
                                      &f.LogDataFolder,          &f.LogEventFolder,       &f.OMErrorFolder})
        fs::create_directories(*folder);
}

void writeLibrary(const fs::path& sources, const fs::path& dataFolder)
{
    for (const auto& item : fs::recursive_directory_iterator(sources)) {
        if (!item.is_regular_file() || item.path().extension() != ".txt")
            continue;
        const fs::path relative = fs::relative(item.path(), sources).replace_extension();
        const fs::path target = dataFolder / relative;
        if (relative.filename().string().size() > 12)
            throw StratavueError(item.path().string() + ": an entry name has at most 12 characters");
        fs::create_directories(target.parent_path());
        writeMaterialFile(target, buildMaterialRecords(materialFromSource(item.path())));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: sv_mkprogram <sources folder> <program folder>\n";
        return 2;
    }
    try {
        const fs::path sources = argv[1];
        const DataFolders folders = deriveDataFolders(fs::absolute(argv[2]));
        createFolders(folders);
        const fs::path settingsPath = folders.SettingsFolder + "Stvuinf.svx";
        writeSettingsFile(settingsPath, settingsFromSource(sources / "Stvuinf.txt", folders.AppFolder));
        writeLibrary(sources / "materials", folders.AppFolder + "DATA");
    } catch (const std::exception& e) {
        std::cerr << "sv_mkprogram: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

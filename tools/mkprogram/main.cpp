// Lays out the generated part of the program folder: the data folders, the settings file and the
// library entry files, from the readable sources.
//   sv_mkprogram <sources folder> <program folder>

#include "ProgramSources.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/TableDatabase.h"

#include <fstream>
#include <sstream>

#include <iostream>

namespace fs = std::filesystem;

namespace {

void createFolders(const DataFolders& f)
{
    // Folders that already exist are accepted, so the program can be run again on the same program
    // folder. The list holds pointers to avoid copying the strings.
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
        // The entry keeps its place in the tree and loses its extension: GLASS/BK.txt under the
        // sources becomes GLASS/BK under the data folder.
        const fs::path relative = fs::relative(item.path(), sources).replace_extension();
        const fs::path target = dataFolder / relative;
        // Checked on the name without ".txt" and before anything is created for this entry.
        if (relative.filename().string().size() > 12)
            throw StratavueError(item.path().string() + ": an entry name has at most 12 characters");
        fs::create_directories(target.parent_path());
        // The source is parsed and its records built before the write is called, so a bad source
        // leaves its own target file alone. Entries handled earlier in the walk stay written.
        writeMaterialFile(target, buildMaterialRecords(materialFromSource(item.path())));
    }
}

// The monitor's library of material constants: "formula;name;density;Z-ratio" lines, "#" comments.
void writeMaterialConstants(const fs::path& source, const DataFolders& folders)
{
    std::ifstream in(source);
    if (!in)
        throw StratavueError(source.string() + ": cannot be read");
    // The whole source is read before the table is replaced, so a bad line leaves the existing
    // table as it was.
    std::vector<TableRecord> records;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        // An empty field between two semicolons is kept, but nothing is added after a final one:
        // "a;b;1;" gives three fields and is refused.
        for (std::string field; std::getline(parts, field, ';');)
            fields.push_back(field);
        if (fields.size() != 4)
            throw StratavueError(source.string() + ": a line needs formula;name;density;Z-ratio: " + line);
        // The order must match the field list passed to replaceTable. Text that does not start
        // with a number makes std::stod throw, which main reports.
        records.push_back({fields[0], fields[1], std::stod(fields[2]), std::stod(fields[3])});
    }
    // The alias has to point to the folder before replaceTable uses it.
    registerTableAlias(kMaterialTablesAlias, folders.ParadoxFolder);
    replaceTable(kMaterialTablesAlias, "DepMoCon",
                 {TableField("Formula", TableFieldType::Text, "VARCHAR(20)", true),
                  TableField("Name", TableFieldType::Text, "VARCHAR(40)"),
                  TableField("Density", TableFieldType::Real), TableField("Z_Ratio", TableFieldType::Real)},
                 records);
}

} // namespace

// Returns 2 for a wrong call and 1 when a step fails; the steps finished before the failure stay
// on disk.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: sv_mkprogram <sources folder> <program folder>\n";
        return 2;
    }
    try {
        const fs::path sources = argv[1];
        // Made absolute because the application folder is also written into the settings texts,
        // where a relative path would depend on the working directory of whoever reads it.
        const DataFolders folders = deriveDataFolders(fs::absolute(argv[2]));
        // Comes first because the settings file below is written into one of these folders.
        createFolders(folders);
        // Joined as plain strings, so the folder name has to end with a separator; the same holds
        // for AppFolder below.
        const fs::path settingsPath = folders.SettingsFolder + "Stvuinf.svx";
        writeSettingsFile(settingsPath, settingsFromSource(sources / "Stvuinf.txt", folders.AppFolder));
        writeLibrary(sources / "materials", folders.AppFolder + "DATA");
        writeMaterialConstants(sources / "DepMoCon.txt", folders);
    } catch (const std::exception& e) {
        std::cerr << "sv_mkprogram: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

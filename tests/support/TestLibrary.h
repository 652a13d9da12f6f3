#pragma once

#include "common/DataFolders.h"
#include "core/vurazo/MaterialFile.h"

#include <filesystem>
#include <string>

// A library entry with constant n and k over [minNm, maxNm] (and its date text), written as
// folder/name.
inline void writeConstantEntry(const std::filesystem::path& folder, const std::string& name, double n,
                               double k, double minNm = 200, double maxNm = 2000,
                               const std::string& dateText = {})
{
    MaterialEntry entry;
    entry.dateText = dateText;
    entry.lambdaNm = {minNm, maxNm};
    entry.n = {n, n};
    entry.k = {k, k};
    entry.lambdaMinNm = minNm;
    entry.lambdaMaxNm = maxNm;
    entry.nModel.kind = kLinearModel;
    entry.kModel.kind = kLinearModel;
    writeMaterialFile(folder / name, buildMaterialRecords(entry));
}

// The data folders of a program folder at root, created empty: materials, substrates, machines,
// settings and the application's files.
inline DataFolders createDataFolderTree(const std::filesystem::path& root)
{
    const DataFolders folders = deriveDataFolders(root);
    for (const std::string* f : {&folders.MaterialFilesFolder, &folders.SubstrateFilesFolder,
                                 &folders.MC_FilesFolder, &folders.SettingsFolder, &folders.AppFilesFolder})
        std::filesystem::create_directories(*f);
    return folders;
}

#ifdef SV_PROGRAM_DIR
// Copies the settings file shipped in the built program folder to target (throws when it is missing).
inline void copyShippedSettings(const std::filesystem::path& target)
{
    std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "zavi/Stvuinf/Stvuinf.svx", target);
}
#endif

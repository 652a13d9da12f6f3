#pragma once

#include "common/DataFolders.h"
#include "common/TableDatabase.h"
#include "support/TempFolder.h"
#include "support/TestLibrary.h"

#include <QTemporaryDir>

#include <fstream>
#include <string>

// A temporary folder registered as the material tables' alias, with a helper that writes files.
struct MaterialTablesFolder
{
    MaterialTablesFolder()
    {
        clearTableAliases();
        registerTableAlias(kMaterialTablesAlias, dir.path().toStdString());
    }
    ~MaterialTablesFolder() { clearTableAliases(); }

    std::string file(const std::string& name, const std::string& content) const
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string databasePath() const { return tableDatabasePath(kMaterialTablesAlias); }

    QTemporaryDir dir;
};

// A program folder's data folders made for the test and installed as the program's, with the
// configuration entries "AIR" (both libraries) and "Glass" (substrates). Restores empty folders.
struct LibraryTree
{
    LibraryTree()
    {
        writeConstantEntry(folders.MaterialFilesFolder, "AIR", 1.0, 0.0);
        writeConstantEntry(folders.SubstrateFilesFolder, "AIR", 1.0, 0.0);
        writeConstantEntry(folders.SubstrateFilesFolder, "Glass", 1.52, 0.0);
        setDataFolders(folders);
    }
    ~LibraryTree() { setDataFolders(DataFolders{}); }

    TempFolder root{"masu"};
    DataFolders folders = createDataFolderTree(root.path());
};

#pragma once

#include "common/TableDatabase.h"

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

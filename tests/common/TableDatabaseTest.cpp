#include "common/TableDatabase.h"

#include "common/Errors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(TableDatabase, AliasCreatesItsDatabaseOnceAndProbesTables)
{
    const fs::path folder = fs::temp_directory_path() / ("sv-tables-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    clearTableAliases();
    EXPECT_THROW(tableDatabasePath(kMaterialTablesAlias), FileIoError);
    EXPECT_FALSE(probeTable(kMaterialTablesAlias, "MaSuData"));

    registerTableAlias(kMaterialTablesAlias, folder.string());
    const std::string path = tableDatabasePath(kMaterialTablesAlias);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(probeTable(kMaterialTablesAlias, "MaSuData"));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE MaSuData (Name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Registering again keeps the existing tables.
    registerTableAlias(kMaterialTablesAlias, folder.string());
    EXPECT_TRUE(probeTable(kMaterialTablesAlias, "MaSuData"));

    EXPECT_THROW(registerTableAlias(kPrintTablesAlias, (folder / "missing" / "deeper").string()),
                 FileIoError);
    clearTableAliases();
    fs::remove_all(folder);
}

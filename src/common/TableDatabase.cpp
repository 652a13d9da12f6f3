#include "common/TableDatabase.h"

#include "common/Errors.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>

namespace {

std::map<std::string, std::string>& aliases()
{
    static std::map<std::string, std::string> registered;
    return registered;
}

struct DatabaseCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

Database openDatabase(const std::string& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        return nullptr;
    return db;
}

} // namespace

void registerTableAlias(const std::string& alias, const std::string& folder)
{
    const std::string path = (std::filesystem::path(folder) / kTableDatabaseFileName).string();
    Database db = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A fresh file stays empty until a schema is written; this makes it a valid database at once.
    if (!db || sqlite3_exec(db.get(), "PRAGMA user_version;", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw FileIoError("The table database '" + path + "' cannot be opened.", path);
    aliases()[alias] = path;
}

std::string tableDatabasePath(const std::string& alias)
{
    const auto it = aliases().find(alias);
    if (it == aliases().end())
        throw FileIoError("The table database alias '" + alias + "' is not registered.", alias);
    return it->second;
}

bool probeTable(const std::string& alias, const std::string& tableName)
{
    const auto it = aliases().find(alias);
    if (it == aliases().end())
        return false;
    Database db = openDatabase(it->second, SQLITE_OPEN_READONLY);
    if (!db)
        return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                           &stmt, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(stmt, 1, tableName.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

void clearTableAliases()
{
    aliases().clear();
}

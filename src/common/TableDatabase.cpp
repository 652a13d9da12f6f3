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

// Double quotes around an identifier, inner quotes doubled.
std::string quoted(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void fail(sqlite3* db, const std::string& what, const std::string& tableName)
{
    throw FileIoError("The table '" + tableName + "' cannot be " + what + ": " +
                          (db ? sqlite3_errmsg(db) : "no database"),
                      tableName);
}

Database openAlias(const std::string& alias, const std::string& tableName)
{
    const std::string path = tableDatabasePath(alias);
    Database db = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db)
        fail(nullptr, "opened", tableName);
    sqlite3_busy_timeout(db.get(), 2000);
    return db;
}

Statement prepare(sqlite3* db, const std::string& sql, const std::string& what, const std::string& tableName)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(db, what, tableName);
    return Statement(raw);
}

void execute(sqlite3* db, const std::string& sql, const std::string& what, const std::string& tableName)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, what, tableName);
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

bool tableExists(const std::string& alias, const std::string& tableName)
{
    Database db = openAlias(alias, tableName);
    Statement stmt = prepare(db.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                             "read", tableName);
    sqlite3_bind_text(stmt.get(), 1, tableName.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

void createTable(const std::string& alias, const std::string& tableName,
                 const std::vector<TableField>& fields)
{
    if (fields.empty())
        throw FileIoError("The table '" + tableName + "' needs at least one field.", tableName);
    Database db = openAlias(alias, tableName);
    std::string sql = "CREATE TABLE " + quoted(tableName) + " (";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += quoted(fields[i].name);
        if (i == 0)
            sql += " INTEGER PRIMARY KEY NOT NULL";
        else if (fields[i].type == TableFieldType::Integer)
            sql += " INTEGER";
        else if (fields[i].type == TableFieldType::Real)
            sql += " REAL";
        else
            sql += " TEXT";
    }
    sql += ")";
    execute(db.get(), "BEGIN", "created", tableName);
    try {
        execute(db.get(), "DROP TABLE IF EXISTS " + quoted(tableName), "created", tableName);
        execute(db.get(), sql, "created", tableName);
        execute(db.get(), "COMMIT", "created", tableName);
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void appendRecords(const std::string& alias, const std::string& tableName,
                   const std::vector<TableRecord>& records)
{
    if (records.empty())
        return;
    Database db = openAlias(alias, tableName);
    std::string sql = "INSERT INTO " + quoted(tableName) + " VALUES (";
    for (std::size_t i = 0; i < records.front().size(); ++i)
        sql += i == 0 ? "?" : ", ?";
    sql += ")";
    execute(db.get(), "BEGIN", "written", tableName);
    try {
        Statement stmt = prepare(db.get(), sql, "written", tableName);
        for (const TableRecord& record : records) {
            if (record.size() != records.front().size())
                throw FileIoError("The records for the table '" + tableName + "' differ in length.",
                                  tableName);
            sqlite3_reset(stmt.get());
            for (std::size_t i = 0; i < record.size(); ++i) {
                const int index = static_cast<int>(i) + 1;
                const TableValue& v = record[i];
                if (std::holds_alternative<long long>(v))
                    sqlite3_bind_int64(stmt.get(), index, std::get<long long>(v));
                else if (std::holds_alternative<double>(v))
                    sqlite3_bind_double(stmt.get(), index, std::get<double>(v));
                else if (std::holds_alternative<std::string>(v))
                    sqlite3_bind_text(stmt.get(), index, std::get<std::string>(v).c_str(), -1,
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(stmt.get(), index);
            }
            if (sqlite3_step(stmt.get()) != SQLITE_DONE)
                fail(db.get(), "written", tableName);
        }
        stmt.reset();
        execute(db.get(), "COMMIT", "written", tableName);
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<TableRecord> readRecords(const std::string& alias, const std::string& tableName)
{
    Database db = openAlias(alias, tableName);
    Statement stmt =
        prepare(db.get(), "SELECT * FROM " + quoted(tableName) + " ORDER BY 1", "read", tableName);
    std::vector<TableRecord> records;
    const int columns = sqlite3_column_count(stmt.get());
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        TableRecord record;
        record.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt.get(), i)) {
            case SQLITE_INTEGER:
                record.emplace_back(static_cast<long long>(sqlite3_column_int64(stmt.get(), i)));
                break;
            case SQLITE_FLOAT:
                record.emplace_back(sqlite3_column_double(stmt.get(), i));
                break;
            case SQLITE_TEXT:
                record.emplace_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i)),
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), i))));
                break;
            default:
                record.emplace_back(std::monostate{});
            }
        }
        records.push_back(std::move(record));
    }
    if (rc != SQLITE_DONE)
        fail(db.get(), "read", tableName);
    return records;
}

long long recordCount(const std::string& alias, const std::string& tableName)
{
    Database db = openAlias(alias, tableName);
    Statement stmt = prepare(db.get(), "SELECT COUNT(*) FROM " + quoted(tableName), "read", tableName);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
        fail(db.get(), "read", tableName);
    return sqlite3_column_int64(stmt.get(), 0);
}

void dropTable(const std::string& alias, const std::string& tableName)
{
    Database db = openAlias(alias, tableName);
    execute(db.get(), "DROP TABLE IF EXISTS " + quoted(tableName), "dropped", tableName);
}

std::vector<std::string> tableNames(const std::string& alias)
{
    Database db = openAlias(alias, alias);
    Statement stmt =
        prepare(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", "read", alias);
    std::vector<std::string> names;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    return names;
}

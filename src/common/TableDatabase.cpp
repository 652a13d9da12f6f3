/*
 * Stores and reads tables in SQLite files that callers address by alias. An alias must be
 * registered before its tables can be used; after that, a table function looks up the path, opens
 * a connection of its own and closes it on return, so the alias map is the only state these
 * functions share in memory. Column layouts are read back from the database when needed and not
 * cached. TableSnapshot works differently: it copies a whole database into memory once and answers
 * from that copy, so later writes to the file do not show in it.
 */
#include "common/TableDatabase.h"

#include "common/Errors.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The registered aliases and their database files. Reports read their tables on threads of their
// own, so the registry is guarded.
std::mutex& aliasLock()
{
    // A function-local static is built on first use, so the lock is ready even for a call made
    // during static initialisation.
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::string>& aliases()
{
    // Callers must hold aliasLock() for as long as they use the returned reference.
    static std::map<std::string, std::string> registered;
    return registered;
}

// Returns a copy of the path, so the caller can go on using it after the lock is released, even if
// the alias is cleared meanwhile.
std::optional<std::string> registeredPath(const std::string& alias)
{
    const std::lock_guard lock(aliasLock());
    const auto it = aliases().find(alias);
    if (it == aliases().end())
        return std::nullopt;
    return it->second;
}

// sqlite3_close refuses to close a connection that still has unfinished statements. A Statement
// must therefore be declared after its Database, so that it is destroyed first.
struct DatabaseCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

Database openDatabase(const std::string& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Takes ownership before the result is checked, because SQLite usually hands out a handle even
    // when opening fails, and that handle must be closed too.
    Database db(raw);
    if (rc != SQLITE_OK)
        return nullptr;
    return db;
}

// Double quotes around an identifier, inner quotes doubled.
std::string quoted(const std::string& name)
{
    // Table and column names cannot be bound as parameters, so they go into the SQL text in this
    // form: a"b becomes "a""b".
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

// `what` is a participle that completes the message, such as "read" or "written". Call this
// directly after the failed SQLite call, since a later call on the same connection can replace the
// error text.
[[noreturn]] void fail(sqlite3* db, const std::string& what, const std::string& tableName)
{
    throw FileIoError("The table '" + tableName + "' cannot be " + what + ": " +
                          (db ? sqlite3_errmsg(db) : "no database"),
                      tableName);
}

Database openAlias(const std::string& alias, const std::string& tableName)
{
    // An unregistered alias throws here, before any file is opened.
    const std::string path = tableDatabasePath(alias);
    Database db = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db)
        fail(nullptr, "opened", tableName);
    // Another connection may hold the file's lock; SQLite then retries for up to 2 seconds before
    // it reports the database as busy.
    sqlite3_busy_timeout(db.get(), 2000);
    return db;
}

Statement prepare(sqlite3* db, const std::string& sql, const std::string& what, const std::string& tableName)
{
    // When preparing fails, SQLite leaves this pointer null, so there is no statement to release
    // before the exception.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(db, what, tableName);
    return Statement(raw);
}

void execute(sqlite3* db, const std::string& sql, const std::string& what, const std::string& tableName)
{
    // No error string is requested, so none has to be freed; fail() takes the text from the
    // connection.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, what, tableName);
}

} // namespace

void registerTableAlias(const std::string& alias, const std::string& folder)
{
    const std::string path = (std::filesystem::path(folder) / kTableDatabaseFileName).string();
    // Opening alone need not read the file. The statement below does, so a file that is not a
    // database is refused here and not at its first use.
    Database db = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A fresh file stays empty until a schema is written; this makes it a valid database at once.
    if (!db || sqlite3_exec(db.get(), "PRAGMA user_version;", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw FileIoError("The table database '" + path + "' cannot be opened.", path);
    // The alias is entered only after the database has opened, so a failed call keeps an earlier
    // registration. Registering an alias again replaces its path.
    const std::lock_guard lock(aliasLock());
    aliases()[alias] = path;
}

std::string tableDatabasePath(const std::string& alias)
{
    std::optional<std::string> path = registeredPath(alias);
    if (!path)
        throw FileIoError("The table database alias '" + alias + "' is not registered.", alias);
    return std::move(*path);
}

// The query that does not throw for database trouble: an unknown alias, a missing file or an
// SQLite error all give false, where tableExists throws for an unknown alias or a file that cannot
// be opened.
bool probeTable(const std::string& alias, const std::string& tableName)
{
    const std::optional<std::string> path = registeredPath(alias);
    if (!path)
        return false;
    // Without the create flag, probing does not leave an empty database file behind.
    Database db = openDatabase(*path, SQLITE_OPEN_READONLY);
    if (!db)
        return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                           &stmt, nullptr) != SQLITE_OK)
        return false;
    // The name is bound as a value here, so it must not be passed through quoted().
    sqlite3_bind_text(stmt, 1, tableName.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

void clearTableAliases()
{
    const std::lock_guard lock(aliasLock());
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

namespace {

std::string columnType(const TableField& field)
{
    // A declared type wins over the general one. Fields obtained from tableFields carry theirs, so
    // a VARCHAR(20) column is created again as VARCHAR(20) and not as TEXT.
    if (!field.declaredType.empty())
        return field.declaredType;
    switch (field.type) {
    case TableFieldType::Integer:
        return "INTEGER";
    case TableFieldType::Real:
        return "REAL";
    case TableFieldType::Text:
        break;
    }
    return "TEXT";
}

std::string createStatement(const std::string& tableName, const std::vector<TableField>& fields, TableKey key)
{
    if (fields.empty())
        throw FileIoError("The table '" + tableName + "' needs at least one field.", tableName);
    // For a table T with an integer Id as key and a text Name this builds CREATE TABLE "T" ("Id"
    // INTEGER PRIMARY KEY NOT NULL, "Name" TEXT).
    std::string sql = "CREATE TABLE " + quoted(tableName) + " (";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += quoted(fields[i].name) + " " + columnType(fields[i]);
        // NOT NULL is spelled out because SQLite otherwise accepts nulls in a primary key that is
        // not an INTEGER one.
        if (i == 0 && key == TableKey::FirstField)
            sql += " PRIMARY KEY NOT NULL";
        else if (fields[i].required)
            sql += " NOT NULL";
    }
    return sql + ")";
}

// `index` is 1-based, as SQLite counts parameters. A value that is neither number nor text is
// stored as NULL.
void bindValue(sqlite3_stmt* stmt, int index, const TableValue& v)
{
    if (const long long* i = std::get_if<long long>(&v))
        sqlite3_bind_int64(stmt, index, *i);
    else if (const double* d = std::get_if<double>(&v))
        sqlite3_bind_double(stmt, index, *d);
    else if (const std::string* s = std::get_if<std::string>(&v))
        sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(stmt, index);
}

TableValue columnValue(sqlite3_stmt* stmt, int i)
{
    // Goes by the type of the stored value and not of the column, since SQLite lets the rows of
    // one column hold different types.
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return static_cast<long long>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // The text must be fetched before its byte count: fetching may convert the value, and the
        // count then refers to the converted text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
    }
    default:
        return std::monostate{};
    }
}

// Inserts records inside a transaction the caller holds.
void insertRecords(sqlite3* db, const std::string& tableName, const std::vector<TableRecord>& records)
{
    if (records.empty())
        return;
    // No columns are named, so the values fill the table's columns in their order and a record
    // needs a value for each. Three values give VALUES (?, ?, ?).
    std::string sql = "INSERT INTO " + quoted(tableName) + " VALUES (";
    for (std::size_t i = 0; i < records.front().size(); ++i)
        sql += i == 0 ? "?" : ", ?";
    sql += ")";
    Statement stmt = prepare(db, sql, "written", tableName);
    for (const TableRecord& record : records) {
        // The statement was built for the length of the first record. Rows inserted before this
        // exception are undone by the caller's transaction.
        if (record.size() != records.front().size())
            throw FileIoError("The records for the table '" + tableName + "' differ in length.", tableName);
        // A statement that has been stepped must be reset before new values can be bound. Old
        // bindings need no clearing, as each one is overwritten.
        sqlite3_reset(stmt.get());
        for (std::size_t i = 0; i < record.size(); ++i)
            bindValue(stmt.get(), static_cast<int>(i) + 1, record[i]);
        if (sqlite3_step(stmt.get()) != SQLITE_DONE)
            fail(db, "written", tableName);
    }
}

// Runs `work` inside one transaction, rolled back when it throws.
template <typename Work>
void inTransaction(sqlite3* db, const std::string& what, const std::string& tableName, Work&& work)
{
    // IMMEDIATE takes the write lock at the start, so any waiting for another writer happens here
    // and not halfway through the work.
    execute(db, "BEGIN IMMEDIATE", what, tableName);
    try {
        work();
        execute(db, "COMMIT", what, tableName);
    } catch (...) {
        // Also reached when COMMIT fails. The result is ignored so that the caller sees the
        // original exception.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

struct ColumnInfo
{
    std::string name;
    std::string type;
    bool notNull = false;
    bool primaryKey = false;
};

std::vector<ColumnInfo> columnsOf(sqlite3* db, const std::string& tableName)
{
    Statement stmt = prepare(db, "PRAGMA table_info(" + quoted(tableName) + ")", "read", tableName);
    std::vector<ColumnInfo> columns;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 2));
        // Result column 3 is the not-null flag; column 5 is 0 outside the primary key and
        // otherwise the position within it.
        columns.push_back({name ? name : "", type ? type : "", sqlite3_column_int(stmt.get(), 3) != 0,
                           sqlite3_column_int(stmt.get(), 5) != 0});
    }
    return columns;
}

// The storage class a declared type stands for, by SQLite's affinity rules.
TableFieldType affinityOf(std::string type)
{
    for (char& c : type)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The order of the tests matters, since a type name can match more than one and INT wins.
    // BIGINT gives Integer, VARCHAR(20) gives Text, and whatever matches nothing, such as DOUBLE,
    // gives Real.
    if (type.find("INT") != std::string::npos)
        return TableFieldType::Integer;
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
        type.find("TEXT") != std::string::npos || type.empty())
        return TableFieldType::Text;
    return TableFieldType::Real;
}

std::vector<TableField> fieldsOf(sqlite3* db, const std::string& tableName)
{
    std::vector<TableField> fields;
    for (const ColumnInfo& c : columnsOf(db, tableName))
        fields.push_back({c.name, affinityOf(c.type), c.type, c.notNull});
    return fields;
}

std::vector<TableRecord> recordsOf(sqlite3* db, const std::string& tableName)
{
    // Records come back sorted by primary key, or by rowid when the table has none, so repeated
    // reads agree in order.
    std::string order = "rowid";
    for (const ColumnInfo& c : columnsOf(db, tableName))
        if (c.primaryKey)
            order = quoted(c.name);
    Statement stmt =
        prepare(db, "SELECT * FROM " + quoted(tableName) + " ORDER BY " + order, "read", tableName);
    std::vector<TableRecord> records;
    const int columns = sqlite3_column_count(stmt.get());
    int rc = SQLITE_OK;
    // The last result code is kept because the loop ends both at the end of the data and on an
    // error; only SQLITE_DONE means that the list is complete.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        TableRecord record;
        record.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i)
            record.push_back(columnValue(stmt.get(), i));
        records.push_back(std::move(record));
    }
    if (rc != SQLITE_DONE)
        fail(db, "read", tableName);
    return records;
}

} // namespace

void createTable(const std::string& alias, const std::string& tableName,
                 const std::vector<TableField>& fields, TableKey key)
{
    // An existing table of this name is dropped together with its records.
    replaceTable(alias, tableName, fields, {}, key);
}

void replaceTable(const std::string& alias, const std::string& tableName,
                  const std::vector<TableField>& fields, const std::vector<TableRecord>& records,
                  TableKey key)
{
    // Built before the database is opened, so an empty field list throws without touching the
    // file.
    const std::string create = createStatement(tableName, fields, key);
    Database db = openAlias(alias, tableName);
    inTransaction(db.get(), "created", tableName, [&] {
        // SQLite includes schema changes in the transaction, so if a later step fails, the old
        // table and its records come back.
        execute(db.get(), "DROP TABLE IF EXISTS " + quoted(tableName), "created", tableName);
        execute(db.get(), create, "created", tableName);
        insertRecords(db.get(), tableName, records);
    });
}

void appendRecords(const std::string& alias, const std::string& tableName,
                   const std::vector<TableRecord>& records)
{
    // Returns before the alias is looked up, so an empty list succeeds even for an unknown alias
    // or table.
    if (records.empty())
        return;
    Database db = openAlias(alias, tableName);
    inTransaction(db.get(), "written", tableName, [&] { insertRecords(db.get(), tableName, records); });
}

std::vector<TableRecord> readRecords(const std::string& alias, const std::string& tableName)
{
    Database db = openAlias(alias, tableName);
    return recordsOf(db.get(), tableName);
}

bool updateRecord(const std::string& alias, const std::string& tableName, const TableValue& key,
                  const TableRecord& record)
{
    Database db = openAlias(alias, tableName);
    const std::vector<ColumnInfo> columns = columnsOf(db.get(), tableName);
    // No columns means that the table does not exist.
    if (columns.empty() || record.size() != columns.size())
        throw FileIoError("The record does not match the fields of the table '" + tableName + "'.",
                          tableName);
    // For columns Id and Name this builds UPDATE "T" SET "Id" = ?1, "Name" = ?2 WHERE "Id" = ?3.
    // The key has its own parameter, so the record may carry a new key value.
    std::string sql = "UPDATE " + quoted(tableName) + " SET ";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + quoted(columns[i].name) + " = ?" + std::to_string(i + 1);
    sql += " WHERE " + quoted(columns.front().name) + " = ?" + std::to_string(columns.size() + 1);
    Statement stmt = prepare(db.get(), sql, "written", tableName);
    for (std::size_t i = 0; i < record.size(); ++i)
        bindValue(stmt.get(), static_cast<int>(i) + 1, record[i]);
    bindValue(stmt.get(), static_cast<int>(columns.size()) + 1, key);
    if (sqlite3_step(stmt.get()) != SQLITE_DONE)
        fail(db.get(), "written", tableName);
    // SQLite counts matched rows even when their values stay the same, so false means that no
    // record had this key.
    return sqlite3_changes(db.get()) > 0;
}

int deleteRecords(const std::string& alias, const std::string& tableName, const TableValue& key)
{
    Database db = openAlias(alias, tableName);
    const std::vector<ColumnInfo> columns = columnsOf(db.get(), tableName);
    if (columns.empty())
        fail(db.get(), "written", tableName);
    // Matches on the first column whether or not it is a primary key, so one call can delete
    // several records.
    Statement stmt = prepare(
        db.get(), "DELETE FROM " + quoted(tableName) + " WHERE " + quoted(columns.front().name) + " = ?1",
        "written", tableName);
    bindValue(stmt.get(), 1, key);
    if (sqlite3_step(stmt.get()) != SQLITE_DONE)
        fail(db.get(), "written", tableName);
    return sqlite3_changes(db.get());
}

std::vector<TableField> tableFields(const std::string& alias, const std::string& tableName)
{
    // A missing table gives an empty list here, not an exception.
    Database db = openAlias(alias, tableName);
    return fieldsOf(db.get(), tableName);
}

long long recordCount(const std::string& alias, const std::string& tableName)
{
    Database db = openAlias(alias, tableName);
    Statement stmt = prepare(db.get(), "SELECT COUNT(*) FROM " + quoted(tableName), "read", tableName);
    // COUNT(*) yields one row even for an empty table, so getting no row is an error.
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
        fail(db.get(), "read", tableName);
    return sqlite3_column_int64(stmt.get(), 0);
}

void dropTable(const std::string& alias, const std::string& tableName)
{
    Database db = openAlias(alias, tableName);
    // Dropping a table that does not exist succeeds silently.
    execute(db.get(), "DROP TABLE IF EXISTS " + quoted(tableName), "dropped", tableName);
}

std::vector<std::string> tableNames(const std::string& alias)
{
    // No single table is involved, so the alias takes the table name's place in error messages.
    Database db = openAlias(alias, alias);
    Statement stmt =
        prepare(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", "read", alias);
    std::vector<std::string> names;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    return names;
}

struct TableSnapshot::Copy
{
    Database db;
    std::mutex lock; // one reader at a time on the copy's connection
};

TableSnapshot::TableSnapshot(const std::string& alias) : m_copy(std::make_unique<Copy>())
{
    // This connection lasts only for the constructor; afterwards the snapshot no longer depends on
    // the file.
    Database source = openAlias(alias, alias);
    // An in-memory database lives exactly as long as its connection, so the copy goes when the
    // snapshot does.
    m_copy->db = openDatabase(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
    if (!m_copy->db)
        fail(nullptr, "copied", alias);
    // One step of the backup copies every page inside one read transaction: a consistent copy.
    sqlite3_backup* backup = sqlite3_backup_init(m_copy->db.get(), "main", source.get(), "main");
    // SQLite records a failed start of a backup on the destination connection, so the message is
    // taken from there.
    if (backup == nullptr)
        fail(m_copy->db.get(), "copied", alias);
    const int stepped = sqlite3_backup_step(backup, -1);
    // Must come before the check below, since an exception thrown first would leave the backup
    // open on both connections.
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        fail(source.get(), "copied", alias);
}

// Defined here, where Copy is a complete type, as the unique_ptr needs in order to delete it.
TableSnapshot::~TableSnapshot() = default;

std::vector<TableField> TableSnapshot::fields(const std::string& tableName) const
{
    // Held for the whole read, which takes many SQLite calls; the connection's own mutex covers
    // only one call at a time.
    const std::lock_guard lock(m_copy->lock);
    return fieldsOf(m_copy->db.get(), tableName);
}

std::vector<TableRecord> TableSnapshot::records(const std::string& tableName) const
{
    const std::lock_guard lock(m_copy->lock);
    return recordsOf(m_copy->db.get(), tableName);
}

#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The program's table database: one SQLite file per alias, the tables inside it under their
// given names. The aliases MaSuPADir (material and optimization tables, in the Paradox table
// folder) and PrintDBDir (report tables, in the dBASE table folder) are registered at start-up.

inline constexpr const char* kMaterialTablesAlias = "MaSuPADir";
inline constexpr const char* kPrintTablesAlias = "PrintDBDir";
// File name of an alias's database inside its folder.
inline constexpr const char* kTableDatabaseFileName = "tables.sqlite";

// Registers an alias for a folder, creating the folder's database file when it is missing.
// Throws FileIoError when the database cannot be created or opened.
void registerTableAlias(const std::string& alias, const std::string& folder);

// Full path of an alias's database file; throws FileIoError for an alias that is not registered.
std::string tableDatabasePath(const std::string& alias);

// Opens and closes a table as a probe: true when the alias is registered, its database opens and
// holds the table.
bool probeTable(const std::string& alias, const std::string& tableName);

// Forgets every registered alias (tests; the program registers them once).
void clearTableAliases();

// Table operations on an alias's database. Each one opens the database, does its work and closes
// it again; each throws FileIoError when the alias is not registered or SQLite refuses the step.

enum class TableFieldType
{
    Integer,
    Real,
    Text
};

struct TableField
{
    TableField() = default;
    TableField(std::string fieldName, TableFieldType fieldType, std::string declared = {},
               bool isRequired = false)
        : name(std::move(fieldName)), type(fieldType), declaredType(std::move(declared)), required(isRequired)
    {
    }

    std::string name;
    TableFieldType type = TableFieldType::Real;
    // The column type written into the table when not empty (e.g. "VARCHAR(20)", "DECIMAL(9,5)");
    // otherwise INTEGER, REAL or TEXT by `type`. tableFields() reads it back.
    std::string declaredType;
    bool required = false; // NOT NULL
};

// Whether a table is keyed by its first field (a primary key of the field's type, records read in
// key order) or keeps its records in the order they were appended.
enum class TableKey
{
    FirstField,
    None
};

// One field value: empty (NULL), whole number, floating-point number or text.
using TableValue = std::variant<std::monostate, long long, double, std::string>;
using TableRecord = std::vector<TableValue>;

bool tableExists(const std::string& alias, const std::string& tableName);

// Creates a table with the given fields, dropping a table of that name first. With
// TableKey::FirstField the first field is the table's primary key (required, unique).
void createTable(const std::string& alias, const std::string& tableName,
                 const std::vector<TableField>& fields, TableKey key = TableKey::FirstField);

// Drops, creates and fills a table in one transaction: on failure the old table stays as it was.
void replaceTable(const std::string& alias, const std::string& tableName,
                  const std::vector<TableField>& fields, const std::vector<TableRecord>& records,
                  TableKey key = TableKey::FirstField);

// Appends records in the given order, all in one transaction; each record has one value per field.
void appendRecords(const std::string& alias, const std::string& tableName,
                   const std::vector<TableRecord>& records);

// Every record: in ascending order of the key for a keyed table, else in the order appended.
std::vector<TableRecord> readRecords(const std::string& alias, const std::string& tableName);

// Changes the record whose first field equals `key` to `record` (one value per field); false when
// no record has that key.
bool updateRecord(const std::string& alias, const std::string& tableName, const TableValue& key,
                  const TableRecord& record);
// Deletes the records whose first field equals `key`; returns how many were deleted.
int deleteRecords(const std::string& alias, const std::string& tableName, const TableValue& key);

// The fields of a table with their declared types (type by the declared type's affinity), empty
// when the table does not exist.
std::vector<TableField> tableFields(const std::string& alias, const std::string& tableName);

long long recordCount(const std::string& alias, const std::string& tableName);

// Drops the table when it exists.
void dropTable(const std::string& alias, const std::string& tableName);

// Names of every table of the alias's database.
std::vector<std::string> tableNames(const std::string& alias);

// A copy in memory of an alias's database as it is when taken: what is read from it stays as it
// was then, whatever is written to the alias afterwards. It may be read on another thread than the
// one that took it.
class TableSnapshot
{
public:
    // Throws FileIoError when the alias is not registered or its database cannot be copied.
    explicit TableSnapshot(const std::string& alias);
    ~TableSnapshot();
    TableSnapshot(const TableSnapshot&) = delete;
    TableSnapshot& operator=(const TableSnapshot&) = delete;

    // As tableFields and readRecords of the alias, at the moment the copy was taken.
    std::vector<TableField> fields(const std::string& tableName) const;
    std::vector<TableRecord> records(const std::string& tableName) const;

private:
    struct Copy;
    std::unique_ptr<Copy> m_copy;
};

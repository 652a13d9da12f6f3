#pragma once

#include <string>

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

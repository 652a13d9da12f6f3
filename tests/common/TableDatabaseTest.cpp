/*
 * Runs the alias-based table functions against real SQLite databases in temporary folders. An
 * alias must be registered for a folder before its tables can be used, and the registrations are
 * shared by the whole program, so each test clears them at its start and end. The tests follow
 * tables from creation through appending, updating, replacing and dropping, and read records back
 * to see both order and content. After a repeated key is refused, the table is looked at again to
 * show that nothing of the failed call was kept.
 */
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
    // With no alias registered the path lookup throws, while probeTable answers false.
    EXPECT_THROW(tableDatabasePath(kMaterialTablesAlias), FileIoError);
    EXPECT_FALSE(probeTable(kMaterialTablesAlias, "MaSuData"));

    registerTableAlias(kMaterialTablesAlias, folder.string());
    const std::string path = tableDatabasePath(kMaterialTablesAlias);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(probeTable(kMaterialTablesAlias, "MaSuData"));

    // The table is made through SQLite itself, so the probe has to find it in the database file
    // and not in anything the alias functions remember.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE MaSuData (Name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Registering again keeps the existing tables.
    registerTableAlias(kMaterialTablesAlias, folder.string());
    EXPECT_TRUE(probeTable(kMaterialTablesAlias, "MaSuData"));

    // Both folder levels are absent, and registration reports that as an error.
    EXPECT_THROW(registerTableAlias(kPrintTablesAlias, (folder / "missing" / "deeper").string()),
                 FileIoError);
    clearTableAliases();
    fs::remove_all(folder);
}

TEST(TableDatabase, TableOperationsKeepKeyOrderAndReplaceOnCreate)
{
    const fs::path folder = fs::temp_directory_path() / ("sv-tableops-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    clearTableAliases();
    EXPECT_THROW(createTable(kMaterialTablesAlias, "T", {{"Key", TableFieldType::Integer}}), FileIoError);
    registerTableAlias(kMaterialTablesAlias, folder.string());

    const std::vector<TableField> fields = {{"Key_Field", TableFieldType::Integer},
                                            {"Value", TableFieldType::Real},
                                            {"Text \"q\"", TableFieldType::Text}};
    // The quotes in the table and field names reach SQL, so they must be escaped as part of the
    // name.
    createTable(kMaterialTablesAlias, "Odd \"name\"", fields);
    EXPECT_TRUE(tableExists(kMaterialTablesAlias, "Odd \"name\""));
    // Keys arrive as 3, 1, 2 and are read as 1, 2, 3. Key 2 holds an empty TableValue, which must
    // come back as such, distinct from the empty text beside it.
    appendRecords(
        kMaterialTablesAlias, "Odd \"name\"",
        {{3LL, 0.1, std::string("c")}, {1LL, 2.5, std::string("a")}, {2LL, TableValue{}, std::string("")}});
    EXPECT_EQ(recordCount(kMaterialTablesAlias, "Odd \"name\""), 3);
    const std::vector<TableRecord> expected = {
        {1LL, 2.5, std::string("a")}, {2LL, TableValue{}, std::string("")}, {3LL, 0.1, std::string("c")}};
    EXPECT_EQ(readRecords(kMaterialTablesAlias, "Odd \"name\""), expected);

    // A duplicate key is refused and the whole append is rolled back.
    EXPECT_THROW(appendRecords(kMaterialTablesAlias, "Odd \"name\"",
                               {{4LL, 1.0, std::string("d")}, {1LL, 1.0, std::string("x")}}),
                 FileIoError);
    // Key 4 is new and comes first in the refused append, so a partial append would show here as
    // 4.
    EXPECT_EQ(recordCount(kMaterialTablesAlias, "Odd \"name\""), 3);

    // Creating again starts empty.
    createTable(kMaterialTablesAlias, "Odd \"name\"", fields);
    EXPECT_EQ(recordCount(kMaterialTablesAlias, "Odd \"name\""), 0);
    createTable(kMaterialTablesAlias, "Other", fields);
    EXPECT_EQ(tableNames(kMaterialTablesAlias), (std::vector<std::string>{"Odd \"name\"", "Other"}));
    dropTable(kMaterialTablesAlias, "Odd \"name\"");
    // Dropping a missing table is no error, but counting its records below is.
    dropTable(kMaterialTablesAlias, "Missing");
    EXPECT_FALSE(tableExists(kMaterialTablesAlias, "Odd \"name\""));
    EXPECT_THROW(recordCount(kMaterialTablesAlias, "Missing"), FileIoError);
    clearTableAliases();
    fs::remove_all(folder);
}

TEST(TableDatabase, ReplaceIsAtomicAndUnkeyedTablesKeepAppendOrder)
{
    const fs::path folder = fs::temp_directory_path() / ("sv-tablereplace-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    clearTableAliases();
    registerTableAlias(kMaterialTablesAlias, folder.string());

    // A real-valued key, records read in key order; update and delete by key.
    const std::vector<TableField> keyed = {{"Lambda", TableFieldType::Real}, {"N", TableFieldType::Real}};
    replaceTable(kMaterialTablesAlias, "K", keyed, {{500.0, 1.5}, {400.0, 1.4}});
    EXPECT_EQ(readRecords(kMaterialTablesAlias, "K"), (std::vector<TableRecord>{{400.0, 1.4}, {500.0, 1.5}}));
    // The update replaces the whole record, key included, so 500 becomes 300; a key with no match
    // gives false and adds nothing.
    EXPECT_TRUE(updateRecord(kMaterialTablesAlias, "K", 500.0, {300.0, 1.3}));
    EXPECT_FALSE(updateRecord(kMaterialTablesAlias, "K", 999.0, {999.0, 1.0}));
    EXPECT_EQ(deleteRecords(kMaterialTablesAlias, "K", 400.0), 1);
    EXPECT_EQ(readRecords(kMaterialTablesAlias, "K"), (std::vector<TableRecord>{{300.0, 1.3}}));

    // A failing replace (repeated key) leaves the old table whole.
    EXPECT_THROW(replaceTable(kMaterialTablesAlias, "K", keyed, {{1.0, 1.0}, {1.0, 2.0}}), FileIoError);
    EXPECT_EQ(readRecords(kMaterialTablesAlias, "K"), (std::vector<TableRecord>{{300.0, 1.3}}));

    // No key: repeated values allowed, append order kept; declared types and NOT NULL read back.
    std::vector<TableField> plain = {{"Name", TableFieldType::Text, "VARCHAR(20)", true},
                                     {"Value", TableFieldType::Real, "DECIMAL(9,5)"}};
    replaceTable(kMaterialTablesAlias, "P", plain, {{std::string("b"), 2.0}, {std::string("a"), 2.0}},
                 TableKey::None);
    appendRecords(kMaterialTablesAlias, "P", {{std::string("a"), TableValue{}}});
    // The 2.0 values come back as integers: DECIMAL gives the column SQLite's numeric affinity,
    // which stores a whole real as an integer. The fields of K name no declared type and keep
    // 400.0 a real.
    EXPECT_EQ(readRecords(kMaterialTablesAlias, "P"),
              (std::vector<TableRecord>{
                  {std::string("b"), 2LL}, {std::string("a"), 2LL}, {std::string("a"), TableValue{}}}));
    const std::vector<TableField> read = tableFields(kMaterialTablesAlias, "P");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].declaredType, "VARCHAR(20)");
    EXPECT_EQ(read[0].type, TableFieldType::Text);
    EXPECT_TRUE(read[0].required);
    EXPECT_EQ(read[1].type, TableFieldType::Real);
    EXPECT_FALSE(read[1].required);
    // An empty TableValue counts as NULL, which the required Name refuses; the Value field took
    // one above.
    EXPECT_THROW(appendRecords(kMaterialTablesAlias, "P", {{TableValue{}, 1.0}}), FileIoError);
    EXPECT_TRUE(tableFields(kMaterialTablesAlias, "Missing").empty());
    clearTableAliases();
    fs::remove_all(folder);
}

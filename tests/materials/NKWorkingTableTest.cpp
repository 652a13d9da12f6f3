/*
 * Exercises NKWorkingTable against database tables reached through an alias that the test folder
 * provides. Edits go through insertRow, updateRow and deleteRow, where an empty string means
 * success and other text explains the refusal. The data rows stay sorted by unique wavelength, and
 * rows and readData must agree after edits. The plot table follows looser rules: it keeps repeats
 * and the order given.
 */
#include "materials/NKWorkingTable.h"

#include "MaterialTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(NKWorkingTable, KeepsRowsAscendingAndFillsEmptyValues)
{
    MaterialTablesFolder folder;
    NKWorkingTable table(kMaterialTablesAlias);
    table.recreate();
    EXPECT_EQ(table.insertRow(800, 1.46, 0.0), "");
    // A missing n is stored as 1.0 and a missing k as 0.0.
    EXPECT_EQ(table.insertRow(400, std::nullopt, std::nullopt), "");
    EXPECT_EQ(table.insertRow(600, 1.48, 0.01), "");
    const std::vector<NKRow> expected = {{400, 1.0, 0.0}, {600, 1.48, 0.01}, {800, 1.46, 0.0}};
    EXPECT_EQ(table.rows(), expected);
    EXPECT_EQ(table.readData(), expected);
    // Moving a row's wavelength re-sorts it; clearing n stores 1.0.
    EXPECT_EQ(table.updateRow(0, 900, std::nullopt, 0.0), "");
    // Row 0 was 400; as 900 it moves behind 600 and 800, so row indexes are stale after such an
    // update.
    EXPECT_EQ(table.rows().back(), (NKRow{900, 1.0, 0.0}));
    table.deleteRow(0);
    EXPECT_EQ(table.readData(), table.rows());
    EXPECT_EQ(table.rowCount(), 2);
}

TEST(NKWorkingTable, RefusesWhatTheTableCannotHold)
{
    MaterialTablesFolder folder;
    NKWorkingTable table(kMaterialTablesAlias);
    table.replaceAll({{500, 1.5, 0.0}});
    EXPECT_EQ(table.insertRow(0.5, 1.5, 0),
              "0.5 is not a valid value for field 'Lambda_nm'. The allowed range is 1 to 100000");
    EXPECT_EQ(table.insertRow(600, 101, 0),
              "101 is not a valid value for field 'Refr_Index'. The allowed range is 0 to 100");
    // The row keeps its own wavelength of 500, which must not count as a duplicate; the complaint
    // is about k.
    EXPECT_EQ(table.updateRow(0, 500, 1.5, -0.25),
              "-0.25 is not a valid value for field 'Exti_Coef'. The allowed range is 0 to 100");
    EXPECT_NE(table.insertRow(500, 1.6, 0).find("500"), std::string::npos); // duplicate names the wavelength
    // Unlike n and k, the wavelength has no default.
    EXPECT_FALSE(table.insertRow(std::nullopt, 1.6, 0).empty());
    EXPECT_EQ(table.rows(), (std::vector<NKRow>{{500, 1.5, 0.0}}));

    std::vector<NKRow> full;
    for (int i = 1; i <= NKWorkingTable::MaxRows; ++i)
        full.push_back({static_cast<double>(i), 1.5, 0.0});
    table.replaceAll(full);
    // 1000 is in range and not among the wavelengths 1 to MaxRows while that limit is lower,
    // leaving the row count as the reason for refusal.
    EXPECT_FALSE(table.insertRow(1000, 1.5, 0).empty());
    EXPECT_EQ(table.rowCount(), NKWorkingTable::MaxRows);
}

TEST(NKWorkingTable, CreatesTheTableOnlyInADatabaseThatOpens)
{
    MaterialTablesFolder folder;
    EXPECT_FALSE(probeTable(kMaterialTablesAlias, "MaSuData"));
    EXPECT_TRUE(NKWorkingTable::ensureDataTable(kMaterialTablesAlias));
    EXPECT_TRUE(probeTable(kMaterialTablesAlias, "MaSuData"));
    // Without aliases the name no longer leads to a database, so ensureDataTable must return
    // false.
    clearTableAliases();
    EXPECT_FALSE(NKWorkingTable::ensureDataTable(kMaterialTablesAlias)); // no database at all
}

TEST(NKWorkingTable, RebuildsThePlotTable)
{
    MaterialTablesFolder folder;
    NKWorkingTable table(kMaterialTablesAlias);
    table.rebuildPlot({{300, 2, 0}, {300, 2, 0}, {200, 1, 0.5}}); // no key: repeats and any order
    EXPECT_EQ(table.readPlot(), (std::vector<NKRow>{{300, 2, 0}, {300, 2, 0}, {200, 1, 0.5}}));
    // An empty rebuild must also remove the previous samples.
    table.rebuildPlot({});
    EXPECT_TRUE(table.readPlot().empty());
}

} // namespace

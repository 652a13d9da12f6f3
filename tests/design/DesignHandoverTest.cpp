/*
 * Tests the step that moves a design from its layer grids and data sheet into a DesignState.
 * organizeDesignLayers closes gaps between the grid rows and writes the layer counts to both the
 * sheet and the state. The scalar values follow one of two paths: publishDesignParameters combines
 * the sheet with values from the window, while publishReadDesignParameters works from the sheet
 * alone. The tests fill the sheet with its creation defaults first, so expected values that no
 * test sets come from those defaults.
 */
#include "design/DesignHandover.h"

#include "core/vurazo/DesignState.h"
#include "design/DesignDataSheet.h"

#include <gtest/gtest.h>

namespace {

// Fills one grid row. N is 1 + row, so a layer can still be recognised after it moves: the one
// written to row 4 carries 5.0.
void layerRow(GridSheet& grid, int row, const std::string& material, double physical,
              const std::string& optim)
{
    grid.setNumber(row, LayerColumns::Layer, row);
    grid.setText(row, LayerColumns::Material, material);
    grid.setNumber(row, LayerColumns::N, 1.0 + row);
    grid.setNumber(row, LayerColumns::K, 0.0);
    grid.setNumber(row, LayerColumns::Phase, 90);
    grid.setNumber(row, LayerColumns::Physical, physical);
    grid.setNumber(row, LayerColumns::FWOT, 0.25);
    grid.setText(row, LayerColumns::Optim, optim);
}

TEST(OrganizeLayersTest, MovesLayersOverEmptyRowsAndPublishesThem)
{
    // Row 3 of the first grid stays empty, so the layer in row 4 has to move up by one.
    GridSheet first, second;
    layerRow(first, 1, "H", 100, "Yes");
    layerRow(first, 2, "L", 1500000, "No");
    layerRow(first, 4, "LONGMATERIALNAME", 999999, "Yes");
    // The rows are rewritten while the grid is protected, and the protection must still be on
    // afterwards.
    first.setProtected(true);
    layerRow(second, 1, "L", 10, "No");
    DesignDataSheet data;
    data.applyCreationDefaults("D");
    DesignState state;
    state.LayerMaterial[1][4] = "stale";

    const OrganizedDesign result = organizeDesignLayers(first, second, data, state, 10);
    EXPECT_EQ(result.first.layerCount, 3);
    EXPECT_DOUBLE_EQ(result.first.totalPhysicalNm, 100 + 1500000 + 999999);
    EXPECT_EQ(result.second.layerCount, 1);
    EXPECT_EQ(data.integer(DesignRows::Counter1), 3);
    EXPECT_EQ(data.integer(DesignRows::Counter2), 1);
    EXPECT_EQ(state.LayerCount[1], 3);
    EXPECT_EQ(state.LayerCount[2], 1);

    // The moved layer is renumbered from 4 to 3 but keeps its own index of 5.0.
    EXPECT_EQ(first.number(3, LayerColumns::Layer), 3);
    EXPECT_EQ(first.text(3, LayerColumns::Material), "LONGMATERIALNAME");
    EXPECT_EQ(first.number(3, LayerColumns::N), 5.0);
    // Thicknesses show two decimals up to 999999 here, and 1500000 turns to exponent form.
    EXPECT_EQ(first.text(3, LayerColumns::Physical), "999999.00");
    EXPECT_EQ(first.text(2, LayerColumns::Physical), "1.50E+06");
    EXPECT_TRUE(first.isEmpty(4, LayerColumns::Layer));
    EXPECT_TRUE(first.isEmpty(4, LayerColumns::Physical));
    EXPECT_TRUE(first.isProtected());

    // The state holds the name cut to 12 characters, while the grid keeps all 16.
    EXPECT_EQ(state.LayerMaterial[1][3], "LONGMATERIAL");
    // The full number is published, not the rounded text of the cell.
    EXPECT_EQ(state.LayerPhysicalThickness[1][2], 1500000);
    EXPECT_EQ(state.LayerOptimize[1][1], 1);
    EXPECT_EQ(state.LayerOptimize[1][2], 0);
    EXPECT_EQ(state.LayerN[1][3], 5.0);
    EXPECT_EQ(state.LayerMaterial[1][4], "stale"); // entries above the count stay as they were
    EXPECT_EQ(state.LayerMaterial[2][1], "L");
}

TEST(PublishDesignTest, CopiesTheScalarsAndRefusesABadIntegerRowFirst)
{
    DesignDataSheet data;
    data.applyCreationDefaults("D");
    data.setInteger(DesignRows::Counter1, 4);
    data.setInteger(DesignRows::TH, 1);
    data.setValue(DesignRows::JvSEFL, 1.6);
    data.setValue(DesignRows::RISDWL, 1.52);
    DesignState state;
    const DesignWindowValues window{30, 5, 550, true, 1.5, 1, 0};

    publishDesignParameters(data, window, state);
    EXPECT_EQ(state.DesignAOI, 30);
    EXPECT_DOUBLE_EQ(state.DesignAOIRad, 30 * 3.141592653589793 / 180);
    EXPECT_EQ(state.DesignAOR, 5);
    EXPECT_EQ(state.DesignWavelength, 550);
    EXPECT_EQ(state.DesignWavelengthUm, 0.55);
    EXPECT_EQ(state.DesignWavelengthEdit, 550);
    EXPECT_EQ(state.LambdaMax, 700);
    // The limits agree with each other: 400 nm is 0.4 um, and 299792.458 / 400 gives the
    // 749.481145 THz below.
    EXPECT_EQ(state.LambdaMinUm, 0.4);
    EXPECT_EQ(state.FrequencyMax, 749.481145);
    EXPECT_EQ(state.AttenuationMax, 80);
    EXPECT_EQ(state.SubstrateIndexAtDWL, 1.52);
    EXPECT_EQ(state.EFieldFirstLayer, 2);
    EXPECT_EQ(state.SideCount, 1);
    EXPECT_EQ(state.LayerCount[1], 4);
    EXPECT_EQ(state.ThicknessUnit, 1);
    EXPECT_TRUE(state.SkipSubstrateAbsorptionTest);
    EXPECT_EQ(state.SubstrateThickness, 1.5);
    EXPECT_EQ(state.XAxisDivisions, 10);
    EXPECT_EQ(state.XAxisAuto, 1);

    // An empty text is no integer. The angle still being 0 after the throw shows that this row is
    // read before the angle is published.
    data.setTextValue(DesignRows::Counter2, "");
    DesignState untouched;
    EXPECT_THROW(publishDesignParameters(data, window, untouched), DesignValueError);
    EXPECT_EQ(untouched.DesignAOI, 0);
}

TEST(PublishDesignTest, ReadDesignTakesItsValuesFromTheSheet)
{
    DesignDataSheet data;
    data.applyCreationDefaults("D");
    data.setValue(DesignRows::AOI, 45);
    data.setTextValue(DesignRows::RISS, "VERYLONGSUBSTRATE");
    DesignState state;
    publishReadDesignParameters(data, state);
    // The angle was set on the sheet above, and the 520 nm below is the creation default.
    EXPECT_EQ(state.DesignAOI, 45);
    EXPECT_EQ(state.DesignWavelength, 520);
    EXPECT_EQ(state.DesignWavelengthEdit, 520);
    EXPECT_EQ(state.FrequencyMin, 428.27494);
    EXPECT_EQ(state.SubstrateName, "VERYLONGSUBS");
    EXPECT_EQ(state.IncidentMediumName, "AIR");
}

} // namespace

/*
 * Checks that resetEngineState brings changed engine fields back to their start values, and that
 * resizing an NkTable keeps entries and zeroes new ones.
 */
#include "core/vurazo/DesignState.h"

#include <gtest/gtest.h>

#include <memory>

TEST(DesignState, ResetRestoresProgramStartValues)
{
    auto state = std::make_unique<EngineState>();
    state->PointCount = 1001;
    state->LayerCount[1] = 7;
    state->LayerMaterial[2][5] = "TIO2";
    state->NTable.assign(3, 4);
    state->PlotRecalcRequest = true;
    state->PlotParamsLoaded = true;
    state->DesignWavelengthEdit = 633.0;
    resetEngineState(*state);
    EXPECT_EQ(state->DesignPointCount, 251);
    EXPECT_EQ(state->PointCount, 251);
    // Intervals lie between neighbouring points, so 251 points give 250.
    EXPECT_EQ(state->PointIntervals, 250);
    EXPECT_EQ(state->MaxLayers, 1000);
    EXPECT_EQ(state->LayerCount[1], 0);
    EXPECT_TRUE(state->LayerMaterial[2][5].empty());
    EXPECT_TRUE(state->NTable.empty());
    // The plot request and the editor's design wavelength are part of the one reset.
    EXPECT_FALSE(state->PlotRecalcRequest);
    EXPECT_FALSE(state->PlotParamsLoaded);
    EXPECT_EQ(state->DesignWavelengthEdit, 0.0);
}

TEST(NkTable, ResizeKeepsEntriesWithinBothSizes)
{
    NkTable t;
    t.assign(2, 2);
    t[1][1] = 1.5;
    t[0][1] = 2.5;
    // Growing from 2 to 4 rows must leave both values at their indices.
    t.resize(4, 2);
    EXPECT_EQ(t[1][1], 1.5);
    EXPECT_EQ(t[0][1], 2.5);
    EXPECT_EQ(t[3][1], 0.0);
    // Rows shrink while columns grow: [0][1] fits both sizes and survives, and the new [0][2] must
    // read 0.0.
    t.resize(1, 3);
    EXPECT_EQ(t[0][1], 2.5);
    EXPECT_EQ(t[0][2], 0.0);
    EXPECT_EQ(t.rows(), 1);
}

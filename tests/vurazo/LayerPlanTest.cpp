/*
 * Checks that a plan built for side 2 links a layer to the first one of its material and the first
 * one that also has its thickness.
 */
#include "core/vurazo/LayerPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(LayerPlan, FindsFirstMaterialAndFirstIdenticalLayer)
{
    auto st = std::make_unique<DesignState>();
    const char* names[] = {"H", "L", "H", "H", "L", "h", "H"};
    const double d[] = {10, 20, 10, 30, 20, 10, NAN};
    for (int i = 1; i <= 7; ++i) {
        st->LayerMaterial[2][i] = names[i - 1];
        st->LayerPhysicalThickness[2][i] = d[i - 1];
    }
    LayerPlan plan;
    plan.build(*st, 2, 7);
    // Layer 4 shares its material with layer 1, but 30 nm against 10 nm makes it its own first
    // identical layer.
    const int material[] = {0, 1, 2, 1, 1, 2, 6, 1};
    const int identical[] = {0, 1, 2, 1, 4, 2, 6, 7}; // names compare case-sensitively, NaN equals nothing
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(plan.firstMaterial[i], material[i]) << i;
        EXPECT_EQ(plan.firstIdentical[i], identical[i]) << i;
    }
    EXPECT_TRUE(plan.reusedLater[1]);
    EXPECT_TRUE(plan.reusedLater[2]);
    EXPECT_FALSE(plan.reusedLater[4]);
}

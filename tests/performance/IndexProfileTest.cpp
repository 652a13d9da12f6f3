/*
 * Checks the refractive index profile drawn as a staircase over depth, and the readout for a
 * position in it. Drawing yields the points and axis limits; a lookup built from those points then
 * decides which positions can be read. The layer list and its edges supply the number, thickness
 * and material shown.
 */
#include "performance/IndexProfile.h"

#include <gtest/gtest.h>

namespace {

std::vector<ProfileLayer> threeLayers()
{
    return {{2.3, 100.0, "Nb2O5"}, {1.46, 50.0, "SiO2"}, {2.3, 100.0, "Nb2O5"}};
}

} // namespace

TEST(IndexProfileTest, StaircaseAndAxes)
{
    const IndexProfileDraw full = drawIndexProfile(threeLayers(), 1, 3);
    // Each layer gives two points at its own index. A depth listed twice, such as 100, makes the
    // vertical step between neighbours.
    const std::vector<std::pair<double, double>> six = {{0, 2.3},    {100, 2.3}, {100, 1.46},
                                                        {150, 1.46}, {150, 2.3}, {250, 2.3}};
    EXPECT_EQ(full.points, six);
    // The margin is a tenth of the index span: 2.3 - 1.46 = 0.84, so the axis runs from 1.46 -
    // 0.084 to 2.3 + 0.084.
    EXPECT_NEAR(full.leftMin, 1.376, 1e-12);
    EXPECT_NEAR(full.leftMax, 2.384, 1e-12);
    EXPECT_EQ(full.bottomMin, 0.0);
    EXPECT_EQ(full.bottomMax, 250.0);

    const IndexProfileDraw middle = drawIndexProfile(threeLayers(), 2, 2);
    ASSERT_EQ(middle.points.size(), 2u);
    EXPECT_EQ(middle.points[0], std::make_pair(100.0, 1.46));
    EXPECT_NEAR(middle.leftMin, 1.314, 1e-12);
    EXPECT_NEAR(middle.leftMax, 1.606, 1e-12);
    EXPECT_EQ(middle.bottomMin, 100.0);
    EXPECT_EQ(middle.bottomMax, 150.0);

    // Equal indices keep a margin of a tenth of the index.
    const IndexProfileDraw equal = drawIndexProfile({{1.5, 10, "A"}, {1.5, 20, "B"}}, 1, 2);
    EXPECT_NEAR(equal.leftMin, 1.35, 1e-12);
    EXPECT_NEAR(equal.leftMax, 1.65, 1e-12);
}

TEST(IndexProfileTest, ReadoutOverTheLayers)
{
    const auto layers = threeLayers();
    const auto edges = profileLayerEdges(layers);
    const IndexProfileLookup lookup(drawIndexProfile(layers, 1, 3).points);
    struct Case
    {
        double x;
        int layer;
        const char* thickness;
        const char* index;
    };
    const Case cases[] = {{125.0, 2, "50.0", "1.460"},
                          {50.0, 1, "100.0", "2.300"},
                          {250.0, 3, "100.0", "2.300"},
                          {200.0, 3, "100.0", "2.300"}};
    for (const Case& c : cases) {
        const auto r = readIndexProfile(lookup, layers, edges, c.x);
        ASSERT_TRUE(r) << c.x;
        EXPECT_EQ(r->layer, c.layer);
        EXPECT_EQ(r->thickness, c.thickness);
        EXPECT_EQ(r->index, c.index);
        EXPECT_EQ(r->material, layers[static_cast<std::size_t>(c.layer - 1)].material);
    }
    // The start 0 gives no readout while the end 250 still belongs to layer 3, so the left end is
    // open and the right one closed.
    EXPECT_FALSE(readIndexProfile(lookup, layers, edges, 0.0));
    EXPECT_FALSE(readIndexProfile(lookup, layers, edges, 250.1));

    // A range of layers 2..2 reads within 100..150 only.
    const IndexProfileLookup range(drawIndexProfile(layers, 2, 2).points);
    // The lookup limits the positions, but layers and edges still describe the whole design, which
    // keeps the layer number at 2 instead of 1.
    EXPECT_EQ(readIndexProfile(range, layers, edges, 125.0)->layer, 2);
    EXPECT_FALSE(readIndexProfile(range, layers, edges, 99.0));
}

TEST(IndexProfileTest, ZeroThicknessDrawsWithoutReadout)
{
    const std::vector<ProfileLayer> empty = {{1.38, 0.0, "MgF2"}};
    const IndexProfileDraw draw = drawIndexProfile(empty, 1, 1);
    EXPECT_EQ(draw.points.size(), 2u);
    EXPECT_LT(draw.leftMin, draw.leftMax);
    const IndexProfileLookup lookup(draw.points);
    // Both points lie at depth 0, leaving no interval to look in, so even 0.0 has no index.
    EXPECT_TRUE(lookup.empty());
    EXPECT_FALSE(lookup.indexAt(0.0));
    EXPECT_FALSE(readIndexProfile(lookup, empty, profileLayerEdges(empty), 0.0));
}

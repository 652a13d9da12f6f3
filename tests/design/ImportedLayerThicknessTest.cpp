#include "design/ThicknessConversion.h"

#include <gtest/gtest.h>

#include <cmath>

// An imported layer gives its physical thickness; phase and full-wave optical thickness follow.
TEST(ImportedLayerThicknessTest, PhysicalThicknessCompletesAgainstHandValues)
{
    LayerThicknesses given;
    given.physicalNm = 62.5;
    const auto normal = convertLayerThicknesses(1, given, 2.0, 0.0, 1.0, 0.0, 500.0);
    ASSERT_TRUE(normal);
    EXPECT_NEAR(normal->phaseDeg, 90.0, 1e-12);
    EXPECT_NEAR(normal->fwot, 0.25, 1e-12);
    EXPECT_NEAR(normal->physicalNm, 62.5, 1e-12);

    // 45 degrees from air: eta = sqrt(4 - 0.5).
    const auto oblique = convertLayerThicknesses(1, given, 2.0, 0.0, 1.0, 45.0, 500.0);
    ASSERT_TRUE(oblique);
    EXPECT_NEAR(oblique->phaseDeg, 360.0 * 62.5 * std::sqrt(3.5) / 500.0, 1e-9);
    EXPECT_NEAR(oblique->phaseDeg, 84.19, 0.005);
    EXPECT_NEAR(oblique->fwot, 0.25, 1e-12);
}

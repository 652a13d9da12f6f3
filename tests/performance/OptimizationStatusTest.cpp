/*
 * Checks the status line and merit text, both rounded to five decimals: 0.0126008 gives 0.01260.
 */
#include "performance/OptimizationStatus.h"

#include <gtest/gtest.h>

TEST(OptimizationStatus, IterationTextShowsTheMeritWithFiveDecimals)
{
    EXPECT_EQ(optimizationStatusText(7, 0.0126008), std::string(35, ' ') + "Iteration: 7   Merit Function = 0.01260");
    EXPECT_EQ(optimizationMeritText(1.5), "1.50000");
}

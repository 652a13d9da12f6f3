#include "monitor/model/run/CrystalOverrunGuard.h"

#include <gtest/gtest.h>

TEST(CrystalOverrunGuard, StopsAtOneAndAHalfTimesThenAtEachBoundRESUMEContinuesUnder)
{
    // Expected 89.0 nm = 0.89 kA: the first bound is 1.335 kA.
    CrystalOverrunGuard guard;
    EXPECT_FALSE(guard.passed(4, 1.335, 89.0));
    EXPECT_DOUBLE_EQ(guard.boundKA(), 1.335);
    EXPECT_TRUE(guard.passed(4, 1.3351, 89.0));
    // Not stopped (STOP not allowed yet): it asks again.
    EXPECT_TRUE(guard.passed(4, 1.34, 89.0));
    guard.stopped(1.34, 89.0);
    // Resumed, the layer goes on under the next bound, half its expected thickness further.
    EXPECT_DOUBLE_EQ(guard.boundKA(), 1.34 + 0.445);
    EXPECT_FALSE(guard.passed(4, 1.5, 89.0));
    EXPECT_FALSE(guard.passed(4, 1.785, 89.0));
    EXPECT_TRUE(guard.passed(4, 1.79, 89.0));
    guard.stopped(1.79, 89.0);
    EXPECT_FALSE(guard.passed(4, 2.0, 89.0));
    EXPECT_TRUE(guard.passed(4, 4.0, 89.0));
    // The next layer starts at its own first bound, even from a reading left high.
    EXPECT_FALSE(guard.passed(5, 0.0, 60.0));
    EXPECT_TRUE(guard.passed(5, 0.91, 60.0));
    EXPECT_TRUE(CrystalOverrunGuard().passed(6, 0.91, 60.0));
    // A layer without a crystal thickness has no bound.
    EXPECT_FALSE(CrystalOverrunGuard().passed(1, 10.0, 0.0));
}

TEST(CrystalOverrunGuard, TheNoteNamesTheLayerTheThicknessesAndTheBoundRESUMEContinuesUnder)
{
    const std::string note = CrystalOverrunGuard::message(4, 1.3362, 89.04, 1.3356);
    EXPECT_TRUE(note.starts_with("Layer 4 stopped: ")) << note;
    for (const char* part : {"1.336 kA", "bound of 1.336 kA", "1.50 times", "0.890 kA", "rate", "calibration",
                             "RESUME continues the layer up to 1.781 kA"})
        EXPECT_NE(note.find(part), std::string::npos) << part << " in " << note;
}

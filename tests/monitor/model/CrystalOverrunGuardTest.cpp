#include "monitor/model/run/CrystalOverrunGuard.h"

#include <gtest/gtest.h>

TEST(CrystalOverrunGuard, PassesOnceBeyondOneAndAHalfTimesAndArmsAgainBelow)
{
    // Expected 89.0 nm = 0.89 kA: the limit is 1.335 kA.
    CrystalOverrunGuard guard;
    EXPECT_FALSE(guard.passed(1.335, 89.0));
    EXPECT_TRUE(guard.passed(1.3351, 89.0));
    // Not stopped (STOP not allowed yet): it asks again.
    EXPECT_TRUE(guard.passed(1.34, 89.0));
    guard.stopped();
    // Resumed, the layer goes on without a second stop.
    EXPECT_FALSE(guard.passed(1.5, 89.0));
    EXPECT_FALSE(guard.passed(4.0, 89.0));
    // The next layer starts from zero: armed again.
    EXPECT_FALSE(guard.passed(0.0, 60.0));
    EXPECT_TRUE(guard.passed(0.91, 60.0));
    // A layer without a crystal thickness has no limit.
    CrystalOverrunGuard none;
    EXPECT_FALSE(none.passed(10.0, 0.0));
}

TEST(CrystalOverrunGuard, TheNoteNamesTheLayerBothThicknessesAndTheCause)
{
    const std::string note = CrystalOverrunGuard::message(4, 1.3362, 89.04);
    EXPECT_TRUE(note.starts_with("Layer 4 stopped: ")) << note;
    EXPECT_NE(note.find("1.336 kA"), std::string::npos) << note;
    EXPECT_NE(note.find("0.890 kA"), std::string::npos) << note;
    EXPECT_NE(note.find("rate"), std::string::npos) << note;
    EXPECT_NE(note.find("calibration"), std::string::npos) << note;
    EXPECT_NE(note.find("RESUME"), std::string::npos) << note;
}

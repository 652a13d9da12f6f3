// The comparison of what a controller reports after a lost link with the run's layer.
#include "monitor/model/run/ReconnectCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The run was in layer 3's Deposit at 0.726 kA when the link went; layer 2 had ended before.
const LinkLossRecord kKnown{3, 0.726, "Deposit"};

TEST(ReconnectCheckTest, TheControllerKeepsTheLayerOrHasLostIt)
{
    using W = WayOn;
    const struct
    {
        const char* name;
        ControllerReport report;
        bool kept;
        std::vector<WayOn> ways;
        double best = 0.0; // the thickness the layer goes on from
    } cases[] = {
        // A dropped link or a restart that saved the layer: the controller deposits on.
        {"deposits on", {3, "Deposit", 0.811, 2, false}, true, {}},
        {"stopped within the layer", {3, "Process Stopped", 0.726, 2, false}, true, {}},
        {"its reading one digit short", {3, "Deposit", 0.7255, 2, false}, true, {}},
        {"no layer number answered", {-1, "Deposit", 0.811, 2, false}, true, {}},
        // It ended the layer while the link was down: the layer end is the run's next step.
        {"ended the layer", {3, "End of Layer", 0.896, 3, true}, true, {}},
        // Killed and started from its state file as written at the layer's upload: the previous
        // layer's end, with the run's layer number loaded. Its reading is that layer's, not the
        // run's: the monitor's last reading is the best known.
        {"back at the previous layer's end",
         {3, "End of Layer", 1.835, 2, false},
         false,
         {W::ResumeLayer, W::EndLayer},
         0.726},
        {"back in the layer at less thickness",
         {3, "Deposit", 0.412, 2, false},
         false,
         {W::ResumeLayer, W::EndLayer},
         0.726},
        {"another layer loaded", {2, "Deposit", 0.900, 1, false}, false, {W::ResumeLayer, W::EndLayer}, 0.726},
        {"started from nothing", {0, "Standby", 0.0, 0, false}, false, {W::ResumeLayer, W::EndLayer}, 0.726},
        // Back idle with the run's layer loaded and its own reading of it, which went on past the
        // monitor's last one: the layer goes on from the controller's.
        {"idle with the layer's reading", {3, "Standby", 0.7559, 2, false}, false, {W::ResumeLayer, W::EndLayer},
         0.7559},
        // The same with no layer number answered: its reading is still taken as the layer's, as its
        // state is.
        {"idle with a reading, no layer number answered",
         {-1, "Standby", 0.7559, 2, false},
         false,
         {W::ResumeLayer, W::EndLayer},
         0.7559},
        // The layer ended without its flag: only the next layer is sound.
        {"ended without the flag", {3, "End of Layer", 0.896, 3, false}, false, {W::NextLayer}, 0.726},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReconnectVerdict verdict = checkReconnect(kKnown, c.report);
        EXPECT_EQ(verdict.kept, c.kept);
        EXPECT_EQ(verdict.ways, c.ways);
        EXPECT_EQ(verdict.finding.empty(), c.kept);
        if (!c.kept)
            EXPECT_EQ(bestThicknessKA(kKnown, c.report), c.best);
    }
    EXPECT_EQ(
        checkReconnect(kKnown, {3, "End of Layer", 1.835, 2, false}).finding,
        "The controller came back without layer 3 (it was restarted from an older state). The controller "
        "reports \"End of Layer\" at 1.835 kA, layer 3 loaded, layer 2 ended last; the run was in layer 3 at "
        "0.726 kA.");
}

// Between layers: layer 3 had ended (at 0.320 kA) and the monitor was preparing or uploading layer 4.
TEST(ReconnectCheckTest, BetweenLayersTheControllerHoldsTheNextLayerOrGetsItAgain)
{
    const LinkLossRecord between{3, 0.320, "End of Layer", true};
    const struct
    {
        const char* name;
        bool uploaded; // the run's upload of layer 4 went through
        ControllerReport report;
        bool kept;
    } cases[] = {
        // The upload went through: the controller waits for the chip change or deposits layer 4.
        {"waits in layer 4", true, {4, "Process Stopped", 0.0, 3, false}, true},
        {"deposits layer 4", true, {4, "Deposit", 0.052, 3, false}, true},
        // Its layer number not answered, or read before the upload took effect: it has ended
        // layer 3 and runs the layer after it, which only the run's upload could give it.
        {"no layer number answered", true, {-1, "Deposit", 0.1, 3, false}, true},
        {"layer number read before the upload", true, {3, "Rise 1", 0.0, 3, false}, true},
        // Killed before or during the upload: layer 3's or an older end, or layer 4 half loaded.
        {"back at layer 3's end", false, {3, "End of Layer", 0.320, 3, true}, false},
        {"back at layer 2's end", false, {3, "End of Layer", 1.835, 2, false}, false},
        {"layer 4 half loaded", false, {4, "End of Layer", 0.320, 3, true}, false},
        {"started from nothing", false, {0, "Standby", 0.0, 0, false}, false},
        // A layer begun from an upload cut short (the rest of its items layer 3's) is not the run's,
        // whatever number it reports.
        {"runs layer 4 half loaded", false, {4, "Deposit", 0.001, 3, false}, false},
        {"runs layer 3 again half loaded", false, {3, "Deposit", 0.002, 3, false}, false},
        {"no layer number answered, upload cut short", false, {-1, "Deposit", 0.1, 3, false}, false},
        // Back depositing layer 3 from an older state after the upload of layer 4.
        {"deposits layer 3 again", true, {3, "Deposit", 0.2, 2, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkLossRecord known = between;
        known.nextLayerUploaded = c.uploaded;
        const ReconnectVerdict verdict = checkReconnect(known, c.report);
        EXPECT_EQ(verdict.kept, c.kept);
        EXPECT_EQ(verdict.ways, c.kept ? std::vector<WayOn>{} : std::vector<WayOn>{WayOn::NextLayer});
    }
    EXPECT_EQ(checkReconnect(between, {3, "End of Layer", 1.835, 2, false}).finding,
              "The controller came back without the upload of layer 4. The controller reports \"End of Layer\", "
              "layer 3 loaded, layer 2 ended last; the run had ended layer 3 and was preparing layer 4.");
    EXPECT_EQ(wayOnCaption(WayOn::NextLayer, between, 6), "Go on with layer 4");
}

TEST(ReconnectCheckTest, EachWayOnSaysWhereTheRunGoes)
{
    EXPECT_EQ(wayOnCaption(WayOn::ResumeLayer, kKnown, 6), "Resume layer 3 from 0.726 kA");
    EXPECT_EQ(wayOnCaption(WayOn::EndLayer, kKnown, 6), "End layer 3 at 0.726 kA and go on with layer 4");
    EXPECT_EQ(wayOnCaption(WayOn::NextLayer, kKnown, 6), "Go on with layer 4");
    // In the last layer the run ends.
    EXPECT_EQ(wayOnCaption(WayOn::EndLayer, kKnown, 3), "End layer 3 at 0.726 kA and end the run");
    EXPECT_EQ(wayOnCaption(WayOn::NextLayer, kKnown, 3), "End the run");
}

} // namespace

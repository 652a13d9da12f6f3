/*
 * Checks two steps that come before a design is plotted: the choice of the curve slot and the test
 * for absorbing media. The slot choice keeps its state in rows of the data sheet and in the engine
 * state, so its calls build on each other. The absorption test fills the wavelength grid and looks
 * up each medium through a small table written for the test.
 */
#include "design/DesignPlotCommands.h"

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"
#include "design/DesignDataSheet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

TEST(PlotSlots, PlotRestartsAndPlotOverAdvancesUpToTen)
{
    DesignDataSheet data;
    data.applyCreationDefaults("D");
    auto state = std::make_unique<EngineState>();
    data.setInteger(DesignRows::Plott, 3);
    data.setInteger(DesignRows::PlotOver, 0);
    data.setInteger(DesignRows::POC, 0);

    PlotSlotDecision d = choosePlotSlot(data, *state); // first Plot
    EXPECT_EQ(d.slot, 1);
    EXPECT_TRUE(d.plotOverEnabled);
    EXPECT_EQ(state->PolarizationText, "SP");
    EXPECT_EQ(data.integer(DesignRows::PlotOver), 1);
    EXPECT_EQ(data.integer(DesignRows::POC), 1);

    for (int expected = 2; expected <= 10; ++expected) { // Plot Over
        // A Plot Over is announced by raising POC by one before the call, so POC 2 to 10 leads to
        // slots 2 to 10.
        data.setInteger(DesignRows::POC, data.integer(DesignRows::POC) + 1);
        d = choosePlotSlot(data, *state);
        EXPECT_EQ(d.slot, expected);
        EXPECT_FALSE(d.overLimit);
    }
    // POC 11 is one past the last slot. The refusal sets both rows and the slot back to 0, so the
    // next call starts again at slot 1.
    data.setInteger(DesignRows::POC, data.integer(DesignRows::POC) + 1);
    d = choosePlotSlot(data, *state);
    EXPECT_TRUE(d.overLimit);
    EXPECT_FALSE(d.plotOverEnabled);
    EXPECT_EQ(state->PlotOverSlot, 0);
    EXPECT_EQ(data.integer(DesignRows::PlotOver), 0);
    EXPECT_EQ(data.integer(DesignRows::POC), 0);

    d = choosePlotSlot(data, *state); // the next Plot
    EXPECT_EQ(d.slot, 1);

    data.setInteger(DesignRows::POC, 2); // a plain Plot after Plot Over
    choosePlotSlot(data, *state);
    // POC has not been raised since the call before, and an unchanged POC means a plain Plot,
    // which returns to slot 1.
    d = choosePlotSlot(data, *state);
    EXPECT_EQ(d.slot, 1);
}

// Media of a table: k per wavelength index.
class TableLookup : public MaterialLookup
{
public:
    // Only the name is kept; nkAt answers for the medium loaded last, so load has to come first.
    void load(Library, const std::string& name) override { m_current = name; }
    void nkAt(double wavelengthUm, double& n, double& k) override
    {
        n = 1.5;
        // The count test must stay in front: operator[] would insert an unknown name with 0.0 and
        // make that medium absorb at each wavelength. The threshold itself already counts as
        // absorbing.
        k = absorbingFromUm.count(m_current) && wavelengthUm >= absorbingFromUm[m_current] ? 1e-4 : 0.0;
    }
    std::map<std::string, double> absorbingFromUm;

private:
    std::string m_current;
};

TEST(AbsorptionTest, InputAlwaysSubstrateOnlyForTwoSidesWithoutSkip)
{
    auto state = std::make_unique<EngineState>();
    state->LambdaMinUm = 0.4;
    state->LambdaMaxUm = 0.7;
    state->PointCount = 251;
    TableLookup media;
    media.absorbingFromUm["EDGE"] = 0.7;   // k = 0 except at the last sweep point
    media.absorbingFromUm["ABSSUB"] = 0.0; // absorbing everywhere

    AbsorptionTestResult r = testMediaAbsorption(*state, "EDGE", "ABSSUB", 1, media);
    EXPECT_EQ(r.medium, AbsorbingMedium::Input);
    EXPECT_EQ(r.name, "EDGE");
    // The grid counts from 1, with a step of 0.3 / 250 = 0.0012 um. Its last point has to reach
    // 0.7, because EDGE has k = 0 at anything below.
    EXPECT_DOUBLE_EQ(state->GridWavelengthUm[251], 0.7);
    EXPECT_DOUBLE_EQ(state->EntryMediumK[251], 1e-4);

    EXPECT_EQ(testMediaAbsorption(*state, "AIR", "ABSSUB", 1, media).medium, AbsorbingMedium::None);
    r = testMediaAbsorption(*state, "AIR", "ABSSUB", 2, media);
    EXPECT_EQ(r.medium, AbsorbingMedium::Substrate);
    state->SkipSubstrateAbsorptionTest = true;
    EXPECT_EQ(testMediaAbsorption(*state, "AIR", "ABSSUB", 2, media).medium, AbsorbingMedium::None);

    // r still holds the substrate result of the two-sided run; the skipped test was not stored in
    // it.
    EXPECT_EQ(
        absorbingMediumMessage(r, "400.000", "700.000"),
        "There is at least one wavelength in the wavelength region  400.000 nm  to  700.000 nm  for which "
        "the  SUBSTRATE  ' ABSSUB '  has an extinction coefficient different from zero. For Double-Sided "
        "Substrate, THIN FILM CALCULATIONS CAN BE CARRIED OUT ONLY FOR NON-ABSORBING  SUBSTRATE.  "
        "Operation Canceled.");
}

TEST(AbsorptionTest, MediumNamesAreCutToTwelveCharactersNotBytes)
{
    auto state = std::make_unique<EngineState>();
    state->LambdaMinUm = 0.4;
    state->LambdaMaxUm = 0.7;
    state->PointCount = 11;
    TableLookup media;
    const std::string twelve = "Äußeres-Öl-É"; // 12 characters, 16 bytes
    media.absorbingFromUm[twelve] = 0.0;

    AbsorptionTestResult r = testMediaAbsorption(*state, twelve, "AIR", 1, media);
    EXPECT_EQ(r.medium, AbsorbingMedium::Input);
    EXPECT_EQ(r.name, twelve);
    // The thirteenth character is cut off and the name matches the table again. A cut at 12 bytes
    // would leave "Äußeres-Ö", which the table does not hold.
    r = testMediaAbsorption(*state, twelve + "ü", "AIR", 1, media);
    EXPECT_EQ(r.medium, AbsorbingMedium::Input);
    EXPECT_EQ(r.name, twelve);
}

} // namespace

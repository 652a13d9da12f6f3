/*
 * Checks how media and layer materials are accepted or refused against a design's wavelength
 * range. The first tests cover the plain range comparison and the name search; the fixtures then
 * write small library entries and run the lookups on them. An accepted lookup must update both the
 * data sheet and the design state, while a refused one throws DesignRangeRefused and leaves the
 * earlier medium in place. The entry ranges are chosen around the default design range of 400..700
 * nm, so changing one can change which check refuses first.
 */
#include "design/MediaChecks.h"

#include "DesignLibraryFixture.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "design/DesignDataSheet.h"
#include "design/DesignErrors.h"
#include "design/DesignHandover.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The message of the DesignRangeRefused that check throws; a failure when it throws none.
template <class Check> std::string refusalOf(Check check)
{
    try {
        check();
    } catch (const DesignRangeRefused& e) {
        return e.what();
    }
    // ADD_FAILURE does not stop the test, so an empty text is returned for the caller to compare.
    // Exceptions of other types are not caught here.
    ADD_FAILURE() << "no DesignRangeRefused";
    return {};
}

TEST(RangeTest, BoundsAreIncluded)
{
    // The order is design wavelength, minimum, maximum.
    const DesignWavelengths design{550, 400, 700};
    EXPECT_TRUE(rangeCoversDesign(400, 700, design));
    EXPECT_FALSE(rangeCoversDesign(401, 700, design));
    EXPECT_FALSE(rangeCoversDesign(400, 699.9, design));
    // Design wavelength inside but the range minimum below the material's.
    EXPECT_FALSE(rangeCoversDesign(400, 800, {550, 380, 780}));
}

TEST(FindMediumItemTest, EndsOnAMissingName)
{
    const std::vector<std::string> items = {"AIR", "Glass", "BK7"};
    // The result is a zero-based position; -1 stands for a missing name and for an empty list.
    EXPECT_EQ(findMediumItem(items, "Glass"), 1);
    EXPECT_EQ(findMediumItem(items, "Quartz"), -1);
    EXPECT_EQ(findMediumItem({}, "AIR"), -1);
}

// Edge matches the design range of 400..700 nm exactly, while Narrow (450..650) falls short at
// both ends.
class MediaChecksTest : public DesignLibraryFixture
{
protected:
    void SetUp() override
    {
        DesignLibraryFixture::SetUp();
        medium("AIR", 1.0, 0.0, 200, 2000);
        medium("Glass", 1.52, 0.001, 350, 2000);
        medium("Narrow", 1.4, 0.0, 450, 650);
        medium("Edge", 1.33, 0.0, 400, 700);
        data.applyCreationDefaults("D"); // DWL 520, range 400..700 nm
    }

    DesignDataSheet data;
    DesignState state;
    MaterialModel model;
};

TEST_F(MediaChecksTest, LookupAcceptsACoveringMediumAndStoresItsIndex)
{
    // Glass spans 350..2000 nm and so covers the design. Its constants are returned, and its index
    // must also appear in both state and data.
    const OpticalConstants glass =
        lookupMedium(DesignMedium::Substrate, "Glass", data, state, model, folders);
    EXPECT_DOUBLE_EQ(glass.n, 1.52);
    EXPECT_DOUBLE_EQ(glass.k, 0.001);
    EXPECT_EQ(state.SubstrateName, "Glass");
    EXPECT_DOUBLE_EQ(state.SubstrateIndexAtDWL, 1.52);
    EXPECT_DOUBLE_EQ(data.value(DesignRows::RISDWL), 1.52);
    // The lookup is the only call here that receives state, so it must also have carried over the
    // design wavelengths from the data sheet.
    EXPECT_EQ(state.DesignWavelengthEdit, 520);
    EXPECT_EQ(state.LambdaMin, 400);

    // Ends exactly at the design's maximum wavelength: accepted.
    lookupMedium(DesignMedium::Input, "Edge", data, state, model, folders);
    EXPECT_EQ(data.textValue(DesignRows::RIIMS), "Edge");
    EXPECT_DOUBLE_EQ(state.IncidentIndexAtDWL, 1.33);
    EXPECT_DOUBLE_EQ(data.value(DesignRows::RIIDWLS1), 1.33);
}

TEST_F(MediaChecksTest, LookupRefusalKeepsThePreviousMedium)
{
    // An accepted medium comes first, so that the refusal has a name to fall back to and to quote
    // in its message.
    lookupMedium(DesignMedium::Output, "AIR", data, state, model, folders);
    EXPECT_EQ(refusalOf([&] { lookupMedium(DesignMedium::Output, "Narrow", data, state, model, folders); }),
              "OUTPUT MEDIUM  ' Narrow '  is not defined within the wavelength or frequency range "
              "specified in the Design Data. It will be set to the original  ' AIR '  Output "
              "Medium. Operation Canceled.");
    EXPECT_EQ(data.textValue(DesignRows::RIOMS), "AIR");
    EXPECT_EQ(state.ExitMediumName, "AIR");

    EXPECT_EQ(refusalOf([&] { lookupMedium(DesignMedium::Input, "Missing", data, state, model, folders); }),
              "INPUT MEDIUM  ' Missing '  does not exist in the substrate database. Operation Canceled.");
    // No input medium was looked up successfully here; AIR is what the creation defaults put in
    // the sheet.
    EXPECT_EQ(data.textValue(DesignRows::RIIMS), "AIR");
}

// Adds a first side of three H layers. H covers 380..800 nm, whereas Short ends at 600 and so
// fails any design reaching 700.
class DesignMaterialsInRangeTest : public MediaChecksTest
{
protected:
    void SetUp() override
    {
        MediaChecksTest::SetUp();
        material("H", 2.2, 0.0, 380, 800);
        material("Short", 1.6, 0.0, 300, 600);
        state.LayerCount[1] = 3;
        // The first index is the side and the second the layer, both counted from 1.
        state.LayerMaterial[1][1] = "H";
        state.LayerMaterial[1][2] = "H";
        state.LayerMaterial[1][3] = "H";
    }
};

TEST_F(DesignMaterialsInRangeTest, AcceptsAndReevaluatesTheMedia)
{
    // The range 390..790 fits within AIR, Glass and H. The data sheet still has 520 nm and
    // 400..700, so the 550 and 790 expected in state show that the wavelengths passed in are the
    // ones used.
    const MediaConstants media = CheckDesignMaterialsInRange({550, 390, 790}, data, state, model, folders);
    EXPECT_DOUBLE_EQ(media.media[1].n, 1.52);
    EXPECT_DOUBLE_EQ(state.IncidentIndexAtDWL, 1.0);
    EXPECT_DOUBLE_EQ(data.value(DesignRows::RIIDWLS1), 1.0);
    EXPECT_DOUBLE_EQ(state.SubstrateIndexAtDWL, 1.52);
    EXPECT_EQ(state.DesignWavelengthEdit, 550);
    EXPECT_EQ(state.LambdaMax, 790);
}

TEST_F(DesignMaterialsInRangeTest, RefusesTheFirstMediumOrMaterialThatDoesNotCover)
{
    data.setTextValue(DesignRows::RISS, "Glass");
    const auto check = [&](const DesignWavelengths& design) {
        return refusalOf([&] { CheckDesignMaterialsInRange(design, data, state, model, folders); });
    };
    // A minimum of 340 lies below both Glass (350) and H (380). The substrate is the one named, so
    // media are checked before layer materials.
    EXPECT_EQ(
        check({520, 340, 700}),
        "SUBSTRATE  ' Glass '  is not defined within the wavelength or frequency range specified in the "
        "Design Data. Try a different medium or change the design parameters. Operation Canceled.");

    // A one-sided design with a stale second-side layer still has it checked.
    state.LayerCount[2] = 1;
    state.LayerMaterial[2][1] = "Short";
    EXPECT_EQ(check({520, 400, 700}),
              "SECOND SIDE Material  ' Short '  is not defined within the wavelength or frequency range "
              "specified in the Design Data. Try a different material or change the design parameters. "
              "Operation Canceled.");
    // Now both sides hold Short, and the message must name the first side, which is therefore
    // checked first. The rfind from position 0 tests only the start of the text.
    state.LayerMaterial[1][3] = "Short";
    EXPECT_EQ(check({520, 400, 700}).rfind("FIRST SIDE Material  ' Short '  is not defined", 0), 0u);
}

TEST_F(DesignMaterialsInRangeTest, ALibraryFileThatFailsItsCheckStopsTheCheck)
{
    // The wavelengths used below lie within H's range of 380..800, so the refusal can only come
    // from the file's content. It arrives as MaterialFileRejected, not as the range refusal.
    writeBadEntry(folders.MaterialFilesFolder + "H");
    try {
        CheckDesignMaterialsInRange({520, 400, 700}, data, state, model, folders);
        FAIL();
    } catch (const MaterialFileRejected& e) {
        EXPECT_STREQ(e.what(),
                     "The Material File H that the Stratavue program attempts to open is not compatible "
                     "with required format. Operation Canceled.");
        EXPECT_FALSE(e.alreadyReported());
    }
}

} // namespace

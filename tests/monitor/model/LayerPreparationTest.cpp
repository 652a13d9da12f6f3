/*
 * Runs layer preparation against a fixture and checks what it leaves in the run state and on the
 * panel. A table of cases, each with its own setup, compares chosen texts of the parameter set
 * after a successful preparation. A second test follows timings, targets, flags and panel calls
 * through two preparations on one fixture. The last feeds in inputs that must be refused and
 * checks that marker values planted beforehand survive. In the table and refusal loops the setup
 * has to run before prepare, because it changes the state, panel or material files that prepare
 * works from.
 */
#include "monitor/model/run/LayerPreparation.h"

#include "LayerFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <tuple>

namespace {

// One text to check: group picks Group3 to Group6 of the parameter set, and item is the zero-based
// index inside it.
struct Expected
{
    int group;
    int item;
    std::string text;
};

// setup adjusts a fresh fixture before material and mode go to prepare. Only the items listed in
// texts are compared, so an item left out of a case can change without failing it.
struct Case
{
    const char* name;
    std::function<void(LayerFixture&)> setup;
    std::string material;
    std::string mode;
    std::vector<Expected> texts;
};

// Any group other than 3, 4 or 5 reads Group6, so a mistyped group number in the table compares
// the wrong text instead of being reported as such.
const std::string& itemOf(const LayerParameters& set, int group, int item)
{
    const auto i = static_cast<std::size_t>(item);
    switch (group) {
    case 3:
        return set.Group3.at(i);
    case 4:
        return set.Group4.at(i);
    case 5:
        return set.Group5.at(i);
    default:
        return set.Group6.at(i);
    }
}

const std::vector<Case>& cases()
{
    // Built once, on the first call. The setup lambdas capture nothing and work only on the
    // fixture they are given, so the shared table carries no state from one case to the next.
    static const std::vector<Case> table = {
        {"optical layer",
         [](LayerFixture&) {},
         "SiO2",
         "Auto",
         {{3, 0, "SiO2"},  {3, 1, "1"},      {3, 2, "2"},        {3, 3, "0"},       {3, 4, "0.000"},
          {3, 5, "1.234"}, {3, 6, "1000.0"}, {3, 7, "0.000"},    {3, 8, "0"},       {3, 9, "1"},
          {3, 10, "Auto"}, {3, 11, "1.250"}, {3, 12, "1"},       {3, 13, "3"},      {3, 14, "2"},
          {3, 15, "1"},    {3, 16, "2.200"}, {3, 17, "5.0"},     {3, 18, "1.000"},  {3, 19, "2"},
          {3, 20, "1"},    {3, 21, "1.500"}, {3, 22, "0.25"},    {3, 23, "3.00"},   {3, 24, "105.5"},
          {3, 25, "3"},    {3, 26, "4"},     {3, 27, "45.5"},    {3, 28, "10.0"},   {3, 29, "150"},
          {3, 30, "5"},    {3, 31, "20.0"},  {3, 32, "60"},      {3, 33, "10"},     {3, 34, "30.0"},
          {3, 35, "0"},    {3, 36, "0"},     {3, 37, "5.0"},     {3, 38, "601"},    {3, 39, "T&P"},
          {3, 40, "1"},    {3, 41, "1"},     {3, 42, "100.0"},   {3, 43, "95.0"},   {3, 44, "0"},
          {3, 45, "0"},    {3, 46, "90.0"},  {3, 47, "96.0"},    {3, 48, "1"},      {3, 49, "0"},
          {3, 50, "80.0"}, {3, 51, "97.0"},  {3, 52, "0"},       {3, 53, "0"},      {3, 54, "70.0"},
          {3, 55, "98.0"}, {3, 56, "0"},     {3, 57, "2047.50"}, {3, 58, "511.88"}, {3, 59, "0"},
          {3, 60, "R"},    {3, 61, "12"},    {3, 62, "1"},       {4, 0, ""},        {5, 0, ""},
          {6, 62, "0"},    {6, 65, "0"}}},
        {"crystal layer in an optical run keeps the previous R/T",
         [](LayerFixture& f) {
             f.state.Layer.CurrentLayer = 2;
             // The seed makes keeping visible: the optical case above ends with "R" in item 60 for
             // the same material, so "T" afterwards can only be the earlier text.
             f.state.LayerParameterSet.Group3[60] = "T";
         },
         "SiO2",
         "Auto",
         {{3, 1, "2"},
          {3, 5, "1.000"},
          {3, 6, "0.000"},
          {3, 9, "0"},
          {3, 10, "Crystal"},
          {3, 11, "1.250"},
          {3, 12, "0"},
          {3, 59, "1"},
          {3, 60, "T"}}},
        {"manual thickness target",
         [](LayerFixture& f) {
             // The manual target replaces the layer's own: item 5 reads "2.5" as typed, where the
             // optical case has "1.234", and item 6 drops from "1000.0" to "0.000".
             f.state.ManualTarget = "2.5";
             f.state.LayerParameterSet.Group3[60] = "T";
         },
         "SiO2",
         "Auto",
         {{3, 5, "2.5"}, {3, 6, "0.000"}, {3, 10, "Crystal"}, {3, 11, "1.250"}, {3, 60, "T"}}},
        {"manual layer",
         [](LayerFixture& f) { f.state.LayerParameterSet.Group3[60] = "T"; },
         "SiO2",
         "Manual",
         {{3, 1, "1"},
          {3, 2, "2"},
          {3, 5, "0.000"},
          {3, 6, "0.000"},
          {3, 9, "0"},
          {3, 10, "Crystal"},
          {3, 11, "1.000"},
          {3, 12, "0"},
          {3, 13, "1"},
          {3, 14, "4"},
          {3, 15, "3"},
          {3, 59, "0"},
          {3, 60, ""}}},
        {"manual termination with a second material",
         [](LayerFixture& f) { f.state.Layer.CurrentLayer = 3; },
         "CD2",
         "Auto",
         {{3, 6, "1000.0"}, {3, 8, "1"},      {3, 10, "Manual"}, {3, 19, "4"},    {3, 40, "1"},
          {3, 43, "101.5"}, {3, 44, "1"},     {3, 47, "102.5"},  {3, 48, "1"},    {3, 51, "103.5"},
          {3, 52, "0"},     {3, 55, "100.0"}, {3, 61, "14"},     {4, 0, "B2"},    {4, 1, "5"},
          {4, 2, "6"},      {4, 3, "2.200"},  {4, 4, "1.4"},     {4, 5, "1.000"}, {4, 6, "3"},
          {4, 7, "1"},      {4, 8, "1.500"},  {4, 9, "0.25"},    {4, 10, "3.00"}, {4, 11, "45.5"},
          {4, 12, "10.0"},  {4, 13, "20.0"},  {4, 14, "30.0"},   {4, 15, "5.0"},  {4, 16, "23"},
          {5, 0, ""},       {6, 62, "1"},     {6, 63, "2"},      {6, 64, "3"},    {6, 65, "0"}}},
        {"three materials",
         [](LayerFixture& f) { f.state.Layer.CurrentLayer = 4; },
         "CD3",
         "Auto",
         {{3, 8, "1"},
          {3, 40, "1"},
          {3, 44, "1"},
          {3, 48, "1"},
          {3, 52, "1"},
          {3, 55, "104.5"},
          {4, 0, "B2"},
          {4, 16, "23"},
          {5, 0, "C3"},
          {5, 1, "7"},
          {5, 2, "8"},
          {5, 4, "0.7"},
          {5, 6, "6"},
          {5, 16, "36"},
          {6, 62, "1"},
          {6, 63, "2"},
          {6, 64, "3"},
          {6, 65, "4"}}},
        {"second material on sensor 4 beside an unused sensor 3",
         [](LayerFixture& f) { f.state.Layer.CurrentLayer = 5; },
         "CD4",
         "Auto",
         {{3, 48, "0"}, {3, 52, "1"}, {4, 0, "C3"}, {4, 16, "26"}, {5, 0, ""}, {6, 64, "4"}, {6, 65, "0"}}},
        {"manual co-deposition takes the sweep of the second material's source",
         [](LayerFixture& f) { f.panel.sweeps[3] = "5"; },
         "CD2",
         "Manual",
         {{3, 14, "1"}, {4, 0, "B2"}, {4, 1, "1"}, {4, 2, "5"}}},
        {"gas 1 under pressure control",
         [](LayerFixture& f) {
             // The change goes through the file because prepare is given only the material's name.
             // Record 33 turns up as item 56 and record 34 as item 57, now with six decimals: two,
             // as in the optical case's "2047.50", would show 0.0002 as 0.00.
             auto records = readCheckedMonitorMaterial(monitorMaterialPath(f.folders, "SiO2"));
             records[33].Value = 1.0f;
             records[34].Value = 0.0002f;
             writeMonitorMaterial(monitorMaterialPath(f.folders, "SiO2"), records);
         },
         "SiO2",
         "Auto",
         {{3, 56, "1"}, {3, 57, "0.000200"}, {3, 58, "511.88"}}},
    };
    return table;
}

} // namespace

TEST(LayerPreparation, TextsOfEachKindOfLayer)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps one setup's changes to the state out of the next.
        LayerFixture f;
        c.setup(f);
        f.state.DMFileBusy = true; // as the sequence hands it over
        const LayerPreparationResult result = f.prepare(c.material, c.mode);
        // A refusal here ends the whole test, leaving later cases unrun, while a wrong text below
        // is only recorded and the loop goes on.
        ASSERT_TRUE(result.prepared) << result.message;
        EXPECT_FALSE(f.state.DMFileBusy);
        for (const Expected& e : c.texts)
            EXPECT_EQ(itemOf(f.state.LayerParameterSet, e.group, e.item), e.text)
                << "group " << e.group << " item " << e.item;
    }
}

TEST(LayerPreparation, TimingsTargetsAndDisplaysOfAnOpticalLayer)
{
    LayerFixture f;
    // Set beforehand so that the check for false below proves that preparation resets it.
    f.state.Layer.SkipCycles = true;
    ASSERT_TRUE(f.prepare("SiO2").prepared);
    const LayerRunState& l = f.state.Layer;
    // The ramp, soak and idle times are a thousand times the texts of the optical case: items 29,
    // 30, 32 and 38 read 150, 5, 60 and 601.
    EXPECT_EQ(l.Timings.Ramp1Ms, 150000);
    EXPECT_EQ(l.Timings.Soak1Ms, 5000);
    EXPECT_EQ(l.Timings.Ramp2Ms, 60000);
    EXPECT_EQ(l.Timings.IdleRampMs, 601000);
    EXPECT_EQ(l.Timings.SourceTimeoutMs, 12500);
    EXPECT_EQ(l.Timings.SensorTimeoutMs, 7000); // the larger of sensors 1 and 3
    EXPECT_EQ(l.Timings.SensorSoiMs, 2000);
    EXPECT_EQ(l.Timings.OMChipSoiMs, 9000); // chip change on a reflection chip
    // This comparison allows only a few units in the last place, so a target that had passed
    // through a float would fail: 1.234 has no exact float value.
    EXPECT_DOUBLE_EQ(f.state.Status.LayerXtalTarget, 1.234);
    EXPECT_NEAR(l.LayerRateSetPoint, 5.0, 1e-6);
    EXPECT_FALSE(l.SkipCycles);
    EXPECT_TRUE(l.FullFitSlopeInUse && l.ShortFitSlopeInUse);
    EXPECT_NEAR(l.LastMaterialMaxPower, 45.5, 1e-6);

    EXPECT_EQ(f.panel.chipRearms, 1);
    EXPECT_EQ(f.panel.crystalRearms, 1);
    EXPECT_EQ(f.panel.layerPanel, "1");
    EXPECT_EQ(f.panel.sourcePanel, "2");
    EXPECT_EQ(f.panel.thicknessPanel, "0.000");
    EXPECT_TRUE(f.panel.autoBox);
    EXPECT_TRUE(f.panel.cyclesBox);
    EXPECT_TRUE(f.panel.shownItems.at({3, 62}));
    // A false entry is more than a missing one: at() throws for a key that was never recorded, so
    // the item must have been hidden explicitly.
    EXPECT_FALSE(f.panel.shownItems.at({4, 0}));
    EXPECT_FALSE(f.panel.shownItems.at({6, 65}));

    // A manual-termination layer unchecks Auto by code.
    f.state.Layer.CurrentLayer = 3;
    // The same fixture goes on, so the Auto box is still checked from the first preparation and
    // the false below is a real change.
    ASSERT_TRUE(f.prepare("CD2").prepared);
    EXPECT_TRUE(f.state.Layer.AutoTermUncheckedByCode);
    EXPECT_FALSE(f.panel.autoBox);
    EXPECT_TRUE(f.panel.shownItems.at({4, 16}));
    EXPECT_TRUE(f.panel.shownItems.at({6, 64}));
}

TEST(LayerPreparation, RefusedLayersLeaveTheSetAndClearTheFileFlag)
{
    struct Refusal
    {
        const char* name;
        std::function<void(LayerFixture&)> setup;
        std::string material;
        std::string messagePart;
    };
    const std::vector<Refusal> refusals = {
        {"material not in the machine's list", [](LayerFixture&) {}, "MgF2",
         "' MgF2 ' of the next layer is not"},
        {"tally 665",
         [](LayerFixture& f) {
             // Opening for both in and out keeps the existing contents; out alone would empty the
             // file and test a different failure.
             std::fstream file(monitorMaterialPath(f.folders, "SiO2"),
                               std::ios::in | std::ios::out | std::ios::binary);
             // Byte 1476, the last four bytes of the 40-byte stretch that follows the first 36.
             file.seekp(36 * 40 + 36);
             const char tally[4] = {char(0x99), 0x02, 0, 0}; // 665
             // The length is given because the array holds zero bytes. The stream closes when the
             // lambda returns, so the bytes are in the file before prepare runs.
             file.write(tally, 4);
         },
         "SiO2", "' SiO2 ' that the Stratavue program attempts to open is not compatible"},
        {"second material's file missing",
         [](LayerFixture& f) {
             f.state.Layer.CurrentLayer = 3;
             // CD2's own file stays in place, so the refusal has to come from the second material
             // it names.
             std::filesystem::remove(monitorMaterialPath(f.folders, "B2"));
         },
         "CD2", "B2"},
        {"file missing",
         [](LayerFixture& f) { std::filesystem::remove(monitorMaterialPath(f.folders, "TiO2")); }, "TiO2",
         "TiO2"},
        {"co-deposition without a sensor of its own",
         [](LayerFixture& f) {
             // CD5 needs both a place in the list and a file, or it would be refused for one of
             // the causes tested above.
             f.panel.materials.push_back("CD5");
             f.writeMaterial("CD5", {"Th Xtal", "CD2", "B2", ""}, 4);
         },
         "CD5", "' CD5 ' names no thickness crystal"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        LayerFixture f;
        c.setup(f);
        // Markers that a successful preparation would overwrite: SiO2, for one, gives its own name
        // in Group3 item 0 and 150000 for Ramp1Ms.
        f.state.LayerParameterSet.Group3[0] = "Previous";
        f.state.LayerParameterSet.Group4[0] = "Previous";
        f.state.Layer.Timings.Ramp1Ms = 42;
        f.state.DMFileBusy = true;
        const LayerPreparationResult result = f.prepare(c.material);
        EXPECT_FALSE(result.prepared);
        EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
        // The flag has to be released on refusal just as on success.
        EXPECT_FALSE(f.state.DMFileBusy);
        EXPECT_EQ(f.state.LayerParameterSet.Group3[0], "Previous");
        // Not seeded above, so it must still be empty; a prepared optical layer has "1" here.
        EXPECT_EQ(f.state.LayerParameterSet.Group3[62], "");
        EXPECT_EQ(f.state.LayerParameterSet.Group4[0], "Previous");
        EXPECT_EQ(f.state.Layer.Timings.Ramp1Ms, 42);
        EXPECT_EQ(f.panel.chipRearms, 0);
        // Empty means that no item was either shown or hidden, so the panel was not touched
        // halfway.
        EXPECT_TRUE(f.panel.shownItems.empty());
    }
}

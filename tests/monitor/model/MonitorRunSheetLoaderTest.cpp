/*
 * Checks how a stored run sheet becomes the monitor's process model, by comparing grid cells with
 * values worked out by hand. A test writes its design and run sheet through the fixture, loads the
 * run sheet by name and reads the model that comes back. The run-sheet test passed to the loader
 * is a stub that passes unless told otherwise, so the other outcomes come from the loader's own
 * reading and checks. Run-sheet layers are listed in row order but designs in reverse, so the last
 * design layer is row 1. A load that does not succeed must hand back an empty model.
 */
#include "monitor/model/run/MonitorRunSheetLoader.h"

#include "plant/model/RunSheetReader.h"
#include "common/FileIo.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

// Ending of the messages for chip, wavelength and cut-off faults, which give the outcome Closed.
// The Refused texts spelled out below end with "Operation Canceled." alone.
constexpr const char* kTail = "Deposition Monitor will close the selected Run Sheet. Operation Canceled.";

// Stands in for the prediction: passes, fails or is cancelled as told, and counts its runs.
class StubTest final : public RunSheetTestRunner
{
public:
    // The model is ignored, so thin layers or odd wavelengths in a test's run sheet cannot change
    // the answer.
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override
    {
        ++runs;
        return outcome;
    }
    // Passed, cancelled, and the least thickness in quarter waves, which the loader quotes in its
    // message when the test fails.
    RunSheetTestOutcome outcome{true, false, 0.4};
    int runs = 0;
};

// Designs: ABC (rows 1 to 3 read C, B, A) and the layer runs below. Gun A: crystal TF 1.2, optical
// TF 0.9; Gun B 1.0 / 1.1; Gun C 0.8 / 1.0. M1.ssf: source 1 has 8 pockets and 4 sweep patterns,
// source 2 4 pockets and 1 sweep pattern, 2 IAD patterns; sensor 3 is a multi-crystal head.
class MonitorRunSheetLoaderTest : public RunSheetFixture
{
protected:
    // Runs before each test, since GoogleTest builds a new fixture object for each one. A test
    // that needs other layers writes a further design under its own name.
    MonitorRunSheetLoaderTest() { writeDesign("ABC", {{"A", 100}, {"B", 120}, {"C", 80}}); }

    // A chip of " " continues the chip group of the rows above, while "" gives the layer no chip
    // at all. A wavelength of 0 means that none is set.
    static RunSheetLayer watched(const std::string& chip, double nm, const std::string& cutoff = "Auto")
    {
        RunSheetLayer l = layer(cutoff);
        l.opticalChip = chip;
        l.monitorWavelengthNm = nm;
        return l;
    }

    // The runner may be null, which stands for a monitor that has no run-sheet test to offer. The
    // material lookup is built for each load and ends with it, so files changed between two loads
    // are looked up afresh.
    MonitorLoadResult load(const std::string& name, RunSheetTestRunner* runner)
    {
        FolderMaterials materials(m_folders);
        return loadRunSheetIntoMonitor(rst(name), m_folders, materials, runner);
    }
    // Uses EXPECT because a GoogleTest ASSERT cannot stand in a function that returns a value.
    // After a failed load the caller therefore goes on with the model it was given, and its own
    // checks fail too. The explicit move is needed because a member of a local is not moved by
    // itself on return.
    MonitorProcessModel loaded(const std::string& name)
    {
        MonitorLoadResult result = load(name, &test);
        EXPECT_EQ(result.outcome, MonitorLoadOutcome::Loaded) << result.message;
        return std::move(result.model);
    }

    StubTest test;
};

} // namespace

// Follows one optical run sheet through the whole model: parameter block, thicknesses, chip group,
// and the layout and formats of the grids.
TEST_F(MonitorRunSheetLoaderTest, OpticalRunSheetFillsTheProcessTable)
{
    // Offset 10 %: every tooling factor x 0.9.
    writeRunSheet("RS", "ABC", {watched("W1", 500.0), watched(" ", 600.0, "Manual"), layer("Crystal")}, "M1",
                  {"10", "0", "0"});
    const MonitorProcessModel p = loaded("RS");
    const RunSheetModel& m = p.runSheet;
    const GridSheet& b = m.F1Book1;
    EXPECT_EQ(p.runSheetName, "RS");
    EXPECT_EQ(p.designName, "ABC");
    EXPECT_EQ(p.machineName, "M1");
    EXPECT_EQ(p.RunLayerCount, 3);
    EXPECT_TRUE(p.RunSheetUsesOM);
    // The loader must ask for the run-sheet test once per load, not once per layer or per chip.
    EXPECT_EQ(test.runs, 1);

    // The parameter block.
    struct Param
    {
        int row;
        std::string text;
    };
    // The monochromator limits of 400 and 900 nm are the ones that the 900.5 nm case in the
    // failure table oversteps.
    for (const Param& c : {Param{ParamRow::CrystalMon, "Yes"}, Param{ParamRow::OpticalMon, "Yes"},
                           Param{ParamRow::Medium, "AIR"}, Param{ParamRow::Aoi, "0"},
                           Param{ParamRow::SourceRows, "5"}, Param{ParamRow::ChipRows, "2"},
                           Param{ParamRow::LayerCount, "3"}, Param{ParamRow::MediumLambdaMin, "200"},
                           Param{ParamRow::MediumLambdaMax, "2000"}, Param{ParamRow::Polarization, "Ave"},
                           Param{ParamRow::MonoMin, "400"}, Param{ParamRow::MonoMax, "900"}})
        EXPECT_EQ(b.text(c.row, BasicCol::ParameterValue), c.text) << c.row;

    // Per row, against hand-computed values: crystal thickness = design x crystal TF x 0.9,
    // scaled OM thickness = design x optical TF x 0.9; C at 500 nm: 500 / (4 x 1.8).
    struct Row
    {
        int row;
        std::string material;
        double crystal, opticalTf, scaled;
    };
    // Row 2, for example: B has 120 nm, so its crystal thickness is 120 x 1.0 x 0.9 = 108 and its
    // scaled thickness 120 x 1.1 x 0.9 = 118.8. Both tooling factors take the offset.
    for (const Row& c : {Row{1, "C", 80 * 0.8 * 0.9, 1.0 * 0.9, 80 * 0.9},
                         Row{2, "B", 120 * 1.0 * 0.9, 1.1 * 0.9, 120 * 0.99},
                         Row{3, "A", 100 * 1.2 * 0.9, 0.9 * 0.9, 100 * 0.81}}) {
        EXPECT_EQ(b.text(c.row, BasicCol::Material), c.material);
        EXPECT_NEAR(b.number(c.row, BasicCol::CrystalThickness), c.crystal, 1e-9) << c.row;
        EXPECT_NEAR(b.number(c.row, BasicCol::LayerOpticalTooling), c.opticalTf, 1e-9) << c.row;
        EXPECT_NEAR(b.number(c.row, BasicCol::ScaledOMThickness), c.scaled, 1e-9) << c.row;
        // The error grid belongs to the monitor's model, not to the run sheet, and must begin with
        // the same material, crystal thickness and optical tooling factor as the basic grid.
        EXPECT_EQ(p.F1Book9.text(c.row, ErrorCol::Material), c.material);
        EXPECT_NEAR(p.F1Book9.number(c.row, ErrorCol::CrystalThickness), c.crystal, 1e-9);
        EXPECT_NEAR(p.F1Book9.number(c.row, ErrorCol::OpticalTooling), c.opticalTf, 1e-9);
    }
    // The sum is 271.8 nm and includes row 3, although that layer is cut off by the crystal and
    // has no wavelength.
    EXPECT_NEAR(p.TotalScaledOMThickness, 72.0 + 118.8 + 81.0, 1e-9);
    // C gives 500 / (4 x 1.8) = 69.4 nm and B gives 600 / (4 x 1.5) = 100 nm. The optical tooling
    // factor does not enter here.
    EXPECT_NEAR(b.number(1, BasicCol::QuarterWaveThickness), 500.0 / 7.2, 1e-9);
    EXPECT_NEAR(b.number(2, BasicCol::QuarterWaveThickness), 600.0 / 6.0, 1e-9);
    // Without a wavelength there is no quarter wave: the cell stays empty and does not show a
    // zero.
    EXPECT_TRUE(b.text(3, BasicCol::QuarterWaveThickness).empty());
    EXPECT_EQ(b.text(1, BasicCol::RangeMarker), "*");
    EXPECT_EQ(b.text(3, BasicCol::RangeMarker), "*");
    // W1 carries all three layers; the blank chip cell belongs to its group.
    EXPECT_EQ(m.F1Book2.text(1, ChipCol::Chip), "W1");
    EXPECT_EQ(m.F1Book2.number(1, ChipCol::LayersOnChip), 3.0);
    EXPECT_EQ(m.F1Book2.number(3, ChipCol::LambdaMax), 1100.0);
    EXPECT_EQ(m.F1Book2.text(2, ChipCol::Layer), "2");

    // The monitor's layout: the step marks and storage hidden, at least 24 rows, formats applied.
    EXPECT_TRUE(b.isColHidden(BasicCol::StepDown));
    EXPECT_TRUE(b.isColHidden(BasicCol::ParameterValue));
    EXPECT_FALSE(b.isColHidden(BasicCol::SignalEnd));
    EXPECT_EQ(b.maxRow(), 24);
    // The error grid is padded as well, but to 22 rows, so its row count must not be taken from
    // the basic grid.
    EXPECT_EQ(p.F1Book9.maxRow(), 22);
    // text() gives the number with the column's decimals: 80 x 0.8 x 0.9 = 57.6 reads "57.60". The
    // checks above use number() to compare the full value.
    EXPECT_EQ(b.text(1, BasicCol::CrystalThickness), "57.60");
    EXPECT_EQ(m.F1Book4.text(1, SignalCol::Gain), "1.000");
}

// Loading must only read: a second load of the same files gives the same cells, and the files keep
// their permissions.
TEST_F(MonitorRunSheetLoaderTest, ReloadGivesIdenticalGridsAndLeavesPermissionsAlone)
{
    writeRunSheet("RS", "ABC", {watched("W1", 500.0), watched("W2", 650.0), layer("Crystal")});
    const fs::perms designBefore = fs::status(designPath("ABC")).permissions();
    // Takes the write permission away, so the load has to cope with a read-only run sheet. The
    // state to compare with is read after this step; otherwise the test's own change would count
    // as the loader's.
    fs::permissions(rst("RS"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const fs::perms rsBefore = fs::status(rst("RS")).permissions();

    const MonitorProcessModel first = loaded("RS");
    const MonitorProcessModel second = loaded("RS");
    EXPECT_EQ(dumpRunSheet(first.runSheet), dumpRunSheet(second.runSheet));
    // The dump covers the run sheet's grids. The error grid lies outside them and is compared cell
    // by cell.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= ErrorCol::Count; ++c)
            EXPECT_EQ(first.F1Book9.text(r, c), second.F1Book9.text(r, c));
    EXPECT_EQ(fs::status(rst("RS")).permissions(), rsBefore);
    EXPECT_EQ(fs::status(designPath("ABC")).permissions(), designBefore);
}

// A record with an empty crystal change ends the scan, and the rows after the scan index get
// default settings in place of their stored ones.
TEST_F(MonitorRunSheetLoaderTest, RowsAfterTheScanIndexTakeTheDefaults)
{
    // Five layers; the records of layers 4 and 5 have no crystal change: scan index 3.
    writeDesign("FIVE", {{"A", 50}, {"A", 60}, {"A", 70}, {"A", 80}, {"A", 90}});
    std::vector<RunSheetLayer> layers;
    for (int i = 1; i <= 5; ++i) {
        // Every stored value differs from its default: gain 2.5 against 1, "T&P" against
        // "Crystal", and 2 against 1 for pocket, sweep and IAD power. A defaulted row can thus be
        // told from a stored one.
        RunSheetLayer l = layer("T&P", 2.5, i == 2 ? "Yes" : "No", 2, 2, 2);
        if (i >= 4)
            l.xtalChange.clear();
        layers.push_back(l);
    }
    writeRunSheet("RS", "FIVE", layers);
    const MonitorProcessModel p = loaded("RS");
    const RunSheetModel& m = p.runSheet;
    EXPECT_EQ(p.RunSheetScanIndex, 3);
    for (int r = 1; r <= 5; ++r) {
        const bool stored = r <= 3;
        EXPECT_EQ(m.F1Book4.number(r, SignalCol::Gain), stored ? 2.5 : 1.0) << r;
        EXPECT_EQ(m.F1Book3.text(r, TermCol::Cutoff), stored ? "T&P" : "Crystal") << r;
        // A runs from source 1 with 8 pockets, 4 sweep patterns and 2 IAD patterns, so a stored 2
        // is in range. A 1 here can only come from the defaults, not from the range correction.
        for (int c : {SourceCol::Pocket, SourceCol::Sweep, SourceCol::IADPower})
            EXPECT_EQ(m.F1Book6.number(r, c), stored ? 2.0 : 1.0) << r << " " << c;
        // The saved gain in the basic grid has to follow the gain in the signal grid, defaults
        // included.
        EXPECT_EQ(m.F1Book1.number(r, BasicCol::SavedGain), stored ? 2.5 : 1.0) << r;
    }
    // A's sensors 1 and 2 are a single and a dual head: the crystal change of row 2 stays.
    EXPECT_EQ(m.F1Book5.text(2, CrystalCol::XtalChange), "Yes");
    // The empty crystal change itself is filled with "No".
    EXPECT_EQ(m.F1Book5.text(4, CrystalCol::XtalChange), "No");

    // A first record without a crystal change: scan index 0, nothing defaulted.
    layers[0].xtalChange.clear();
    // Records 2 and 3 still have a crystal change, yet the index is 0 because the first record has
    // none. Zero does not mean that all rows are past the index: row 5 keeps its stored "T&P".
    writeRunSheet("RS0", "FIVE", layers);
    const MonitorProcessModel q = loaded("RS0");
    EXPECT_EQ(q.RunSheetScanIndex, 0);
    EXPECT_EQ(q.runSheet.F1Book3.text(5, TermCol::Cutoff), "T&P");
}

// A pocket, sweep or IAD number above what the source or machine offers goes back to 1; it is not
// cut to the highest valid number.
TEST_F(MonitorRunSheetLoaderTest, SourceSettingsAreBroughtIntoRange)
{
    // Row 1 is B (source 2: 4 pockets, 1 sweep pattern), rows 2 and 3 A (source 1: 8 pockets, 4
    // sweep patterns); 2 IAD patterns.
    writeDesign("AAB", {{"A", 100}, {"A", 100}, {"B", 100}});
    writeRunSheet("RS", "AAB",
                  {layer("Crystal", 1, "No", 5, 2, 3), layer("Crystal", 1, "No", 8, 4, 2),
                   layer("Crystal", 1, "No", 9, 5, 1)});
    const RunSheetModel m = loaded("RS").runSheet;
    struct Case
    {
        int row;
        double pocket, sweep, iad;
    };
    // Row 1 exceeds all three limits: 5 of 4 pockets, 2 of 1 sweep pattern, 3 of 2 IAD patterns.
    // Row 2 sits exactly on its limits 8, 4 and 2 and is kept. In row 3 pocket 9 and sweep 5 are
    // one too high, while IAD 1 was valid already.
    for (const Case& c : {Case{1, 1, 1, 1}, Case{2, 8, 4, 2}, Case{3, 1, 1, 1}}) {
        EXPECT_EQ(m.F1Book6.number(c.row, SourceCol::Pocket), c.pocket) << c.row;
        EXPECT_EQ(m.F1Book6.number(c.row, SourceCol::Sweep), c.sweep) << c.row;
        EXPECT_EQ(m.F1Book6.number(c.row, SourceCol::IADPower), c.iad) << c.row;
    }
}

// On a multi-crystal head the thickness a crystal collects is shown once, on the last row before
// the crystal changes or the run ends.
TEST_F(MonitorRunSheetLoaderTest, MultiCrystalSensorShowsEachCrystalsThickness)
{
    // A on sensor 3 only (multi-crystal head); six layers, the crystal changed before row 4.
    writeMonitorMaterial("A", {"", "", "", ""}, {0, 0, 1, 0}, 1, 2.5f, 0.0f, 0.0f, 0.0f);
    writeDesign("SIX", {{"A", 60}, {"A", 50}, {"A", 40}, {"A", 30}, {"A", 20}, {"A", 10}});
    std::vector<RunSheetLayer> layers(6, layer("Crystal"));
    // Index 3 is row 4, so the first crystal serves rows 1 to 3 and the next one rows 4 to 6.
    layers[3].xtalChange = "Yes";
    writeRunSheet("RS", "SIX", layers);
    const RunSheetModel m = loaded("RS").runSheet;
    const int xtal3 = CrystalCol::FirstXtalThickness + 2;
    // The reversed design gives rows 1 to 6 the thicknesses 10 to 60 nm. With crystal tooling
    // factor 1.2 and no offset, row 3 shows 60 x 1.2 = 72 and row 6 shows 150 x 1.2 = 180. The sum
    // starts again at the change, and the rows between stay empty.
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(m.F1Book5.text(r, CrystalCol::FirstSensorHead + 2), "6");
        if (r == 3)
            EXPECT_NEAR(m.F1Book5.number(r, xtal3), (10 + 20 + 30) * 1.2, 1e-9);
        else if (r == 6)
            EXPECT_NEAR(m.F1Book5.number(r, xtal3), (40 + 50 + 60) * 1.2, 1e-9);
        else
            EXPECT_TRUE(m.F1Book5.text(r, xtal3).empty()) << r;
    }
    EXPECT_EQ(m.F1Book5.text(4, CrystalCol::XtalChange), "Yes");
}

// Co-deposited materials go to grids of their own: F1Book7 holds the second material of a row and
// F1Book8 the third.
TEST_F(MonitorRunSheetLoaderTest, CoDepositionWithTwoAndThreeMaterials)
{
    writeCoDepositionMachine();
    // Reversed as usual: row 1 is CO with two materials and row 2 is CO3 with three. The records
    // written below must follow that row order.
    writeDesign("CODEP", {{"CO3", 100}, {"CO", 100}});
    RunSheetLayer second = layer("Crystal");
    second.second = RunSheetCoDeposition{9, "Yes", 2}; // pocket beyond source 1's 8 positions
    RunSheetLayer third = layer("Crystal");
    // The values are pocket, crystal change and sweep. The sweep of 0 lies below the valid range
    // and tests the lower end.
    third.second = RunSheetCoDeposition{3, "", 0};
    third.third = RunSheetCoDeposition{2, "No", 1};
    writeRunSheet("RS", "CODEP", {second, third}, "M3");
    const RunSheetModel m = loaded("RS").runSheet;
    // The flags speak for the whole run sheet: one row with a third material is enough to set the
    // second of them.
    EXPECT_TRUE(m.CoDep2Used);
    EXPECT_TRUE(m.CoDep3Used);

    // Row 1, CO: thickness sensor 1, own sensor 2, A on sensor 3.
    EXPECT_EQ(m.F1Book5.text(1, CrystalCol::Sensors), "123");
    EXPECT_EQ(m.F1Book7.text(1, CoDepCol::Material), "A");
    EXPECT_EQ(m.F1Book7.text(1, CoDepCol::Sensor), "3");
    EXPECT_EQ(m.F1Book7.text(1, CoDepCol::Rate), "2.5");
    EXPECT_EQ(m.F1Book7.text(1, CoDepCol::Source), "Gun A");
    // Pocket 9 exceeds the 8 positions and becomes 1, while sweep 2 is valid and stays. The
    // correction is made value by value, not for the record as a whole.
    EXPECT_EQ(m.F1Book7.number(1, CoDepCol::Pocket), 1.0);
    EXPECT_EQ(m.F1Book7.number(1, CoDepCol::Sweep), 2.0);
    EXPECT_EQ(m.F1Book7.text(1, CoDepCol::FirstSensorHead + 2), "6");
    // CO has no third material, so its row stays empty here even though row 2 uses this grid.
    EXPECT_TRUE(m.F1Book8.text(1, CoDepCol::Material).empty());

    // Row 2, CO3: B on sensor 4 as third material.
    EXPECT_EQ(m.F1Book5.text(2, CrystalCol::Sensors), "1234");
    EXPECT_EQ(m.F1Book7.text(2, CoDepCol::Material), "A");
    EXPECT_EQ(m.F1Book7.number(2, CoDepCol::Pocket), 3.0);
    // The stored 0 has been raised to 1.
    EXPECT_EQ(m.F1Book7.number(2, CoDepCol::Sweep), 1.0);
    EXPECT_EQ(m.F1Book8.text(2, CoDepCol::Material), "B");
    EXPECT_EQ(m.F1Book8.text(2, CoDepCol::Sensor), "4");
    EXPECT_EQ(m.F1Book8.text(2, CoDepCol::Rate), "1.2");
    EXPECT_EQ(m.F1Book8.text(2, CoDepCol::Source), "Gun B");
    EXPECT_EQ(m.F1Book8.number(2, CoDepCol::Pocket), 2.0);
    EXPECT_EQ(m.F1Book8.text(2, CoDepCol::XtalChange), "No");
}

// Without optical monitoring on the machine the loader needs no run-sheet test, so a null runner
// must not close the run sheet.
TEST_F(MonitorRunSheetLoaderTest, CrystalOnlyRunSheetLoadsWithoutTheTest)
{
    // The first record still names a chip and a wavelength. Machine M2 has to win over them, and
    // the chip cell is expected to be empty.
    writeRunSheet("RS", "ABC", {watched("W1", 500.0), layer("Crystal"), layer("Crystal")}, "M2");
    MonitorLoadResult result = load("RS", nullptr);
    ASSERT_EQ(result.outcome, MonitorLoadOutcome::Loaded) << result.message;
    // Refers into the load result, which must therefore outlive the checks.
    const MonitorProcessModel& p = result.model;
    EXPECT_FALSE(p.opticalMonitoring());
    EXPECT_FALSE(p.RunSheetUsesOM);
    EXPECT_EQ(p.TotalScaledOMThickness, 0.0);
    EXPECT_TRUE(p.runSheet.F1Book1.text(1, BasicCol::MonitorChip).empty());
    // The crystal thickness, 100 x 1.2 = 120 for A, is read from the source grid here. The error
    // grid gets the material but no crystal thickness.
    EXPECT_NEAR(p.runSheet.F1Book6.number(3, SourceCol::CrystalThickness), 120.0, 1e-9);
    EXPECT_EQ(p.F1Book9.text(3, ErrorCol::Material), "A");
    EXPECT_TRUE(p.F1Book9.text(3, ErrorCol::CrystalThickness).empty());
}

// Faults in the files or materials give Refused; faults in chips, wavelengths or cut-off, and a
// missing test, give Closed. In every case the text and kind must match and the model must be
// empty.
TEST_F(MonitorRunSheetLoaderTest, EveryFailureShowsItsTextAndLeavesNoRunSheet)
{
    using Kind = RunSheetMessageKind;
    using Outcome = MonitorLoadOutcome;
    const std::vector<RunSheetLayer> three = {layer("Crystal"), layer("Crystal"), layer("Crystal")};
    struct Case
    {
        std::string name;
        // Runs just before its own load, not when the table is built. This matters because the
        // cases all write the same run sheet "RS".
        std::function<void()> setUp;
        Outcome outcome;
        Kind kind;
        std::string message;
        bool withTest = true;
    };
    const std::vector<Case> cases = {
        {"tally",
         [&] {
             // Starts from a valid run sheet and raises the tally of the last record by one, so
             // the count is the sole fault the loader can find.
             writeRunSheet("RS", "ABC", three);
             std::vector<TRunSheetRecord> records = readRunSheetRecords(rst("RS"));
             records.back().RecordTally += 1;
             writeRunSheetRecords(rst("RS"), records);
         },
         Outcome::Refused, Kind::Error, runSheetIncompatibleMessage("RS.rst")},
        {"design missing", [&] { writeRunSheet("RS", "Gone", three); }, Outcome::Refused, Kind::Warning,
         "The Design file ' Gone ' that is needed to open the Run Sheet file has either changed the name, "
         "has "
         "been moved to a different location, or has been deleted. Operation Canceled."},
        {"design tally",
         [&] {
             DesignRecords records = designRecords({{"A", 10}});
             records.back().recordTally += 1;
             writeDesignFile(designPath("Bad"), records);
             writeRunSheet("RS", "Bad", three);
         },
         Outcome::Refused, Kind::Error,
         "The Design file ' Bad.svu ' that the Stratavue program attempts to open is not compatible with "
         "required format. Operation Canceled."},
        {"design without layers",
         [&] {
             writeDesign("Empty", {});
             writeRunSheet("RS", "Empty", three);
         },
         Outcome::Refused, Kind::Error,
         "The Design file ' Empty ' has no layers specified in the recipe. The Run Sheet can not be created "
         "with "
         "an empty design. Operation Canceled."},
        {"machine missing", [&] { writeRunSheet("RS", "ABC", three, "M9"); }, Outcome::Refused, Kind::Warning,
         "The Machine Configuration file ' M9 ' that is needed to open the Run Sheet file has either changed "
         "the name, has been moved to a different location, or has been deleted. Operation Canceled."},
        {"machine tally",
         [&] {
             // The file exists but holds nothing except zero bytes, so the message must be the one
             // about the format and not the one about a missing file.
             writeFileAtomically(m_folders.MC_FilesFolder + "MX", std::vector<std::uint8_t>(176 * 10, 0));
             writeRunSheet("RS", "ABC", three, "MX");
         },
         Outcome::Refused, Kind::Error,
         "The Machine configuration file ' MX ' that the Stratavue program attempts to open is not "
         "compatible "
         "with required format. Operation Canceled."},
        {"material not on machine",
         [&] {
             writeDesign("Odd", {{"A", 10}, {"X", 10}});
             writeRunSheet("RS", "Odd", three);
         },
         Outcome::Refused, Kind::Information,
         "The Design Layer Material ' X ' is not defined in the ' M1 ' Machine Configuration file. Operation "
         "Canceled."},
        {"no monitor material",
         [&] {
             // D passes the machine check that X fails above, but has no monitor material. The two
             // messages differ just by the words "Deposition Monitor".
             writeDesign("DA", {{"D", 10}, {"A", 10}});
             writeRunSheet("RS", "DA", three);
         },
         Outcome::Refused, Kind::Information,
         "The Design Layer Material ' D ' is not defined in the ' M1 ' Deposition Monitor Machine "
         "Configuration file. Operation Canceled."},
        {"co-deposited material missing",
         [&] {
             // The design names CO alone. The message must name A, the partner whose monitor
             // material was removed, and not the layer's own material.
             writeCoDepositionMachine();
             fs::remove(monitorMaterialPath(m_folders, "A"));
             writeDesign("CO", {{"CO", 10}});
             writeRunSheet("RS", "CO", three, "M3");
         },
         Outcome::Refused, Kind::Information,
         "The Design Layer Material ' A ' is not defined in the ' M3 ' Deposition Monitor Machine "
         "Configuration file. Operation Canceled."},
        {"unknown chip",
         [&] {
             writeRunSheet("RS", "ABC", {watched("W9", 500.0), layer("Crystal"), layer("Crystal")});
         },
         Outcome::Closed, Kind::Information,
         "The Monitor Chip ' W9 ' is not defined in the ' M1 ' Machine Configuration file. " +
             std::string(kTail)},
        {"wavelength beyond the monochromator",
         [&] {
             writeRunSheet("RS", "ABC", {watched("W1", 900.5), layer("Crystal"), layer("Crystal")});
         },
         Outcome::Closed, Kind::Information,
         "The selected wavelength of 900.5 nm is not within the range of the optical monochromator. " +
             std::string(kTail)},
        {"chip range",
         [&] {
             // 720 nm is within the monochromator's 400 to 900 nm, so it is the chip's own range
             // that fails. The chip cell of layer 2 is blank, and the message still names W2, the
             // chip of its group.
             writeRunSheet("RS", "ABC", {watched("W2", 650.0), watched(" ", 720.0), layer("Crystal")});
         },
         Outcome::Closed, Kind::Information,
         "The selected wavelength of 720 nm is not within the wavelength range of the ' W2 ' Monitor Chip. " +
             std::string(kTail)},
        {"Auto layer without a wavelength",
         [&] {
             // Layer 2 belongs to W1 through its blank chip cell, so the wavelength alone is
             // missing. The Manual case below has a wavelength and lacks the chip.
             writeRunSheet("RS", "ABC", {watched("W1", 500.0), watched(" ", 0.0), layer("Crystal")});
         },
         Outcome::Closed, Kind::Information,
         "The Layer 2 ' B ' has the Cut-off Type ' Auto ' but no monitoring wavelength or Monitor Chip. " +
             std::string(kTail)},
        {"Manual layer without a chip",
         [&] {
             writeRunSheet("RS", "ABC", {watched("", 500.0, "Manual"), layer("Crystal"), layer("Crystal")});
         },
         Outcome::Closed, Kind::Information,
         "The Layer 1 ' C ' has the Cut-off Type ' Manual ' but no monitoring wavelength or Monitor Chip. " +
             std::string(kTail)},
        {"no test", [&] { writeRunSheet("RS", "ABC", three); }, Outcome::Closed, Kind::Information,
         runSheetTestUnavailableMessage(), false},
    };
    // The order matters little, since each case writes its own run sheet and the monitor material
    // of A, which one case removes, is written again at the end of each pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        const MonitorLoadResult result = load("RS", c.withTest ? &test : nullptr);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(result.model.loaded);
        // Closed cases are found in run sheets whose files could be read, so these checks make
        // sure that no half-filled grid is handed out.
        EXPECT_EQ(result.model.RunLayerCount, 0);
        EXPECT_TRUE(result.model.runSheet.F1Book1.text(1, BasicCol::Material).empty());
        // The next case starts from the fixture's files.
        writeMonitorMaterial("A", {"", "", "", ""}, {1, 1, 0, 0}, 1, 2.5f, 0.0f, 12.3f, 4.0f);
    }
}

// A failed test and a cancelled one both close the run sheet, but only the failed one explains
// itself with a message.
TEST_F(MonitorRunSheetLoaderTest, FailedOrCancelledTestClosesTheRunSheet)
{
    writeRunSheet("RS", "ABC", {watched("W1", 500.0), layer("Crystal"), layer("Crystal")});
    // The limit is shown with two decimals, so 0.456 must appear as 0.46 in the text.
    test.outcome = {false, false, 0.456};
    MonitorLoadResult result = load("RS", &test);
    EXPECT_EQ(result.outcome, MonitorLoadOutcome::Closed);
    EXPECT_EQ(
        result.message,
        "The total layer optical thickness, or the layer optical thickness before the first turning "
        "point, cannot be smaller than 0.46 quarter waves in order for the optical monitoring algorithm "
        "to be applied. Operation Canceled.");

    // Cancelled and not passed: the cancel flag must take precedence, or the user would get the
    // thickness warning after pressing Cancel.
    test.outcome = {false, true, 0.4};
    result = load("RS", &test);
    EXPECT_EQ(result.outcome, MonitorLoadOutcome::Closed);
    EXPECT_TRUE(result.message.empty());
    EXPECT_FALSE(result.model.loaded);
}

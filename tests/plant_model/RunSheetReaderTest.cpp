/*
 * Saves run sheets to files, reopens them and checks how the stored settings fare against the
 * design, machine and sensor files of the moment. Opening has three stages: readStoredRunSheet
 * decodes the file, checkRunSheetSources tests whether the design and machine it names can be
 * used, and openStoredRunSheet rebuilds the model from them and applies the stored settings. The
 * first two return a refusal or nothing; the fixture's stored runs both, and reopen adds the
 * third.
 */
#include "plant/model/RunSheetReader.h"

#include "common/FileIo.h"
#include "common/SourceSensorFile.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class RunSheetReaderTest : public RunSheetFixture
{
protected:
    // The order is fixed: the source check needs the names that reading puts into s. The text
    // after an expectation is evaluated only when it fails, so refusal->message is not touched
    // while there is no refusal.
    StoredRunSheet stored(const std::string& name)
    {
        StoredRunSheet s;
        const auto refusal = readStoredRunSheet(rst(name), s);
        EXPECT_FALSE(refusal) << refusal->message;
        const auto sources = checkRunSheetSources(s, m_folders);
        EXPECT_FALSE(sources) << sources->message;
        return s;
    }

    // The scaling factors come from the caller, not from the file: a test that wants the stored
    // ones has to pass them in. Each call reads the file again, so a design changed since the
    // saving takes effect.
    OpenedRunSheet reopen(const std::string& name, std::array<double, 3> factors = {0.0, 0.0, 0.0})
    {
        FolderMaterials materials(m_folders);
        OpenedRunSheet opened = openStoredRunSheet(stored(name), factors, m_folders, materials);
        EXPECT_FALSE(opened.refusal);
        return opened;
    }

    // Rewrites M1's source/sensor file: source 1 with one sweep output (2 patterns), one IAD output.
    void oneSweepOutputSensorFile()
    {
        // One record serves several lists at once: its index is that of an output, of a source and
        // of a sensor. Head settings 0, 1 and 2 are single, dual and multi-crystal. The file
        // replaces the one for M1, so it must be written before a sheet is opened.
        std::vector<TSourceSensorRecord> records(kSourceSensorRecordCount);
        records[0].OutputFunction = "SRC 1 Sweep#";
        records[1].OutputFunction = "IAD Power#";
        const int pocketChoice[6] = {2, 1, 0, 2, 0, 0}; // 8, 4, 1, 8 pockets
        for (int s = 0; s < 6; ++s)
            records[s].CruciblePositions = pocketChoice[s];
        const int heads[4] = {0, 1, 2, 0};
        for (int k = 0; k < 4; ++k)
            records[k].SensorSetting = heads[k];
        writeSourceSensorFile(m_folders.DMMC_FilesFolder + "M1.ssf", records);
    }
};

} // namespace

TEST_F(RunSheetReaderTest, ScalingFactorsScaleTheToolingFactorsOnly)
{
    struct Case
    {
        std::array<double, 3> factors;
        double multiplier;
    };
    // The factors are percentages; the first two reduce and the third adds. 10, 5 and 2 give 0.90
    // x 0.95 x 1.02 = 0.8721, and -50, 0 and 50 give 1.5 x 1.0 x 1.5 = 2.25.
    for (const Case& c : {Case{{10.0, 5.0, 2.0}, 0.8721}, Case{{-50.0, 0.0, 50.0}, 2.25},
                          Case{{2.5, 0.0, 0.0}, 0.975}, Case{{0.0, 0.0, 0.0}, 1.0}})
        EXPECT_NEAR(runSheetScalingMultiplier(c.factors), c.multiplier, 1e-12) << c.factors[0];

    // Rows 1 to 3 read C, B, A; Gun A has tooling factors 1.2 / 0.9, Gun C 0.8 / 1.0.
    writeDesign("ABC", {{"A", 100.0}, {"B", 200.0}, {"C", 50.0}});
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal"), layer("Crystal")}, "M1",
                  {"10.0", "5.0", "2.0"});
    const StoredRunSheet s = stored("RS");
    EXPECT_EQ(s.scalingFactors, (std::array<double, 3>{10.0, 5.0, 2.0}));
    const OpenedRunSheet opened = reopen("RS", s.scalingFactors);
    const GridSheet& b = opened.model.F1Book1;
    // Rows have two meanings in F1Book1. In the source columns row 1 is Gun A, giving 1.2 x 0.8721
    // = 1.04652, and row 3 is Gun C. In the layer columns row 3 is the layer of A, whose design
    // thickness stays unscaled.
    EXPECT_NEAR(b.number(1, BasicCol::SourceCrystalTooling), 1.04652, 1e-12);
    EXPECT_NEAR(b.number(1, BasicCol::SourceOpticalTooling), 0.9 * 0.8721, 1e-12);
    EXPECT_NEAR(b.number(3, BasicCol::SourceOpticalTooling), 0.8721, 1e-12);
    EXPECT_NEAR(b.number(3, BasicCol::CrystalThickness), 100.0 * 1.04652, 1e-9);
    EXPECT_NEAR(opened.model.F1Book6.number(3, SourceCol::CrystalThickness), 100.0 * 1.04652, 1e-9);
    EXPECT_NEAR(b.number(3, BasicCol::ScaledOMThickness), 100.0 * 0.9 * 0.8721, 1e-9);
    EXPECT_EQ(b.number(3, BasicCol::DesignThickness), 100.0);
    EXPECT_EQ(opened.model.ScalingFactor1, 10.0);

    // An empty scaling factor text reads as 0.
    writeRunSheet("Empty", "ABC", {layer("Crystal"), layer("Crystal"), layer("Crystal")}, "M1", {"", "", ""});
    EXPECT_EQ(stored("Empty").scalingFactors, (std::array<double, 3>{0.0, 0.0, 0.0}));
}

TEST_F(RunSheetReaderTest, StoredSettingsTheFilesNoLongerAllowBecomeOne)
{
    oneSweepOutputSensorFile();
    // Rows: 1 C (source 3, 1 pocket, single head 4), 2 B (source 2, 4 pockets), 3 A (source 1, 8
    // pockets, 2 sweep patterns; heads single and dual).
    writeDesign("ABC", {{"A", 100.0}, {"B", 200.0}, {"C", 50.0}});
    // Layers are given in run sheet order, C first. After the cutoff come gain, crystal change,
    // pocket, sweep and IAD pattern.
    writeRunSheet("RS", "ABC",
                  {layer("Crystal", 1.0, "Yes", 1, 1, 3), layer("Crystal", 2.5, "No", 8, 1, 2),
                   layer("T&P", 1.0, "Yes", 0, 3, -1)});
    const RunSheetModel m = reopen("RS").model;
    const GridSheet& src = m.F1Book6;
    const GridSheet& b = m.F1Book1;
    struct Expect
    {
        int row, col, savedCol;
        double value;
    };
    // A value outside the allowed range falls to 1, not to the nearest allowed one: pocket 8 of 4
    // becomes 1, not 4. Page and saved copy must change together, or the refused value would live
    // on in F1Book1.
    for (const Expect& e : {Expect{1, SourceCol::IADPower, BasicCol::SavedIADPower, 1},    // 3 of 2 patterns
                            Expect{2, SourceCol::Pocket, BasicCol::SavedCrucible, 1},      // 8 of 4 pockets
                            Expect{2, SourceCol::IADPower, BasicCol::SavedIADPower, 2},    // allowed
                            Expect{3, SourceCol::Pocket, BasicCol::SavedCrucible, 1},      // 0
                            Expect{3, SourceCol::Sweep, BasicCol::SavedSweep, 1},          // 3 of 2 patterns
                            Expect{3, SourceCol::IADPower, BasicCol::SavedIADPower, 1}}) { // -1
        EXPECT_EQ(src.number(e.row, e.col), e.value) << e.row << "," << e.col;
        EXPECT_EQ(b.number(e.row, e.savedCol), e.value) << e.row << "," << e.savedCol;
    }
    EXPECT_EQ(m.F1Book4.number(2, SignalCol::Gain), 2.5);
    EXPECT_EQ(m.F1Book3.text(3, TermCol::Cutoff), "T&P");
    // Crystal changes stay only under a sensor with more than one crystal: C has a single head,
    // A a single and a dual head.
    EXPECT_EQ(m.F1Book5.text(1, CrystalCol::XtalChange), "No");
    EXPECT_EQ(b.text(1, BasicCol::SavedXtalChange), "No");
    EXPECT_EQ(m.F1Book5.text(3, CrystalCol::XtalChange), "Yes");
    EXPECT_EQ(m.F1Book5.cellStyle(3, CrystalCol::XtalChange), boldRedStyle());
}

TEST_F(RunSheetReaderTest, CrystalChangeOnAMultiCrystalHeadSplitsItsThickness)
{
    // D on sensor 3, the multi-crystal head; rows 1 to 3 grow 100, 120 and 80 nm on it.
    writeMonitorMaterial("D", {"", "", "", ""}, {0, 0, 1, 0}, 5, 1.0f, 0.0f, 0.0f, 0.0f);
    writeDesign("DDD", {{"D", 80.0}, {"D", 120.0}, {"D", 100.0}});
    writeRunSheet("RS", "DDD", {layer("Crystal"), layer("Crystal"), layer("Crystal", 1.0, "Yes")});
    const RunSheetModel m = reopen("RS").model;
    // Column of sensor 3. The crystal change in row 3 closes the running total one row earlier:
    // 100 + 120 = 220 stands in row 2, and the new crystal starts with 80. Without a change the
    // whole 300 would stand in the last row.
    constexpr int col = CrystalCol::FirstXtalThickness + 2;
    EXPECT_EQ(m.F1Book5.text(1, col), "");
    EXPECT_EQ(m.F1Book5.number(2, col), 220.0);
    EXPECT_EQ(m.F1Book5.number(3, col), 80.0);
    EXPECT_EQ(m.F1Book5.text(3, CrystalCol::XtalChange), "Yes");
}

TEST_F(RunSheetReaderTest, RowsTheFileDoesNotCoverTakeTheNewRowDefaults)
{
    struct Case
    {
        int saved, grown, scanIndex;
    };
    for (const Case& c : {Case{5, 7, 5}, Case{9, 11, 9}}) {
        SCOPED_TRACE(c.saved);
        std::vector<std::pair<std::string, double>> design(static_cast<std::size_t>(c.saved), {"B", 10.0});
        writeDesign("Grow", design);
        writeRunSheet(
            "RS", "Grow",
            std::vector<RunSheetLayer>(static_cast<std::size_t>(c.saved), layer("T&P", 3.0, "No", 2, 1, 1)));
        // The design grows after the sheet was saved, so the file covers fewer rows than the
        // rebuilt grids. With 5 saved and 7 grown, row 5 must keep the file's values and rows 6
        // and 7 take the defaults.
        design.resize(static_cast<std::size_t>(c.grown), {"B", 10.0});
        writeDesign("Grow", design);
        const OpenedRunSheet opened = reopen("RS");
        EXPECT_EQ(opened.RunSheetScanIndex, c.scanIndex);
        const RunSheetModel& m = opened.model;
        EXPECT_EQ(m.F1Book3.text(c.saved, TermCol::Cutoff), "T&P");
        EXPECT_EQ(m.F1Book6.number(c.saved, SourceCol::Pocket), 2.0);
        for (int r = c.saved + 1; r <= c.grown; ++r) {
            EXPECT_EQ(m.F1Book4.number(r, SignalCol::Gain), 1.0) << r;
            EXPECT_EQ(m.F1Book5.text(r, CrystalCol::XtalChange), "No") << r;
            EXPECT_EQ(m.F1Book3.text(r, TermCol::Cutoff), "Crystal") << r;
            for (int col : {SourceCol::Pocket, SourceCol::Sweep, SourceCol::IADPower})
                EXPECT_EQ(m.F1Book6.number(r, col), 1.0) << r << "," << col;
        }
    }
    EXPECT_EQ(runSheetScanIndex({}, 0), 0);
}

TEST_F(RunSheetReaderTest, StoredChipsAndWavelengthsGoThroughTheirRules)
{
    writeDesign("ABC", {{"A", 100.0}, {"B", 200.0}, {"C", 50.0}});
    // The entries stand for rows 1 to 3. The first is valid, the second breaks the chip and the
    // wavelength rule, and the third has neither chip nor wavelength, which gives no message.
    std::vector<RunSheetLayer> layers{layer("Auto"), layer("Auto"), layer("Manual")};
    layers[0].opticalChip = "W1";
    layers[0].monitorWavelengthNm = 550.0;
    layers[1].opticalChip = "W9";          // a chip the machine lacks
    layers[1].monitorWavelengthNm = 950.0; // beyond the monochromator
    layers[2].opticalChip = " ";           // no chip; no wavelength stored
    writeRunSheet("RS", "ABC", layers);
    const OpenedRunSheet opened = reopen("RS");
    const RunSheetModel& m = opened.model;
    const GridSheet& b = m.F1Book1;
    EXPECT_EQ(b.text(1, BasicCol::MonitorChip), "W1");
    EXPECT_EQ(b.text(1, BasicCol::SavedChip), "W1");
    EXPECT_EQ(m.F1Book2.text(1, ChipCol::Chip), "W1");
    EXPECT_EQ(b.number(1, BasicCol::MonitorWavelength), 550.0);
    EXPECT_EQ(b.text(1, BasicCol::StepDown), "<");
    EXPECT_EQ(b.text(1, BasicCol::StepUp), ">");
    // A quarter wave is the wavelength over four times the refractive index: 550 / (4 x 1.8) is
    // about 76.4 nm, for C in row 1.
    EXPECT_NEAR(b.number(1, BasicCol::QuarterWaveThickness), 550.0 / (4 * 1.8), 1e-9);
    EXPECT_EQ(m.F1Book3.text(1, TermCol::Cutoff), "Auto");

    // The unknown chip is refused with its reason; the refused wavelength leaves an optically
    // terminated layer unwatchable: it becomes Crystal.
    ASSERT_EQ(opened.ruleMessages.size(), 2u);
    // Rule messages do not stop the opening: reopen has already checked that there was no refusal.
    // For one row the chip comes before the wavelength.
    EXPECT_EQ(opened.ruleMessages[0], "The Monitor Chip ' W9 ' is not an optical chip of the Machine "
                                      "configuration ' " + m.machineName + " '. Operation Canceled.");
    EXPECT_EQ(b.text(2, BasicCol::MonitorChip), "");
    EXPECT_EQ(opened.ruleMessages[1], "The selected wavelength of 950 nm is not within the range of the "
                                      "optical monochromator. Operation Canceled.");
    EXPECT_EQ(b.text(2, BasicCol::MonitorWavelength), "");
    EXPECT_EQ(b.text(2, BasicCol::StepDown), "");
    // Row 2 asked for Auto and row 3 for Manual. Neither is left with a wavelength, so both fall
    // to Crystal, saved copy included.
    for (int r : {2, 3}) {
        EXPECT_EQ(m.F1Book3.text(r, TermCol::Cutoff), "Crystal") << r;
        EXPECT_EQ(b.text(r, BasicCol::SavedCutoff), "Crystal") << r;
    }
    // The stored blank is kept in F1Book1 but becomes empty in F1Book2, so code that asks for a
    // missing chip has to expect both.
    EXPECT_EQ(b.text(3, BasicCol::MonitorChip), " ");
    EXPECT_EQ(m.F1Book2.text(3, ChipCol::Chip), "");
}

TEST_F(RunSheetReaderTest, RefusalsComeBeforeTheRebuild)
{
    writeDesign("ABC", {{"A", 100.0}, {"B", 200.0}, {"C", 50.0}});
    writeDesign("Odd", {{"A", 10.0}, {"X", 10.0}});
    writeDesign("Empty", {}, {"A"});
    const std::vector<RunSheetLayer> three(3, layer("Crystal"));
    const auto raw = [this](const std::string& name, std::size_t records) {
        const std::vector<std::uint8_t> bytes(records * kRunSheetRecordSize, 0);
        writeFileAtomically(rst(name), bytes);
    };
    raw("Long", 1001);
    raw("Short", 8);
    writeRunSheet("Tally", "ABC", three);
    {
        std::vector<std::uint8_t> bytes = readFileBytes(rst("Tally"));
        // Flipping one bit gives a tally that is sure to differ from the saved one, while the
        // length of the file stays right.
        bytes[8 * kRunSheetRecordSize + RunSheetOffset::RecordTally] ^= 1;
        writeFileAtomically(rst("Tally"), bytes);
    }
    writeRunSheet("NoDesign", "Gone", three);
    writeRunSheet("NoMachine", "ABC", three, "M9");
    writeRunSheet("Material", "Odd", three);
    writeRunSheet("EmptyDesign", "Empty", three);
    writeRunSheet("BadDesign", "Bad", three);
    // Starts from the bytes of the valid ABC, then inverts the first byte and cuts three from the
    // end. The run sheet naming Bad is already written, which is fine because the design is not
    // looked at before the loop below.
    std::vector<std::uint8_t> design = readFileBytes(designPath("ABC"));
    design[0] ^= 0xFF;
    design.resize(design.size() - 3);
    writeFileAtomically(designPath("Bad"), design);

    using Kind = RunSheetMessageKind;
    struct Case
    {
        std::string file;
        Kind kind;
        std::string message;
    };
    // The kind follows the cause: a damaged file or an empty design is an Error, a missing file a
    // Warning, and a material the machine lacks Information.
    const Case cases[] = {
        {"Long", Kind::Error, runSheetIncompatibleMessage("Long.rst")},
        {"Short", Kind::Error, runSheetIncompatibleMessage("Short.rst")},
        {"Tally", Kind::Error, runSheetIncompatibleMessage("Tally.rst")},
        {"NoDesign", Kind::Warning,
         "The Design file ' Gone ' that is needed to open the Run Sheet file has either changed the name, "
         "has "
         "been moved to a different location, or has been deleted. Operation Canceled."},
        {"NoMachine", Kind::Warning,
         "The Machine Configuration file ' M9 ' that is needed to open the Run Sheet file has either changed "
         "the name, has been moved to a different location, or has been deleted. Operation Canceled."},
        {"BadDesign", Kind::Error,
         "The Design file ' Bad.svu ' that the Stratavue program attempts to open is not compatible with "
         "required format. Operation Canceled."},
        {"Material", Kind::Information, materialNotInMachineMessage("X", "M1")},
        {"EmptyDesign", Kind::Error, designEmptyMessage("Empty")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        StoredRunSheet s;
        // The second stage runs only if the first had no objection, since it relies on what
        // reading put into s. openStoredRunSheet is not called here, so these refusals are reached
        // without a rebuild.
        std::optional<RunSheetOpenRefusal> refusal = readStoredRunSheet(rst(c.file), s);
        if (!refusal)
            refusal = checkRunSheetSources(s, m_folders);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind, c.kind);
        EXPECT_EQ(refusal->message, c.message);
    }
    // Reading leaves the files' permissions as they were.
    setReadOnly(rst("NoDesign"), true);
    StoredRunSheet s;
    // This sheet reads without refusal although its design is missing; that is found by the source
    // check, not by reading.
    EXPECT_FALSE(readStoredRunSheet(rst("NoDesign"), s));
    EXPECT_TRUE(isReadOnly(rst("NoDesign")));
    setReadOnly(rst("NoDesign"), false);
}

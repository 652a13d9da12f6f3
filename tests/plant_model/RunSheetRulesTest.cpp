/*
 * Edits a built run sheet the way a user would and checks the rules that answer each edit. The
 * pattern for typed values is to put the entry in its grid cell first, then call the rule with
 * that entry and the value it replaced. The rule keeps the entry, restores the old value or
 * empties the cell, and returns a message that is empty when there is nothing to report. One edit
 * can reach several grids of the shared model, so cells the user did not touch are compared too.
 * Steps within a test build on the model left by the steps before them, so their order matters.
 */
#include "plant/model/RunSheetRules.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A built run sheet of four layers: rows 1 = A, 2 = B, 3 = C, 4 = A (A n 2.0; C defined 300 to
// 850 nm), on machine M1 (monochromator 400 to 900 nm, chips W1 on BK7 and W2 on NARROW).
class RunSheetRulesTest : public RunSheetFixture
{
protected:
    // The design has to be written before built() is called, because the sheet is made from the
    // design of that name.
    RunSheetRulesTest() : m_materials(m_folders)
    {
        // The list runs opposite to the sheet rows: its last entry, A with 10 nm, becomes row 1
        // and its first, A with 40 nm, becomes row 4. The crystal sums further down rely on this:
        // with tooling 1.2 they are 10 x 1.2 = 12 and 40 x 1.2 = 48.
        writeDesign("Four", {{"A", 40.0}, {"C", 30.0}, {"B", 20.0}, {"A", 10.0}});
        m = built("Four");
    }

    // Returns the rule's verdict on a typed wavelength. The cell already holds the typed text when
    // the rule runs, so the earlier value has to be passed in; 0 means there was none.
    RunSheetRuleResult wavelength(int row, const std::string& typed, double previous)
    {
        m.F1Book1.setEntry(row, BasicCol::MonitorWavelength, typed);
        return enterMonitorWavelength(m, row, typed, previous, m_materials);
    }
    RunSheetRuleResult chip(int row, const std::string& name)
    {
        // Read before the next line overwrites the cell, since the rule needs the old name to put
        // it back on a refusal.
        const std::string old = m.F1Book1.text(row, BasicCol::MonitorChip);
        m.F1Book1.setText(row, BasicCol::MonitorChip, name);
        return changeMonitorChip(m, row, name, old, m_materials);
    }
    std::string text(const GridSheet& sheet, int row, int col) const { return sheet.text(row, col); }
    std::string cutoff(int row) const { return m.F1Book3.text(row, TermCol::Cutoff); }

    FolderMaterials m_materials;
    RunSheetModel m;
};

// Shared by the refusals for the monochromator, the layer material and the monitor chip; they
// differ only in what follows the wavelength.
const std::string kMonoHead = "The selected wavelength of ";

} // namespace

TEST_F(RunSheetRulesTest, WavelengthEntriesMeetEveryLimit)
{
    struct Case
    {
        const char* what;
        int row;
        std::string typed;
        // 0 stands for no earlier wavelength, in which case a refused entry leaves the cell empty
        // instead of restoring a value.
        double previous;
        std::string cell;    // column 7 afterwards
        std::string message; // "" = none
        std::string cutoff;  // Layer Termination column 9 afterwards
    };
    const std::string mono = " nm is not within the range of the optical monochromator. ";
    // Limits are inclusive: 900 passes and 900.1 does not. A restored value keeps its full digits
    // in the cell (612.345) while the message shows it rounded to one decimal (612.3).
    const Case cases[] = {
        {"monochromator maximum itself", 1, "900", 0, "900", "", "Auto"},
        {"0.1 nm beyond it, nothing before", 1, "900.1", 0, "",
         kMonoHead + "900.1" + mono + "Operation Canceled.", "Crystal"},
        {"0.1 nm beyond it over 550", 1, "900.1", 550, "550",
         kMonoHead + "900.1" + mono +
             "It will be replaced with the original wavelength of 550 nm. Operation Canceled.",
         "Auto"},
        {"below the monochromator, previous rounded", 1, "350", 612.345, "612.345",
         kMonoHead + "350" + mono +
             "It will be replaced with the original wavelength of 612.3 nm. Operation Canceled.",
         "Auto"},
        {"outside the material", 3, "860", 550, "550",
         kMonoHead +
             "860 nm is not within the wavelength range of the ' C ' material. It will be replaced with the "
             "original wavelength of 550 nm. Operation Canceled.",
         "Auto"},
        {"outside the material, nothing before", 3, "860", 0, "",
         kMonoHead + "860 nm is not within the wavelength range of the ' C ' material. Operation Canceled.",
         "Crystal"},
        {"0 removes the wavelength", 1, "0", 550, "", "", "Crystal"},
        {"-5 over 550 restores it silently", 1, "-5", 550, "550", "", "Auto"},
        {"-5 with nothing before", 1, "-5", 0, "", "", "Crystal"},
        {"unchanged", 1, "550", 550, "550", "", "Auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The layer as it stood: its previous wavelength with the step marks, or none.
        m.F1Book3.setText(c.row, TermCol::Cutoff, "Auto");
        // The step marks accompany a wavelength, so they are set only when the case starts with
        // one; the checks below then show whether the rule adds, keeps or removes them.
        m.F1Book1.setText(c.row, BasicCol::StepDown, c.previous != 0 ? "<" : "");
        m.F1Book1.setText(c.row, BasicCol::StepUp, c.previous != 0 ? ">" : "");
        const RunSheetRuleResult result = wavelength(c.row, c.typed, c.previous);
        EXPECT_EQ(text(m.F1Book1, c.row, BasicCol::MonitorWavelength), c.cell);
        EXPECT_EQ(result.message, c.message);
        // A refusal and a message go together here. The entry -5 is undone without a message, so
        // it does not count as refused.
        EXPECT_EQ(result.refused, !c.message.empty());
        // Every case starts from "Auto", so "Crystal" can only have been written by the rule. It
        // appears exactly where the layer ends up without a wavelength.
        EXPECT_EQ(cutoff(c.row), c.cutoff);
        const bool hasWavelength = !c.cell.empty();
        EXPECT_EQ(text(m.F1Book1, c.row, BasicCol::StepDown), hasWavelength ? "<" : "");
        EXPECT_EQ(text(m.F1Book1, c.row, BasicCol::StepUp), hasWavelength ? ">" : "");
    }

    // The medium's range failing alone still gives the monochromator message.
    m.F1Book1.setNumber(ParamRow::MediumLambdaMax, BasicCol::ParameterValue, 800);
    // 850 nm lies within the machine's 400 to 900 nm, and row 2 is B, so the upper limit of C
    // plays no part; the 800 nm just set for the medium is what the entry exceeds.
    EXPECT_EQ(wavelength(2, "850", 0).message, kMonoHead + "850" + mono + "Operation Canceled.");
}

TEST_F(RunSheetRulesTest, AcceptedWavelengthGivesTheQuarterWaveThickness)
{
    // A is n = 2.0 everywhere: 550 / (4 x 2.0) = 68.75 nm.
    const RunSheetRuleResult result = wavelength(1, "550", 0);
    EXPECT_FALSE(result.refused);
    EXPECT_DOUBLE_EQ(m.F1Book1.number(1, BasicCol::QuarterWaveThickness), 68.75);
    // These cells are filled by hand so that finding them empty below proves that removing the
    // wavelength cleared them, in three different grids.
    m.F1Book1.setText(1, BasicCol::Qwot, "1.2");
    m.F1Book3.setNumber(1, 3, 2);
    m.F1Book4.setNumber(1, 6, 5);
    // An entry of 0 over 550 removes the wavelength, and the values that depend on it must go as
    // well.
    wavelength(1, "0", 550);
    for (int col : {BasicCol::QuarterWaveThickness, BasicCol::Qwot})
        EXPECT_TRUE(m.F1Book1.isEmpty(1, col));
    EXPECT_TRUE(m.F1Book3.isEmpty(1, 3));
    EXPECT_TRUE(m.F1Book4.isEmpty(1, 6));
}

TEST(QuarterWave, TheIndexComesBackFromItsQuarterWavesThickness)
{
    EXPECT_DOUBLE_EQ(quarterWaveThickness(550.0, 2.0), 68.75);
    // The inverse solves the same relation for the index: 550 / (4 x 68.75) = 550 / 275 = 2.0.
    EXPECT_DOUBLE_EQ(indexOfQuarterWave(550.0, 68.75), 2.0);
    // The round trip is compared with a tolerance because these values, unlike the pair above, are
    // not exact in binary floating point.
    for (const double nm : {400.0, 632.8, 1550.0})
        for (const double n : {1.38, 1.4585, 2.35})
            EXPECT_NEAR(indexOfQuarterWave(nm, quarterWaveThickness(nm, n)), n, 1e-12)
                << nm << " nm, n " << n;
}

TEST_F(RunSheetRulesTest, ChipChangesCheckTheWavelengthsTheyCover)
{
    // Entered while no chip is set. It sits on row 2 on purpose, so that a chip placed on row 1
    // has to be checked against a wavelength further down.
    wavelength(2, "550", 0);
    ASSERT_FALSE(chip(1, "W1").refused);
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::Chip), "W1");
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::Substrate), "BK7");
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::Faces), "1");
    // A chip serves its own row and the rows after it up to the next chip, so W1 on row 1 of a
    // four-layer sheet counts 4.
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::LayersOnChip), "4");
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::ReflOrTrans), "R");
    // Row 4 has no chip entry of its own; the range of W1 is carried down to every layer it
    // covers.
    EXPECT_EQ(text(m.F1Book2, 4, ChipCol::LambdaMin), "350");
    EXPECT_EQ(text(m.F1Book2, 4, ChipCol::LambdaMax), "1100");

    // W2 (600 to 700 nm) cannot watch row 2's 550 nm: W1 comes back.
    const RunSheetRuleResult refused = chip(1, "W2");
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.message,
              "The Monitor Chip ' W2 ' is not defined at the selected wavelength of 550 nm. It "
              "will be replaced with the original Monitor Chip ' W1 '. Operation Canceled.");
    EXPECT_EQ(text(m.F1Book1, 1, BasicCol::MonitorChip), "W1");
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::Chip), "W1");

    // A chip the machine lacks is refused with a message naming the machine; W1 stays.
    const RunSheetRuleResult unknown = chip(1, "W9");
    EXPECT_TRUE(unknown.refused);
    EXPECT_EQ(unknown.message, "The Monitor Chip ' W9 ' is not an optical chip of the Machine configuration ' " +
                                   m.machineName +
                                   " '. It will be replaced with the original Monitor Chip ' W1 '. "
                                   "Operation Canceled.");
    EXPECT_EQ(text(m.F1Book1, 1, BasicCol::MonitorChip), "W1");
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::LayersOnChip), "4");
    // Row 2 had no chip of its own, so the message offers no replacement and the cell ends up
    // empty, although W1 from row 1 covers that layer.
    EXPECT_EQ(chip(2, "W9").message, "The Monitor Chip ' W9 ' is not an optical chip of the Machine "
                                     "configuration ' " + m.machineName + " '. Operation Canceled.");
    EXPECT_EQ(text(m.F1Book1, 2, BasicCol::MonitorChip), "");

    // Without an earlier chip the message names only the new one.
    EXPECT_EQ(chip(2, "W2").message,
              "The Monitor Chip ' W2 ' is not defined at the selected wavelength of 550 nm. "
              "Operation Canceled.");

    // W2 from row 3 on: W1 now covers rows 1 and 2; a wavelength on row 3 meets W2's substrate.
    ASSERT_FALSE(chip(3, "W2").refused);
    // The count of W1 drops from 4 to 2 although only row 3 was edited: a new chip also ends the
    // stretch of the one before it.
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::LayersOnChip), "2");
    EXPECT_EQ(text(m.F1Book2, 3, ChipCol::Faces), "2");
    EXPECT_EQ(text(m.F1Book2, 3, ChipCol::ReflOrTrans), "T");
    // Row 4 takes W2 from row 3. 550 nm suits the monochromator but lies outside the 600 to 700 nm
    // of W2, so here the chip is what refuses the wavelength.
    EXPECT_EQ(
        wavelength(4, "550", 0).message,
        kMonoHead +
            "550 nm is not within the wavelength range of the ' W2 ' Monitor Chip. Operation Canceled.");

    // Removing W2 hands rows 3 and 4 back to W1.
    ASSERT_FALSE(chip(3, " ").refused);
    EXPECT_EQ(text(m.F1Book2, 1, ChipCol::LayersOnChip), "4");
    EXPECT_EQ(text(m.F1Book2, 3, ChipCol::Chip), "");
    EXPECT_EQ(text(m.F1Book2, 3, ChipCol::LambdaMin), "350");
}

TEST_F(RunSheetRulesTest, RemovingRowOnesChipLeavesTheFollowingLayersOnCrystal)
{
    ASSERT_FALSE(chip(1, "W1").refused);
    // The same chip named again on row 4 starts a stretch of its own, so removing the entry on row
    // 1 must affect rows 1 to 3 only.
    ASSERT_FALSE(chip(4, "W1").refused);
    for (int r = 1; r <= 4; ++r)
        m.F1Book3.setText(r, TermCol::Cutoff, "Auto");
    ASSERT_FALSE(chip(1, "").refused);
    for (int r = 1; r <= 3; ++r) {
        // With no chip above them, these layers cannot be watched optically: their cutoff turns to
        // "Crystal" and their wavelength range is emptied.
        EXPECT_EQ(cutoff(r), "Crystal") << r;
        EXPECT_TRUE(m.F1Book2.isEmpty(r, ChipCol::LambdaMin)) << r;
    }
    EXPECT_EQ(cutoff(4), "Auto");
    EXPECT_EQ(text(m.F1Book2, 4, ChipCol::LambdaMin), "350");
}

TEST_F(RunSheetRulesTest, RangeMarksFollowTheMarkerTable)
{
    struct Case
    {
        // Equal values mean that a single row carries the one mark.
        int first, last; // marks before (0 = none)
        int click;
        int start, end;
    };
    // A click before the range runs from the click to the old first mark ({2, 3} and 1 give 1 to
    // 2). A click after it runs from the old last mark to the click ({1, 3} and 4 give 3 to 4). A
    // click inside moves the end ({1, 4} and 3 give 1 to 3), and a click on either end of a longer
    // range shrinks it to that row.
    const Case cases[] = {
        {2, 2, 1, 1, 2}, {2, 2, 4, 2, 4}, {2, 2, 2, 2, 2}, {2, 3, 1, 1, 2},
        {1, 4, 3, 1, 3}, {1, 3, 4, 3, 4}, {2, 4, 2, 2, 2}, {2, 4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "-" << c.last << " click " << c.click);
        for (int r = 1; r <= 4; ++r)
            m.F1Book1.setText(r, BasicCol::RangeMarker, r == c.first || r == c.last ? "*" : "");
        movePlotRangeMark(m, c.click);
        std::string marks;
        for (int r = 1; r <= 4; ++r)
            marks += m.F1Book1.text(r, BasicCol::RangeMarker).empty() ? "." : "*";
        std::string expected(4, '.');
        // Rows count from 1 and string positions from 0. When start and end are equal, both
        // assignments hit the same position and one star remains.
        expected[c.start - 1] = expected[c.end - 1] = '*';
        EXPECT_EQ(marks, expected);
        // For a click on a lone mark only the marks are compared; the stored range is not checked
        // in that case.
        if (c.first != c.last || c.click != c.first) {
            EXPECT_EQ(m.rangeStart, c.start);
            EXPECT_EQ(m.rangeEnd, c.end);
        }
    }
}

TEST_F(RunSheetRulesTest, TypedSourceValuesStayWithinTheirCounts)
{
    // Row 1 (A) uses source 1: 8 pockets, sweep count 4, IAD count 2.
    struct Case
    {
        int col;
        std::string entry;
        std::string message; // "" = accepted
    };
    // Pocket entries are limited to 1 to 8 for this source. A fraction such as 2.5 is accepted as
    // typed, while text that is not a plain number is refused. Sweep and IAD entries have messages
    // of their own.
    const Case cases[] = {
        {SourceCol::Pocket, "0", kRunSheetInvalidEntry},
        {SourceCol::Pocket, "9", kRunSheetInvalidEntry},
        {SourceCol::Pocket, "8", ""},
        {SourceCol::Pocket, "2.5", ""},
        {SourceCol::Pocket, "3$", kRunSheetInvalidEntry},
        {SourceCol::Sweep, "3", ""},
        {SourceCol::Sweep, "5", kSweepPatternMessage},
        {SourceCol::IADPower, "2", ""},
        {SourceCol::IADPower, "3", kIADPowerMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << " " << c.entry);
        // Sets the value that a refused entry must fall back to; it matches the previous value of
        // 1 passed to the rule.
        m.F1Book6.setNumber(1, c.col, 1);
        m.F1Book6.setEntry(1, c.col, c.entry);
        const RunSheetRuleResult result = checkSourceEntry(m, 1, c.col, c.entry, 1);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(m.F1Book6.text(1, c.col), c.message.empty() ? c.entry : "1");
    }
    // Row 2 (B, source 2) has no sweep outputs: only pattern 1.
    EXPECT_EQ(checkSourceEntry(m, 2, SourceCol::Sweep, "2", 1).message, kSweepPatternMessage);
    // A value typed below the layers is emptied.
    m.F1Book6.setNumber(6, SourceCol::Sweep, 3);
    // The design has four layers, so row 6 holds none. The entry is dropped without a message
    // instead of being tested against a source.
    EXPECT_EQ(checkSourceEntry(m, 6, SourceCol::Sweep, "3", 0).message, "");
    EXPECT_TRUE(m.F1Book6.isEmpty(6, SourceCol::Sweep));
}

TEST_F(RunSheetRulesTest, CoDepositionEntriesAreTestedOnlyWhereAMaterialIsRecorded)
{
    writeMonitorMaterial("A", {"B", "", "Th Xtal", "A"}, {0, 0, 0, 0}, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    // The fixture built its sheet before this material record existed, so the sheet is built again
    // to take up B as the second material of A.
    m = built("Four");
    ASSERT_EQ(text(m.F1Book7, 1, CoDepCol::Material), "B");
    ASSERT_EQ(text(m.F1Book7, 1, CoDepCol::Pockets), "4");

    // One more than the 4 pockets just confirmed for this row.
    m.F1Book7.setEntry(1, CoDepCol::Pocket, "5");
    EXPECT_EQ(checkCoDepositionEntry(m, 2, 1, CoDepCol::Pocket, "5", 1).message, kRunSheetInvalidEntry);
    EXPECT_EQ(text(m.F1Book7, 1, CoDepCol::Pocket), "1");
    m.F1Book7.setEntry(1, CoDepCol::Sweep, "2");
    EXPECT_EQ(checkCoDepositionEntry(m, 2, 1, CoDepCol::Sweep, "2", 1).message, kSweepPatternMessage);

    // Row 2 (B) has no second material: its typed pocket is not tested and goes.
    m.F1Book7.setEntry(2, CoDepCol::Pocket, "99");
    const RunSheetRuleResult result = checkCoDepositionEntry(m, 2, 2, CoDepCol::Pocket, "99", 0);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(m.F1Book7.isEmpty(2, CoDepCol::Pocket));
    // Emptying the cell on row 2 must leave the restored pocket on row 1 alone.
    EXPECT_EQ(text(m.F1Book7, 1, CoDepCol::Pocket), "1");
}

TEST_F(RunSheetRulesTest, MultiCrystalSumsRestartAtAChangedRow)
{
    // A co-deposited on sensors 3 (multi-crystal) and 4: rows 1 and 4 use sensor 3 ("6").
    writeMonitorMaterial("A", {"B", "", "Th Xtal", "A"}, {0, 0, 0, 0}, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    m = built("Four");
    ASSERT_EQ(text(m.F1Book5, 1, 14), "6");
    ASSERT_EQ(text(m.F1Book5, 4, 14), "6");
    // Crystal thicknesses: rows 1 and 4 (A, tooling 1.2) 12 and 48.
    EXPECT_EQ(text(m.F1Book5, 4, 9), "60");

    // Marks a fresh crystal for row 4, which splits the sum of 60 into 12 for the old crystal and
    // 48 for the new one.
    toggleCrystalChange(m, 4);
    EXPECT_EQ(text(m.F1Book5, 4, CrystalCol::XtalChange), "Yes");
    EXPECT_EQ(m.F1Book5.cellStyle(4, CrystalCol::XtalChange), boldRedStyle());
    // The co-deposition grid shows the same flag, so a toggle has to keep both grids in step.
    EXPECT_EQ(text(m.F1Book7, 4, CoDepCol::XtalChange), "Yes");
    EXPECT_EQ(text(m.F1Book5, 3, 9), "12"); // the first crystal's sum ends before row 4
    EXPECT_EQ(text(m.F1Book5, 4, 9), "48"); // the new crystal starts at row 4

    toggleCrystalChange(m, 1); // row 1 to "Yes": nothing is written above it
    EXPECT_EQ(text(m.F1Book5, 4, 9), "48");
    // Both rows are switched back, so the sum runs through from row 1 again: the subtotal on row 3
    // disappears and row 4 returns to 12 + 48 = 60.
    toggleCrystalChange(m, 1);
    toggleCrystalChange(m, 4);
    EXPECT_EQ(text(m.F1Book5, 3, 9), "");
    EXPECT_EQ(text(m.F1Book5, 4, 9), "60");
    EXPECT_EQ(text(m.F1Book7, 4, CoDepCol::XtalChange), "No");

    // A layer without a crystal sensor is not toggled.
    m.F1Book5.clearCell(2, CrystalCol::Sensors);
    toggleCrystalChange(m, 2);
    EXPECT_EQ(text(m.F1Book5, 2, CrystalCol::XtalChange), "No");
}

TEST_F(RunSheetRulesTest, DefaultSettingsResetEveryLayer)
{
    writeMonitorMaterial("A", {"B", "", "Th Xtal", "A"}, {0, 0, 0, 0}, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    m = built("Four");
    // Leaves a "Yes" and a split sum behind, so that the reset has something to undo.
    toggleCrystalChange(m, 4);
    for (int r = 1; r <= 4; ++r)
        for (int col : {SourceCol::Pocket, SourceCol::Sweep, SourceCol::IADPower})
            m.F1Book6.setNumber(r, col, 2);
    // Only row 1 has a second material. The reset must bring this pocket back to 1 without writing
    // a 1 into rows that have none, which the last check of the test confirms on row 2.
    m.F1Book7.setNumber(1, CoDepCol::Pocket, 3);

    setAllCrystalChangesNo(m);
    setAllPocketsToOne(m);
    setAllSweepPatternsToOne(m);
    setAllIADPowersToOne(m);
    EXPECT_EQ(text(m.F1Book5, 4, CrystalCol::XtalChange), "No");
    EXPECT_EQ(text(m.F1Book7, 4, CoDepCol::XtalChange), "No");
    // Resetting the flags also recomputes the sums; otherwise the subtotal of 12 from the earlier
    // toggle would still stand on row 3.
    EXPECT_EQ(text(m.F1Book5, 3, 9), "");
    // Row 4 holds every sensor's total: sensor 3 and 4 measure A (12 + 48), sensor 4 also B and C.
    EXPECT_EQ(text(m.F1Book5, 4, 9), "60");
    for (int r = 1; r <= 4; ++r)
        for (int col : {SourceCol::Pocket, SourceCol::Sweep, SourceCol::IADPower})
            EXPECT_EQ(text(m.F1Book6, r, col), "1");
    EXPECT_EQ(text(m.F1Book7, 1, CoDepCol::Pocket), "1");
    EXPECT_TRUE(m.F1Book7.isEmpty(2, CoDepCol::Pocket));
}

TEST(RunSheetBandFill, BandsAccentsAndTheRangeColumn)
{
    struct Case
    {
        int grid, row, col, maxRow;
        // No value means the cell gets no band colour at all, which is different from the white of
        // an odd row.
        std::optional<unsigned> fill;
    };
    // Odd rows are white and even rows coloured, with some columns accented or left out. The
    // choice depends on the grid: on row 2, column 6 has no fill in grid 1, the band colour in
    // grid 4 and an accent in grid 5. The last row is skipped when it is odd (25 of 25) but filled
    // when it is even (26 of 26).
    const Case cases[] = {
        {1, 1, 1, 25, 0xFFFFFFu},  {1, 2, 1, 25, 0xA3D0C4u},  {1, 2, 4, 25, 0xDCDCFFu}, {1, 2, 7, 25, 0xDCDCFFu},
        {1, 2, 5, 25, 0x8080FFu},  {1, 1, 5, 25, 0xFFFFFFu},  {1, 2, 2, 25, std::nullopt},
        {1, 2, 6, 25, std::nullopt}, {1, 2, 12, 25, std::nullopt},
        {1, 25, 1, 25, std::nullopt}, // an odd last row stays unformatted
        {1, 26, 1, 26, 0xA3D0C4u},  {3, 2, 9, 25, 0xDCDCFFu},  {4, 2, 5, 25, 0xDCDCFFu}, {4, 2, 6, 25, 0xA3D0C4u},
        {5, 2, 6, 25, 0xDCDCFFu},  {5, 2, 11, 25, std::nullopt}, {6, 2, 11, 25, 0xDCDCFFu},
        {7, 2, 3, 25, 0xDCDCFFu},  {8, 4, 8, 25, 0xA3D0C4u},  {2, 2, 1, 25, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runSheetBandFill(c.grid, c.row, c.col, c.maxRow), c.fill)
            << c.grid << " " << c.row << " " << c.col;
}

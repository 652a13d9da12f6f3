#include "monitor/model/run/MonitorLoadChecks.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kTail = "Deposition Monitor will close the selected Run Sheet. Operation Canceled.";

// A six-layer run sheet on M1 (monochromator 400 to 900 nm, medium AIR 200 to 2000 nm); rows 1 to
// 6 read C, A, B, C, A, B (C: 300 to 850 nm; chips W1 on BK7 350 to 1100 nm, W2 on NARROW 600 to
// 700 nm).
class MonitorLoadChecksTest : public RunSheetFixture
{
protected:
    MonitorLoadChecksTest()
    {
        writeDesign("SIX", {{"B", 90}, {"A", 80}, {"C", 70}, {"B", 60}, {"A", 50}, {"C", 40}});
        m = built("SIX");
    }

    void setChip(int row, const std::string& chip) { m.F1Book1.setText(row, BasicCol::MonitorChip, chip); }
    void setWavelength(int row, double nm) { m.F1Book1.setNumber(row, BasicCol::MonitorWavelength, nm); }
    MonitorCheckResult chip(int row) { return CheckMonitorChip(m, row, materials); }
    MonitorCheckResult wavelength(int row) { return CheckMonitorWavelength(m, row, materials); }

    RunSheetModel m;
    FolderMaterials materials{m_folders};
};

} // namespace

TEST_F(MonitorLoadChecksTest, WavelengthLimitsAreInclusive)
{
    struct Case
    {
        int row;
        double nm;
        std::string text; // as the cell shows it
        std::string failure;
    };
    const std::string mono = "The selected wavelength of %s nm is not within the range of the optical "
                             "monochromator. ";
    const auto messageOf = [](const std::string& pattern, const std::string& text) {
        std::string s = pattern;
        return s.replace(s.find("%s"), 2, text) + kTail;
    };
    const std::string materialC =
        "The selected wavelength of %s nm is not within the wavelength range of the "
        "' C ' material. ";
    const std::string chipW2 = "The selected wavelength of %s nm is not within the wavelength range of the "
                               "' W2 ' Monitor Chip. ";
    setChip(5, "W2"); // rows 5 and 6 on NARROW
    ASSERT_TRUE(chip(5).passed);
    for (const Case& c :
         {Case{2, 900.0, "900", ""}, Case{2, 900.001, "900.001", mono}, Case{2, 400.0, "400", ""},
          Case{2, 399.999, "399.999", mono}, Case{1, 850.0, "850", ""},
          Case{1, 850.001, "850.001", materialC}, Case{6, 700.0, "700", ""},
          Case{6, 700.001, "700.001", chipW2}, Case{6, 600.0, "600", ""}, Case{6, 599.9, "599.9", chipW2}}) {
        setWavelength(c.row, c.nm);
        m.F1Book1.clearCell(c.row, BasicCol::QuarterWaveThickness);
        const MonitorCheckResult result = wavelength(c.row);
        EXPECT_EQ(result.passed, c.failure.empty()) << c.text;
        if (c.failure.empty())
            EXPECT_FALSE(m.F1Book1.text(c.row, BasicCol::QuarterWaveThickness).empty()) << c.text;
        else {
            EXPECT_EQ(result.message, messageOf(c.failure, c.text));
            EXPECT_TRUE(m.F1Book1.text(c.row, BasicCol::QuarterWaveThickness).empty()) << c.text;
        }
    }
}

TEST_F(MonitorLoadChecksTest, QuarterWaveThicknessOnlyWithAWavelength)
{
    // Row 2 is A (n 2.0): 550 / (4 x 2.0) = 68.75 nm; the prediction cells are emptied.
    m.F1Book1.setText(2, BasicCol::Qwot, "1.000");
    setWavelength(2, 550.0);
    EXPECT_TRUE(wavelength(2).passed);
    EXPECT_DOUBLE_EQ(m.F1Book1.number(2, BasicCol::QuarterWaveThickness), 68.75);
    EXPECT_TRUE(m.F1Book1.text(2, BasicCol::Qwot).empty());

    // No wavelength (empty or 0): nothing is checked or written.
    m.F1Book1.setNumber(3, BasicCol::MonitorWavelength, 0.0);
    for (int row : {3, 4}) {
        EXPECT_TRUE(wavelength(row).passed);
        EXPECT_TRUE(m.F1Book1.text(row, BasicCol::QuarterWaveThickness).empty());
    }
}

TEST_F(MonitorLoadChecksTest, ChipGroupsFillTheChipTable)
{
    // Chips on rows 1 and 4; a single blank on row 2 counts as no chip.
    setChip(1, "W1");
    setChip(2, " ");
    setChip(4, "W2");
    ASSERT_TRUE(chip(1).passed);
    ASSERT_TRUE(chip(4).passed);
    const GridSheet& t = m.F1Book2;
    EXPECT_EQ(t.text(1, ChipCol::Chip), "W1");
    EXPECT_EQ(t.text(1, ChipCol::Substrate), "BK7");
    EXPECT_EQ(t.text(1, ChipCol::Faces), "1"); // Polish/Ground
    EXPECT_EQ(t.text(1, ChipCol::ReflOrTrans), "R");
    EXPECT_EQ(t.number(1, ChipCol::LayersOnChip), 3.0); // the second chip cut the first group short
    EXPECT_EQ(t.text(4, ChipCol::Faces), "2");          // Polish/Polish
    EXPECT_EQ(t.text(4, ChipCol::ReflOrTrans), "T");
    EXPECT_EQ(t.number(4, ChipCol::LayersOnChip), 3.0);
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(t.number(r, ChipCol::LambdaMin), r < 4 ? 350.0 : 600.0) << r;
        EXPECT_EQ(t.number(r, ChipCol::LambdaMax), r < 4 ? 1100.0 : 700.0) << r;
    }
    EXPECT_TRUE(t.text(2, ChipCol::Chip).empty());
}

TEST_F(MonitorLoadChecksTest, ChipRefusals)
{
    // A name that is no chip of the machine is refused by name, not mapped to the last chip row.
    setChip(1, "W9");
    MonitorCheckResult result = chip(1);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.message,
              "The Monitor Chip ' W9 ' is not defined in the ' M1 ' Machine Configuration file. " +
                  std::string(kTail));
    EXPECT_TRUE(m.F1Book2.text(1, ChipCol::Chip).empty());

    // A wavelength of the group outside the substrate's range; nothing is written.
    setChip(1, "W2");
    setWavelength(3, 800.0);
    result = chip(1);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.message,
              "The Monitor Chip ' W2 ' is not defined at the selected wavelength of 800 nm. " +
                  std::string(kTail));
    EXPECT_TRUE(m.F1Book2.text(1, ChipCol::LambdaMin).empty());

    // A machine without chip rows has no chip to fall back on.
    m.F1Book1.setNumber(ParamRow::ChipRows, BasicCol::ParameterValue, 0);
    setChip(1, "W1");
    EXPECT_FALSE(chip(1).passed);
}

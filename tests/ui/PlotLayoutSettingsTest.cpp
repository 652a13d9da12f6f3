/*
 * Checks that layout settings are loaded from, saved to and reset in a settings file. Each test
 * works on its own writable copy of the shipped file: it changes records through SettingsFile,
 * writes them back, loads them into a PlotLayoutSettings and compares the two. Saves and resets go
 * through ApplyLayoutSelector, whose number picks both the item and the action, and the file is
 * then read again to see what reached the disk.
 */
#include "ui/PlotLayoutSettings.h"

#include "common/FileIo.h"
#include "common/SettingsFile.h"

#include "support/TestLibrary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace {

// A copy of the shipped settings file in a folder of the test's own.
class PlotLayoutSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        path = std::filesystem::path(m_dir.path().toStdString()) / "Stvuinf.svx";
        copyShippedSettings(path);
        // The tests rewrite the copy, so it must not stay read-only.
        setReadOnly(path, false);
    }
    SettingsFile file() const { return readSettingsFile(path); }

    // Deletes the folder and the copy in it when the fixture is destroyed after each test.
    QTemporaryDir m_dir;
    std::filesystem::path path;
};

TEST_F(PlotLayoutSettingsTest, LoadsItemsChartLookAndTraceDefaults)
{
    SettingsFile f = file();
    f.setInteger(21, 4);  // plot left margin, current
    f.setInteger(73, 0);  // inner bevel box "Lowered"
    f.setInteger(71, 9);  // a gradient direction out of range
    f.setInteger(92, 7);  // a trace style out of range
    f.setInteger(3, 345); // plot picture height, current
    writeSettingsFile(path, f);

    PlotLayoutSettings store;
    // Records 71 and 92 hold values out of range, which loading must skip. Setting 5 and 1
    // beforehand shows that the store keeps what it had instead of taking 9 and 7 or some default.
    store.current.gradientDirection = 5;
    store.PlotDefaultTraceStyle[2] = 1;
    LoadLayoutSettings(store, path);

    EXPECT_TRUE(store.loaded);
    EXPECT_EQ(store.plotLeftMargin(), 4);
    EXPECT_EQ(store.item(LayoutValue::LeftMargin, LayoutContext::Plot).panelValue, 4);
    EXPECT_EQ(store.pictureSize[0].height.editValue, 345);
    EXPECT_EQ(store.plotRightMargin(), f.integer(31));
    EXPECT_EQ(store.item(LayoutValue::BottomAxisFormat, LayoutContext::DepositionMonitor).editValue,
              f.integer(59));
    // The record holds the position in the box, 0, while the loaded look uses 1 for the same
    // choice, so the value is translated and not copied.
    EXPECT_EQ(store.current.bevelInner, 1);
    EXPECT_EQ(store.current.gradientDirection, 5);
    EXPECT_EQ(store.PlotDefaultTraceStyle[2], 1);
    EXPECT_EQ(store.current.color, static_cast<ColorRef>(f.integer(61)));
    EXPECT_EQ(store.TitleFontSpec, f.text(22));
    EXPECT_EQ(store.PlotDefaultLegendTitle[0], f.text(23));
    EXPECT_EQ(store.PlotDefaultShowLegend[8], f.flag(31));
    EXPECT_EQ(store.PlotDefaultTraceColor[1], f.text(33));
    EXPECT_EQ(store.PlotDefaultTraceWidth[8], f.integer(107));
}

TEST_F(PlotLayoutSettingsTest, AFreshProgramUsesTheDefaultTitleFont)
{
    PlotLayoutSettings store;
    LoadLayoutSettings(store, path);
    ASSERT_TRUE(store.loaded);
    EXPECT_EQ(store.TitleFontSpec, "[Arial], 10, [Bold], [clBlack]");
    EXPECT_TRUE(store.TitleFontDefault);
}

TEST_F(PlotLayoutSettingsTest, FailedTallyLoadsNothing)
{
    SettingsFile f = file();
    // A valid margin that differs from the default 3, so finding 3 after the failed load proves
    // that the record was not taken.
    f.setInteger(21, 5);
    // Changes the tally of the last record only; one mismatch is enough to refuse the whole file.
    f.setTally(f.recordCount() - 1, 1);
    writeSettingsFile(path, f);

    PlotLayoutSettings store;
    try {
        LoadLayoutSettings(store, path);
        FAIL() << "a mismatched tally was accepted";
    } catch (const SettingsFileError& e) {
        EXPECT_STREQ(e.what(), "The file 'Stvuinf.svx' that the Stratavue program attempts to open is not "
                               "compatible with required format. Operation Canceled.");
    }
    EXPECT_FALSE(store.loaded);
    EXPECT_EQ(store.plotLeftMargin(), 3); // the form default
    EXPECT_TRUE(store.TitleFontSpec.empty());
}

TEST_F(PlotLayoutSettingsTest, PlotValuesStayWithinTheirEditRanges)
{
    SettingsFile f = file();
    f.setInteger(21, INT_MAX); // plot left margin, 1..5
    f.setInteger(31, -7);      // plot right margin, 0..4
    f.setInteger(41, INT_MIN); // plot left axis decimals, 1..5
    f.setInteger(51, INT_MAX); // plot bottom axis decimals, 0..3
    writeSettingsFile(path, f);

    PlotLayoutSettings store;
    LoadLayoutSettings(store, path);
    // Values beyond a range go to its nearest end: INT_MAX becomes 5 in 1..5, and -7 becomes 0 in
    // 0..4.
    EXPECT_EQ(store.plotLeftMargin(), 5);
    EXPECT_EQ(store.plotRightMargin(), 0);
    EXPECT_EQ(store.plotLeftAxisDecimals(), 1);
    EXPECT_EQ(store.plotBottomAxisDecimals(), 3);
    // The item still holds the number from the file; the limit shows only in what plotLeftMargin()
    // returns.
    EXPECT_EQ(store.item(LayoutValue::LeftMargin, LayoutContext::Plot).panelValue, INT_MAX);
}

TEST_F(PlotLayoutSettingsTest, SaveAndResetRewriteOnlyTheirRecord)
{
    PlotLayoutSettings store;
    LoadLayoutSettings(store, path);
    const SettingsFile before = file();

    // Save of the plot left margin with the edit at 4.
    store.item(LayoutValue::LeftMargin, LayoutContext::Plot).editValue = 4;
    // Selector 12 saves the edit value to record 21 and must leave its neighbour, record 20,
    // alone.
    ApplyLayoutSelector(store, 12, path);
    SettingsFile after = file();
    EXPECT_EQ(after.integer(21), 4);
    EXPECT_EQ(after.integer(20), before.integer(20));
    EXPECT_EQ(store.item(LayoutValue::LeftMargin, LayoutContext::Plot).panelValue, 4);
    EXPECT_EQ(after.recordCount(), before.recordCount());
    EXPECT_TRUE(after.tallyCheckPasses());
    // Saving leaves the file read-only, which is why the test unlocks it before writing to it
    // directly.
    EXPECT_TRUE(isReadOnly(path));

    // Reset of the run-sheet right margin takes the default record, whatever the edit held.
    setReadOnly(path, false);
    // Makes the current record 8 while the edit holds 7, so neither can be mistaken for the
    // default in record 32 that selector 23 copies to record 33.
    after.setInteger(33, 8);
    writeSettingsFile(path, after);
    LayoutItem& item = store.item(LayoutValue::RightMargin, LayoutContext::RunSheet);
    item.editValue = 7;
    ApplyLayoutSelector(store, 23, path);
    const SettingsFile reset = file();
    EXPECT_EQ(reset.integer(33), reset.integer(32));
    EXPECT_EQ(item.editValue, reset.integer(32));
    EXPECT_EQ(item.panelValue, reset.integer(32));

    // Every other byte is as it was.
    SettingsFile expected = before;
    // Starts from the file before both actions and applies just their two results; the 8 written
    // in between must have left no trace.
    expected.setInteger(21, 4);
    expected.setInteger(33, reset.integer(32));
    EXPECT_EQ(reset.bytes(), expected.bytes());
}

TEST_F(PlotLayoutSettingsTest, SizeItemsRestoreBothRecords)
{
    SettingsFile f = file();
    f.setInteger(6, 111);
    f.setInteger(7, 222);
    writeSettingsFile(path, f);
    PlotLayoutSettings store;
    LoadLayoutSettings(store, path);
    // One selector restores a pair: record 4 goes to 6 and record 5 to 7, replacing 111 and 222.
    ApplyLayoutSelector(store, 3, path); // run sheet: restore default values
    const SettingsFile back = file();
    EXPECT_EQ(back.integer(6), back.integer(4));
    EXPECT_EQ(back.integer(7), back.integer(5));
    EXPECT_EQ(store.pictureSize[1].width.editValue, back.integer(4));
    // A number that selects no action throws instead of being ignored.
    EXPECT_THROW(ApplyLayoutSelector(store, 51, path), std::out_of_range);
}

} // namespace

// The plot layout dialog opened from a plot window: loading the window's style rows, handing the
// edits back on OK or dropping them on Cancel, and the Save buttons writing the settings file.
#include "performance/TFrmPlotCh1.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/SettingsFile.h"
#include "core/vurazo/DesignState.h"
#include "performance/ColourCombo.h"
#include "ui/PlotChartLook.h"
#include "performance/TFrmPLOT.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/PublishedDesign.h"

#include "support/TestLibrary.h"

#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPushButton>
#include <QTabWidget>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

TEST(FontDescriptionTest, ReadsAndWritesBackWithFallbackPartByPart)
{
    TFrmPlotCh1 dialog;
    // The parsed default font gives the expected value for each part that cannot be read. The
    // written texts below count on it being Arial, 10, bold and black.
    const FontSpec def = parseFontDescription(PlotLayoutSettings().DefaultTitleFont);
    struct Case
    {
        const char* text;
        const char* name;
        int size;
        bool bold, italic, underline;
        // Red is in the lowest byte and blue in the highest, so clRed is 0x0000FF.
        ColorRef colour;
        // The text after reading and writing back. It can differ from the input: styles come out
        // with Bold before Italic, and an unreadable part is replaced by its default.
        const char* written;
        const char* style;
    };
    const Case cases[] = {
        {"[Arial], 10, [], [clBlack]", "Arial", 10, false, false, false, 0, "[Arial], 10, [], [clBlack]",
         "Regular"},
        {"[Arial], 10, [Italic|Bold], [clBlack]", "Arial", 10, true, true, false, 0,
         "[Arial], 10, [Bold|Italic], [clBlack]", "Bold|Italic"},
        {"[Courier New], 14, [Underline], [$00123456]", "Courier New", 14, false, false, true, 0x123456,
         "[Courier New], 14, [Underline], [$00123456]", "Underline"},
        // Malformed: a size that is no integer, an unknown colour, nothing at all.
        {"[Arial], big, [Italic], [clRed]", "Arial", def.size, false, true, false, 0x0000FF,
         "[Arial], 10, [Italic], [clRed]", "Italic"},
        {"[Arial], 12, [Bold], [clNoSuch]", "Arial", 12, true, false, false, def.colour,
         "[Arial], 12, [Bold], [clBlack]", "Bold"},
        {"", def.name.c_str(), def.size, def.bold, def.italic, def.underline, def.colour,
         "[Arial], 10, [Bold], [clBlack]", "Bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FontSpec font = dialog.FontFromDescription(c.text);
        EXPECT_EQ(font.name, c.name);
        EXPECT_EQ(font.size, c.size);
        EXPECT_EQ(font.bold, c.bold);
        EXPECT_EQ(font.italic, c.italic);
        EXPECT_EQ(font.underline, c.underline);
        EXPECT_EQ(font.colour, c.colour);
        // Writes the result into the dialog, the description into LayoutTitleFontSpec and the
        // style names into CTStyle, so both are read only after this call.
        dialog.FontToDescription(font);
        EXPECT_EQ(dialog.LayoutTitleFontSpec, c.written);
        EXPECT_EQ(dialog.CTStyle->text().toStdString(), c.style);
    }
    // A name with a comma cannot be read back; the rest still falls back without an error.
    EXPECT_EQ(dialog.FontFromDescription("[Arial, Narrow], 10, [], [clBlack]").size, def.size);
}

TEST(ChartLookTest, GradientRunsInEachCodedDirection)
{
    struct Case
    {
        int direction;
        QPointF start, stop; // linear gradients in the chart's unit square
    };
    // With y growing downwards, 0 runs top to bottom, 1 bottom to top, 2 left to right and 3 right
    // to left; 5 and 6 are the diagonals from the top left and bottom left corner. Code 4 is
    // radial and is checked apart from these.
    const Case cases[] = {{0, {0, 0}, {0, 1}}, {1, {0, 1}, {0, 0}}, {2, {0, 0}, {1, 0}},
                          {3, {1, 0}, {0, 0}}, {5, {0, 0}, {1, 1}}, {6, {0, 1}, {1, 0}}};
    ChartLook look;
    look.gradientVisible = true;
    for (const Case& c : cases) {
        look.gradientDirection = c.direction;
        const QBrush brush = chartPanelBrush(look);
        ASSERT_NE(brush.gradient(), nullptr);
        // The type has to be certain before the cast below, because static_cast does not check it.
        ASSERT_EQ(brush.gradient()->type(), QGradient::LinearGradient) << c.direction;
        const auto* g = static_cast<const QLinearGradient*>(brush.gradient());
        EXPECT_EQ(g->start(), c.start) << c.direction;
        EXPECT_EQ(g->finalStop(), c.stop) << c.direction;
    }
    look.gradientDirection = 4;
    ASSERT_NE(chartPanelBrush(look).gradient(), nullptr);
    EXPECT_EQ(chartPanelBrush(look).gradient()->type(), QGradient::RadialGradient);
    // With the gradient off, the plain colour must win even though a direction is still set.
    look.gradientVisible = false;
    look.color = 0x0000FF;
    EXPECT_EQ(chartPanelBrush(look).color(), QColor(255, 0, 0));
}

// A plot window with the shipped settings, and a dialog of the test's own.
class PlotLayoutDialogTest : public testing::Test
{
protected:
    // The order matters: the data folders must be set before the settings path is asked for, and
    // the settings loaded before the plot window is created. The design state and the layout store
    // are shared by the whole program, so both are reset first to drop what an earlier test left.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        settings = m_folders.SettingsFolder + "Stvuinf.svx";
        copyShippedSettings(settings);
        setDataFolders(m_folders);
        ASSERT_EQ(settingsFilePath(), settings);
        resetDesignState(designState());
        plotLayoutSettings() = PlotLayoutSettings();
        LoadLayoutSettings(plotLayoutSettings(), settings);
        plot = std::make_unique<TFrmPLOT>(QStringLiteral("Design1"));
        opener = plotWindowOpener(*plot);
        dialog = std::make_unique<TFrmPlotCh1>();
    }
    void TearDown() override
    {
        // Taken down in reverse order of creation. The dialog was given a plain pointer to the
        // opener, and the opener was made from the plot window, so neither may outlive what it
        // refers to.
        dialog.reset();
        opener.reset();
        plot.reset();
        // The temporary folder goes away with the fixture, so the program must no longer point to
        // it.
        setDataFolders(DataFolders{});
    }
    // Snapshot values the dialog reads: side count and polarization code.
    void snapshot(int sides, int polarization)
    {
        plot->F1Book3.setNumber(13, 1, sides);
        plot->F1Book3.setNumber(24, 1, polarization);
    }
    // The dialog loads the window's rows at this moment, so a test fills the snapshot and style
    // rows first. Opening again loads them anew.
    void open() { dialog->activate(opener.get()); }

    QTemporaryDir m_dir;
    DataFolders m_folders;
    std::filesystem::path settings;
    std::unique_ptr<TFrmPLOT> plot;
    std::unique_ptr<PlotLayoutOpener> opener;
    std::unique_ptr<TFrmPlotCh1> dialog;
};

TEST_F(PlotLayoutDialogTest, ShowTraceBoxesFollowSidesAndPolarization)
{
    struct Case
    {
        int sides, polarization;
        const char* checked; // families 1..9
        const char* enabled;
    };
    // Families 1 to 3 follow rows 52 to 54, and 4 to 6 follow rows 55 to 57, as far as the
    // polarization uses them. With two sides these can be changed, while 7 to 9 are checked and
    // locked. With one side the first group is checked and locked and the others stay off.
    const Case cases[] = {
        {2, 1, "100000100", "100100000"}, // two-sided S: row 52 "Yes", row 55 "No"
        {1, 3, "110000000", "000000000"}, // one-sided S and P
        {2, 4, "111000111", "111111000"}, // two-sided, all three
    };
    plot->F1B4.setText(52, 1, "Yes");
    plot->F1B4.setText(53, 1, "Yes");
    plot->F1B4.setText(54, 1, "Yes");
    plot->F1B4.setText(55, 1, "No");
    plot->F1B4.setText(56, 1, "No");
    plot->F1B4.setText(57, 1, "No");
    // One dialog serves all three cases, so each activation must also clear boxes that the case
    // before had checked or enabled.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sides << " sides, polarization " << c.polarization);
        snapshot(c.sides, c.polarization);
        open();
        std::string checked, enabled;
        for (int f = 0; f < kTraceFamilies; ++f) {
            checked += dialog->showTrace[f]->isChecked() ? '1' : '0';
            enabled += dialog->showTrace[f]->isEnabled() ? '1' : '0';
        }
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(PlotLayoutDialogTest, OkHandsTheChartLookAndRowsBack)
{
    snapshot(1, 1);
    // "No" in row 4 means that the title does not use the default font, so the font in row 5
    // applies and ChangeFont is enabled.
    plot->F1B4.setText(4, 1, "No");
    plot->F1B4.setText(5, 1, "[Courier New], 12, [], [clRed]");
    open();
    EXPECT_EQ(dialog->LayoutTitleFontSpec, "[Courier New], 12, [], [clRed]");
    EXPECT_TRUE(dialog->ChangeFont->isEnabled());
    dialog->DefTitleFont->click(); // checked: the default title font
    EXPECT_FALSE(dialog->ChangeFont->isEnabled());
    dialog->CheckBox1->setChecked(true);
    dialog->ComboBox3->setCurrentText("Left Right");
    dialog->RVCC3->setColour(0x0000FF); // red
    dialog->RVCC4->setColour(0xFF0000); // blue
    dialog->ComboBox1->setCurrentText("None");
    dialog->ComboBox2->setCurrentText("Lowered");
    dialog->legendTitle[1]->setText("P first");
    // The width list starts at 1, so index 3 is stored as width 4. The style is stored as its bare
    // index, 2.
    dialog->traceWidth[1]->setCurrentIndex(3);
    dialog->traceStyle[1]->setCurrentIndex(2);
    dialog->traceColour[1]->setColour(0x008000);
    dialog->BitBtn1->click();

    const ChartLook& look = plotLayoutSettings().current;
    EXPECT_TRUE(look.gradientVisible);
    // "Left Right" is code 2, which the chart's brush below shows as a line from (0, 0) to (1, 0).
    EXPECT_EQ(look.gradientDirection, 2);
    EXPECT_EQ(look.bevelInner, 0);
    EXPECT_EQ(look.bevelOuter, 1);
    // OK has to reach the open chart as well as the stored look.
    const QBrush brush = plot->chart()->backgroundBrush();
    ASSERT_NE(brush.gradient(), nullptr);
    ASSERT_EQ(brush.gradient()->type(), QGradient::LinearGradient);
    const auto* g = static_cast<const QLinearGradient*>(brush.gradient());
    EXPECT_EQ(g->start(), QPointF(0, 0));
    EXPECT_EQ(g->finalStop(), QPointF(1, 0));
    // The first stop carries the colour of RVCC3, the start of the gradient.
    EXPECT_EQ(g->stops().front().second, QColor(255, 0, 0));

    EXPECT_EQ(plot->F1B4.text(4, 1), "Yes");
    // Choosing the default font changes only the switch in row 4. The window's own font stays in
    // row 5 and is there again when the switch is turned off.
    EXPECT_EQ(plot->F1B4.text(5, 1), "[Courier New], 12, [], [clRed]");
    // Index 1 is the second family, and each property has a block of nine rows. Titles start at
    // row 7, colours at 25, styles at 34 and widths at 43, which gives rows 8, 26, 35 and 44.
    EXPECT_EQ(plot->F1B4.text(8, 1), "P first");
    EXPECT_EQ(plot->F1B4.text(26, 1), "clGreen");
    EXPECT_EQ(plot->F1B4.text(35, 1), "2");
    EXPECT_EQ(plot->F1B4.text(44, 1), "4");
    EXPECT_EQ(plot->F1B4.text(52, 1), "Yes"); // S on the first side, as the dialog showed it
    // A one-sided S design leaves the second family unchecked.
    EXPECT_EQ(plot->F1B4.text(53, 1), "No");
}

TEST_F(PlotLayoutDialogTest, CancelDropsEditsAndRestoresTheChartLook)
{
    snapshot(1, 3);
    // This and the next line take copies, so later edits cannot change the values they are
    // compared with.
    const GridSheet before = plot->F1B4;
    const ChartLook lookBefore = plotLayoutSettings().current;
    open();
    const QString oldTitle = dialog->legendTitle[0]->text();
    ASSERT_EQ(oldTitle.toStdString(), before.text(7, 1));
    dialog->legendTitle[0]->setText("changed");
    dialog->RestoreClick();
    // Moves on by one entry and wraps from 3 to 0, so the choice differs from the one loaded.
    dialog->ComboBox1->setCurrentIndex((dialog->ComboBox1->currentIndex() + 1) % 4);
    dialog->BitBtn2->click();

    // Cancel must also put the old texts back into the dialog's own fields.
    EXPECT_EQ(dialog->legendTitle[0]->text(), oldTitle);
    EXPECT_EQ(dialog->legendTitle[4]->text().toStdString(), before.text(11, 1));
    for (int r = 1; r <= StyleRows::kLastRow; ++r)
        EXPECT_EQ(plot->F1B4.text(r, 1), before.text(r, 1)) << "row " << r;
    EXPECT_EQ(plotLayoutSettings().current.bevelInner, lookBefore.bevelInner);
    EXPECT_TRUE(dialog->PlotLayoutLoaded);
}

TEST_F(PlotLayoutDialogTest, SizePageItemsSaveAndResetInTheSettingsFile)
{
    RecordingMessageResponder messages;
    // Read before the first Save, because the default records and tallies are compared with it at
    // the end.
    const SettingsFile original = readSettingsFile(settings);
    open();
    // Plot, left margin: Save with 4 (selector 12, current record 21).
    dialog->valueEdit[0][0]->setValue(4);
    // Selectors count from 1 and the array from 0, so selector 12 is button 11.
    dialog->itemButton[11]->click();
    // Run Sheet, right margin: Save 8 then Reset (selectors 24 and 23, records 32 / 33).
    dialog->valueEdit[1][1]->setValue(8);
    dialog->itemButton[23]->click();
    // Read here because the Reset that follows overwrites the same record; afterwards a Save that
    // wrote nothing could not be noticed.
    EXPECT_EQ(readSettingsFile(settings).integer(33), 8);
    dialog->itemButton[22]->click();
    EXPECT_TRUE(messages.texts().empty());

    const SettingsFile after = readSettingsFile(settings);
    EXPECT_EQ(after.integer(21), 4);
    // Reset copies the default in record 32 over the current value in record 33.
    EXPECT_EQ(after.integer(33), original.integer(32));
    EXPECT_EQ(dialog->valueEdit[1][1]->value(), original.integer(32));
    EXPECT_EQ(dialog->valuePanel[0][0]->text(), "4");
    // Saving replaces records in place: their number stays the same and the tally still matches
    // the contents.
    EXPECT_EQ(after.recordCount(), original.recordCount());
    EXPECT_TRUE(after.tallyCheckPasses());
    EXPECT_EQ(after.tally(after.recordCount() - 1), original.tally(original.recordCount() - 1));
    EXPECT_EQ(plotLayoutSettings().plotLeftMargin(), 4);

    // A new store filled from the file stands for the next program start and shows that the value
    // does not live only in memory.
    PlotLayoutSettings restarted;
    LoadLayoutSettings(restarted, settings);
    EXPECT_EQ(restarted.plotLeftMargin(), 4);
}

TEST_F(PlotLayoutDialogTest, UnwritableSettingsShowAnErrorAndKeepTheStore)
{
    open();
    const int margin = plotLayoutSettings().plotLeftMargin();
    const std::string legend = plotLayoutSettings().PlotDefaultLegendTitle[0];
    const std::string font = plotLayoutSettings().TitleFontSpec;
    // Windows refuses to delete a read-only file, so the flag is cleared first.
    setReadOnly(settings, false);
    std::filesystem::remove(settings);
    // The first round has no file at all, the second a folder with its name. Save must fail both
    // times and must not create a new file in the first.
    for (bool folderInItsPlace : {false, true}) {
        SCOPED_TRACE(folderInItsPlace ? "a folder in its place" : "missing");
        if (folderInItsPlace)
            std::filesystem::create_directory(settings);
        // A new recorder for each round, so three messages mean one from each Save button.
        RecordingMessageResponder messages;
        // The new value has to differ from the stored margin, or an unchanged store would prove
        // nothing.
        dialog->valueEdit[0][0]->setValue(margin == 5 ? 4 : 5);
        dialog->itemButton[11]->click();
        dialog->legendTitle[0]->setText("unsaved");
        dialog->SaveLegend->click();
        dialog->DefTitleFont->setChecked(false);
        // Puts another font into the dialog directly, so that no font selection window has to
        // open.
        dialog->FontToDescription(dialog->FontFromDescription("[Courier New], 9, [], [clBlack]"));
        dialog->SaveFont->click();
        EXPECT_EQ(messages.texts().size(), 3u);
        EXPECT_EQ(plotLayoutSettings().plotLeftMargin(), margin);
        // The value shown beside the edit field must not run ahead of the file either.
        EXPECT_EQ(plotLayoutSettings().item(LayoutValue::LeftMargin, LayoutContext::Plot).panelValue, margin);
        EXPECT_EQ(plotLayoutSettings().PlotDefaultLegendTitle[0], legend);
        EXPECT_EQ(plotLayoutSettings().TitleFontSpec, font);
    }
}

TEST_F(PlotLayoutDialogTest, SaveButtonsStoreDefaultsForNewWindows)
{
    open();
    dialog->RVCC1->setColour(0x00FFFF);
    // The list starts at width 1, so index 4 is stored as 5.
    dialog->ComboBox4->setCurrentIndex(4);
    dialog->SaveValues->click();
    EXPECT_NE(plotLayoutSettings().current.color, 0x00FFFFu); // the variables change only on OK
    // The leading space belongs to the title and must survive writing and reading.
    dialog->legendTitle[2]->setText(" mean");
    dialog->showLegend[2]->setChecked(false);
    dialog->SaveLegend->click();
    // Blue in the highest byte at half strength is navy, and the file keeps it by its name,
    // clNavy.
    dialog->traceColour[2]->setColour(0x800000);
    dialog->traceWidth[2]->setCurrentIndex(2);
    dialog->SaveSpectralTrace->click();

    PlotLayoutSettings restarted;
    LoadLayoutSettings(restarted, settings);
    EXPECT_EQ(restarted.current.color, 0x00FFFFu);
    EXPECT_EQ(restarted.current.bevelWidth, 5);
    EXPECT_EQ(restarted.PlotDefaultLegendTitle[2], " mean");
    EXPECT_FALSE(restarted.PlotDefaultShowLegend[2]);
    EXPECT_EQ(restarted.PlotDefaultTraceColor[2], "clNavy");
    EXPECT_EQ(restarted.PlotDefaultTraceWidth[2], 3);
    // Legend defaults take effect in the running store at Save, unlike the chart colour above,
    // which waits for OK.
    EXPECT_EQ(plotLayoutSettings().PlotDefaultLegendTitle[2], " mean");
    EXPECT_TRUE(readSettingsFile(settings).tallyCheckPasses());
}

TEST_F(PlotLayoutDialogTest, EveryPageFitsTheDialog)
{
    snapshot(2, 4);
    open();
    // The widgets get their final places and sizes only when the dialog is shown, so measuring has
    // to wait for this.
    dialog->show();
    EXPECT_EQ(dialog->size(), QSize(532, 414));
    auto checkPage = [](QWidget* page, const QString& name) {
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Hidden widgets are left out, and so are tab bars and the inner parts of combo and
            // spin boxes, which their owner lays out by its own rules.
            if (!w->isVisibleTo(page) || w->inherits("QTabBar") || w->parentWidget()->inherits("QComboBox") ||
                w->parentWidget()->inherits("QAbstractSpinBox"))
                continue;
            // The position is mapped to the page, since a widget's own coordinates are relative to
            // its direct parent, such as a group box.
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            EXPECT_TRUE(page->rect().contains(r))
                << name.toStdString() << ": " << w->metaObject()->className();
            // A widget lower than its minimum hint would cut off its text even when it lies inside
            // the page.
            EXPECT_GE(w->height(), w->minimumSizeHint().height())
                << name.toStdString() << ": " << w->metaObject()->className();
        }
    };
    for (int p = 0; p < dialog->PageControl1->count(); ++p) {
        dialog->PageControl1->setCurrentIndex(p);
        // Runs the layout work that the page change has queued; without it the old sizes could be
        // measured.
        QApplication::processEvents();
        // One page is itself a tab control. Its inner pages are opened and checked one by one,
        // because only the current one is visible.
        if (QWidget* page = dialog->PageControl1->widget(p); page != dialog->PageControl2) {
            checkPage(page, dialog->PageControl1->tabText(p));
            continue;
        }
        for (int q = 0; q < dialog->PageControl2->count(); ++q) {
            dialog->PageControl2->setCurrentIndex(q);
            QApplication::processEvents();
            checkPage(dialog->PageControl2->widget(q), dialog->PageControl2->tabText(q));
        }
    }
}

} // namespace

/*
 * Exercises the machine configuration window, from typing a configuration to saving, reopening and
 * deleting it and viewing its pictures. Many steps call the window's handlers directly; the
 * MachineManagerOnDesktop tests send real mouse and key events and are skipped when the window
 * gets no focus. Questions are answered ahead of time, message boxes through the responder's queue
 * and the other dialogs through static hooks. Hooks, data folders and table aliases are
 * process-wide, so the fixture sets them before it builds the window and resets them after
 * destroying it.
 */
#include "plant/TFrmMAC.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/RunSheetFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/TableDatabase.h"
#include "plant/MachineImageFrame.h"
#include "plant/TFrmMsg2.h"
#include "plant/TFrmMsg4.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"

#include "support/DesktopClicks.h"
#include "support/DesktopKeys.h"
#include "support/EventLoopStretch.h"
#include "support/ManyScanJpeg.h"
#include "support/ProgramFolderCopy.h"
#include "support/RefusedCellEntry.h"
#include "support/WindowClicks.h"
#include "support/EditorReading.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleHints>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Encodes a plain picture in memory. JPEG is lossy, so the tests compare file bytes, sizes and
// names and do not look for the exact colour given here.
std::vector<std::uint8_t> jpegBytes(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return {bytes.begin(), bytes.end()};
}

// A window over a private copy of the program folder; dialogs answered by the test.
class TFrmMACTest : public testing::Test
{
protected:
    // The window is built last, so that the folders, the table alias and the dialog hooks are in
    // place when its constructor runs. A test whose files have to appear in the window's lists
    // writes them and then builds a second window.
    TFrmMACTest()
    {
        m_previous = dataFolders();
        setDataFolders(deriveDataFolders(m_program.root().toStdString()));
        m_folders = dataFolders();
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, m_folders.DBaseFolder);
        // The hooks read m_colour and m_picture when they are called, so a test sets the answer
        // just before the click that opens the dialog.
        TFrmMAC::chooseColour = [this](QWidget*, const QColor&) { return m_colour; };
        TFrmMAC::choosePicture = [this](QWidget*, const QString&, const QString&, const QString&) {
            return m_picture;
        };
        window = std::make_unique<TFrmMAC>();
    }
    // The window goes first, while its folders and hooks still exist. The hooks are then cleared
    // because they are static and some capture this fixture or a test's local variables, which
    // would dangle in the next test.
    ~TFrmMACTest() override
    {
        window.reset();
        TFrmMAC::chooseColour = nullptr;
        TFrmMAC::choosePicture = nullptr;
        TFrmMsg2::modalHook = nullptr;
        TFrmMsg4::modalHook = nullptr;
        TFrmMsg4::moveToTrash = nullptr;
        clearTableAliases();
        setDataFolders(m_previous);
    }

    // Reached through the current window on each call, so it stays right after a test replaces the
    // window. Entries made with the model's enterText pass the cell rules and may be refused with
    // a message; writing to the sheet itself skips them.
    GridSheetModel& sources() { return *window->F1Book2->model(); }
    GridSheetModel& chips() { return *window->F1Book3->model(); }
    // Clicks a material cell, which opens its list, and picks a material from it.
    void pickMaterial(int row, const QString& material)
    {
        // The list opened by the click is closed before the value goes in through the model, so
        // that no open editor holds another value for the same cell.
        window->F1Book2Click(row, SourceColumn::Material);
        window->endGridEditing();
        sources().enterText(row, SourceColumn::Material, material);
    }

    // New, named, with two sources (the second coloured blue) and one chip, as a user enters them.
    void enterTwoSourcesOneChip(const QString& name)
    {
        window->ToolButton31Click();
        window->JvEdit1->setText(name);
        sources().enterText(1, 1, "Gun 1");
        pickMaterial(1, "SiO2");
        sources().enterText(1, 4, "1.1");
        sources().enterText(1, 5, "0.9");
        window->F1Book2Click(2, 1);
        sources().enterText(2, 1, "Gun 2");
        pickMaterial(2, "HfO2");
        // Has to be set before the double click on the colour cell, whose handler asks the
        // chooseColour hook.
        m_colour = QColor(0, 0, 255);
        window->F1Book2DblClick(2, 3);
        sources().enterText(2, 4, "1");
        sources().enterText(2, 5, "1");
        // The key-up handler adds an empty row below a complete last one, so two sources end as
        // three rows and one chip as two.
        window->F1Book2KeyUp();
        window->F1Book3Click(1, 1);
        chips().enterText(1, 1, "W1");
        chips().enterText(1, 2, "AIR");
        chips().enterText(1, 3, "Polish/Ground");
        chips().enterText(1, 4, "Reflection");
        window->F1Book3KeyUp();
    }

    // The same values as enterTwoSourcesOneChip types, to be kept in step with it because a test
    // compares the two files byte for byte. The first source keeps the colour of a new row; the
    // second is blue, 0xFF0000 with blue in the high byte.
    static MachineConfigData twoSourcesOneChip()
    {
        MachineConfigData data;
        data.sources = {{"Gun 1", "SiO2", kNewSourceLineColor, 1.1, 0.9},
                        {"Gun 2", "HfO2", 0xFF0000, 1.0, 1.0}};
        data.chips = {{"W1", "AIR", "Polish/Ground", "Reflection"}};
        return data;
    }

    // Writes the file straight to the machine folder, past the window and its checks.
    void writeMachine(const std::string& name, const MachineConfigData& data)
    {
        writeMachineConfigRecords(m_folders.MC_FilesFolder + name, assembleMachineConfigRecords(data));
    }

    // Declared before the window and the folders, so the copied program folder is removed only
    // after they are gone.
    ProgramFolderCopy m_program;
    DataFolders m_previous, m_folders;
    RecordingMessageResponder responder;
    std::optional<QColor> m_colour;
    QString m_picture;
    std::unique_ptr<TFrmMAC> window;
};

} // namespace

// Follows one configuration through its life: typed, saved, reopened in a second window and saved
// again over itself. The model taken from the first window is the yardstick for the second.
TEST_F(TFrmMACTest, NewConfigurationSavesTheFileAndReopensUnchanged)
{
    enterTwoSourcesOneChip("BOX");
    EXPECT_EQ(window->sourcesSheet.maxRow(), 3);
    EXPECT_EQ(window->chipsSheet.maxRow(), 2);
    window->ToolButton20Click();
    ASSERT_TRUE(responder.texts().empty()) << responder.texts().front().toStdString();

    // The expected bytes come from the same record writer, fed with data instead of grid entries.
    // The extra file is removed before the second window is built, so that it cannot show up there
    // as another configuration.
    const std::string expected = m_folders.MC_FilesFolder + "expected.tmp";
    writeMachineConfigRecords(expected, assembleMachineConfigRecords(twoSourcesOneChip()));
    EXPECT_EQ(readFileBytes(m_folders.MC_FilesFolder + "BOX"), readFileBytes(expected));
    fs::remove(expected);
    EXPECT_TRUE(window->JvEdit1->isReadOnly());
    EXPECT_EQ(window->Panel9->text(), "BOX");
    const MachineConfigModel saved = window->currentModel();

    // A fresh window opens it: the same grids, and closing asks nothing.
    window = std::make_unique<TFrmMAC>();
    // JvEdit3 names the configuration that the open button is to read.
    window->JvEdit3 = "BOX";
    window->ToolButton18Click();
    const MachineConfigModel reread = window->currentModel();
    ASSERT_EQ(reread.sources.size(), saved.sources.size());
    for (std::size_t r = 0; r < saved.sources.size(); ++r) {
        EXPECT_EQ(reread.sources[r].name, saved.sources[r].name);
        EXPECT_EQ(reread.sources[r].material, saved.sources[r].material);
        EXPECT_EQ(reread.sources[r].lineColor, saved.sources[r].lineColor);
        EXPECT_EQ(reread.sources[r].crystalToolingFactor, saved.sources[r].crystalToolingFactor);
    }
    ASSERT_EQ(reread.chips.size(), saved.chips.size());
    EXPECT_EQ(reread.chips[0].finish, "Polish/Ground");
    EXPECT_EQ(window->sourcesSheet.text(1, SourceColumn::CrystalFactor), "1.1000");
    const GridSheet::CellStyle colour = window->sourcesSheet.cellStyle(2, SourceColumn::LineColor);
    // The cell style holds colours as red, green, blue, so blue is 0x0000FF here although the
    // configuration stores the same colour as 0xFF0000.
    EXPECT_EQ(colour.textColor, 0x0000FFu);
    EXPECT_TRUE(colour.bold);
    // Model indexes count from 0: row 1, column 2 is the sheet's row 2, column 3, the colour cell
    // of Gun 2.
    EXPECT_EQ(sources().data(sources().index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_TRUE(window->FormCloseQuery());
    EXPECT_TRUE(responder.texts().empty());

    // Save over the existing file asks first; No writes nothing.
    sources().enterText(1, 4, "2");
    responder.queueAnswer(MessageAnswer::No);
    window->ToolButton20Click();
    ASSERT_EQ(responder.texts().size(), 1u);
    EXPECT_EQ(responder.texts()[0],
              "The machine configuration ' BOX ' already exists. Do you want to overwrite it ?");
    // The grid now says 2, but the file still holds the 1.1 of the first save.
    EXPECT_EQ(readMachineConfigRecords(m_folders.MC_FilesFolder + "BOX")[0].CrystalToolingFactor, 1.1);
}

// A new configuration named in the name field: the caption follows the typed name at once, and
// closing (which takes the name from the caption) saves it under that name.
TEST_F(TFrmMACTest, CaptionFollowsTheNameTypedForANewConfiguration)
{
    // With an empty name the caption falls back to a placeholder, which must not become the file
    // name once a real name has been typed.
    enterTwoSourcesOneChip("");
    ASSERT_EQ(window->Panel9->text(), "New_Machine_Data");
    window->JvEdit1->selectAll();
    QTest::keyClicks(window->JvEdit1, "Box1");
    EXPECT_EQ(window->Panel9->text(), "Box1");
    // An emptied field leaves the last name.
    window->JvEdit1->selectAll();
    QTest::keyClick(window->JvEdit1, Qt::Key_Backspace);
    EXPECT_EQ(window->Panel9->text(), "Box1");
    QTest::keyClicks(window->JvEdit1, "Box1");

    // Answers the question that closing asks about the unsaved configuration; the file then has to
    // carry the typed name and not the placeholder.
    responder.queueAnswer(MessageAnswer::Yes);
    EXPECT_TRUE(window->FormCloseQuery());
    ASSERT_FALSE(responder.texts().empty());
    EXPECT_TRUE(responder.texts()[0].contains("Box1")) << responder.texts()[0].toStdString();
    EXPECT_TRUE(fs::exists(m_folders.MC_FilesFolder + "Box1"));
    EXPECT_FALSE(fs::exists(m_folders.MC_FilesFolder + "New_Machine_Data"));
}

TEST_F(TFrmMACTest, TypedNameEmptyCellsAndTheMissingCellAsTheUserMeetsThem)
{
    // A name typed before New names the new configuration.
    QTest::keyClicks(window->JvEdit1, "BOX");
    // A real click on the bar's button, so that leaving the name field and starting the new
    // configuration happen in the order a user causes.
    QTest::mouseClick(window->LowerBar->widgetForAction(window->ToolButton31), Qt::LeftButton);
    EXPECT_EQ(window->JvEdit1->text(), "BOX");
    EXPECT_EQ(window->Panel9->text(), "BOX");

    // Leaving an empty tooling-factor cell empty is no entry; a wrong number there is refused.
    EXPECT_FALSE(sources().enterText(1, SourceColumn::CrystalFactor, ""));
    EXPECT_TRUE(responder.texts().empty()) << (responder.texts().empty() ? "" : responder.texts()[0].toStdString());
    // enterText returns false for the empty text and for "x" alike, so the number of messages is
    // what tells a skipped entry from a refused one.
    EXPECT_FALSE(sources().enterText(1, SourceColumn::CrystalFactor, "x"));
    EXPECT_EQ(responder.texts().size(), 1u);

    // Saving with a half-typed second source names its first empty cell.
    responder.clear();
    sources().enterText(1, 1, "Gun 1");
    pickMaterial(1, "SiO2");
    sources().enterText(1, SourceColumn::CrystalFactor, "1.1");
    sources().enterText(1, SourceColumn::OpticalFactor, "0.9");
    window->F1Book2KeyUp();
    // Row 1 is complete by now, so the first gap is in row 2: its name is typed and its material
    // is not, which the message has to point out.
    window->F1Book2Click(2, 1);
    sources().enterText(2, 1, "Gun 2");
    window->ToolButton20Click();
    ASSERT_EQ(responder.texts().size(), 1u);
    EXPECT_TRUE(responder.texts()[0].endsWith("Missing: Sources grid, row 2, Material."))
        << responder.texts()[0].toStdString();
}

TEST_F(TFrmMACTest, GridRulesUndoDuplicatesRefuseWhiteAndCoupleChipLists)
{
    enterTwoSourcesOneChip("BOX");
    // A material picked twice is undone on the next click.
    pickMaterial(3, "SiO2");
    // The duplicate is accepted into the cell at first; the check runs on the next click or
    // key-up, which is why the text is looked at before and after.
    EXPECT_EQ(window->sourcesSheet.text(3, 2), "SiO2");
    window->F1Book2Click(1, 1);
    ASSERT_EQ(responder.texts().size(), 1u);
    EXPECT_EQ(
        responder.texts()[0],
        "The same material cannot be used twice in the Machine configuration file. Operation canceled.");
    EXPECT_EQ(window->sourcesSheet.text(3, 2), "");
    // Changing a row's material to another row's gives back the one it had.
    pickMaterial(2, "SiO2");
    // Here the row had a material already, so the undo brings back HfO2 instead of an empty cell.
    // The row stays complete and the grid keeps its three rows.
    window->F1Book2KeyUp();
    EXPECT_EQ(window->sourcesSheet.text(2, 2), "HfO2");
    EXPECT_EQ(window->sourcesSheet.maxRow(), 3);

    // White is refused and leaves the colour.
    responder.clear();
    m_colour = QColor(255, 255, 255);
    window->F1Book2DblClick(2, 3);
    ASSERT_EQ(responder.texts().size(), 1u);
    EXPECT_EQ(responder.texts()[0],
              "White color cannot be used as a line color. Please choose a different color. "
              "Operation canceled");
    EXPECT_EQ(window->lineColor(2), 0xFF0000);

    // Names over ten characters and factors outside 0.1 to 10 are refused.
    responder.clear();
    // "ElevenChars" has 11 characters, one over the limit, and 10.5 lies just above the top of the
    // factor's range. Each refusal gives one message, three in all.
    EXPECT_FALSE(sources().enterText(1, 1, "ElevenChars"));
    EXPECT_FALSE(sources().enterText(1, 4, "10.5"));
    EXPECT_FALSE(chips().enterText(1, 1, "ElevenChars"));
    EXPECT_EQ(responder.texts().size(), 3u);

    // A ground back is measured in reflection only; transmission needs both sides polished.
    EXPECT_EQ(window->cellChoices(3, 1, ChipColumn::Measurement), QStringList{"Reflection"});
    EXPECT_FALSE(chips().enterText(1, 4, "Transmission"));
    window->F1Book3Click(2, 1);
    // The same rule from the other side: with transmission chosen first, it is the finish list
    // that loses Polish/Ground, and typing that finish is refused as well.
    chips().enterText(2, 4, "Transmission");
    EXPECT_EQ(window->cellChoices(3, 2, ChipColumn::Finish),
              (QStringList{"Polish/Polish", "Polish/Polish/AR"}));
    EXPECT_FALSE(chips().enterText(2, 3, "Polish/Ground"));
    EXPECT_EQ(window->parkingText(3, 2, ChipColumn::Finish), "Polish/Polish");

    // Delete Rows on the first source keeps the second with its colour.
    window->sourcesSheet.setSelection({1, 1, 1, 1});
    EXPECT_TRUE(window->deleteRowsEnabled(2));
    window->DeleteRowsClick(2);
    EXPECT_EQ(window->sourcesSheet.maxRow(), 2);
    EXPECT_EQ(window->sourcesSheet.text(1, 1), "Gun 2");
    EXPECT_EQ(window->lineColor(1), 0xFF0000);
}

TEST_F(TFrmMACTest, GridsGrowOneRowAtATimeUpToTheFilesLimit)
{
    window->ToolButton31Click();
    GridSheet& sheet = window->sourcesSheet;
    // Fills a complete row directly in the sheet, past the per-cell checks. The names and
    // materials differ from row to row so that the rule against using a material twice does not
    // step in.
    const auto fillRow = [&](int r) {
        sheet.setText(r, 1, "S" + std::to_string(r));
        sheet.setText(r, 2, "M" + std::to_string(r));
        sheet.setText(r, 3, "--");
        sheet.setNumber(r, 4, 1.0);
        sheet.setNumber(r, 5, 1.0);
    };
    for (int r = 1; r <= 99; ++r) {
        sheet.setMaxRow(r);
        fillRow(r);
    }
    // One key-up on 99 complete rows adds exactly one empty row, number 100.
    window->F1Book2KeyUp();
    EXPECT_EQ(sheet.maxRow(), 100);
    for (int r = 100; r <= 260; ++r) {
        sheet.setMaxRow(r);
        fillRow(r);
    }
    // With 260 rows filled the grid has passed the 259 sources a file can hold, so the handler
    // adds no row 261 and says why, once.
    window->F1Book2KeyUp();
    EXPECT_EQ(sheet.maxRow(), 260);
    ASSERT_EQ(responder.texts().size(), 1u);
    EXPECT_EQ(responder.texts()[0], "A machine configuration holds at most 259 sources. Operation canceled.");
}

TEST_F(TFrmMACTest, OptionsKeepAverageAtNormalIncidenceAndTheRangeOrdered)
{
    window->ToolButton31Click();
    window->JvEdit2->setValue(0.0);
    // With 0 in JvEdit2 the choice of button 1 springs back to 0; at 10 it is accepted. Setting
    // the field back to 0 afterwards also resets the choice, so the two cannot disagree whichever
    // is changed first.
    window->JvRadioGroup1->button(1)->click();
    EXPECT_EQ(window->JvRadioGroup1->checkedId(), 0);
    window->JvEdit2->setValue(10.0);
    window->JvRadioGroup1->button(1)->click();
    EXPECT_EQ(window->JvRadioGroup1->checkedId(), 1);
    window->JvEdit2->setValue(0.0);
    EXPECT_EQ(window->JvRadioGroup1->checkedId(), 0);

    // The field notes its value on gaining focus and returns to it when an entry is refused. The
    // event is sent by hand because the window is not shown and gets no focus of its own.
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(window->JvEdit4, &focusIn);
    window->JvEdit4->setValue(900.0);
    // The range starts as 400 to 900. A lower end of 900 is refused because it would equal the
    // upper end, and an upper end of 300 because it lies below 400; 500 fits and stays.
    EXPECT_EQ(window->JvEdit4->value(), 400.0);
    QCoreApplication::sendEvent(window->JvEdit5, &focusIn);
    window->JvEdit5->setValue(300.0);
    EXPECT_EQ(window->JvEdit5->value(), 900.0);
    window->JvEdit4->setValue(500.0);
    EXPECT_EQ(window->JvEdit4->value(), 500.0);

    // The crystal monitor cannot be cleared; the optical monitor shows its tabs.
    window->CheckBox1->click();
    EXPECT_TRUE(window->CheckBox1->isChecked());
    window->CheckBox2->click();
    // indexOf still finds a hidden page, since hiding a tab does not remove it from the tab
    // widget.
    EXPECT_FALSE(window->PageControl1->isTabVisible(window->PageControl1->indexOf(window->TabSheet2)));
    EXPECT_FALSE(window->PageControl1->isTabVisible(window->PageControl1->indexOf(window->TabSheet3)));
}

TEST_F(TFrmMACTest, MenuTimerBranchFollowsTheWindowsState)
{
    // The menu items are plain local actions, and applyMainMenuRules is called by hand where the
    // running program has its timer, so each check sees the state right after one pass.
    MainMenuItems menus;
    QAction pageSetup, preview, print, save;
    QMenu edit;
    menus.PageSetup = &pageSetup;
    menus.PrintPreview = &preview;
    menus.Print1 = &print;
    menus.Save = &save;
    menus.Edit_D = &edit;

    window->applyMainMenuRules(menus);
    EXPECT_FALSE(window->ToolButton2->isEnabled());
    EXPECT_FALSE(preview.isVisible());
    EXPECT_FALSE(print.isVisible());
    EXPECT_FALSE(window->ToolButton22->isEnabled());
    EXPECT_EQ(window->JvEdit1->palette().color(QPalette::Base), QColor(Qt::white));

    window->ToolButton31Click();
    window->applyMainMenuRules(menus);
    EXPECT_TRUE(window->ToolButton2->isEnabled());
    EXPECT_TRUE(preview.isVisible());
    EXPECT_TRUE(print.isVisible());
    EXPECT_TRUE(pageSetup.isVisible());
    EXPECT_FALSE(save.isVisible());
    EXPECT_TRUE(window->ToolButton22->isEnabled());
    EXPECT_EQ(window->JvEdit1->palette().color(QPalette::Base), QColor(0, 255, 0));
    // The panel grows with the sources: 22 for each row plus 65, so one row gives 87 and eight
    // rows give 241. Nine rows would give 263, but the height stays at 241.
    EXPECT_EQ(window->Panel3->height(), 1 * 22 + 65);

    // Save needs the name and cells (1,1), (1,2), (1,4), (1,5).
    const std::pair<int, const char*> cells[] = {{1, "Gun"}, {2, "SiO2"}, {4, "1"}, {5, "1"}};
    for (const auto& [col, text] : cells) {
        // The rules are applied before each entry, so Save is checked with none, one, two and
        // three of the four cells filled and may turn on only after the last.
        window->applyMainMenuRules(menus);
        EXPECT_FALSE(window->ToolButton20->isEnabled()) << col;
        window->sourcesSheet.setEntry(1, col, text);
    }
    window->applyMainMenuRules(menus);
    EXPECT_TRUE(window->ToolButton20->isEnabled());
    window->JvEdit1->clear();
    window->applyMainMenuRules(menus);
    EXPECT_FALSE(window->ToolButton20->isEnabled());
    EXPECT_FALSE(window->ToolButton22->isEnabled());

    window->sourcesSheet.setMaxRow(8);
    window->applyMainMenuRules(menus);
    EXPECT_EQ(window->Panel3->height(), 8 * 22 + 65);
    window->sourcesSheet.setMaxRow(9);
    window->applyMainMenuRules(menus);
    EXPECT_EQ(window->Panel3->height(), 241);

    // The summary tools follow the Summary tab; the image buttons a shown picture.
    EXPECT_FALSE(window->ToolButton10->isEnabled());
    window->JvXPB1Click();
    // The summary text is read in after the click returns; its tools can only be expected once
    // that has finished.
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    window->applyMainMenuRules(menus);
    EXPECT_TRUE(window->ToolButton10->isEnabled());
    EXPECT_FALSE(window->JvXPB1->isEnabled());
    // No picture has been loaded, so the save button and the stepper of the image page stay off.
    EXPECT_FALSE(window->JvXPB3->isEnabled());
    EXPECT_FALSE(window->UpDown->isEnabled());
}

TEST_F(TFrmMACTest, OpenAndCloseDoNotDropIncompleteEditsOrUnsavedChanges)
{
    MachineConfigData other;
    other.sources = {{"Gun", "Ta2O5", 0x0000FF, 1.0, 1.0}};
    writeMachine("OTHER", other);
    enterTwoSourcesOneChip("BOX");
    window->ToolButton20Click();
    // Row 3 now has a name and nothing else, which makes the configuration impossible to save.
    // Opening another one therefore asks about discarding, and No has to keep both the caption and
    // the half-typed row.
    sources().enterText(3, 1, "Half"); // an incomplete new row
    responder.clear();
    responder.queueAnswer(MessageAnswer::No);
    window->JvEdit3 = "OTHER";
    window->ToolButton18Click();
    ASSERT_EQ(responder.texts().size(), 1u);
    EXPECT_EQ(responder.texts()[0],
              "The machine configuration ' BOX ' is incomplete and cannot be saved. Do you "
              "want to discard your changes?");
    EXPECT_EQ(window->Panel9->text(), "BOX");
    EXPECT_EQ(window->sourcesSheet.text(3, 1), "Half");
    responder.queueAnswer(MessageAnswer::No);
    EXPECT_FALSE(window->FormCloseQuery());

    // Yes to saving on closing while MACDAT cannot be reached keeps the window.
    sources().enterText(3, 1, "");
    // With row 3 empty again the configuration is complete, so closing now leads to the question
    // about saving and not to the one about discarding.
    window->sourcesSheet.clearCell(3, 1);
    sources().enterText(1, 4, "3");
    // Moving the folder away makes the save fail after the user has said Yes. Two messages are
    // expected, the question and the failure, and the window has to stay open because the changes
    // are not on disk.
    fs::rename(m_folders.MC_FilesFolder, m_folders.AppFolder + "DATA/MACDAT-away");
    responder.clear();
    responder.queueAnswer(MessageAnswer::Yes);
    EXPECT_FALSE(window->FormCloseQuery());
    ASSERT_EQ(responder.texts().size(), 2u);
    EXPECT_EQ(responder.texts()[1], "Cannot find the ' MACDAT ' directory");
    // Moved back so that the folder is as the fixture left it.
    fs::rename(m_folders.AppFolder + "DATA/MACDAT-away", m_folders.MC_FilesFolder);
}

// Deletes BOX three times over: declined, stopped by a settings file that fails its check, and
// carried out. Around BOX lie files that belong to it alone and files shared with or owned by
// OTHER, so the test sees both what goes and what stays.
TEST_F(TFrmMACTest, DeleteTakesWhatBelongsToTheConfigurationOnly)
{
    MachineConfigData box = twoSourcesOneChip();
    // The three materials stand for three cases: SiO2 is used by BOX alone, HfO2 by OTHER as well,
    // and TiO2 has no monitor material file. Only SiO2 may be listed for deletion.
    box.sources.push_back({"Gun 3", "TiO2", 0x00FF00, 1.0, 1.0});
    writeMachine("BOX", box);
    MachineConfigData other;
    other.sources = {{"Gun", "HfO2", 0x0000FF, 1.0, 1.0}};
    writeMachine("OTHER", other);
    for (const char* m : {"SiO2", "HfO2"}) {
        writeMonitorMaterial(monitorMaterialPath(m_folders, m), newMonitorMaterialRecords());
        writeFileAtomically(monitorMaterialNotesPath(m_folders, m), std::vector<std::uint8_t>{1});
    }
    writeFileAtomically(m_folders.DMMC_FilesFolder + "BOX.ssf", std::vector<std::uint8_t>{1});
    fs::create_directories(m_folders.MachineImagesFolder + "BOX");
    writeFileAtomically(m_folders.MachineImagesFolder + "BOX/a.jpeg", jpegBytes(4, 4, Qt::red));
    for (const auto& [file, machine] :
         {std::pair{"one.rst", "BOX"}, {"two.rst", "BOX"}, {"three.rst", "OTHER"}}) {
        RunSheetData data;
        data.designName = "D";
        data.machineName = machine;
        writeRunSheetFile(m_folders.AppFilesFolder + file, data);
    }
    changeSettingsFile(settingsFilePath(), [](SettingsFile& s) {
        s.setText(SettingsSlot::DepMonDefaultMachine, "BOX");
        s.setText(SettingsSlot::DesignDefaultMachine, "OTHER");
    });
    // A read-only file tells two things: declining has to leave the attribute alone, and the real
    // deletion has to manage in spite of it.
    setReadOnly(m_folders.MC_FilesFolder + "BOX", true);

    std::vector<fs::path> trashed;
    // Removes the path for real and notes it, so nothing reaches the desktop's trash. remove_all
    // returns how many entries it removed, so a path that was not there counts as a failure.
    TFrmMsg4::moveToTrash = [&](const fs::path& p) {
        trashed.push_back(p);
        return fs::remove_all(p) > 0;
    };
    window->JvEdit3 = "BOX";
    window->ToolButton18Click();

    // No: the dialog has listed everything and changed nothing, not even attributes.
    TFrmMsg4::modalHook = [](TFrmMsg4& dialog) { dialog.JvXPB4m->click(); };
    // Answers the first question, asked in a message box; the dialog with the lists comes after it
    // and is answered No by the hook.
    responder.queueAnswer(MessageAnswer::Yes);
    window->ToolButton22Click();
    const TFrmMsg4& dialog = TFrmMsg4::instance();
    EXPECT_EQ(dialog.LB3->count(), 3);
    ASSERT_EQ(dialog.LB4->count(), 1); // HfO2 stays: OTHER lists it
    EXPECT_EQ(dialog.LB4->item(0)->text(), "SiO2");
    ASSERT_EQ(dialog.ListBox2m->count(), 2);
    EXPECT_EQ(dialog.ListBox2m->item(0)->text(), "one");
    EXPECT_EQ(dialog.LB2mF->text(), "2  files");
    EXPECT_EQ(dialog.Panel4m->text(), "If you delete Machine Configuration file");
    EXPECT_EQ(dialog.JvEdit1m->text(), "BOX");
    EXPECT_TRUE(isReadOnly(m_folders.MC_FilesFolder + "BOX"));
    EXPECT_TRUE(window->PageControl1->isHidden());

    // A corrupt settings file: nothing is deleted and the dialog stays open.
    const auto settingsBytes = readFileBytes(settingsFilePath());
    SettingsFile corrupt(settingsBytes);
    // Raising the last record's tally by one leaves the file's size and layout as they were, so it
    // is the content check that has to reject it.
    const std::size_t last = corrupt.recordCount() - 1;
    corrupt.setTally(last, corrupt.tally(last) + 1);
    setReadOnly(settingsFilePath(), false);
    writeFileAtomically(settingsFilePath(), corrupt.bytes());
    bool accepted = true;
    TFrmMsg4::modalHook = [&](TFrmMsg4& d) {
        // The dialog is a shared instance and could still carry the result of an earlier run;
        // clearing it makes sure that an Accepted comes from this click.
        d.setResult(0);
        d.JvXPB3m->click();
        accepted = d.result() == QDialog::Accepted;
    };
    responder.clear();
    responder.queueAnswer(MessageAnswer::Yes);
    // The pages were closed by the declined attempt, so the name is put back before Delete is
    // pressed again.
    window->JvEdit1->setText("BOX");
    window->ToolButton22Click();
    EXPECT_FALSE(accepted);
    ASSERT_EQ(responder.texts().size(), 2u);
    EXPECT_EQ(responder.texts()[1],
              "The file 'Stvuinf.svx' that the Stratavue program attempts to open is not "
              "compatible with required format. Operation Canceled.");
    // The settings file has to be checked before the first file is removed. If the order were
    // turned round, a bad settings file would leave the configuration half deleted.
    EXPECT_TRUE(fs::exists(m_folders.MC_FilesFolder + "BOX"));
    EXPECT_TRUE(fs::exists(m_folders.AppFilesFolder + "one.rst"));
    EXPECT_TRUE(trashed.empty());

    // Yes with a sound settings file.
    setReadOnly(settingsFilePath(), false);
    writeFileAtomically(settingsFilePath(), settingsBytes);
    // The dialog hook of the previous step is still installed and presses the same button again;
    // this time the settings can be read and the dialog is accepted.
    responder.queueAnswer(MessageAnswer::Yes);
    window->JvEdit1->setText("BOX");
    window->ToolButton22Click();
    EXPECT_TRUE(accepted);
    for (const std::string& gone :
         {m_folders.MC_FilesFolder + "BOX", m_folders.DMMC_FilesFolder + "BOX.ssf",
          m_folders.MachineImagesFolder + "BOX", m_folders.AppFilesFolder + "one.rst",
          m_folders.AppFilesFolder + "two.rst", monitorMaterialPath(m_folders, "SiO2").string(),
          monitorMaterialNotesPath(m_folders, "SiO2").string()})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    for (const std::string& kept :
         {m_folders.MC_FilesFolder + "OTHER", m_folders.AppFilesFolder + "three.rst",
          monitorMaterialPath(m_folders, "HfO2").string(),
          monitorMaterialNotesPath(m_folders, "HfO2").string()})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    // One path goes through the trash function; the other files are removed without it.
    ASSERT_EQ(trashed.size(), 1u);
    const SettingsFile settings = readCheckedSettingsFile(settingsFilePath());
    // Only the default that named BOX is emptied. The other default names OTHER and has to
    // survive.
    EXPECT_EQ(settings.text(SettingsSlot::DepMonDefaultMachine), "");
    EXPECT_EQ(settings.text(SettingsSlot::DesignDefaultMachine), "OTHER");
    EXPECT_EQ(window->JvEdit1->text(), "");
}

TEST_F(TFrmMACTest, SavePromptListsTheRunSheetsAndNoSavesNothing)
{
    enterTwoSourcesOneChip("BOX");
    window->ToolButton20Click();
    RunSheetData data;
    data.designName = "D";
    data.machineName = "BOX";
    // This run sheet uses BOX, so changing the machine now affects it and the save has to go
    // through the second prompt.
    writeRunSheetFile(m_folders.AppFilesFolder + "sheet.rst", data);
    sources().enterText(1, 4, "2");
    QStringList listed;
    // Copies the listed names out while the prompt is open and then declines. The list is checked
    // after the click, outside the hook.
    TFrmMsg2::modalHook = [&](TFrmMsg2& prompt) {
        for (int i = 0; i < prompt.ListBox1->count(); ++i)
            listed << prompt.ListBox1->item(i)->text();
        prompt.JvXPButton2->click();
    };
    responder.queueAnswer(MessageAnswer::Yes);
    window->ToolButton20Click();
    EXPECT_EQ(listed, QStringList{"sheet"});
    EXPECT_EQ(TFrmMsg2::instance().windowTitle(), "Warning - BOX");
    // The declining button leaves 1 as the recorded answer, and the file keeps its old factor.
    EXPECT_EQ(machineDialogState().MachineSaveAnswer, 1);
    EXPECT_EQ(readMachineConfigRecords(m_folders.MC_FilesFolder + "BOX")[0].CrystalToolingFactor, 1.1);

    TFrmMsg2::modalHook = [](TFrmMsg2& prompt) { prompt.JvXPButton1->click(); };
    // The declined save left the edit in the grid, so agreeing now writes the 2 without typing it
    // again.
    responder.queueAnswer(MessageAnswer::Yes);
    window->ToolButton20Click();
    EXPECT_EQ(readMachineConfigRecords(m_folders.MC_FilesFolder + "BOX")[0].CrystalToolingFactor, 2.0);
}

TEST_F(TFrmMACTest, ImagesStepSaveAndRefuseBrokenPictures)
{
    enterTwoSourcesOneChip("BOX");
    window->ToolButton20Click();
    const std::string folder = m_folders.MachineImagesFolder + "BOX/";
    // The first save also creates the folder for the configuration's pictures, which the steps
    // below write into.
    ASSERT_TRUE(fs::is_directory(folder));
    // Pictures are read off the window's thread; the steps wait for them as a user would.
    const auto shown = [this] { return QTest::qWaitFor([this] { return !window->pictureLoading(); }, 60000); };
    window->JvXPB4Click();
    EXPECT_EQ(window->JvGHP1->text(), "0 of 0");

    writeFileAtomically(folder + "a.jpeg", jpegBytes(1000, 500, Qt::red));
    writeFileAtomically(folder + "b.jpeg", jpegBytes(500, 1000, Qt::green));
    writeFileAtomically(folder + "c.jpeg", jpegBytes(300, 300, Qt::blue));
    window->JvXPB4Click();
    ASSERT_TRUE(shown());
    EXPECT_EQ(window->JvGHP1->text(), "1 of 3");
    EXPECT_EQ(window->JvEdit6->text(), "a");
    EXPECT_EQ(window->imageFrame(), (MachineImageFrame{8, 10, 420, 280}));
    // The pictures are taken in name order, so the third is "c". The wait is needed after each
    // step because the new picture arrives later than the click.
    window->UpDown->setValue(3);
    ASSERT_TRUE(shown());
    EXPECT_EQ(window->JvGHP1->text(), "3 of 3");
    EXPECT_EQ(window->JvEdit6->text(), "c");
    EXPECT_FALSE(window->Image1->isHidden());

    // New Image under an existing name: No leaves the file's bytes.
    const std::string picked = m_program.root().toStdString() + "/picked.jpg";
    writeFileAtomically(picked, jpegBytes(200, 100, Qt::yellow));
    m_picture = QString::fromStdString(picked);
    window->JvXPB2Click();
    ASSERT_TRUE(shown());
    // A picked picture is not yet part of the folder, so the counter is blank and the proposed
    // name is the file's own without its extension.
    EXPECT_EQ(window->JvGHP1->text(), " ");
    EXPECT_EQ(window->JvEdit6->text(), "picked");
    window->JvEdit6->setText("b");
    const auto before = readFileBytes(folder + "b.jpeg");
    responder.clear();
    responder.queueAnswer(MessageAnswer::No);
    window->JvXPB3Click();
    ASSERT_EQ(responder.texts().size(), 1u);
    EXPECT_EQ(responder.texts()[0], "The Image ' b ' already exists. Do you want to overwrite it ?");
    EXPECT_EQ(readFileBytes(folder + "b.jpeg"), before);

    // An empty name is refused; a new name stores the picture's own bytes.
    window->JvEdit6->clear();
    // Without the refusal an empty name would produce a file called just ".jpeg".
    window->JvXPB3Click();
    EXPECT_FALSE(fs::exists(folder + ".jpeg"));
    window->JvEdit6->setText("plant view");
    window->JvXPB3Click();
    // The file is stored as picked and not encoded again, which would change its bytes. "plant
    // view" sorts after a, b and c, hence "4 of 4".
    EXPECT_EQ(readFileBytes(folder + "plant view.jpeg"), readFileBytes(picked));
    EXPECT_EQ(window->JvGHP1->text(), "4 of 4");
    EXPECT_EQ(responder.texts().back(), "The Image ' plant view ' has been saved.");

    // A truncated picture is refused with a message; the picture shown stays, with its name.
    auto truncated = jpegBytes(400, 300, Qt::gray);
    truncated.resize(truncated.size() / 2);
    // The leading 0 sorts this file before "a", so going back to the image page meets the broken
    // picture first.
    writeFileAtomically(folder + "0broken.jpeg", truncated);
    // Taken before the attempt, so that the picture on show can be compared with it pixel by pixel
    // afterwards.
    const QImage shownBefore = window->Image1->pixmap().toImage();
    responder.clear();
    window->JvXPB4Click();
    ASSERT_TRUE(shown());
    ASSERT_EQ(responder.messages().size(), 1u);
    EXPECT_EQ(responder.messages()[0].icon, MessageIcon::Error);
    EXPECT_FALSE(window->Image1->isHidden());
    EXPECT_EQ(window->Image1->pixmap().toImage(), shownBefore);
    EXPECT_EQ(window->JvEdit6->text(), "plant view");
    EXPECT_EQ(window->JvGHP1->text(), "4 of 4");
}

namespace {

// The window on an X server, typed at as a user types: a click on a cell and the keys at once.
class MachineManagerOnDesktop : public TFrmMACTest
{
protected:
    // The double-click interval belongs to the whole application and would slow or change later
    // tests. This also runs for a skipped test.
    void TearDown() override
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_doubleClick);
        window->hide();
    }
    void clickCell(GridSheetView* view, int row, int col)
    {
        // The sheet counts rows and columns from 1, the model from 0.
        const QRect cell = view->visualRect(view->model()->index(row - 1, col - 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Read while the fixture is built, before a test body can change the interval.
    const int m_doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval();
};

} // namespace

// A page just opened selects its first cell; a click on it and the value typed at once land in the
// cell, also when the click's delayed edit comes after the first keys (a long double-click time
// makes sure it does).
TEST_F(MachineManagerOnDesktop, TheFirstValueTypedOnANewlyOpenedPageIsKept)
{
    if (!desktop::showActive(*window))
        GTEST_SKIP() << "the platform gives the window no focus";
    // A single click waits out this interval before it opens the cell's editor. At 1500 ms the
    // typing surely comes first, and the 1600 ms wait below then lets the late edit arrive before
    // Enter is pressed.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(1500);
    clickButton(window->LowerBar->widgetForAction(window->ToolButton31));
    ASSERT_FALSE(window->PageControl1->isHidden());
    struct Case
    {
        QWidget* page;
        GridSheetView* view;
        int col;
        const char* typed;
    };
    for (const Case c : {Case{window->TabSheet2, window->F1Book3, ChipColumn::Name, "W1"},
                         Case{window->TabSheet1, window->F1Book2, SourceColumn::Name, "Gun 1"}}) {
        SCOPED_TRACE(c.typed);
        clickTab(window->PageControl1, window->PageControl1->indexOf(c.page));
        ASSERT_EQ(window->PageControl1->currentWidget(), c.page);
        // The page has to open with the cell already active, since that is the situation in which
        // a click and immediate typing could lose the value.
        ASSERT_EQ(std::pair(c.view->sheet().activeRow(), c.view->sheet().activeCol()), std::pair(1, c.col));
        clickCell(c.view, 1, c.col);
        desktop::type(QString::fromLatin1(c.typed));
        QTest::qWait(1600); // the click's delayed edit has come
        desktop::enter();
        EXPECT_EQ(c.view->sheet().text(1, c.col), c.typed);
    }
    // The crystal tooling factor of the row typed the same way.
    clickCell(window->F1Book2, 1, SourceColumn::CrystalFactor);
    desktop::type("1.5");
    desktop::enter();
    EXPECT_EQ(window->F1Book2->sheet().number(1, SourceColumn::CrystalFactor), 1.5);
}

// A typo in either grid of a new configuration: one message naming what the cell takes, then a
// correction and a cancel; the window then closes after the question about its incomplete rows.
TEST_F(MachineManagerOnDesktop, ATypoInAGridIsOneMessageThenCorrectedOrCancelled)
{
    if (!desktop::showActive(*window))
        GTEST_SKIP() << "the platform gives the window no focus";
    desktop::click(window->LowerBar->widgetForAction(window->ToolButton31));
    ASSERT_FALSE(window->PageControl1->isHidden());
    // Real message boxes replace the recording responder here, because the test is about how a box
    // and an open cell editor share the focus.
    RealMessageBoxes boxes(8);
    struct Case
    {
        QWidget* page;
        GridSheetView* view;
        int col;
        RefusedCellEntry entry;
    };
    // Each entry gives a good value, the typo, the message it causes, the correction and the text
    // the cell then shows, such as 2 shown as "2.0000". The typos break three different rules: not
    // a number, above 10, and 15 characters where 10 are allowed.
    const Case cases[] = {
        {window->TabSheet1, window->F1Book2, SourceColumn::CrystalFactor,
         {"1.5", "abc", kInvalidNumericEntry, "2", "2.0000"}},
        {window->TabSheet1, window->F1Book2, SourceColumn::OpticalFactor,
         {"1", "20",
          "The Optical Tooling Factor must be a number greater than or equal to 0.1 and smaller than or "
          "equal to 10.",
          "0.5", "0.5000"}},
        {window->TabSheet2, window->F1Book3, ChipColumn::Name,
         {"W1", "ChipNameTooLong", "The Optical Chip name cannot have more than 10 characters.", "W2", "W2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.typo.toStdString());
        QTabBar* tabs = window->PageControl1->tabBar();
        desktop::click(tabs, tabs->tabRect(window->PageControl1->indexOf(c.page)).center());
        ASSERT_EQ(window->PageControl1->currentWidget(), c.page);
        typeRefusedThenCorrectedThenCancelled(*c.view, c.view->model()->index(0, c.col - 1), c.entry, boxes);
    }

    // Counted just before closing, so that exactly one further message, the question about the
    // incomplete rows, can be asked for.
    const std::size_t refusals = boxes.texts().size();
    boxes.queueAnswer(MessageAnswer::Yes);
    window->closeWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(boxes.texts().size(), refusals + 1);
    EXPECT_EQ(boxes.texts().back(), "The machine configuration ' New_Machine_Data ' is incomplete and cannot be "
                                    "saved. Do you want to discard your changes?");
}

TEST_F(TFrmMACTest, APictureOfManyScansNeverHoldsTheWindowAndIsRefusedByItsWork)
{
    enterTwoSourcesOneChip("BOX");
    window->ToolButton20Click();
    const std::string folder = m_folders.MachineImagesFolder + "BOX/";
    // A legal progressive picture within the pixel bound whose 2090 scans pass the work bound.
    const std::vector<std::uint8_t> jpeg = manyScanJpeg(1000, 1000);
    ASSERT_EQ(jpegScanCount(jpeg), 2090);
    writeFileAtomically(folder + "many scans.jpeg", jpeg);
    window->PageControl1->setCurrentWidget(window->TabSheet4);
    responder.clear();

    // Starts the load with the first function, lets the event loop run until the second says it is
    // done, and returns the longest single turn.
    const double longestMs = longestEventLoopStretchMs([this] { window->JvXPB4->click(); },
                                                       [this] { return !window->pictureLoading(); });
    // Without this check a load that had not ended could pass the time limit with little measured.
    ASSERT_FALSE(window->pictureLoading());
    EXPECT_LE(longestMs, 100.0);
    ASSERT_EQ(responder.messages().size(), 1u);
    EXPECT_EQ(responder.messages()[0].icon, MessageIcon::Error);
    // The message is checked in two parts because the scan number between them, where the counting
    // stopped, is left open.
    EXPECT_TRUE(responder.texts()[0].startsWith(
        "The picture ' many scans.jpeg ' cannot be read: Picture of 1000 x 1000 pixels in "))
        << responder.texts()[0].toStdString();
    EXPECT_TRUE(responder.texts()[0].endsWith(
        "or more scans is more work to decode than the 1024 million pixels times scans that can be shown. "
        "Operation canceled."))
        << responder.texts()[0].toStdString();
    EXPECT_TRUE(window->Image1->isHidden());
}

// New Image with an 8000 x 8000 picture, clicked on the Images tab: the picture is read, decoded
// and scaled to its frame off the window's thread, which takes no turn of its event loop longer
// than 100 ms of its own processor time (seconds were spent there making and scaling a pixmap of
// the whole picture). The frame shows it at the frame's size; Copy Image still has all of it.
TEST_F(MachineManagerOnDesktop, AnEightThousandPixelPictureIsShownWithoutHoldingTheWindow)
{
    if (!desktop::showActive(*window))
        GTEST_SKIP() << "the platform gives the window no focus";
    enterTwoSourcesOneChip("BOX");
    window->ToolButton20Click();
    clickTab(window->PageControl1, window->PageControl1->indexOf(window->TabSheet4));
    ASSERT_EQ(window->PageControl1->currentWidget(), window->TabSheet4);
    const std::string picked = m_program.root().toStdString() + "/plant hall.jpg";
    writeFileAtomically(picked, gradientJpeg(8000, 8000));
    // Set before the click, whose handler takes the path from the choosePicture hook.
    m_picture = QString::fromStdString(picked);
    responder.clear();

    const double longestMs = longestEventLoopStretchMs([this] { clickButton(window->JvXPB2); },
                                                       [this] { return !window->pictureLoading(); });
    ASSERT_FALSE(window->pictureLoading());
    EXPECT_LE(longestMs, 100.0);
    EXPECT_TRUE(responder.texts().empty()) << (responder.texts().empty() ? std::string() : responder.texts()[0].toStdString());
    EXPECT_EQ(window->JvEdit6->text(), "plant hall");
    EXPECT_EQ(window->imageFrame(), layoutMachineImageFrame(8000, 8000));
    ASSERT_FALSE(window->Image1->isHidden());
    // The label holds a pixmap already scaled to the frame, which is what keeps the drawing cheap;
    // the full picture is kept apart from it for copying.
    EXPECT_EQ(window->Image1->pixmap().size(), QSize(window->imageFrame().width, window->imageFrame().height));
    clickButton(window->JvXPB6);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(8000, 8000));
}

// A configuration whose materials another configuration also uses: the list offers neither, yet a
// click on each material cell, as the user opens and leaves the list, keeps the row's material.
TEST_F(TFrmMACTest, AClickOnAMaterialTheListDoesNotOfferKeepsIt)
{
    writeMachine("M1", twoSourcesOneChip());
    writeMachine("M2", twoSourcesOneChip());
    // The first window was built before M1 and M2 existed, so a second one is needed whose file
    // list contains them.
    window = std::make_unique<TFrmMAC>(); // lists both
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QList<QListWidgetItem*> m1 = window->FileListBox1->findItems("M1", Qt::MatchExactly);
    ASSERT_EQ(m1.size(), 1);
    QListWidget* list = window->FileListBox1;
    const QPoint at = list->visualItemRect(m1.front()).center();
    // A user's double click arrives as a click followed by a double-click event, so both are sent
    // to open the configuration.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(window->Panel9->text(), "M1");
    // The premise of the test: if the lists offered these materials, keeping them would prove
    // nothing.
    ASSERT_FALSE(window->cellChoices(2, 1, SourceColumn::Material).contains("SiO2"));
    ASSERT_FALSE(window->cellChoices(2, 2, SourceColumn::Material).contains("HfO2"));

    GridSheetView* grid = window->F1Book2;
    const auto click = [grid](int row, int col) {
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, col - 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    for (const auto& [row, material] :
         {std::pair{1, QStringLiteral("SiO2")}, std::pair{2, QStringLiteral("HfO2")}}) {
        click(row, SourceColumn::Material);
        const QModelIndex index = grid->model()->index(row - 1, SourceColumn::Material - 1);
        auto* box = qobject_cast<QComboBox*>(grid->indexWidget(index));
        ASSERT_NE(box, nullptr) << row;
        // The open list has to show the row's own material although it is not among the choices;
        // otherwise leaving it could write a different one.
        EXPECT_EQ(box->currentText(), material);
        click(row, SourceColumn::Name); // leaves the list
        // Clicking elsewhere has to close the list as well, and the cell is read only after that,
        // when a wrong value would already have been written.
        EXPECT_EQ(grid->indexWidget(index), nullptr);
        EXPECT_EQ(window->sourcesSheet.text(row, SourceColumn::Material), material.toStdString());
    }
    EXPECT_TRUE(responder.texts().empty());
    window->hide();
}

// The layer row commands and the electric-field settings of the design window.
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmInsert.h"
#include "design/ValidatedEdit.h"
#include "ui/ClipboardWatch.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"

#include "support/DesktopKeys.h"
#include "support/TestLibrary.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets its own library, settings and design window. The helpers go through the window's
// own commands, so a layer entered, copied or pasted here also updates the layer count and the
// field range that the tests read back.
class DesignRowsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0.0, 200, 2000);
        // AIR, Glass and N15 are defined from 200 to 2000, while FROM350 starts at 350. A design
        // range that begins below 350 is thus refused for FROM350 alone.
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", 1.52, 0.0, 200, 2000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N15", 1.5, 0.0, 200, 2000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "FROM350", 2.0, 0.0, 350, 2000);
        copyShippedSettings(m_folders.SettingsFolder + "Stvuinf.svx");
        setDataFolders(m_folders);
        resetDesignState(designState());
        // The main window's clipboard connection.
        m_watch = QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged,
                                   [] { noteClipboardChange(); });
        // Built last, once the library files, the folders and the reset design state it starts
        // from are in place.
        window = std::make_unique<TFrmDES>("Test1");
    }

    void TearDown() override
    {
        // The connection was made without a context object, so it would outlive the fixture, and
        // every later test would add one more counting handler to the application's clipboard.
        QObject::disconnect(m_watch);
        // The window goes before the shared folders are cleared, so it never exists without its
        // library.
        window.reset();
        setDataFolders(DataFolders{});
    }

    // Enters the text through the grid's model, as an edit in the cell would, instead of writing
    // to the sheet. That is what turns a material name into a layer with its number, index and
    // thickness.
    void pick(TFrmDES& w, int side, int row, const QString& material)
    {
        (side == 1 ? w.F1Book1View : w.F1Book2View)
            ->model()
            ->enterText(row, LayerColumns::Material, material);
    }
    // Layers 1..count of material on the first side.
    void fill(TFrmDES& w, int count, const QString& material = "N15")
    {
        // Goes upwards from row 1, so each new material lands in the first empty row. Rows that
        // already hold a layer are simply entered again: fill(w, 50) after fill(w, 10) adds forty
        // layers.
        for (int r = 1; r <= count; ++r)
            pick(w, 1, r, material);
    }
    // CopyRowsClick takes no side, so the page is switched first to choose it. The selection has
    // to follow the switch, because entering a layer page puts the remembered cursor back.
    void copyRows(TFrmDES& w, int side, int row1, int row2)
    {
        side == 1 ? w.FIRSTSIDE2Click() : w.SECONDSIDE2Click();
        (side == 1 ? w.F1Book1 : w.F1Book2).setSelection({row1, 1, row2, 1});
        w.CopyRowsClick();
        // Lets a clipboard notification that arrives through the event loop reach the counter
        // before the test goes on.
        QCoreApplication::processEvents();
    }
    // Same order as in copyRows: a cell made active before the page switch would be replaced by
    // the cursor that the page remembers.
    void pasteAt(TFrmDES& w, int side, int row)
    {
        side == 1 ? w.FIRSTSIDE2Click() : w.SECONDSIDE2Click();
        (side == 1 ? w.F1Book1 : w.F1Book2).setActiveCell(row, 1);
        w.PasteRowsClick();
    }

    QTemporaryDir m_dir;
    DataFolders m_folders;
    QMetaObject::Connection m_watch;
    std::unique_ptr<TFrmDES> window;
};

} // namespace

TEST_F(DesignRowsTest, PasteOnlyWhileTheClipboardHoldsTheCopiedRows)
{
    RecordingMessageResponder messages;
    fill(*window, 3);
    copyRows(*window, 1, 1, 3);
    EXPECT_EQ(clipboardChangeCount(), 4445);
    // The text is tab-separated and begins with layer number, material, n and k, the last two in
    // five decimals.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("1\tN15\t1.50000\t0.00000\t"));
    window->F1Book1.setActiveCell(6, 1);
    window->PopupMenu1Popup();
    // Entry 7 is Paste Rows. PopupMenu1Popup is called directly, since it is the step that sets
    // the entries' enabled state for the current cell and clipboard.
    EXPECT_TRUE(window->PopupMenu1Items[7]->isEnabled());

    QApplication::clipboard()->setText("something else");
    QCoreApplication::processEvents();
    window->F1Book1.setActiveCell(6, 1);
    window->PopupMenu1Popup();
    EXPECT_FALSE(window->PopupMenu1Items[7]->isEnabled());
    // Calls the command past its disabled menu entry: it must check the clipboard itself and do
    // nothing, without a message.
    pasteAt(*window, 1, 6);
    EXPECT_TRUE(window->F1Book1.isEmpty(6, LayerColumns::Layer));
    EXPECT_EQ(window->Panel8->text(), "3");
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(DesignRowsTest, PastedRowsKeepEveryDigitAndRecount)
{
    fill(*window, 2);
    // The value has more digits than the grid shows for a thickness, so a paste that only read
    // back the displayed text would lose some and fail the comparison below.
    ASSERT_TRUE(window->typeLayerCell(1, 1, LayerColumns::Physical, "123.456789"));
    copyRows(*window, 1, 1, 2);
    pasteAt(*window, 1, 5); // same window: "Copy" mode
    EXPECT_EQ(window->F1Book1.number(5, LayerColumns::Physical),
              window->F1Book1.number(1, LayerColumns::Physical));
    // The number follows the row, not the count: rows 3 and 4 are empty, yet the layer pasted in
    // row 5 is number 5, while the panel counts the four filled rows.
    EXPECT_EQ(window->F1Book1.number(5, LayerColumns::Layer), 5);
    EXPECT_EQ(window->Panel8->text(), "4");
    EXPECT_EQ(window->JvSELL->value(), 4); // the field range follows the new count
}

TEST_F(DesignRowsTest, PasteIntoADesignThatTheMaterialDoesNotCoverIsRefused)
{
    fill(*window, 2, "FROM350"); // 400..700 nm is covered
    ASSERT_EQ(window->Panel8->text(), "2");
    copyRows(*window, 1, 1, 2);
    TFrmDES other("Test2");
    // Writes the range straight into the parameter sheet, past the edits and their checks. 300
    // lies below the 350 where FROM350 begins; the upper end, 1100, is covered.
    other.F1Book3.setNumber(DesignRows::LambMin, 1, 300);
    other.F1Book3.setNumber(DesignRows::LambMax, 1, 1100);
    RecordingMessageResponder messages;
    pasteAt(other, 1, 1); // "Reset" mode: checked against 300..1100 nm
    // Two rows carry the same uncovered material, but the paste stops with a single message and
    // leaves the sheet empty.
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(
        messages.texts()[0],
        "Material  ' FROM350 '  is not defined within the wavelength or frequency range specified in the "
        "Design Data. Try a different material or change the design parameters. Operation Canceled.");
    EXPECT_TRUE(other.F1Book1.isEmpty(1, LayerColumns::Layer));
    EXPECT_EQ(other.Panel8->text(), "0");

    // A design the material covers takes the rows, re-evaluated.
    other.F1Book3.setNumber(DesignRows::LambMin, 1, 400);
    other.F1Book3.setNumber(DesignRows::LambMax, 1, 700);
    pasteAt(other, 1, 1);
    // Still the one message from the refused paste; the accepted one adds none.
    EXPECT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(other.F1Book1.text(2, LayerColumns::Material), "FROM350");
    EXPECT_EQ(other.Panel8->text(), "2");
}

TEST_F(DesignRowsTest, SecondSidePasteFlagsEveryPastedLayerNo)
{
    fill(*window, 2);
    window->F1Book1Click(1, LayerColumns::Optim); // "Yes"
    ASSERT_EQ(window->F1Book1.text(1, LayerColumns::Optim), "Yes");
    copyRows(*window, 1, 1, 4);  // two layers and two empty rows
    // The second side has to be switched on before its page can take the paste, since a new design
    // has one coated side and hides that page.
    window->ToolButton30Click(); // two coated sides
    pasteAt(*window, 2, 1);
    // The "Yes" copied from layer 1 is not carried over: both pasted layers get "No", and the
    // empty third row gets no flag at all.
    EXPECT_EQ(window->F1Book2.text(1, LayerColumns::Optim), "No");
    EXPECT_EQ(window->F1Book2.text(2, LayerColumns::Optim), "No");
    EXPECT_TRUE(window->F1Book2.isEmpty(3, LayerColumns::Optim));
    EXPECT_EQ(window->Panel10->text(), "2");
}

TEST_F(DesignRowsTest, TooManyRowsAndDeleteRows)
{
    RecordingMessageResponder messages;
    fill(*window, 5);
    copyRows(*window, 1, 1, 3);
    // Three rows from 999 would need row 1001, beyond the end of the grid. The whole paste is
    // refused, so not even row 999 is filled.
    pasteAt(*window, 1, 999);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "There are too many rows to be pasted at the current location. Operation Canceled.");
    EXPECT_TRUE(window->F1Book1.isEmpty(999, LayerColumns::Layer));

    // Of five layers, 2 and 3 go. The old layers 4 and 5 move up and are renumbered 2 and 3, which
    // leaves row 4 empty and brings the upper field limit down to 3.
    window->F1Book1.setSelection({2, 1, 3, 1});
    window->DeleteRowsClick();
    EXPECT_EQ(window->Panel8->text(), "3");
    EXPECT_EQ(window->F1Book1.number(3, LayerColumns::Layer), 3);
    EXPECT_TRUE(window->F1Book1.isEmpty(4, LayerColumns::Layer));
    EXPECT_EQ(window->JvSELL->value(), 3);
}

TEST_F(DesignRowsTest, ClosedPlotLinkTurnsPlotOverOff)
{
    // Sets up by hand the state of a window with plots that can be overlaid, so that there is
    // something for the handler to switch off.
    window->ToolButton36->setEnabled(true);
    window->F1Book3.setInteger(DesignRows::PlotOver, 1);
    window->F1Book3.setInteger(DesignRows::POC, 2);
    // Edit2 is a plain value here and assigning it raises no signal, so its change handler is
    // called explicitly.
    window->Edit2 = -1;
    window->Edit2Change();
    EXPECT_FALSE(window->ToolButton36->isEnabled());
    EXPECT_EQ(window->F1Book3.integer(DesignRows::PlotOver), 0);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::POC), 0);
}

TEST_F(DesignRowsTest, ElectricFieldSettings)
{
    TFrmDES& w = *window;
    // No layers: both spin edits off at 0.
    EXPECT_FALSE(w.JvSEFL->isEnabled());
    EXPECT_FALSE(w.JvSELL->isEnabled());
    EXPECT_EQ(w.F1Book3.integer(DesignRows::JvSEFL), 0);
    EXPECT_EQ(w.F1Book3.integer(DesignRows::JvSELL), 0);
    EXPECT_DOUBLE_EQ(w.JvEdit[18]->value(), 100);

    // The field range opens up to the whole stack, 1 to 10, in the spin edits and in the parameter
    // sheet alike.
    fill(w, 10);
    EXPECT_EQ(w.JvSEFL->value(), 1);
    EXPECT_EQ(w.JvSELL->value(), 10);
    EXPECT_EQ(w.F1Book3.integer(DesignRows::JvSELL), 10);

    w.CB1->setChecked(true);
    // Moving the first layer away from 1 clears the box that was just checked, on screen and in
    // the sheet.
    w.JvSEFL->setValue(2);
    EXPECT_FALSE(w.CB1->isChecked());
    EXPECT_EQ(w.F1Book3.integer(DesignRows::CB1), 0);

    // With the field selected a range change turns Plot Over off.
    w.ComboBox7->setCurrentIndex(5);
    // The window is not shown in this test, so isVisible would be false for any panel; isVisibleTo
    // tells whether the panel would appear with the window.
    EXPECT_TRUE(w.Panel39->isVisibleTo(&w));
    w.ToolButton36->setEnabled(true);
    w.F1Book3.setInteger(DesignRows::PlotOver, 1);
    w.JvSELL->setValue(8);
    EXPECT_FALSE(w.ToolButton36->isEnabled());
    EXPECT_EQ(w.F1Book3.integer(DesignRows::PlotOver), 0);

    // With 50 layers the range is reset to 1 to 31, not 1 to 50: the earlier choice of 2 and 8 is
    // dropped and the upper end is capped at 31.
    fill(w, 50);
    EXPECT_EQ(w.JvSEFL->value(), 1);
    EXPECT_EQ(w.JvSELL->value(), 31);
    w.CB2->setChecked(true); // asks for layer 50, cut to 31: the box clears itself
    EXPECT_FALSE(w.CB2->isChecked());
    EXPECT_EQ(w.JvSELL->value(), 31);
    EXPECT_EQ(w.F1Book3.integer(DesignRows::CB2), 0);

    // The two values stay at least 10 apart, and the one being set gives way. With JvEdit[18] at
    // 100, 95 becomes 90; with JvEdit[19] at 0, 5 becomes 10. JvEdit[19] must be lowered first for
    // the second case.
    w.JvEdit[19]->setValue(95);
    EXPECT_DOUBLE_EQ(w.JvEdit[19]->value(), 90);
    w.JvEdit[18]->setValue(5);
    w.JvEdit[19]->setValue(0);
    w.JvEdit[18]->setValue(5);
    EXPECT_DOUBLE_EQ(w.JvEdit[18]->value(), 10);
    EXPECT_DOUBLE_EQ(w.F1Book3.value(DesignRows::JvEdit18), 10);
}

TEST_F(DesignRowsTest, ReportsTheLibraryEntriesItUses)
{
    fill(*window, 2);
    window->ToolButton30Click(); // two coated sides
    pick(*window, 2, 1, "FROM350");
    const LibraryEntryUse use = window->libraryEntryUse();
    // One name per layer, in layer order, so a material used twice is listed twice.
    EXPECT_EQ(use.firstSideLayers, (std::vector<std::string>{"N15", "N15"}));
    EXPECT_EQ(use.secondSideLayers, std::vector<std::string>{"FROM350"});
    EXPECT_EQ(use.inputMedium, window->ComboBox2->currentText().toStdString());
    EXPECT_EQ(use.substrate, window->ComboBox3->currentText().toStdString());
    EXPECT_EQ(use.outputMedium, window->ComboBox4->currentText().toStdString());
    // Without this check the substrate comparison above would also pass if both the combo box and
    // the report were empty.
    EXPECT_FALSE(use.substrate.empty());
    EXPECT_EQ(use.caption, window->windowTitle());
}

TEST_F(DesignRowsTest, InsertRowsDialogStartsAtOneFocusedAndClampsWhatIsTyped)
{
    fill(*window, 3);
    window->FIRSTSIDE2Click();
    window->F1Book1.setActiveCell(2, 1);
    // The three layers present take their rows out of the total, so that an insertion cannot push
    // any of them off the grid.
    const int maximum = kLayerGridRows - 3;
    QStringList seen;
    // InsertRowsClick does not return until the dialog closes. The steps are therefore queued
    // beforehand and run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        TFrmInsert* dialog = TFrmInsert::existing();
        ASSERT_NE(dialog, nullptr);
        QLineEdit* edit = dialog->JvEdit1;
        // Collects what is seen instead of checking it here; the second entry is "1" when the edit
        // has the focus. The whole list is compared once the dialog has closed.
        seen << edit->text() << QString::number(dialog->focusWidget() == edit);
        seen << dialog->Panel1->text();
        QTest::keyClicks(edit, QStringLiteral("5000")); // replaces the selected 1
        // Read while still typing, before OK: 5000 is already cut to the maximum, and -3 further
        // down to 0.
        seen << edit->text();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("-3"));
        seen << edit->text();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("2"));
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    window->InsertRowsClick();
    EXPECT_EQ(
        seen,
        QStringList({"1", "1",
                     QStringLiteral("The Maximum number of Rows that can be inserted is %1.").arg(maximum),
                     QString::number(maximum), "0"}));
    // The two rows go in at the active row 2. Layer 1 stays, and the former layers 2 and 3 are now
    // in rows 4 and 5.
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");
    EXPECT_EQ(window->F1Book1.text(2, LayerColumns::Material), "");
    EXPECT_EQ(window->F1Book1.text(3, LayerColumns::Material), "");
    EXPECT_EQ(window->F1Book1.text(4, LayerColumns::Material), "N15");
    EXPECT_EQ(window->F1Book1.text(5, LayerColumns::Material), "N15");

    // Cancel inserts nothing, and the next opening starts at 1 again.
    QTimer::singleShot(0, [] {
        TFrmInsert* dialog = TFrmInsert::existing();
        QTest::keyClicks(dialog->JvEdit1, QStringLiteral("7"));
        QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    });
    window->InsertRowsClick();
    EXPECT_EQ(window->F1Book1.text(4, LayerColumns::Material), "N15");
    // The dialog object outlives its closing, so its edit can still be read: after Cancel it holds
    // 0 and not the typed 7.
    EXPECT_EQ(TFrmInsert::existing()->JvEdit1->text(), "0");
}

namespace {

// Answers the insert dialog, once it is active, by typing the count and clicking OK.
void answerInsertDialog(const QString& count)
{
    // On the heap because this function returns before the dialog opens. The timer deletes itself
    // after the one answer.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, count] {
        TFrmInsert* dialog = TFrmInsert::existing();
        // Keys typed at the desktop go to the active window, so a dialog that exists or is visible
        // but not yet active is left for the next tick.
        if (dialog == nullptr || !dialog->isVisible() || !dialog->isActiveWindow())
            return;
        poll->deleteLater();
        // Stopped before typing, since events handled during the typing could otherwise fire the
        // timer again and answer twice.
        poll->stop();
        dialog->JvEdit1->selectAll();
        desktop::type(count);
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    poll->start(5);
}

// Clicks an entry of an open menu at its drawn place.
void clickMenuEntry(QMenu* menu, QAction* entry)
{
    ASSERT_TRUE(menu->isVisible());
    // actionGeometry is in the menu's own coordinates, so its centre can be clicked without any
    // mapping.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
}

} // namespace

// On the desktop: rows chosen by their headings, the menu opened by a right click inside them or by
// the context-menu key, the entries clicked where they are drawn.
class DesignRowsOnDesktop : public DesignRowsTest
{
protected:
    void TearDown() override
    {
        // A window that is still shown can be painted while it is being destroyed, so it is hidden
        // before the base class deletes it.
        if (window)
            window->hide();
        DesignRowsTest::TearDown();
    }
    void clickRowHeading(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QHeaderView* rows = window->F1Book1View->verticalHeader();
        // Rows are counted from 1 and header sections from 0. The 5 pixels put the click inside
        // the row, clear of the border above it where a drag would resize.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, modifiers,
                          QPoint(rows->width() / 2, rows->sectionViewportPosition(row - 1) + 5));
    }
};

TEST_F(DesignRowsOnDesktop, AWholeRowSelectedByMouseOrKeyboardReachesTheRowCommands)
{
    fill(*window, 3);
    ASSERT_TRUE(desktop::showActive(*window));
    QTabBar* tabs = window->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center()); // "First Side"
    GridSheetView* view = window->F1Book1View;

    // Mouse: the heading of row 2, a right click inside that row, Insert Rows, 2 rows.
    clickRowHeading(2);
    EXPECT_EQ(window->F1Book1.selection().row1, 2);
    EXPECT_EQ(window->F1Book1.selection().row2, 2);
    // Model row 1 is grid row 2, the row selected by its heading. A click elsewhere would not test
    // that the selection survives a right click inside it.
    const QPoint inRow = view->visualRect(view->model()->index(1, LayerColumns::Material - 1)).center();
    // Sent to the native window, not to the grid widget, so that Qt derives the context-menu event
    // from the right click itself; the position is therefore mapped to window coordinates.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, view->viewport()->mapTo(window.get(), inRow));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->PopupMenu1));
    for (int entry : {5, 6, 8})
        EXPECT_TRUE(window->PopupMenu1Items[entry]->isEnabled()) << entry;
    EXPECT_FALSE(window->PopupMenu1Items[9]->isEnabled());
    // Must be started before the entry is clicked, because that click returns only after the
    // insert dialog has been answered.
    answerInsertDialog("2");
    clickMenuEntry(window->PopupMenu1, window->PopupMenu1Items[5]);
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");
    EXPECT_EQ(window->F1Book1.text(2, LayerColumns::Material), "");
    EXPECT_EQ(window->F1Book1.text(3, LayerColumns::Material), "");
    EXPECT_EQ(window->F1Book1.text(4, LayerColumns::Material), "N15");
    EXPECT_EQ(window->F1Book1.text(5, LayerColumns::Material), "N15");

    // Keyboard: rows 4 and 5 by their headings (Shift for the second), the context-menu key,
    // Delete Rows.
    clickRowHeading(4);
    clickRowHeading(5, Qt::ShiftModifier);
    view->setFocus();
    if (desktop::onXServer()) {
        desktop::press("Menu", Qt::Key_Menu);
    } else {
        // Without a window system the key makes no menu event of itself.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, view->rect().center(),
                                  view->mapToGlobal(view->rect().center()));
        QApplication::sendEvent(view, &menuKey);
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->PopupMenu1));
    EXPECT_TRUE(window->PopupMenu1Items[8]->isEnabled());
    clickMenuEntry(window->PopupMenu1, window->PopupMenu1Items[8]);
    EXPECT_EQ(window->F1Book1.text(4, LayerColumns::Material), "");
    EXPECT_EQ(window->F1Book1.text(5, LayerColumns::Material), "");
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");

    // Two columns of a row are not a row selection.
    window->F1Book1.setSelection({1, 1, 1, 2});
    window->PopupMenu1Popup();
    EXPECT_FALSE(window->PopupMenu1Items[5]->isEnabled());
}

// The row count typed into Insert Rows: a text that is no number gets the field's message, the
// dialog stays open with nothing inserted, and a number typed then is taken.
TEST_F(DesignRowsOnDesktop, InsertRowsRefusesATypedTextThatIsNoNumberAndStaysOpen)
{
    // The dialog is typed at through the X server; the headless platform never activates it.
    if (!desktop::onXServer())
        GTEST_SKIP() << "keys are typed through the X server";
    fill(*window, 3);
    ASSERT_TRUE(desktop::showActive(*window));
    QTabBar* tabs = window->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center()); // "First Side"
    GridSheetView* view = window->F1Book1View;
    clickRowHeading(2);

    // Message boxes are answered with a click on their OK button.
    QStringList shown;
    // A message box blocks its caller, so a timer has to find and answer it. The property marks a
    // box already handled, which keeps a later tick from recording and clicking it twice.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        shown << box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    boxes.start(10);
    // These starting values fail the checks at the end if the dialog is never reached.
    bool openAfterRefusal = false;
    int rowsBeforeSecondTry = -1;
    QTimer dialogPoll;
    QObject::connect(&dialogPoll, &QTimer::timeout, [&] {
        TFrmInsert* dialog = TFrmInsert::existing();
        if (dialog == nullptr || !dialog->isVisible() || !dialog->isActiveWindow())
            return;
        // The wait below runs the event loop, so a timer still running would enter this handler
        // again and type a second time.
        dialogPoll.stop();
        desktop::type(QStringLiteral("abc"));
        desktop::enter();
        // Waits up to five seconds until the message has been answered and the dialog is active
        // again; only then do typed keys reach its edit.
        QTest::qWaitFor([&] { return !shown.isEmpty() && dialog->isActiveWindow(); }, 5000);
        openAfterRefusal = dialog->isVisible();
        rowsBeforeSecondTry = window->Panel8->text().toInt();
        desktop::type(QStringLiteral("2")); // the refused text is selected: typing replaces it
        desktop::enter();
    });
    // Both timers run before the menu is opened, and what they capture by reference stays valid,
    // because the click on Insert Rows returns only once the dialog has closed.
    dialogPoll.start(10);
    const QPoint inRow = view->visualRect(view->model()->index(1, LayerColumns::Material - 1)).center();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, view->viewport()->mapTo(window.get(), inRow));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->PopupMenu1));
    clickMenuEntry(window->PopupMenu1, window->PopupMenu1Items[5]); // Insert Rows
    boxes.stop();

    EXPECT_EQ(shown, QStringList{kInvalidNumericEntry});
    EXPECT_TRUE(openAfterRefusal);
    // The count is still the three layers filled at the start, so the refused text inserted
    // nothing.
    EXPECT_EQ(rowsBeforeSecondTry, 3);
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");
    EXPECT_EQ(window->F1Book1.text(2, LayerColumns::Material), "");
    EXPECT_EQ(window->F1Book1.text(3, LayerColumns::Material), "");
    EXPECT_EQ(window->F1Book1.text(4, LayerColumns::Material), "N15");
}

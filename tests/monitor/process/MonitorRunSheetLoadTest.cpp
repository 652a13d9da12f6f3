// Loading a run sheet into the monitor window: the process table and setup pages it shows, the
// tabs the operator clicks, a refused run sheet, a run-sheet window that is still open and a
// crystal-only run sheet.
#include "MonitorOverFixture.h"

#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/Clock.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/model/MonitorState.h"
#include "monitor/config/MaterialEditorPanel.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/config/IOAssignmentPage.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "ui/LedIndicator.h"
#include "link/socket/LinkControl.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/MachineImagesPage.h"
#include "monitor/process/ProcessGridDelegate.h"
#include "monitor/process/TFrmOpenRS.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/runtime/LinkControl.h"
#include "plant/TFrmRUNSH.h"
#include "plant/model/RunSheetRules.h"
#include "plant/TFrmScFac.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/FakeSerialPort.h"
#include "support/FreeTcpPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/WindowClicks.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QDoubleSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Passes every run sheet in place of the prediction.
class PassingTest final : public RunSheetTestRunner
{
public:
    // The model is neither read nor changed, so an optical run sheet gets past the test step with
    // the same result whatever its layers hold.
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.4}; }
};

// Looks a tab up by its visible title, so the tests don't depend on the order of the tabs. The
// first match wins, and -1 means that no tab has the title.
int tabIndex(QTabWidget* pages, const QString& title)
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == title)
            return i;
    return -1;
}

// The run-sheet fixture's files in the data folders of a program folder copy, the main window over
// them and a monitor on machine M1.
class MonitorRunSheetLoadTest : public MonitorOverFixture
{
protected:
    MonitorRunSheetLoadTest()
    {
        // The design lists A, B, C, but the process table starts with C: row 1 is the 80 layer,
        // row 2 the 120 layer and row 3 the 100 layer.
        writeDesign("ABC", {{"A", 100}, {"B", 120}, {"C", 80}});
        setDefaultMonitorMachine("M1");
    }

    // The passing test is installed before a run sheet can be opened. A null window is handed back
    // as it is, because ASSERT macros can't be used in a function that returns a value; each
    // caller asserts on the pointer instead.
    TFrmDEPMO* openMonitor()
    {
        TFrmDEPMO* monitor = openMonitorWindow();
        if (monitor != nullptr)
            monitor->setRunSheetTest(&test);
        return monitor;
    }

    // Takes the fixture's "Auto" layer and replaces only the chip and the wavelength, so a test
    // names just the two values it checks.
    static RunSheetLayer watched(const std::string& chip, double nm)
    {
        RunSheetLayer l = layer("Auto");
        l.opticalChip = chip;
        l.monitorWavelengthNm = nm;
        return l;
    }

    // Row and column count from 1, like the column constants, while the Qt model counts from 0:
    // row 2, column 1 reads index (1, 0). An invalid index reads as an empty string.
    static QString shown(GridSheetView* view, int row, int col)
    {
        return view->model()->index(row - 1, col - 1).data().toString();
    }
    // The model also holds columns that the view hides, so columnCount() alone would give more
    // than the operator sees.
    static int shownColumns(GridSheetView* view)
    {
        int count = 0;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            count += view->isColumnHidden(c) ? 0 : 1;
        return count;
    }

    // A member and not a local of openMonitor(), since the monitor is given its address and calls
    // it later, when a run sheet loads.
    PassingTest test;
};

} // namespace

TEST_F(MonitorRunSheetLoadTest, LoadedRunSheetShowsTheProcessTableAndEverySetupPage)
{
    // Layers are given in deposition order: the first one, on chip W1, becomes row 1 with material
    // C, and the second gives row 2 its 600. The 10 and the 0 after the machine come back as 10.0
    // and 0.0 on the Scaling Factors tab.
    writeRunSheet("RS", "ABC", {watched("W1", 500.0), watched(" ", 600.0), layer("Crystal")}, "M1",
                  {"10", "0", "0"});
    // The monitor connected to the controller simulator, as in production.
    fs::copy_file(SV_SIMULATOR, fs::path(dataFolders().AppFolder) / "stratavue-sim",
                  fs::copy_options::overwrite_existing);
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    // Must stay alive until the end of the test, because closing the linked monitor asks for a
    // user too.
    PasswordAnswers users{{kUserPair}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    QTest::mouseClick(monitor->ConnectButton, Qt::LeftButton);
    // Searches the whole log and not just its last line, since other messages may follow the
    // connection's own.
    const auto connected = [&] {
        for (const std::string& line : monitor->state().MsgLog)
            if (line.starts_with("Connected: "))
                return true;
        return false;
    };
    // The link comes up some time after the click, so the log is polled. The failure text tests
    // for an empty log first, because back() must not be called on an empty container.
    ASSERT_TRUE(waitUntil(connected))
        << (monitor->state().MsgLog.empty() ? std::string("no log") : monitor->state().MsgLog.back());
    // The process page has to be in front again, or the later clicks on its table and tabs would
    // not reach visible widgets.
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);

    // A refused load reports itself through a message, so no message means that it went through.
    // The text after the assertion is evaluated only on failure, when the list has a front
    // element.
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();

    EXPECT_EQ(monitor->JvEdit26->text(), "RS");
    EXPECT_EQ(monitor->JvEdit27->text(), "ABC");
    EXPECT_EQ(monitor->JvEdit28->text(), "M1");
    // The run summary reads the loaded run.
    ASSERT_NE(monitor->summaryModel, nullptr);
    EXPECT_EQ(monitor->summaryModel->runSheetName, "RS");
    EXPECT_EQ(monitor->windowTitle(), "Deposition Monitor - RS");
    EXPECT_TRUE(monitor->runSheetLoaded());
    // The File menu offers one of the two commands at a time: loading hides Open and shows Close,
    // and closing the run sheet swaps them back.
    EXPECT_FALSE(form->OpenRunSheetFile->isVisible());
    EXPECT_TRUE(form->CloseRunSheetFile->isVisible());
    EXPECT_FALSE(monitor->JvXPB5->isEnabled()); // no controller is linked
    // The upper limit follows the number of layers in the run sheet, here three.
    EXPECT_EQ(monitor->StartLayer->maximum(), 3);

    // The process table: layers in deposition order, the designed headings, the storage hidden.
    EXPECT_EQ(monitor->Panel77->text(), "Basic Setup");
    EXPECT_EQ(monitor->setupGrids->currentWidget(), monitor->F1Book1);
    EXPECT_EQ(shown(monitor->F1Book1, 1, BasicCol::Material), "C");
    EXPECT_EQ(shown(monitor->F1Book1, 3, BasicCol::Material), "A");
    // Row 1 is the design's 80 layer, so this cell holds 0.72 of the design thickness and not the
    // thickness itself.
    EXPECT_EQ(shown(monitor->F1Book1, 1, BasicCol::CrystalThickness), "57.60");
    EXPECT_EQ(shown(monitor->F1Book1, 1, BasicCol::MonitorChip), "W1");
    EXPECT_EQ(shown(monitor->F1Book1, 2, BasicCol::MonitorWavelength), "600");
    // Header sections count from 0, hence the same step down by one as in shown().
    EXPECT_EQ(
        monitor->F1Book1->model()->headerData(BasicCol::MonitorWavelength - 1, Qt::Horizontal).toString(),
        "Filter\r\n[nm]");
    EXPECT_EQ(shownColumns(monitor->F1Book1), 9);
    // The cast gives null if the view uses some other delegate, which the next assertion catches
    // before the pointer is used.
    const auto* bands = dynamic_cast<const ProcessGridDelegate*>(monitor->F1Book1->itemDelegate());
    ASSERT_NE(bands, nullptr);
    // Model row 1 is the second layer, an even row in the operator's count, so it takes the even
    // band colour.
    EXPECT_EQ(bands->shownFill(monitor->F1Book1->model()->index(1, 0)), QColor(QRgb(kRunSheetBandEvenFill)));

    // A click on a layer's cell selects it.
    QTableView* table = monitor->F1Book1;
    // visualRect() gives viewport coordinates, so the click has to be sent to viewport() and not
    // to the table itself.
    const QRect cell = table->visualRect(table->model()->index(1, BasicCol::MonitorChip - 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(table->currentIndex().row(), 1);

    // Every setup page in turn.
    const char* const pages[] = {"Basic Setup",          "Layer Termination", "OM Signal Analysis",
                                 "Crystal Sensor Setup", "Source Setup",      "Co-Dep 2nd Material",
                                 "Co-Dep 3rd Material"};
    // The titles stand in the order of the page numbers, which also index SetupViews. Row 2 is the
    // middle layer of three, so each page must show B there whichever end the layers are counted
    // from.
    for (int i = 0; i < 7; ++i) {
        monitor->showSetupPage(i);
        EXPECT_EQ(monitor->Panel77->text(), pages[i]);
        EXPECT_EQ(monitor->setupGrids->currentWidget(), monitor->SetupViews[static_cast<std::size_t>(i)]);
        EXPECT_EQ(shown(monitor->SetupViews[static_cast<std::size_t>(i)], 2, 1), "B") << pages[i];
    }
    // Page 2 is the signal analysis and page 4 the source setup; row 3 on both is the last layer
    // deposited, material A.
    EXPECT_EQ(shown(monitor->SetupViews[2], 3, SignalCol::Rate), "2.5");
    EXPECT_EQ(shown(monitor->SetupViews[4], 3, SourceCol::Source), "Gun A");

    // The operator's tabs: the scaling factors and the error analysis grid.
    clickTab(monitor->PageControl2, tabIndex(monitor->PageControl2, "Scaling Factors"));
    // Confirms that the click landed on the intended tab before its fields are read.
    EXPECT_EQ(monitor->PageControl2->tabText(monitor->PageControl2->currentIndex()), "Scaling Factors");
    EXPECT_EQ(monitor->JvGHP8->text(), "10.0");
    EXPECT_EQ(monitor->JvGHP9->text(), "0.0");
    clickTab(monitor->PageControl2, tabIndex(monitor->PageControl2, "OM Error Analysis"));
    EXPECT_TRUE(monitor->F1Book9->isVisible());
    EXPECT_EQ(shown(monitor->F1Book9, 3, ErrorCol::Material), "A");
    EXPECT_EQ(shown(monitor->F1Book9, 3, ErrorCol::OpticalTooling), "0.81");

    // Closing empties the grids and offers Open Run Sheet again; a second load gives the same cells.
    monitor->CloseRunSheetInMonitor();
    // Checked on a cell that held "C" a moment ago, so an empty text shows that closing cleared
    // it.
    EXPECT_TRUE(shown(monitor->F1Book1, 1, BasicCol::Material).isEmpty());
    EXPECT_TRUE(form->OpenRunSheetFile->isVisible());
    EXPECT_FALSE(monitor->runSheetLoaded());
    // The summary must let go of the run together with the grids; here the pointer itself goes
    // back to null.
    EXPECT_EQ(monitor->summaryModel, nullptr);
    // Opening the same file again must not build on anything left from the first load, so the
    // thickness has to come out at 57.60 once more.
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    EXPECT_EQ(shown(monitor->F1Book1, 1, BasicCol::CrystalThickness), "57.60");

    // Runs only when the environment variable names a folder. It comes after the checks on the
    // pages because it changes the tab and the setup page.
    if (const char* dir = std::getenv("SV_MONITOR_SCREENSHOTS")) {
        // For a look at the pages as the operator sees them (run under xvfb-run with a real display).
        monitor->PageControl2->setCurrentIndex(0);
        monitor->showSetupPage(0);
        // The wait lets the event loop lay out and paint the new page before it is grabbed.
        QTest::qWait(200);
        monitor->grab().save(QString::fromLocal8Bit(dir) + "/process-table.png");
        monitor->showSetupPage(3);
        QTest::qWait(200);
        monitor->grab().save(QString::fromLocal8Bit(dir) + "/crystal-sensor-setup.png");
    }

    // Closing the linked monitor asks for a user and stops the simulator it started.
    monitor->closeWindow();
    EXPECT_EQ(form->registry().childCount(), 0);
    // An empty reply means that nobody answers on the socket any more. It is polled because the
    // process may need a moment to end.
    EXPECT_TRUE(waitUntil([&] { return !sendLinkControl(socket.toStdString(), {"status"}, 500).has_value(); }));
}

TEST_F(MonitorRunSheetLoadTest, RefusedRunSheetLeavesNoRunSheet)
{
    // Only the first layer names a chip, and W9 is not one that machine M1 knows, so the load has
    // to stop at that layer's chip.
    writeRunSheet("RS", "ABC", {watched("W9", 500.0), layer("Crystal"), layer("Crystal")});
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(
        messages.texts()[0].toStdString(),
        "The Monitor Chip ' W9 ' is not defined in the ' M1 ' Machine Configuration file. Deposition Monitor "
        "will close the selected Run Sheet. Operation Canceled.");
    // A refusal must leave the window as if nothing had been opened: no loaded flag, empty grid
    // and name, and the File menu still offering Open.
    EXPECT_FALSE(monitor->runSheetLoaded());
    EXPECT_TRUE(shown(monitor->F1Book1, 1, BasicCol::Material).isEmpty());
    EXPECT_TRUE(monitor->JvEdit26->text().isEmpty());
    EXPECT_TRUE(form->OpenRunSheetFile->isVisible());
    EXPECT_FALSE(form->CloseRunSheetFile->isVisible());

    // Without the prediction an optical run sheet stops after its checks.
    writeRunSheet("RS2", "ABC", {watched("W1", 500.0), layer("Crystal"), layer("Crystal")});
    // W1 is a known chip, so this sheet passes the check that stopped the first one and gets as
    // far as the missing test.
    monitor->setRunSheetTest(nullptr);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS2").string()));
    // The recorded messages add up over the whole test, so the second refusal is found at index 1.
    ASSERT_EQ(messages.texts().size(), 2u);
    EXPECT_EQ(messages.texts()[1].toStdString(), runSheetTestUnavailableMessage());
    EXPECT_FALSE(monitor->runSheetLoaded());
}

TEST_F(MonitorRunSheetLoadTest, CrystalOnlyRunSheetOpensOnTheCrystalSensorSetup)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal"), layer("Crystal")}, "M2");
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    monitor->setRunSheetTest(nullptr); // no test runs for a crystal-only run sheet
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_TRUE(monitor->runSheetLoaded());
    EXPECT_EQ(monitor->Panel77->text(), "Crystal Sensor Setup");
    // Setup page 3 is shown without a click: with no optical layer, the load itself picks the
    // crystal page in place of Basic Setup.
    EXPECT_EQ(monitor->shownSetupPage(), 3);
    EXPECT_FALSE(monitor->PageControl1->isTabVisible(TFrmDEPMO::OpticalMonitorPage));
    // A hidden tab keeps its place in a QTabWidget, so tabIndex() still finds "Plot" and the check
    // is about its visibility alone.
    EXPECT_FALSE(monitor->PageControl2->isTabVisible(tabIndex(monitor->PageControl2, "Plot")));
    // The column adds up down the rows in deposition order: 64 after C, 184 after B and 304 after
    // A.
    EXPECT_EQ(shown(monitor->SetupViews[3], 3, CrystalCol::Cumulative), "304.00"); // 80x0.8 + 120 + 100x1.2
}

TEST_F(MonitorRunSheetLoadTest, AnOpenRunSheetWindowIsClosedAfterItsQuestion)
{
    writeRunSheet("RS", "ABC", {watched("W1", 500.0), layer("Crystal"), layer("Crystal")});
    // Opening a run-sheet window brings up the scaling factors dialog, which this runner answers
    // in place of a user. The cast to a reference throws for any other dialog, so an unexpected
    // one can't pass unnoticed. It has to exist before the window is opened.
    ModalRunnerScope factors([](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmScFac&>(d);
        dialog.show();
        dialog.BitBtn1Click();
        dialog.hide();
        return d.result();
    });
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    form->adpMRUClick(QString::fromStdString(rst("RS").string()));
    // The monitor is a child in the same registry, so only the run-sheet windows are counted.
    const auto runSheetWindows = [&] {
        int count = 0;
        for (MdiChild* child : form->registry().children())
            count += dynamic_cast<TFrmRUNSH*>(child) != nullptr ? 1 : 0;
        return count;
    };
    ASSERT_EQ(runSheetWindows(), 1) << (messages.texts().empty() ? ""
                                                                 : messages.texts().front().toStdString());

    // No: the window stays and nothing loads.
    messages.queueAnswer(MessageAnswer::No);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(
        messages.texts()[0].startsWith("\r\nYou need to close the Run Sheet file ' RS ' before the file ' RS "
                                       "' can be opened.  \r\n\r\nDo you want to close it now?"));
    EXPECT_EQ(runSheetWindows(), 1);
    EXPECT_FALSE(monitor->runSheetLoaded());

    // A changed gain: Cancel to the window's save question keeps the window and loads nothing.
    TFrmRUNSH* window = nullptr;
    for (MdiChild* child : form->registry().children())
        if (auto* w = dynamic_cast<TFrmRUNSH*>(child))
            window = w;
    ASSERT_NE(window, nullptr);
    // Changes the gain in the open window only, from the stored 1 to 3, so there is something to
    // save and a way to tell the window's value from the file's.
    window->m.F1Book4.setNumber(1, SignalCol::Gain, 3.0);
    // Taken before the questions, so that a save during either of the next two attempts would show
    // as a later write time.
    const auto before = fs::last_write_time(rst("RS"));
    // The answers are used in order: Yes to closing the window, then Cancel to saving. With the
    // message from the first attempt that makes three, the save question being at index 2.
    messages.queueAnswer(MessageAnswer::Yes);
    messages.queueAnswer(MessageAnswer::Cancel);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(messages.texts().size(), 3u);
    EXPECT_TRUE(messages.texts()[2].startsWith("Do you want to save the changes"));
    EXPECT_EQ(runSheetWindows(), 1);
    EXPECT_FALSE(monitor->runSheetLoaded());

    // No to the save question: the window closes unsaved and the run sheet loads as stored.
    messages.queueAnswer(MessageAnswer::Yes);
    messages.queueAnswer(MessageAnswer::No);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    // Two more questions on top of the three before: close the window, and save the changes.
    EXPECT_EQ(messages.texts().size(), 5u);
    EXPECT_EQ(runSheetWindows(), 0);
    EXPECT_TRUE(monitor->runSheetLoaded());
    EXPECT_EQ(fs::last_write_time(rst("RS")), before);
    // The gain is the file's 1 and not the window's 3, so the monitor read the stored sheet after
    // the window had gone.
    EXPECT_EQ(monitor->process().runSheet.F1Book4.number(1, SignalCol::Gain), 1.0);
}

TEST_F(MonitorRunSheetLoadTest, ThePickerNamesAMissingChoiceAndCloseRunSheetLeavesNothingOfTheRunSheet)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal"), layer("Crystal")}, "M1");
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    QMenuBar* bar = form->menuBar();
    // Picks a File menu item with real clicks, so a hidden item fails here. A failed ASSERT leaves
    // only the lambda, so the callers check the effect of the command themselves.
    const auto fileCommand = [&](QAction* item) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->File1->menuAction()).center());
        ASSERT_TRUE(form->File1->isVisible());
        ASSERT_TRUE(item->isVisible());
        QTest::mouseClick(form->File1, Qt::LeftButton, {}, form->File1->actionGeometry(item).center());
    };

    // File > Open Run Sheet: Open with nothing chosen says so and keeps the picker; the name typed
    // into the list chooses the run sheet.
    {
        // Runs in place of the picker's modal loop. The first click on Open must leave the dialog
        // visible with one message; the second, after a choice, sets the result that is returned.
        ModalRunnerScope scope{[&](QDialog& dialog) {
            auto* picker = dynamic_cast<TFrmOpenRS*>(&dialog);
            if (picker == nullptr)
                return int(QDialog::Rejected);
            dialog.show();
            QTest::mouseClick(picker->JvXPB1, Qt::LeftButton);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(messages.texts().size(), 1u);
            QListWidget* list = picker->ListBox2m;
            list->setFocus(Qt::MouseFocusReason);
            // Typing into the list runs its keyboard search, which makes the matching item
            // current; the edit field then has to follow that choice.
            QTest::keyClicks(list, "RS");
            EXPECT_EQ(picker->JvEdit1->text(), "RS");
            QTest::mouseClick(picker->JvXPB1, Qt::LeftButton);
            return dialog.result();
        }};
        // The command must be given while the runner is in scope, since the picker opens inside
        // this call.
        fileCommand(form->OpenRunSheetFile);
    }
    // Still one message, so the second click on Open was accepted without a complaint.
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), TFrmOpenRS::kNoRunSheetChosenText);
    ASSERT_EQ(monitor->JvEdit26->text(), "RS");

    // What a run and the operator leave on the pages.
    monitor->preparationView().showLayerPanels("2", "Gun A");
    monitor->layerTrendView().showLayerMaterial("B");
    MaterialsFilesPage* materials = monitor->materialsPage;
    materials->JvEdit25->setText("A");
    materials->editor->setNotes({"Notes:", "thick layer"});
    for (QPushButton* button : {materials->JvXPB1, materials->JvXPB2, materials->JvXPB3, materials->JvXPB4})
        button->setEnabled(true);
    // Moves away from the sensors tab, which closing has to bring back to the front.
    materials->editor->tabs->setCurrentWidget(materials->editor->gasTab);
    monitor->EnableSummaryToolbar();
    // Typed as keystrokes so that the document gets an undo history, which the close has to drop
    // along with the text.
    QTest::keyClicks(monitor->NotesEditor, "run notes");
    monitor->imagesPage->JvEdit30->setText("chamber.jpg");
    monitor->imagesPage->JvGHP80->setText("1 of 3");

    fileCommand(form->CloseRunSheetFile);
    EXPECT_TRUE(monitor->JvEdit26->text().isEmpty());
    // These captions are cleared to a single space and not to an empty text, so an isEmpty() check
    // would fail here.
    EXPECT_EQ(monitor->preparationView().JvGHP2->text(), " ");
    EXPECT_EQ(monitor->preparationView().JvGHP6->text(), " ");
    EXPECT_EQ(monitor->layerTrendView().JvGHP7->text(), " ");
    EXPECT_TRUE(materials->JvEdit25->text().isEmpty());
    // The heading line stays and only the operator's own line goes.
    EXPECT_EQ(materials->editor->notes(), std::vector<std::string>{"Notes:"});
    for (QPushButton* button : {materials->JvXPB1, materials->JvXPB2, materials->JvXPB3, materials->JvXPB4})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(materials->editor->tabs->currentWidget(), materials->editor->sensorsTab);
    EXPECT_TRUE(materials->editor->field(MaterialField::Source)->isEnabled());
    EXPECT_FALSE(monitor->ToolButton1->isEnabled());
    EXPECT_TRUE(monitor->NotesEditor->toPlainText().isEmpty());
    // With the history gone, Undo can't bring the closed run's notes back.
    EXPECT_FALSE(monitor->NotesEditor->document()->isUndoAvailable());
    EXPECT_TRUE(monitor->imagesPage->JvEdit30->text().isEmpty());
    EXPECT_EQ(monitor->imagesPage->JvGHP80->text(), " ");
    EXPECT_TRUE(form->OpenRunSheetFile->isVisible());
    EXPECT_FALSE(form->CloseRunSheetFile->isVisible());
}

// The machine the operator selects on the Materials & Files page is the session's: the manual
// panel's Refresh reads it from there.
TEST_F(MonitorRunSheetLoadTest, TheMaterialsPagesMachineIsTheSessions)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MaterialsFilesPage* materials = monitor->materialsPage;
    clickTab(monitor->PageControl1, TFrmDEPMO::MaterialsFilesPage_);
    // Cleared first so that the M1 read at the end can only come from the click and not from an
    // earlier selection.
    materials->clearMachineSelection();
    EXPECT_EQ(monitor->state().MaterialsPageMachine, "");
    QListWidget* machines = materials->FileListBox1;
    const QList<QListWidgetItem*> m1 = machines->findItems(QStringLiteral("M1"), Qt::MatchExactly);
    ASSERT_EQ(m1.size(), 1);
    // An item outside the visible part of the list has a rectangle outside the viewport, and the
    // click would miss it.
    machines->scrollToItem(m1.front());
    QTest::mouseClick(machines->viewport(), Qt::LeftButton, {}, machines->visualItemRect(m1.front()).center());
    EXPECT_EQ(monitor->state().MaterialsPageMachine, "M1");
}

// Machine M2's wiring loaded on the Materials page (the default machine M1 was made only after the
// monitor opened, so the machine list was free), then M1's run sheet opened: the tables show M1's
// source/sensor file, the material editor no longer holds M2's material, and an upload gives the
// controller M1's wiring.
TEST_F(MonitorRunSheetLoadTest, ARunSheetBringsItsMachinesWiringAndThatIsUploaded)
{
    // The records count from 0 and the outputs from 1: m2[4] is output 5. M1 leaves that output
    // empty, so a leftover of M2's wiring would show there.
    std::vector<TSourceSensorRecord> m2(kSourceSensorRecordCount);
    m2[0].OutputFunction = "Layer#";
    m2[4].OutputFunction = "User Output 1";
    writeSourceSensorFile(m_folders.DMMC_FilesFolder + "M2.ssf", m2);
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal"), layer("Crystal")}, "M1");
    fs::copy_file(SV_SIMULATOR, fs::path(dataFolders().AppFolder) / "stratavue-sim",
                  fs::copy_options::overwrite_existing);
    const fs::path m1 = fs::path(m_folders.MC_FilesFolder) / "M1";
    const fs::path m1Aside = fs::path(folder.root().toStdString()) / "M1";
    // M1's folder is away only while the monitor opens; it has to be back before M1's run sheet is
    // loaded.
    fs::rename(m1, m1Aside);
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    fs::rename(m1Aside, m1);
    // Reads an output's assignment as the page shows it, with the row counted from 1.
    const auto output = [monitor](int row) {
        GridSheetView* grid = monitor->ioAssignmentPage->F1B10;
        return grid->model()->index(row - 1, IoAssignmentTables::kAssignmentCol - 1).data().toString();
    };

    // M2 and its material A opened on the Materials page.
    MaterialsFilesPage* materials = monitor->materialsPage;
    clickTab(monitor->PageControl1, TFrmDEPMO::MaterialsFilesPage_);
    // The single click selects the item as a user's first press would, and the double click opens
    // it. A missing item ends only the lambda, so the assertions after the two calls confirm that
    // M2 and A were opened.
    const auto doubleClickItem = [](QListWidget* list, const QString& text) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        const QPoint at = list->visualItemRect(found.front()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    ASSERT_TRUE(materials->FileListBox1->isEnabled());
    doubleClickItem(materials->FileListBox1, "M2");
    doubleClickItem(materials->JvCheckLB1, "A");
    ASSERT_EQ(materials->JvgLabel1->text(), "A");
    // M2's wiring must really be on the page at this point, or finding M1's later would not prove
    // a change.
    ASSERT_EQ(output(1), "Layer#");
    ASSERT_EQ(output(5), "User Output 1");

    // File > Open Run Sheet: the picker offers M1's run sheet.
    {
        ModalRunnerScope scope{[&](QDialog& dialog) {
            auto* picker = dynamic_cast<TFrmOpenRS*>(&dialog);
            if (picker == nullptr)
                return int(QDialog::Rejected);
            dialog.show();
            QListWidget* list = picker->ListBox2m;
            // With an empty list item(0) would be null. The click on Open then has no choice to
            // work with, and the check of the run sheet name after the menu click reports it.
            if (list->count() > 0)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(0)).center());
            QTest::mouseClick(picker->JvXPB1, Qt::LeftButton);
            return dialog.result();
        }};
        QMenuBar* bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->File1->menuAction()).center());
        ASSERT_TRUE(form->File1->isVisible());
        QTest::mouseClick(form->File1, Qt::LeftButton, {},
                          form->File1->actionGeometry(form->OpenRunSheetFile).center());
    }
    ASSERT_EQ(monitor->JvEdit26->text(), "RS")
        << (messages.texts().empty() ? "" : messages.texts().front().toStdString());
    EXPECT_EQ(materials->selectedMachine(), "M1");
    EXPECT_EQ(output(1), "SRC 1 Sweep#");
    EXPECT_EQ(output(3), "IAD Power#");
    EXPECT_EQ(output(4), "SRC 2 Shutter");
    // M2 had "User Output 1" here, so an empty cell shows that the table was replaced and not
    // merged.
    EXPECT_EQ(output(5), "");
    // Material A was opened from M2, so the editor must drop it when the machine changes.
    EXPECT_EQ(materials->JvgLabel1->text(), "New_Material");

    // Linked to the simulator, the upload of the I/O assignment gives it M1's wiring.
    PasswordAnswers users{{kUserPair}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    QTest::mouseClick(monitor->ConnectButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return monitor->state().LinkUp; }))
        << (messages.texts().empty() ? "" : messages.texts().front().toStdString());
    ControllerConfigPage* page = monitor->controllerConfigPage;
    clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(page));
    // The main window's timer step is called by hand in each poll, so the page can follow the link
    // without waiting for the timer to fire.
    ASSERT_TRUE(waitUntil([&] {
        form->Timer1Timer();
        return page->Write_IO->isEnabled();
    }));
    clickButton(page->Write_IO);
    // The click only starts the upload; the lamp coming on is taken as its end, and the controller
    // is not read before that.
    ASSERT_TRUE(waitUntil([&] {
        form->Timer1Timer();
        return page->JvLED5->isOn();
    }));
    // Asks the controller itself and not the monitor's tables. A failed read gives a text of its
    // own, since an empty string would pass as the expected value of output 5.
    const auto controllerOutput = [this](int row) {
        const auto reply =
            sendLinkControl(socket.toStdString(), {"get", "VCX-20.String.Out-" + std::to_string(row)});
        if (!reply || !reply->succeeded)
            return std::string("(no answer)");
        return QString::fromStdString(reply->text).trimmed().toStdString();
    };
    EXPECT_EQ(controllerOutput(1), "SRC 1 Sweep#");
    EXPECT_EQ(controllerOutput(3), "IAD Power#");
    EXPECT_EQ(controllerOutput(4), "SRC 2 Shutter");
    EXPECT_EQ(controllerOutput(5), "");
    // Closed while the password answers are still in scope, as the monitor is linked.
    monitor->closeWindow();
}

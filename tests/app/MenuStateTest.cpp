/*
 * Drives a main form through its timer tick and checks which menus, items and tool buttons are
 * shown, enabled or renamed for the window on top. The fixture switches the form's own timer off,
 * so a test opens or changes windows, calls Timer1Timer by hand and then reads the menus. Reports
 * and the deposition monitor can be replaced by recording windows through the registry's
 * factories, while designs and plots are the application's own forms. Messages go to a recording
 * responder, so a test can end by checking that none was raised. Tests that send mouse and key
 * events show the form first, because clicks are aimed at positions taken from the laid-out
 * widgets.
 */
#include "app/MainGlobals.h"
#include "app/OpenDispatch.h"
#include "app/SaveCommands.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "design/DesignFile.h"
#include "design/DesignDataSheet.h"
#include "design/TFrmDES.h"
#include "design/LayerGrid.h"
#include "performance/TFrmPLOT.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/ChildRegistry.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/DocumentFiles.h"
#include "ui/RichTextActions.h"

#include "support/DesktopKeys.h"
#include "support/ProgramFolderCopy.h"
#include "support/QuietMenuInterfaces.h"
#include "support/RunFlagsFixture.h"

#include <QToolButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QChartView>
#include <QDialog>
#include <QTimer>
#include <QCloseEvent>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QAbstractScrollArea>
#include <gtest/gtest.h>

namespace {

// A window of a kind without its own menu rules that counts its deactivations.
class CountingReport : public MdiChild
{
public:
    CountingReport() : MdiChild(ChildKind::Report) {}
    void FormDeactivate() override { ++deactivations; }
    // Public so that a test can set it to zero once its windows are arranged; only calls made
    // after that point then count.
    int deactivations = 0;
};

// Stands in for the Refractive Index Profile window: records that the timer closed it.
class RecordingProfileWindow : public QWidget
{
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        // RIPClick sets this global flag, so clearing it here keeps the flag in step with the
        // window once the timer has closed it.
        mainGlobals().IndexProfileShown = false; // what the profile window's close handler does
        QWidget::closeEvent(event);
    }
};

// A monitor whose state the test sets; records what the timer applies.
class RecordingMonitor : public MdiChild, public QuietMonitor
{
public:
    RecordingMonitor() : MdiChild(ChildKind::DepositionMonitor) {}
    // Each request copies the current state, so a test changes the input of the next tick by
    // editing that one field.
    void fillMenuSnapshot(MonitorSnapshot& snapshot) const override { snapshot = state; }
    void applyMenuState(const MonitorMenuState& result) override
    {
        // Only the latest result is kept. The counter beside it tells whether a tick applied
        // anything at all, which a default-constructed result could not show.
        applied = result;
        ++applications;
    }
    void DepMon_TabSheet4_TabSheet31(MainMenuItems& menus) override
    {
        // A marker text: finding it on Connection proves that this override ran, and that it was
        // given the form's own menu items.
        menus.Connection->setText("refreshed");
    }

    MonitorSnapshot state;
    MonitorMenuState applied;
    int applications = 0;
};

class MenuStateTest : public testing::Test
{
protected:
    // environment() is called while the fixture is still being constructed. That works because it
    // reads only folder, which is declared ahead of form and so is already complete.
    MenuStateTest() : form(environment())
    {
        form.Timer1->setEnabled(false); // the tests tick by hand
        // The flag belongs to the whole process, so a value left by one test would otherwise reach
        // the next.
        mainGlobals().IndexProfileShown = false;
    }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // Runs the same command as the menu item and takes whatever the registry then has on top. The
    // result is null when that window is not a design, so tests that use the pointer assert on it
    // first.
    TFrmDES* newDesign()
    {
        form.NewDesignClick();
        return dynamic_cast<TFrmDES*>(form.registry().topChild());
    }
    // A QMenu is itself visible only while it is popped up. Whether its title stands in the menu
    // bar is held by its menuAction.
    static bool menuShown(const QMenu* menu) { return menu->menuAction()->isVisible(); }
    // True only if every rich-text menu agrees with the wanted state. A mixture gives false for
    // both arguments, so a false result for one does not mean true for the other.
    bool richTextMenusShown(bool shown) const
    {
        for (const QMenu* menu : form.richTextMenus())
            if (menuShown(menu) != shown)
                return false;
        return true;
    }

    // The order of these three members matters. The folder and the responder exist before the form
    // is built and are destroyed after it, so the form can use both during its whole life.
    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

TEST_F(MenuStateTest, ClosingAChildDeactivatesTheNewTopChildOnce)
{
    form.registry().setFactory(ChildKind::Report, [] { return new CountingReport; });
    for (int i = 0; i < 3; ++i)
        form.NewReportClick();
    // This tick stores 3 in LastChildCount, the value against which the next tick can notice that
    // a window was closed.
    form.Timer1Timer();
    EXPECT_EQ(form.LastChildCount, 3);

    // Position 0 is the top child. The cast is unchecked and holds because this test opens nothing
    // but reports made by its own factory.
    const auto reportAt = [&](int position) {
        return static_cast<CountingReport*>(form.registry().MDIChildren(position));
    };
    reportAt(0)->closeWindow();
    ASSERT_EQ(form.registry().childCount(), 2);
    // Fetched after the close because the positions have moved up: what was at 1 and 2 is now at 0
    // and 1.
    CountingReport* newTop = reportAt(0);
    CountingReport* below = reportAt(1);
    newTop->deactivations = below->deactivations = 0;
    // The first tick finds the count down from 3 to 2 and makes the one call. The second finds 2
    // again and must add none, so the total stays 1.
    form.Timer1Timer();
    form.Timer1Timer();
    EXPECT_EQ(newTop->deactivations, 1);
    EXPECT_EQ(below->deactivations, 0);
    EXPECT_TRUE(form.ShowAllItem->isEnabled());

    // Closing the last child calls nothing.
    below->closeWindow();
    // Brings the stored count down to 1 before the last window closes, so the tick after that sees
    // just the step from 1 to 0.
    form.Timer1Timer();
    newTop->deactivations = 0;
    newTop->closeWindow();
    form.Timer1Timer();
    EXPECT_EQ(form.LastChildCount, 0);
    EXPECT_FALSE(form.ShowAllItem->isEnabled());
}

TEST_F(MenuStateTest, NothingOpenShowsOnlyWhatMakesSense)
{
    form.Timer1Timer();
    EXPECT_TRUE(form.DepositionMonitor1->isVisible());
    EXPECT_TRUE(form.FileManager1->isVisible());
    // isVisibleTo asks whether the bar would show if the form did. The form is never shown in this
    // test, so isVisible would be false whatever the rules decided.
    EXPECT_TRUE(form.statusBar()->isVisibleTo(&form));
    // The item's text is added to the failure message because one loop checks nine items and the
    // line alone would not tell which one failed.
    for (const QAction* hidden : {form.Save, form.SaveAs, form.SaveReportAs, form.Export1, form.Print1,
                                  form.PrintPreview, form.PageSetup, form.RIP, form.Connection})
        EXPECT_FALSE(hidden->isVisible()) << hidden->text().toStdString();
    for (const QMenu* hidden :
         {form.Window1, form.Edit_D, form.Performance, form.Optimization, form.Analysis_P})
        EXPECT_FALSE(menuShown(hidden)) << hidden->title().toStdString();
    EXPECT_TRUE(richTextMenusShown(false));
    EXPECT_TRUE(form.DefaultDES->isVisible());

    // A design comes: the monitor item and the status bar go, Window comes.
    newDesign();
    // The tick works the menus out again for the new top child; reading them before it could still
    // give the state with nothing open.
    form.Timer1Timer();
    EXPECT_FALSE(form.DepositionMonitor1->isVisible());
    EXPECT_FALSE(form.statusBar()->isVisibleTo(&form));
    EXPECT_TRUE(menuShown(form.Window1));
    EXPECT_TRUE(form.Save->isVisible());
}

TEST_F(MenuStateTest, DesignWithoutLayersHidesTheIndexProfileAndClosesIt)
{
    RecordingProfileWindow profile;
    form.setIndexProfileWindow(&profile);
    // The profile has to be open and flagged before the design comes, or the tick below would have
    // nothing to close.
    form.RIPClick();
    EXPECT_TRUE(mainGlobals().IndexProfileShown);
    EXPECT_TRUE(profile.isVisible());

    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    form.Timer1Timer();
    EXPECT_FALSE(form.RIP->isVisible());
    EXPECT_EQ(profile.closes, 1);
    EXPECT_FALSE(mainGlobals().IndexProfileShown);

    // With 3 in Panel8 the design counts as having layers. The item returns and the reopened
    // profile survives the tick, which is why the number of closes stays at 1.
    design->Panel8->setText("3");
    form.RIPClick();
    form.Timer1Timer();
    EXPECT_TRUE(form.RIP->isVisible());
    EXPECT_TRUE(form.RIP->isEnabled());
    EXPECT_EQ(profile.closes, 1);

    // Any other window on top closes it as well.
    design->ToolButton34Click();
    ASSERT_NE(dynamic_cast<TFrmPLOT*>(form.registry().topChild()), nullptr);
    form.Timer1Timer();
    EXPECT_FALSE(form.RIP->isVisible());
    // The second close comes from the plot being on top and not from missing layers, since the
    // test left Panel8 at 3.
    EXPECT_EQ(profile.closes, 2);
}

TEST_F(MenuStateTest, DesignSummaryShowsTheReportMenusInsteadOfSave)
{
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    form.Timer1Timer();
    EXPECT_TRUE(form.Save->isVisible());
    EXPECT_FALSE(form.SaveReportAs->isVisible());
    EXPECT_TRUE(richTextMenusShown(false));
    // Buttons 34 and 38 are seen enabled first, so finding them disabled in the summary shows a
    // change and not merely their starting state.
    EXPECT_TRUE(design->ToolButton34->isEnabled());
    EXPECT_TRUE(design->ToolButton38->isEnabled()); // Optimize: the optimization window is registered

    design->ToolButton26Click(); // the summary
    form.Timer1Timer();
    EXPECT_FALSE(form.Save->isVisible());
    EXPECT_FALSE(form.SaveAs->isVisible());
    EXPECT_TRUE(form.SaveReportAs->isVisible());
    EXPECT_TRUE(richTextMenusShown(true));
    EXPECT_FALSE(menuShown(form.Performance));
    EXPECT_FALSE(menuShown(form.Edit_D));
    for (int number : {28, 30, 32, 34, 36, 38})
        EXPECT_FALSE(design->designToolButton(number)->isEnabled()) << number;
    EXPECT_TRUE(design->ToolBar1Buttons[1]->isEnabled()); // the rich-text buttons

    // The same button switches both ways. Going back checks that what the summary hid or disabled
    // is restored, and that the rich-text button is off again.
    design->ToolButton26Click(); // back to the design pages
    form.Timer1Timer();
    EXPECT_TRUE(form.Save->isVisible());
    EXPECT_FALSE(form.SaveReportAs->isVisible());
    EXPECT_TRUE(richTextMenusShown(false));
    EXPECT_TRUE(design->ToolButton34->isEnabled());
    EXPECT_FALSE(design->ToolBar1Buttons[1]->isEnabled());
}

TEST_F(MenuStateTest, DesignPagesDecideTheLockAndCopyItems)
{
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    struct Case
    {
        QWidget* page;
        bool lockItemsShown;
    };
    // Both cases run on one design window, so the second also shows that lock items already shown
    // for the first page are taken away when the page changes.
    for (const Case& c : {Case{design->FirstSideTab, true}, Case{design->DesignDataTab, false}}) {
        design->PageControl1->setCurrentWidget(c.page);
        form.Timer1Timer();
        EXPECT_EQ(form.LockAll->isVisible(), c.lockItemsShown);
        EXPECT_EQ(form.UnlockAll->isVisible(), c.lockItemsShown);
        // Both copy items are expected off on either page, so unlike the lock items they do not
        // depend on the case.
        EXPECT_FALSE(form.CopyDesSS_->isEnabled());
        EXPECT_FALSE(form.CopyDesPlot_->isEnabled());
    }
}

TEST_F(MenuStateTest, DesignOnTopShowsPerformanceWhosePlotPlotsIt)
{
    // The form gets a size and is shown so that the plot's chart is laid out; the copied picture
    // is later compared with the chart's size.
    form.resize(1000, 800);
    form.show();
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    form.Timer1Timer();
    EXPECT_TRUE(menuShown(form.Performance));
    EXPECT_TRUE(menuShown(form.Optimization));
    EXPECT_TRUE(form.Plot->isEnabled());
    EXPECT_FALSE(form.Export1->isVisible());

    form.Plot->trigger();
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->windowTitle(), design->windowTitle());
    EXPECT_GT(plot->pointCount(), 0);

    // The plot on top: export and the plot's copy instead of the design's menus.
    form.Timer1Timer();
    EXPECT_FALSE(menuShown(form.Performance));
    EXPECT_TRUE(menuShown(form.Edit_D));
    EXPECT_TRUE(menuShown(form.Analysis_P));
    EXPECT_TRUE(form.Export1->isVisible());
    EXPECT_FALSE(form.Save->isVisible());
    EXPECT_TRUE(form.CopyDesPlot_->isEnabled());
    // Emptied first, so that a picture left on the clipboard by something else cannot satisfy the
    // checks.
    QApplication::clipboard()->clear();
    form.CopyDesPlot_->trigger();
    const QImage picture = QApplication::clipboard()->image();
    EXPECT_FALSE(picture.isNull());
    // The chart's size is in fractions and toSize rounds it to whole pixels, the unit in which an
    // image is measured.
    EXPECT_EQ(picture.size(), plot->chart()->size().toSize());

    // An opened plot summary: no analysis, nothing to copy.
    plot->Open_PL = "True";
    form.Timer1Timer();
    EXPECT_FALSE(menuShown(form.Analysis_P));
    EXPECT_FALSE(form.CopyDesPlot_->isEnabled());

    // Plot Over follows the design's own button.
    form.registry().bringToFront(design->Edit1);
    form.Timer1Timer();
    form.Timer1Timer();
    // Only the agreement of the two buttons is checked, so the test holds whether plotting over is
    // possible at this moment or not.
    EXPECT_EQ(form.PlotOver->isEnabled(), design->ToolButton36->isEnabled());
    // The streamed text is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
}

// Opens a menu of the menu bar and clicks one of its items, as the mouse does.
static void clickMenuItem(QMenuBar* bar, QMenu* menu, QAction* item)
{
    // The position comes from the bar's current layout, so the form must be shown and the menu's
    // title must be visible for the click to land on it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // A failed assertion leaves only this helper; the test that called it runs on to its own
    // checks.
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

TEST_F(MenuStateTest, PlotOnTopExportsItsSummaryAsRtfOrHtml)
{
    form.resize(1000, 800);
    form.show();
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    form.Plot->trigger();
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    form.Timer1Timer();

    QTemporaryDir out;
    QStringList offered;
    QString chosen, filter;
    // Takes the place of the file dialog. It captures by reference, so the values of chosen and
    // filter at the moment of the click count, and the test sets them anew before each export.
    RichTextActions::chooseSaveFile = [&](QWidget*, const QString& title, const QString& start,
                                          const QString& filters, QString* selected) {
        EXPECT_EQ(title, "Export Plot As");
        EXPECT_TRUE(start.endsWith("DATA/EXPORT/" + plot->windowTitle())) << start.toStdString();
        offered = filters.split(";;");
        *selected = filter;
        return chosen;
    };
    // The chart shown: the plot picture goes into the summary, which is exported.
    chosen = out.filePath("chart");
    filter = "HTML Files (*.htm *.html)";
    ASSERT_TRUE(form.Export1->isEnabled());
    clickMenuItem(form.menuBar(), form.File1, form.Export1);
    EXPECT_EQ(offered, (QStringList{"RTF Files (*.rtf)", "HTML Files (*.htm *.html)"}));
    QFile html(out.filePath("chart.htm"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    // An image tag shows that the chart's picture was put into the summary before it was written,
    // and not the text alone.
    EXPECT_TRUE(html.readAll().contains("<img"));

    // The summary shown: exported as it stands.
    plot->ToolButton31Click();
    ASSERT_TRUE(plot->isShowingSummary());
    form.Timer1Timer();
    chosen = out.filePath("summary");
    filter = "RTF Files (*.rtf)";
    ASSERT_TRUE(form.Export1->isEnabled());
    clickMenuItem(form.menuBar(), form.File1, form.Export1);
    QFile rtf(out.filePath("summary.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    // An RTF document begins with this group, so the check proves that the filter decided the
    // format of the content as well as the suffix.
    EXPECT_TRUE(rtf.readAll().startsWith("{\\rtf1"));
    // The hook is shared by the whole program and refers to this test's local variables, so it is
    // emptied before they go out of scope.
    RichTextActions::chooseSaveFile = nullptr;
    EXPECT_TRUE(messages.texts().empty());

    // The design on top has nothing to export.
    form.registry().bringToFront(design->Edit1);
    // Read without a tick in between: the item must be off as soon as the design comes forward.
    EXPECT_FALSE(form.Export1->isEnabled());
}

// Appending to a saved report opens it minimized; the plot stays in front and the menu bar keeps
// the plot's menus, not the report's.
TEST_F(MenuStateTest, PlotStaysInFrontWithItsMenusAfterAppendOpenedItsReport)
{
    form.resize(1000, 800);
    form.show();
    ASSERT_NE(newDesign(), nullptr);
    form.Plot->trigger();
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    QTextDocument saved;
    saved.setPlainText("saved report");
    // The append command finds the report by the plot's title, so the file must carry it: a plot
    // titled Design1 needs Design1.rtf in this folder.
    saveDocumentFile(QString::fromStdString(dataFolders().AppFilesFolder) + plot->windowTitle() + ".rtf",
                     DocumentSaveFormat::Rtf, saved);

    plot->Append_Plot_End->trigger();
    MdiChild* report = form.registry().findKind(ChildKind::Report);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->subWindow()->isMinimized());
    // The registry keeps its own order beside Qt's active subwindow. Both must name the plot, or
    // the menus and the keyboard focus would belong to different windows.
    EXPECT_EQ(form.registry().topChild(), plot);
    EXPECT_EQ(form.mdiArea()->activeSubWindow(), plot->subWindow());
    form.Timer1Timer();
    EXPECT_TRUE(richTextMenusShown(false));
    EXPECT_TRUE(menuShown(form.Analysis_P));
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(MenuStateTest, DesignOpenedFromTheOpenDialogComesInFrontOfThePlot)
{
    form.resize(1000, 800);
    form.show();
    form.activateWindow();
    // The main window must really be active here, or the dialog below would have no activation to
    // take from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    const std::string path = dataFolders().AppFilesFolder + "Opened.svu";
    // Takes the records from the open design, so the file written next is one that the open
    // command can read. Its name also tells the reopened design from the first by title.
    DesignWindowSaveTarget saved(*design);
    writeDesignFile(path, saved.designRecords());
    form.Plot->trigger();
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    plot->setFocus();
    QApplication::processEvents();

    // As File > Open does: a modal file dialog takes the activation, and the file opens as the
    // dialog closes, before the main window is active again.
    QDialog dialog(&form);
    // Queued before exec, which blocks. The zero timer fires inside the dialog's own event loop
    // and ends it.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
    dialog.exec();
    form.openDispatch().openChosenFile(QString::fromStdString(path));
    // Activation events that arrive late could bring the plot back to the front, so they get time
    // to do so before the order is checked.
    QTest::qWait(50);

    auto* opened = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->windowTitle(), "Opened");
    EXPECT_EQ(form.mdiArea()->activeSubWindow(), opened->subWindow());
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(MenuStateTest, FullScreenFrameReturnsWhenAnotherChildComesOnTop)
{
    form.setGeometry(100, 100, 800, 600);
    form.show();
    form.ToggleFullScreen();
    ASSERT_FALSE(form.hasBorder());
    newDesign();
    // Going from no child to a first design counts as a change of the top child, and the tick that
    // finds it gives the border back.
    form.Timer1Timer();
    EXPECT_TRUE(form.hasBorder());
}

TEST_F(MenuStateTest, MonitorOnTopAppliesItsRulesAndHidesTheDocumentMenus)
{
    form.registry().setFactory(ChildKind::DepositionMonitor, [] { return new RecordingMonitor; });
    auto* monitor = dynamic_cast<RecordingMonitor*>(form.registry().openDepositionMonitor());
    ASSERT_NE(monitor, nullptr);
    form.registry().DepMoCount = 1;
    MonitorSnapshot& s = monitor->state;
    s.LinkUp = true;
    s.Panel82Color = MonitorColor::Green;
    // The controller's value and the file's are made equal in pairs, "io" with "io" and "ss" with
    // "ss", so that the configuration counts as matching.
    s.CtrlLastIOAssignment = s.FileLastIOAssignment = "io";
    s.CtrlLastSourceSensorConfig = s.FileLastSourceSensorConfig = "ss";
    s.RunLayerCount = 2;
    s.Run.linkUp = s.Run.machineChosen = s.Run.configurationHeld = s.Run.runSheetLoaded = true;
    s.Run.stateText = "Process Stopped";
    // Starts as false, so the true value expected in the applied result has to come from the
    // tick's own evaluation.
    form.monitorState().ControllerConfigured = false;

    form.Timer1Timer();
    // One tick gives one application, which also shows that opening the window had applied nothing
    // by itself.
    EXPECT_EQ(monitor->applications, 1);
    EXPECT_TRUE(monitor->applied.configuration.ControllerConfigured);
    EXPECT_TRUE(monitor->applied.process.JvXPB5Enabled);
    for (const QAction* hidden : {form.Save, form.Print1, form.Export1, form.OpenDES, form.DefaultDES})
        EXPECT_FALSE(hidden->isVisible()) << hidden->text().toStdString();
    EXPECT_FALSE(menuShown(form.Window1));
    EXPECT_TRUE(form.DepositionMonitor1->isVisible());
    EXPECT_TRUE(form.Connection->isVisible());
    EXPECT_TRUE(form.Xtal_Auto_Manual->isEnabled()); // START is enabled and reads "START"

    // A process running with the link up locks File, Tools and Help.
    setRunFlags(form.monitorState(), [](RunFlags& f) { f.ProcessRunning = true; });
    form.Timer1Timer();
    EXPECT_FALSE(form.File1->menuAction()->isEnabled());
    // Cleared again to show that the lock follows the flag and does not stay once it has been set.
    setRunFlags(form.monitorState(), [](RunFlags& f) { f.ProcessRunning = false; });
    form.Timer1Timer();
    EXPECT_TRUE(form.File1->menuAction()->isEnabled());

    // Opening Tools hands the menus to the monitor's own refresh.
    form.Tools1Click();
    EXPECT_EQ(form.Connection->text(), "refreshed");
}

TEST_F(MenuStateTest, ShowAllReversesTheOrderAndRestoresEveryChild)
{
    form.show();
    form.registry().setFactory(ChildKind::Report, [] { return new CountingReport; });
    for (int i = 0; i < 3; ++i)
        form.NewReportClick();
    const std::vector<MdiChild*> before = form.registry().children();
    before[1]->subWindow()->showMinimized();
    // Minimizing a window may itself change the order, so the order is read again here and this
    // list, not the earlier one, is what gets reversed.
    const std::vector<MdiChild*> minimizedOrder = form.registry().children();

    form.ShowAllItemClick();
    const std::vector<MdiChild*> after = form.registry().children();
    ASSERT_EQ(after.size(), 3u);
    // The expected list is the previous one read from back to front: a, b, c must become c, b, a.
    EXPECT_EQ(std::vector<MdiChild*>(minimizedOrder.rbegin(), minimizedOrder.rend()), after);
    for (MdiChild* child : after)
        EXPECT_FALSE(child->subWindow()->isMinimized());
}

} // namespace

TEST_F(MenuStateTest, PlotOnTopRunsTheVariationFromTheAnalysisMenu)
{
    form.resize(1000, 800);
    form.show();
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    // Puts a material into the first layer's row, so that the plot has a layer whose thickness can
    // be varied.
    design->F1Book1View->model()->enterText(1, LayerColumns::Material, "MgF2");
    form.Plot->trigger();
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    form.Timer1Timer();
    EXPECT_TRUE(form.LayerThickVariation_->isEnabled());
    EXPECT_EQ(form.LayerThickVariation_->text(), "Layer Thickness Variation - Activate");
    EXPECT_TRUE(plot->ToolButton36->isEnabled());
    EXPECT_FALSE(plot->ToolButton42->isEnabled());

    form.LayerThickVariation_->trigger();
    EXPECT_TRUE(plot->variationActive());
    form.Timer1Timer();
    EXPECT_EQ(form.LayerThickVariation_->text(), "Layer Thickness Variation - Deactivate");
    EXPECT_TRUE(plot->ToolButton23->isEnabled());
    EXPECT_FALSE(plot->ToolButton36->isEnabled());
    EXPECT_TRUE(plot->ToolButton42->isEnabled());

    // The summary shown: the band hides, the variation stays on; the sampling rate goes back to
    // normal and the next step sweeps in full.
    plot->ToolButton42Click();
    plot->scrollStep(60);
    // Must be true before the summary is shown; otherwise the false expected after the tick would
    // prove no change.
    ASSERT_TRUE(plot->firstSweepDone());
    plot->Open_PL = "True";
    form.Timer1Timer();
    EXPECT_FALSE(plot->showsVariationBand());
    EXPECT_TRUE(plot->variationActive());
    EXPECT_EQ(plot->ToolButton42->toolTip(), "Normal Sampling Rate");
    EXPECT_FALSE(plot->firstSweepDone());
    // Leaving the summary brings the band back without another click on the menu item, because the
    // variation was only hidden and never switched off.
    plot->Open_PL = "False";
    form.Timer1Timer();
    EXPECT_TRUE(plot->showsVariationBand());

    form.LayerThickVariation_->trigger();
    EXPECT_FALSE(plot->variationActive());
    form.Timer1Timer();
    EXPECT_EQ(form.LayerThickVariation_->text(), "Layer Thickness Variation - Activate");
    EXPECT_FALSE(plot->ToolButton23->isEnabled());
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
}

namespace {

// Opens File from the menu bar and rests the mouse on Reopen, as a user does.
void hoverReopen(TMainForm& form)
{
    QMenuBar* bar = form.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form.File1->menuAction()).center());
    // The popup may open with a delay, so this waits up to two seconds and goes on as soon as the
    // menu is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.File1->isVisible(); }, 2000));
    const QPoint reopen = form.File1->actionGeometry(form.mm1Reopen->menuAction()).center();
    // Moves go through the menu's window so that they arrive as the platform's own events.
    QTest::mouseMove(form.File1->windowHandle(), reopen - QPoint(20, 0));
    // The earlier move stops 20 pixels to the left, so this one is a real change of position over
    // the item and the menu sees the mouse arrive.
    QTest::mouseMove(form.File1->windowHandle(), reopen);
    QTest::qWait(600); // longer than the submenu's popup delay
}

void closeMenus(TMainForm& form)
{
    // Escape closes one menu level at a time, the submenu before File. The limit of three keeps a
    // popup that ignores the key from holding the test forever.
    for (int i = 0; i < 3 && QApplication::activePopupWidget() != nullptr; ++i)
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.File1->isVisible(); }, 2000));
}

} // namespace

TEST_F(MenuStateTest, ReopenListsAFileOpenedAfterAStartWithAnEmptyList)
{
    form.resize(800, 600);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    const std::string path = dataFolders().AppFilesFolder + "Recent.svu";
    DesignWindowSaveTarget saved(*design);
    writeDesignFile(path, saved.designRecords());
    // The design was needed only to write the file. Writing it directly adds nothing to the Reopen
    // list, so the list is still empty for the first hover.
    form.mdiArea()->closeAllSubWindows();

    // Nothing opened yet: Reopen offers nothing to open.
    hoverReopen(form);
    EXPECT_FALSE(form.mm1Reopen->menuAction()->isEnabled());
    EXPECT_FALSE(form.mm1Reopen->isVisible());
    closeMenus(form);

    // No tick is called between this and the next hover, so the new entry must reach the submenu
    // without one.
    form.openDispatch().openChosenFile(QString::fromStdString(path));
    hoverReopen(form);
    EXPECT_TRUE(form.mm1Reopen->isVisible());
    ASSERT_EQ(form.mm1Reopen->actions().size(), 1);
    EXPECT_EQ(form.mm1Reopen->actions()[0]->text(), "Recent.svu");
    closeMenus(form);
}

namespace {

// The menu bar's titles as drawn, left to right.
QStringList menuBarTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* menu : bar->actions())
        if (menu->isVisible() && !bar->actionGeometry(menu).isEmpty())
            titles << menu->text().remove(QLatin1Char('&'));
    return titles;
}

} // namespace

class MenuStateClickOnDesktop : public MenuStateTest
{
protected:
    // Brings a child forward by a click into its main view (the chart, the report's page).
    void clickTitleBar(MdiChild* child)
    {
        QWidget* view = child->findChild<QChartView*>();
        // The chart is looked for first, so a child that holds both a chart and a text is clicked
        // on its chart.
        if (view == nullptr)
            view = child->findChild<QTextEdit*>();
        // A scroll area receives mouse events on its viewport and not on its outer widget, so the
        // click has to be sent there.
        QWidget* target = qobject_cast<QAbstractScrollArea*>(view) ? static_cast<QAbstractScrollArea*>(view)->viewport() : view;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QApplication::processEvents();
    }
};

// With a plot window in front, its report brought forward by a click: the menu bar offers the
// report's menus and no Analysis menu, whose commands act on a plot alone.
TEST_F(MenuStateClickOnDesktop, AReportBroughtInFrontOfItsPlotHasNoAnalysisMenu)
{
    form.resize(1200, 900);
    // The main window active, as on a desktop: a click activates the child window under it only
    // in the active window.
    ASSERT_TRUE(desktop::showActive(form));
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    design->F1Book1View->model()->enterText(1, LayerColumns::Material, "MgF2");
    // An action has no position of its own. widgetForAction gives the button that the tool bar
    // made for it, which can be clicked.
    QTest::mouseClick(design->ToolBar2->widgetForAction(design->ToolButton34), Qt::LeftButton); // Plot
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    form.NewReportClick();
    MdiChild* report = form.registry().topChild();
    ASSERT_EQ(report->kind(), ChildKind::Report);
    // Plot and report side by side, as Window > Tile leaves them.
    for (QMdiSubWindow* frame : form.mdiArea()->subWindowList())
        frame->showMinimized();
    plot->subWindow()->showNormal();
    // The plot spans 0 to 559 across and the report 580 to 979, so neither covers the other and
    // each click reaches the window it is meant for.
    plot->subWindow()->setGeometry(0, 0, 560, 500);
    report->subWindow()->showNormal();
    report->subWindow()->setGeometry(580, 0, 500, 400);

    clickTitleBar(plot);
    ASSERT_EQ(form.registry().topChild(), plot);
    form.Timer1Timer();
    // Seen while the plot is in front, so that its absence later is due to the report and not to a
    // title that was never drawn.
    ASSERT_TRUE(menuBarTitles(form.menuBar()).contains("Analysis"));

    clickTitleBar(report);
    ASSERT_EQ(form.registry().topChild(), report);
    form.Timer1Timer();
    const QStringList titles = menuBarTitles(form.menuBar());
    EXPECT_FALSE(titles.contains("Analysis")) << titles.join(' ').toStdString();
    EXPECT_TRUE(titles.contains("Paragraph")) << titles.join(' ').toStdString();
    EXPECT_FALSE(form.Analysis_P->menuAction()->isVisible());
}

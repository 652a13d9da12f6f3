// The optimization window driven from a design window: Optimize, targets, Start, Pause, Yes and No.
#include "performance/TFrmOPT.h"

#include "common/DataFolders.h"
#include "common/TableDatabase.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "performance/TargetGeneratorPanel.h"
#include "performance/TargetGrid.h"
#include "performance/TargetList.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"
#include "ui/HelpViewer.h"
#include "ui/MainMenuItems.h"
#include "ui/RichTextActions.h"
#include "ui/FormTimer.h"
#include "common/NumberFormat.h"

#include "support/DesktopClicks.h"
#include "support/DesktopKeys.h"
#include "support/TestLibrary.h"
#include "support/EditorReading.h"
#include "support/EventLoopStretch.h"
#include "support/LargeTemplatePictures.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <QComboBox>
#include <QTextEdit>

#include <filesystem>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <memory>

namespace {

// A number read the way the program reads one, whatever the locale.
double numberIn(const std::string& text)
{
    // A text that does not parse fails the test without stopping it, because EXPECT_TRUE is not
    // fatal. The caller then gets whatever value holds, so a later comparison can fail as a
    // consequence of this one.
    double value = 0.0;
    EXPECT_TRUE(parseNumber(text, value)) << text;
    return value;
}

// Physical thickness at which one layer of index sqrt(1.52) cancels the reflection at 550 nm: 550
// / (4 * 1.23288) is about 111.53 nm. The layer index is the geometric mean of AIR (1.0) and Glass
// (1.52), so the reflectance there is exactly zero and the optimizer has a known answer to reach.
const double kQuarterWave = 550.0 / (4.0 * std::sqrt(1.52));

// A main window with the registry, a program folder with AIR, Glass (1.52) and the layer material
// N123 (n = sqrt(1.52)), and a table folder for the target tables.
class OptimizationWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        // Each entry has a constant index over its own wavelength range. The ranges differ, and
        // the tests depend on that: N123 has the narrowest one next to Glass, while Glass1000 ends
        // at 1000 nm, below the 1100 nm of N123.
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0.0, 300, 1200);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", 1.52, 0.0, 350, 2500);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass1000", 1.52, 0.0, 350, 1000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N123", std::sqrt(1.52), 0.0, 380, 1100);
        copyShippedSettings(m_folders.SettingsFolder + "Stvuinf.svx");
        setDataFolders(m_folders);
        resetDesignState(designState());
        clearTableAliases();
        // Both aliases point at the same temporary folder, so the tables written by a test vanish
        // with it and the next test starts with none.
        registerTableAlias(kMaterialTablesAlias, m_tables.path().toStdString());
        registerTableAlias(kPrintTablesAlias, m_tables.path().toStdString());

        area = new QMdiArea;
        frame.setCentralWidget(area);
        frame.resize(1280, 1000);
        frame.show();
        registry = std::make_unique<ChildRegistry>(area);
        // The factory reads PendingChildCaption when a window is created, not when the factory is
        // set, so each new design gets the caption pending at that moment.
        registry->setFactory(ChildKind::Design,
                             [this] { return new TFrmDES(registry->PendingChildCaption); });
        registerOptimizationWindow(*registry);
    }

    void TearDown() override
    {
        // The windows go first, while the registry and the data folders they were opened with
        // still exist. subWindowList() returns a list by value, so deleting its members inside the
        // loop does not disturb the iteration.
        for (QMdiSubWindow* w : area->subWindowList())
            delete w;
        registry.reset();
        clearTableAliases();
        setDataFolders(DataFolders{});
    }

    // One layer of N123 at `thickness` nm, variable, between AIR and Glass.
    TFrmDES* singleLayerDesign(const QString& thickness)
    {
        // The media are chosen before the layer, and the layer's material before its thickness.
        // The thickness goes in by typeLayerCell, which reports whether the entry was accepted;
        // the other values are set directly on the controls and the model.
        auto* design = static_cast<TFrmDES*>(registry->NewDesignClick());
        design->ComboBox2->setCurrentText("AIR");
        design->ComboBox3->setCurrentText("Glass");
        design->F1Book1View->model()->enterText(1, LayerColumns::Material, "N123");
        design->ComboBox10->setCurrentIndex(1);
        design->ComboBox10Change();
        EXPECT_TRUE(design->typeLayerCell(1, 1, LayerColumns::Physical, thickness));
        // Marks the layer as variable. The number of layers flagged this way is what the run
        // report later gives as variableLayerCount.
        design->setFirstSideOptimizeFlags(1, "Yes");
        return design;
    }

    // Presses the design's Optimize button and takes whichever child window is then on top. The
    // cast gives null if that is not an optimization window, so callers assert the result before
    // using it.
    TFrmOPT* optimize(TFrmDES* design)
    {
        design->ToolButton38Click();
        return dynamic_cast<TFrmOPT*>(registry->topChild());
    }

    // Replaces the target list, writes it out with writeOptData and only then reloads the grid, so
    // that the grid shows the new rows. targetList() takes no window as argument, so a test with
    // two windows sets the targets again before it starts the second run.
    static void setTargets(TFrmOPT* opt, std::vector<TargetEntry> entries)
    {
        targetList().setEntries(std::move(entries));
        targetList().writeOptData();
        opt->DBGrid1->reload();
    }
    // One target: R of 0 % at 550 nm. Together with the single N123 layer it has its optimum at
    // kQuarterWave.
    static TargetEntry zeroReflectance() { return {550, 0, "R [%]", 0, "Ave", 0, 0.0, 0.0, 1.0}; }

    QTemporaryDir m_dir, m_tables;
    DataFolders m_folders;
    QMainWindow frame;
    QMdiArea* area = nullptr;
    std::unique_ptr<ChildRegistry> registry;
    RecordingMessageResponder responder;
};

} // namespace

TEST_F(OptimizationWindowTest, OpensWithTheDesignsLimitsAndItsOwnTable)
{
    TFrmDES* design = singleLayerDesign("80");
    // A QPointer because closeWindow() below may delete the window. The pointer then turns null,
    // and the check after closing can tell a deleted window from one that is merely marked closed.
    QPointer<TFrmOPT> opt = optimize(design);
    ASSERT_FALSE(opt.isNull());
    EXPECT_EQ(registry->count(ChildKind::Optimization), 1);
    // AIR 300..1200, Glass 350..2500, N123 380..1100.
    EXPECT_DOUBLE_EQ(opt->lambdaLimitMin(), 380.0);
    // The window takes the overlap of the ranges of all materials in the design: the largest lower
    // end, max(300, 350, 380) = 380, and the smallest upper end, min(1200, 2500, 1100) = 1100.
    EXPECT_DOUBLE_EQ(opt->lambdaLimitMax(), 1100.0);
    EXPECT_DOUBLE_EQ(opt->JvEdit10->minimum(), 380.0);
    EXPECT_DOUBLE_EQ(opt->JvEdit11->maximum(), 1100.0);
    EXPECT_EQ(opt->tableNumber(), 1);
    EXPECT_TRUE(tableExists(kMaterialTablesAlias, kOptDataTable));
    EXPECT_TRUE(tableExists(kMaterialTablesAlias, "OPTtbl1"));
    // The number of plot points comes out odd: an entry of 26 gives 27 points, while 25 is already
    // odd and stays 25.
    opt->JvEdit21->setValue(26);
    EXPECT_EQ(opt->plotPointCount(), 27);
    opt->JvEdit21->setValue(25);
    EXPECT_EQ(opt->plotPointCount(), 25);
    // The design's Optimize again brings up the same window.
    registry->bringToFront(design->Edit1);
    design->ToolButton38Click();
    EXPECT_EQ(registry->count(ChildKind::Optimization), 1);
    // A second design's window takes the next table; after the first closes, a third takes OPTtbl1.
    TFrmOPT* second = optimize(singleLayerDesign("80"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tableNumber(), 2);
    // Closing drops the window's OPTtbl table and frees its number. The second window still holds
    // 2, so the third gets the lowest free number, 1, and not 3.
    opt->closeWindow();
    EXPECT_TRUE(opt.isNull() || opt->isClosed());
    EXPECT_FALSE(tableExists(kMaterialTablesAlias, "OPTtbl1"));
    TFrmOPT* third = optimize(singleLayerDesign("80"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->tableNumber(), 1);
}

TEST_F(OptimizationWindowTest, BfgsFitsTheQuarterWaveAndYesWritesItBack)
{
    TFrmDES* design = singleLayerDesign("80");
    TFrmOPT* opt = optimize(design);
    ASSERT_NE(opt, nullptr);
    setTargets(opt, {zeroReflectance()});
    // Index 1 is BFGS and index 0 is Simplex. The change handler is called explicitly after the
    // index is set, and the choice is then readable from the design as its optimization method.
    opt->OptAlgoBox->setCurrentIndex(1);
    opt->OptAlgoBoxChange();
    EXPECT_EQ(design->optimizationMethod(), "BFGS");

    // Start. The call returns only when the run has ended, so the state and the results can be
    // checked on the next line.
    opt->ToolButton18Click();
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::ResultWaiting);
    // In the results grid column 4 holds the thickness before the run, column 5 the one reached
    // and column 6 the change in percent. Column 2 shows the layer's index, here sqrt(1.52) =
    // 1.23288.
    EXPECT_NEAR(opt->F1Book1.number(1, 5), kQuarterWave, 0.5);
    EXPECT_DOUBLE_EQ(opt->F1Book1.number(1, 4), 80.0);
    // The results grid shows whole numbers in its narrow columns.
    EXPECT_EQ(opt->F1Book1.text(1, 4), "80.00");
    EXPECT_EQ(opt->F1Book1.text(1, 2), "1.23288");
    EXPECT_LT(numberIn(opt->runReport().meritText), 1e-6);
    EXPECT_EQ(opt->runReport().variableLayerCount, 1);
    // The design's grid changes only on Yes; the other windows wait for the decision.
    EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), 80.0);
    EXPECT_FALSE(design->isEnabled());
    // closeBlocker() returns the reason why the window may not close, and an empty text when it
    // may. A result waiting for Yes or No counts as such a reason.
    EXPECT_FALSE(opt->closeBlocker().isEmpty());
    EXPECT_TRUE(opt->JvXPButton6->isEnabled());

    // Yes: the new thickness goes into the design's grid, the design is enabled again, and the
    // targets of the run are handed to the design as well.
    opt->JvXPButton6Click();
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Idle);
    EXPECT_NEAR(design->F1Book1.number(1, LayerColumns::Physical), kQuarterWave, 0.5);
    EXPECT_TRUE(design->isEnabled());
    EXPECT_TRUE(opt->closeBlocker().isEmpty());
    ASSERT_EQ(design->F1Book3.targets().size(), 1u);
    EXPECT_DOUBLE_EQ(design->F1Book3.targets()[0].lambda, 550.0);

    // The Summary page shows this window's run: its method and the layer's new thickness.
    std::filesystem::create_directories(m_folders.TemplateFolder);
    // The report is made by merging the run into this template, so the template has to be in the
    // template folder before the Summary page is shown.
    std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / "OPTEM018.rtf",
                               std::filesystem::path(m_folders.TemplateFolder) / "OPTEM018.rtf");
    opt->PageControl1->setCurrentWidget(opt->RichViewEdit1);
    // Showing the page only begins the reading, which goes on in the background. Without this wait
    // the text could still be empty or incomplete when it is compared.
    ASSERT_TRUE(waitUntilReadIn(*opt->RichViewEdit1));
    const QString report = opt->RichViewEdit1->toPlainText();
    EXPECT_TRUE(report.contains("Method: BFGS")) << report.toStdString();
    EXPECT_TRUE(report.contains(QString::number(opt->F1Book1.number(1, 5), 'f', 2))) << report.toStdString();
}

// The report names the method of the run, and "No" takes the rejected run's curves off the chart.
TEST_F(OptimizationWindowTest, ReportNamesTheMethodAndNoClearsTheRejectedCurves)
{
    std::filesystem::create_directories(m_folders.TemplateFolder);
    std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / "OPTEM018.rtf",
                               std::filesystem::path(m_folders.TemplateFolder) / "OPTEM018.rtf");
    // Both methods go through the same steps, each with a new design and a new window, so that no
    // report or curve of the first pass can satisfy the checks of the second.
    for (const char* method : {"Simplex", "BFGS"}) {
        SCOPED_TRACE(method);
        TFrmDES* design = singleLayerDesign("80");
        TFrmOPT* opt = optimize(design);
        ASSERT_NE(opt, nullptr);
        setTargets(opt, {zeroReflectance()});
        opt->OptAlgoBox->setCurrentIndex(QString(method) == "BFGS" ? 1 : 0);
        opt->OptAlgoBoxChange();
        // Three iterations are enough here: a run that stops at its iteration limit also ends with
        // a result waiting, a report and curves on the chart.
        opt->JvEdit14->setValue(3);
        responder.clear();
        QToolButton* start = nullptr;
        // Start is a QAction, which cannot be clicked itself. Its associated objects include the
        // tool button that shows it, and clicking that button covers the connection from the
        // button to the run too.
        for (QObject* shown : opt->ToolButton18->associatedObjects())
            if (auto* button = qobject_cast<QToolButton*>(shown))
                start = button;
        ASSERT_NE(start, nullptr);
        QTest::mouseClick(start, Qt::LeftButton); // Start
        ASSERT_EQ(opt->runState(), TFrmOPT::RunState::ResultWaiting);
        const int summaryTab = opt->PageControl1->indexOf(opt->RichViewEdit1);
        opt->PageControl1->setCurrentIndex(summaryTab);
        ASSERT_TRUE(waitUntilReadIn(*opt->RichViewEdit1));
        const QString report = opt->RichViewEdit1->toPlainText();
        EXPECT_TRUE(report.contains(QStringLiteral("Method: ") + method)) << report.toStdString();

        // Sums the points of the curve series, which are numbered from 1 to kCurveSeries. A total
        // of zero means that nothing is drawn in any of them, whichever series the run had used.
        const auto drawnPoints = [opt] {
            int points = 0;
            for (int series = 1; series <= kCurveSeries; ++series)
                points += static_cast<int>(opt->chartSeries().curve(series)->count());
            return points;
        };
        EXPECT_GT(drawnPoints(), 0);
        QTest::mouseClick(opt->JvXPButton1, Qt::LeftButton); // No
        EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Idle);
        EXPECT_EQ(drawnPoints(), 0);
        EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), 80.0);
        opt->closeWindow();
        // The answer is queued before the close because the design asks whether to save its
        // changes while closeWindow() is running.
        responder.queueAnswer(MessageAnswer::No);
        design->closeWindow();
    }
}

// The Summary page clicked with large pictures in the report's template: the merge and read run
// off the window's thread, so no timer of the window waits over 100 ms of its thread's time; the
// page then shows the run's report whole.
TEST_F(OptimizationWindowTest, ASummaryWithLargePicturesInItsTemplateShowsWithoutHoldingTheWindow)
{
    std::filesystem::create_directories(m_folders.TemplateFolder);
    const std::filesystem::path templatePath =
        std::filesystem::path(m_folders.TemplateFolder) / "OPTEM018.rtf";
    std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / "OPTEM018.rtf",
                               templatePath);
    // Called after the copy, because it changes the template in place; the shipped file stays
    // untouched.
    ASSERT_TRUE(addLargePicturesToTemplate(templatePath.string()));
    TFrmOPT* opt = optimize(singleLayerDesign("80"));
    ASSERT_NE(opt, nullptr);
    setTargets(opt, {zeroReflectance()});
    opt->JvEdit14->setValue(3);
    opt->ToolButton18Click(); // Start
    ASSERT_EQ(opt->runState(), TFrmOPT::RunState::ResultWaiting);
    // The tab is clicked by its position, so the window has to be on screen and laid out first.
    // Handling the pending events here also keeps leftover work from the run out of the time
    // measured below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opt));
    QCoreApplication::processEvents();
    responder.clear(); // the run's iteration-limit note

    QTabBar* tabs = opt->PageControl1->tabBar();
    const QPoint summaryTab = tabs->tabRect(opt->PageControl1->indexOf(opt->RichViewEdit1)).center();
    // The first function starts the work and the second says when it is over. A message also ends
    // the measurement, so a failed merge shows up in the assertion on responder.texts() below
    // instead of being waited for.
    const double longestMs = longestTimerGapMs(
        [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, summaryTab); },
        [&] { return !RichTextActions::readingInto(*opt->RichViewEdit1) || !responder.texts().empty(); });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(responder.texts().empty()) << responder.texts().front().toStdString();
    EXPECT_EQ(opt->PageControl1->currentWidget(), opt->RichViewEdit1);
    EXPECT_TRUE(opt->RichViewEdit1->toPlainText().contains("Method: Simplex"));
    // In the raw text of a QTextDocument each embedded picture stands as one object replacement
    // character. Three of them show that the pictures arrived along with the text.
    EXPECT_EQ(opt->RichViewEdit1->document()->toRawText().count(QChar::ObjectReplacementCharacter), 3);
    EXPECT_FALSE(opt->RichViewEdit1->isReadOnly());
}

TEST_F(OptimizationWindowTest, PauseLeavesTheDesignAsItWasAndNoKeepsIt)
{
    TFrmDES* design = singleLayerDesign("80");
    TFrmOPT* opt = optimize(design);
    ASSERT_NE(opt, nullptr);
    setTargets(opt, {zeroReflectance()});
    opt->OptAlgoBox->setCurrentIndex(0);
    opt->OptAlgoBoxChange();
    opt->JvEdit14->setValue(100);
    // Pause as soon as the progress shows the third iteration (from the run's own event pass),
    // clicked on its tool button.
    QWidget* pauseButton = nullptr;
    // widgetForAction gives null for a tool bar that does not hold the Pause action, so only the
    // bar that has it supplies the button.
    for (QToolBar* bar : opt->findChildren<QToolBar*>())
        if (QWidget* w = bar->widgetForAction(opt->ToolButton20))
            pauseButton = w;
    ASSERT_NE(pauseButton, nullptr);
    QTimer pauser;
    int pausedAt = -1;
    QString ownRefusal, designRefusal;
    QObject::connect(&pauser, &QTimer::timeout, [&] {
        // The test on pausedAt lets the click happen once, although the timer keeps firing. The
        // refusal texts are taken before the click, since they describe a run in progress and the
        // click changes that state.
        if (pausedAt < 0 && opt->ProgressBar1->value() >= 3) {
            // While it runs, closing either window names the Pause button.
            ownRefusal = opt->closeBlocker();
            designRefusal = design->optimizationCloseBlocker();
            pausedAt = opt->ProgressBar1->value();
            QTest::mouseClick(pauseButton, Qt::LeftButton, {}, pauseButton->rect().center());
        }
    });
    // A timer with interval 0 fires at each pass through the events. The run processes events
    // between its iterations, so the callback runs inside ToolButton18Click(), before that call
    // returns.
    pauser.start(0);
    opt->ToolButton18Click();
    pauser.stop();
    // pausedAt is still -1 if the run ended before the callback saw iteration 3. This assertion
    // stops the test there, as the checks below would have no pause to look at.
    ASSERT_GE(pausedAt, 3);
    EXPECT_TRUE(ownRefusal.contains("You need to press the ' Pause ' button")) << ownRefusal.toStdString();
    EXPECT_TRUE(designRefusal.contains("You need to press the ' PAUSE ' button")) << designRefusal.toStdString();
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Paused);
    EXPECT_TRUE(opt->ToolButton22->isEnabled());
    // The pause may take effect after one more iteration. With a click at 3, for example, the
    // report may say 3 or 4.
    EXPECT_LE(std::stoi(opt->runReport().iterationText), pausedAt + 1);
    EXPECT_DOUBLE_EQ(opt->F1Book1.number(1, 4), 80.0);
    // Pausing writes nothing to the design: it keeps 80 nm, and the old-thickness column still
    // shows the value from before the run.
    EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), 80.0);
    // While paused the window and its design refuse to close.
    responder.clear();
    opt->closeWindow();
    EXPECT_FALSE(opt->isClosed());
    EXPECT_FALSE(design->optimizationCloseBlocker().isEmpty());

    // Resume goes on from the paused thicknesses, keeping the old thickness column.
    opt->ToolButton22Click();
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::ResultWaiting);
    EXPECT_DOUBLE_EQ(opt->F1Book1.number(1, 4), 80.0);
    // The limit is 100 iterations, and the same allowance of one more applies to a resumed run.
    EXPECT_LE(std::stoi(opt->runReport().iterationText), 101);

    opt->JvXPButton1Click(); // No
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Idle);
    EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), 80.0);
    EXPECT_TRUE(design->isEnabled());
}

TEST_F(OptimizationWindowTest, TargetsOutsideAMaterialOrMediumAreRefused)
{
    struct Case
    {
        double lambda;
        const char* message; // start of the warning, "" for none
        // Cases that leave this out use Glass, which reaches 2500 nm, so only the range of N123
        // can refuse their targets.
        const char* substrate = "Glass";
    };
    // Both ends of the range are allowed: 380 and 1100 nm run, and 0.01 nm beyond either is
    // refused. The last case lies inside N123 (380 to 1100) but above the 1000 nm of Glass1000, so
    // the warning names the substrate.
    for (const Case c : {Case{380.0, ""}, Case{379.99, "The Material  ' N123 '"}, Case{1100.0, ""},
                         Case{1100.01, "The Material  ' N123 '"},
                         // Within the layer material but beyond the substrate (the plot range fits both).
                         Case{1050.0, "SUBSTRATE  ' Glass1000 '", "Glass1000"}}) {
        SCOPED_TRACE(c.lambda);
        TFrmDES* design = singleLayerDesign("80");
        design->ComboBox3->setCurrentText(c.substrate);
        // A combo box that is not editable ignores a text missing from its list. Without this
        // check a missing Glass1000 would leave Glass selected, and the last case would test
        // something else.
        ASSERT_EQ(design->ComboBox3->currentText(), c.substrate);
        TFrmOPT* opt = optimize(design);
        ASSERT_NE(opt, nullptr);
        TargetEntry t = zeroReflectance();
        t.lambda = c.lambda;
        setTargets(opt, {t});
        opt->JvEdit14->setValue(5);
        responder.clear();
        opt->ToolButton18Click();
        if (*c.message == '\0') {
            EXPECT_NE(opt->runState(), TFrmOPT::RunState::Idle);
            // An accepted target leaves a result waiting, and that blocks closing. No settles it
            // so that both windows can close at the end of the pass.
            opt->JvXPButton1Click();
        } else {
            ASSERT_FALSE(responder.texts().empty());
            EXPECT_TRUE(responder.texts().front().startsWith(c.message))
                << responder.texts().front().toStdString();
            // A refused target must not leave the run half started: the window is idle again and
            // the design is enabled.
            EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Idle);
            EXPECT_TRUE(design->isEnabled());
        }
        opt->closeWindow();
        responder.queueAnswer(MessageAnswer::No); // do not save the design
        design->closeWindow();
    }
}

TEST_F(OptimizationWindowTest, OpensInTheDesignsQuantityAndAngle)
{
    TFrmDES* design = singleLayerDesign("80");
    // Quantity and angle are set before Optimize is pressed, because the window takes them over
    // from the design when it opens.
    design->ComboBox7->setCurrentText("Transmittance");
    design->JvEdit[1]->setValue(45);
    TFrmOPT* opt = optimize(design);
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(opt->RTPlot(), "1");
    EXPECT_EQ(opt->JvXPButton2->text(), "Trans. [%]");
    EXPECT_EQ(opt->Chart1->axes(Qt::Vertical).front()->titleText(), "Transmittance (%)");
    EXPECT_EQ(opt->PageControl1->tabText(0), "Plot @ 45.0 deg");
    // The plot-mode button switches back to reflectance.
    opt->JvXPButton2Click();
    EXPECT_EQ(opt->RTPlot(), "0");
    EXPECT_EQ(opt->Chart1->axes(Qt::Vertical).front()->titleText(), "Reflectance (%)");
}

TEST_F(OptimizationWindowTest, TinyStartThicknessesBecomeFiftyNanometres)
{
    // The starting merit of target R = 0 is R(start)^2; the layer's start is 50 nm for 0.5 nm and
    // stays 1 nm for 1 nm.
    const auto startMerit = [](double d) {
        const double n = std::sqrt(1.52), ns = 1.52, delta = 2.0 * std::numbers::pi * n * d / 550.0;
        const std::complex<double> i(0.0, 1.0);
        const std::complex<double> b = std::cos(delta) + i * std::sin(delta) / n * ns;
        const std::complex<double> c = i * n * std::sin(delta) + std::cos(delta) * ns;
        const double r = std::norm((1.0 - c / b) / (1.0 + c / b));
        return r * r;
    };
    struct Case
    {
        const char* thickness;
        double start;
    };
    for (const Case c : {Case{"0.5", 50.0}, Case{"1", 1.0}}) {
        SCOPED_TRACE(c.thickness);
        TFrmDES* design = singleLayerDesign(c.thickness);
        TFrmOPT* opt = optimize(design);
        ASSERT_NE(opt, nullptr);
        setTargets(opt, {zeroReflectance()});
        // One iteration is enough, since only the merit at the start is compared. It shows which
        // thickness the run really began with, while the grid goes on showing the typed one.
        opt->JvEdit14->setValue(1);
        responder.clear();
        opt->ToolButton18Click();
        EXPECT_EQ(opt->runReport().startMeritText, formatFixed(startMerit(c.start), 5));
        EXPECT_DOUBLE_EQ(opt->F1Book1.number(1, 4), numberIn(c.thickness)); // the old thickness
        opt->JvXPButton1Click();
        opt->closeWindow();
        responder.queueAnswer(MessageAnswer::No);
        design->closeWindow();
    }
    // Guards the test itself: at five decimals 50 nm gives 0.00063 and 0.5 nm gives 0.00181. If
    // the two texts were equal, the check above could not tell whether the start had been
    // replaced.
    EXPECT_NE(formatFixed(startMerit(50.0), 5), formatFixed(startMerit(0.5), 5));
}

TEST_F(OptimizationWindowTest, IterationLimitWarnsAndKeepsTheThicknessesReached)
{
    TFrmDES* design = singleLayerDesign("80");
    TFrmOPT* opt = optimize(design);
    ASSERT_NE(opt, nullptr);
    setTargets(opt, {zeroReflectance()});
    opt->OptAlgoBox->setCurrentIndex(0);
    opt->OptAlgoBoxChange();
    opt->JvEdit14->setValue(5);
    responder.clear();
    opt->ToolButton18Click();
    // Exactly one message: reaching the limit is reported once, and the run still ends with a
    // result that can be accepted.
    ASSERT_EQ(responder.texts().size(), 1u);
    EXPECT_TRUE(responder.texts().front().contains("the iteration limit was reached"))
        << responder.texts().front().toStdString();
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::ResultWaiting);
    EXPECT_EQ(opt->runReport().iterationText, "5");
    EXPECT_EQ(opt->StatusBar3->text(), "5");
    // Five Simplex steps move the layer from 80 nm towards the quarter wave but not onto it.
    const double reached = opt->F1Book1.number(1, 5);
    EXPECT_GT(reached, 80.0);
    EXPECT_GT(std::abs(reached - kQuarterWave), 0.5);
    EXPECT_DOUBLE_EQ(opt->F1Book1.number(1, 4), 80.0);
    // Column 6 is the change relative to the old thickness. A layer going from 80 to 84 nm, for
    // example, would show 5 %.
    EXPECT_NEAR(opt->F1Book1.number(1, 6), (reached - 80.0) / 80.0 * 100.0, 1e-9);
    EXPECT_TRUE(opt->JvXPButton6->isEnabled());
    opt->JvXPButton6Click();
    // Yes writes the very number the results column holds, although the run stopped short of the
    // optimum.
    EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), reached);
}

TEST_F(OptimizationWindowTest, EachWindowKeepsTheReportOfItsOwnRun)
{
    TFrmDES* firstDesign = singleLayerDesign("80");
    TFrmOPT* first = optimize(firstDesign);
    ASSERT_NE(first, nullptr);
    setTargets(first, {zeroReflectance()});
    first->JvEdit14->setValue(3);
    first->ToolButton18Click();
    // The first result is settled before the second design is made, because the other windows stay
    // disabled while a result waits. The report survives the No.
    first->JvXPButton1Click();
    // A copy taken now, so that the comparisons at the end would notice if the second run changed
    // the first window's report.
    const OptimizationRunReport firstReport = first->runReport();
    EXPECT_EQ(firstReport.iterationText, "3");
    EXPECT_EQ(firstReport.variableLayerCount, 1);

    // A second design of two variable layers, run further.
    TFrmDES* secondDesign = singleLayerDesign("60");
    secondDesign->F1Book1View->model()->enterText(2, LayerColumns::Material, "N123");
    EXPECT_TRUE(secondDesign->typeLayerCell(1, 2, LayerColumns::Physical, "40"));
    secondDesign->setFirstSideOptimizeFlags(2, "Yes");
    TFrmOPT* second = optimize(secondDesign);
    ASSERT_NE(second, nullptr);
    // A window that has not run yet has an empty report, even though another window has already
    // finished a run.
    EXPECT_TRUE(second->runReport().methodText.empty());
    EXPECT_EQ(second->runReport().variableLayerCount, 0);
    setTargets(second, {zeroReflectance()});
    second->JvEdit14->setValue(7);
    responder.clear();
    second->ToolButton18Click();
    second->JvXPButton1Click();

    EXPECT_EQ(second->runReport().iterationText, "7");
    EXPECT_EQ(second->runReport().variableLayerCount, 2);
    // The start merits differ enough to show in the text. One layer of 80 nm gives about 0.00007,
    // while 60 and 40 nm of the same material act like 100 nm, close to the quarter wave, and give
    // about 0.00000.
    EXPECT_NE(second->runReport().startMeritText, firstReport.startMeritText);
    EXPECT_EQ(first->runReport().startMeritText, firstReport.startMeritText);
    EXPECT_EQ(first->runReport().methodText, firstReport.methodText);
    EXPECT_EQ(first->runReport().meritText, firstReport.meritText);
    EXPECT_EQ(first->runReport().iterationText, "3");
    EXPECT_EQ(first->runReport().variableLayerCount, 1);
}

TEST_F(OptimizationWindowTest, EnterUpAndDownMoveBetweenTheEdits)
{
    TFrmOPT* opt = optimize(singleLayerDesign("80"));
    ASSERT_NE(opt, nullptr);
    opt->activateWindow();
    // The optimization window is a child inside the main window, so it is the main window that has
    // to become active before an edit can hold the keyboard focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    TargetGeneratorPanel* g = opt->Panel45;
    struct Case
    {
        QWidget* from;
        Qt::Key key;
        QWidget* to;
    };
    // Return walks through the generator panel's edits, on to the window's own edits and from the
    // last of them back to the first. Up and Down follow separate routes, and a key without a
    // route must leave the focus where it is.
    for (const Case c :
         {Case{g->JvEdit1, Qt::Key_Return, g->JvEdit2}, Case{g->JvEdit9, Qt::Key_Return, opt->JvEdit10},
          Case{opt->JvEdit14, Qt::Key_Return, g->JvEdit1}, Case{g->JvEdit3, Qt::Key_Down, g->JvEdit6},
          Case{g->JvEdit5, Qt::Key_Up, g->JvEdit2}, Case{opt->JvEdit11, Qt::Key_Down, opt->JvEdit13},
          Case{opt->JvEdit12, Qt::Key_Up, opt->JvEdit10},
          // No route: the focus stays.
          Case{g->JvEdit7, Qt::Key_Down, g->JvEdit7}, Case{opt->JvEdit14, Qt::Key_Up, opt->JvEdit14}}) {
        SCOPED_TRACE(c.from->metaObject()->className());
        c.from->setFocus();
        ASSERT_TRUE(c.from->hasFocus());
        QTest::keyClick(c.from, c.key);
        EXPECT_TRUE(c.to->hasFocus());
    }
}

TEST_F(OptimizationWindowTest, MenuRulesFollowTheRunAndTheSummaryToolBar)
{
    std::filesystem::create_directories(m_folders.TemplateFolder);
    std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / "OPTEM018.rtf",
                               std::filesystem::path(m_folders.TemplateFolder) / "OPTEM018.rtf");
    TFrmOPT* opt = optimize(singleLayerDesign("80"));
    ASSERT_NE(opt, nullptr);
    QAction copyPlot;
    MainMenuItems menus;
    menus.CopyOptPlot_ = &copyPlot;
    const int summaryTab = opt->PageControl1->indexOf(opt->RichViewEdit1);

    // Idle: no report yet, no blink, the header back to green.
    opt->applyMainMenuRules(menus);
    EXPECT_TRUE(copyPlot.isEnabled());
    EXPECT_FALSE(opt->PageControl1->isTabVisible(summaryTab));
    EXPECT_FALSE(opt->ToolButton1->isEnabled());
    EXPECT_FALSE(opt->Timer1->isEnabled());
    EXPECT_EQ(opt->JvGradientHeaderPanel1->palette().color(QPalette::Window), QColor(0, 255, 0));

    // A result waits: the header blinks, the Summary page and Save/Print Preview/Print are offered.
    setTargets(opt, {zeroReflectance()});
    opt->JvEdit14->setValue(3);
    responder.clear();
    opt->ToolButton18Click();
    opt->applyMainMenuRules(menus);
    EXPECT_TRUE(opt->Timer1->isEnabled());
    EXPECT_TRUE(opt->PageControl1->isTabVisible(summaryTab));
    EXPECT_TRUE(opt->ToolButton1->isEnabled());
    EXPECT_TRUE(opt->ToolButton3->isEnabled());
    // A waiting result alone does not enable this button; the Summary page must also be the
    // current one, as the checks after the page change show.
    EXPECT_FALSE(opt->ToolButton12->isEnabled());
    opt->PageControl1->setCurrentIndex(summaryTab);
    opt->applyMainMenuRules(menus);
    EXPECT_FALSE(copyPlot.isEnabled());
    EXPECT_TRUE(opt->ToolButton12->isEnabled());
    EXPECT_TRUE(opt->ToolButton6->isEnabled());

    // Save from the Plot page builds the report first and offers RTF only, in the summary folder.
    opt->PageControl1->setCurrentIndex(0);
    // Emptied so that the text saved below can only come from a report built by Save itself.
    opt->RichViewEdit1->clear();
    QString offered, folder;
    const QString target = m_dir.path() + "/summary.rtf";
    // Stands in for the file dialog, which would otherwise wait for a user. The function captures
    // local variables by reference, so it is taken out again before they go out of scope, but only
    // after the wait, as the save depends on the report being read in.
    RichTextActions::chooseSaveFile = [&](QWidget*, const QString&, const QString& proposed,
                                          const QString& filters, QString*) {
        offered = filters;
        folder = proposed;
        return target;
    };
    opt->ToolButton1Click();
    ASSERT_TRUE(waitUntilReadIn(*opt->RichViewEdit1));
    RichTextActions::chooseSaveFile = nullptr;
    // Qt separates the filters of a file dialog with two semicolons, so a text without them offers
    // a single format.
    EXPECT_FALSE(offered.contains(";;")) << offered.toStdString();
    EXPECT_TRUE(offered.contains("rtf", Qt::CaseInsensitive));
    EXPECT_TRUE(folder.startsWith(QString::fromStdString(m_folders.SummaryFolder))) << folder.toStdString();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray rtf = saved.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
    EXPECT_TRUE(rtf.contains("Method: Simplex"));

    // "No": idle again, the blink stops and the header is green.
    opt->Timer1Timer();
    opt->JvXPButton1Click();
    opt->applyMainMenuRules(menus);
    EXPECT_FALSE(opt->Timer1->isEnabled());
    EXPECT_FALSE(opt->PageControl1->isTabVisible(summaryTab));
    EXPECT_EQ(opt->JvGradientHeaderPanel1->palette().color(QPalette::Window), QColor(0, 255, 0));

    // Help opens the window's topic.
    std::filesystem::create_directories(m_folders.HelpFolder);
    std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "zavi" / "help" / "450.html",
                               std::filesystem::path(m_folders.HelpFolder) / "450.html");
    opt->HelpOpt->trigger();
    EXPECT_TRUE(HelpViewer::instance().currentPage().endsWith("/help/450.html"));
    HelpViewer::instance().close();
}

// An accepted run's curve stays while it is the design's spectrum; a layer added since takes it
// off the chart when the optimization window comes back.
TEST_F(OptimizationWindowTest, AcceptedCurveGoesOnceTheDesignGainsALayer)
{
    TFrmDES* design = singleLayerDesign("80");
    TFrmOPT* opt = optimize(design);
    ASSERT_NE(opt, nullptr);
    setTargets(opt, {zeroReflectance()});
    opt->OptAlgoBox->setCurrentIndex(1);
    opt->OptAlgoBoxChange();
    const auto drawnPoints = [opt] {
        int points = 0;
        for (int series = 1; series <= kCurveSeries; ++series)
            points += static_cast<int>(opt->chartSeries().curve(series)->count());
        return points;
    };
    opt->ToolButton18Click();
    ASSERT_EQ(opt->runState(), TFrmOPT::RunState::ResultWaiting);
    QTest::mouseClick(opt->JvXPButton6, Qt::LeftButton); // Yes
    ASSERT_EQ(opt->runState(), TFrmOPT::RunState::Idle);
    ASSERT_GT(drawnPoints(), 0);

    // Back to the design and straight back: the accepted curve is still the design's.
    registry->bringToFront(design->Edit1);
    // Optimize brings back the existing window instead of opening a new one, and on that return
    // the window decides whether its curve still belongs to the design.
    design->ToolButton38Click();
    ASSERT_EQ(registry->topChild(), opt);
    EXPECT_GT(drawnPoints(), 0);

    // A second layer in the design: the curve no longer shows it.
    registry->bringToFront(design->Edit1);
    design->F1Book1View->model()->enterText(2, LayerColumns::Material, "N123");
    EXPECT_TRUE(design->typeLayerCell(1, 2, LayerColumns::Physical, "50"));
    design->ToolButton38Click();
    ASSERT_EQ(registry->topChild(), opt);
    EXPECT_EQ(drawnPoints(), 0);
}

namespace {

// Adds nothing to the fixture, but gives its tests a suite name of their own, so they can be
// selected for a run on a real desktop. There a missing focus is a failure, whereas the plain
// suite skips the test.
class OptimizationWindowOnDesktop : public OptimizationWindowTest
{
};

} // namespace

namespace {

// Typed into the window's edits: a number out of range or a text that is no number gets one message
// naming the field and what it takes, and the edit keeps its value; it is not turned into another
// number.
void typedValuesOutsideTheRangeAreRefusedNotChanged(TFrmOPT& opt, RecordingMessageResponder& responder)
{
    TargetGeneratorPanel* g = opt.Panel45;
    struct Case
    {
        TargetNumberEdit* edit;
        const char* typed;
        const char* message;
        QString kept;
    };
    // The cases cover a number above the range, a fraction in a whole-number field, plain text and
    // a decimal comma. The first two use the same edit, so the second also shows that the first
    // refusal left 15 in place.
    for (const Case& c :
         {Case{g->JvEdit3, "300", "Lambda [nm] Intervals: 300 is outside the allowed range. It takes a whole number "
                                  "from 0 to 100.", "15"},
          Case{g->JvEdit3, "2.5", "Lambda [nm] Intervals: 2.5 is not a whole number. It takes a whole number from 0 "
                                  "to 100.", "15"},
          Case{g->JvEdit9, "abc", "Weight: \"abc\" is not a number. It takes a number from 0 to 999.999.", "1.000"},
          Case{g->JvEdit7, "150", "Target: 150 is outside the allowed range. It takes a number from 0 to 100.",
               "0.000"},
          Case{opt.JvEdit14, "x", "Iteration Count: \"x\" is not a number. It takes a whole number from 1 to 25000.",
               "1000"},
          Case{opt.JvEdit12, "5,5", "Plot Minimum: \"5,5\" has a comma where a decimal point (.) belongs. It takes a "
                                    "number from -10 to 99.999.", "0.000"}}) {
        SCOPED_TRACE(c.typed);
        const double before = c.edit->value();
        desktop::click(c.edit);
        ASSERT_TRUE(c.edit->hasFocus());
        // Selects the old text so that the typed one replaces it and is not added to it.
        desktop::press("ctrl+a", Qt::Key_A, Qt::ControlModifier);
        responder.clear();
        desktop::type(QString::fromLatin1(c.typed));
        desktop::enter();
        EXPECT_EQ(responder.texts(), std::vector<QString>{QString::fromLatin1(c.message)});
        // The value and the displayed text are checked separately: the edit must neither take over
        // the refused entry nor go on showing it.
        EXPECT_EQ(c.edit->value(), before);
        EXPECT_EQ(c.edit->text(), c.kept);
    }
}

} // namespace

TEST_F(OptimizationWindowTest, TypedValuesOutsideTheRangeAreRefusedNotChanged)
{
    TFrmOPT* opt = optimize(singleLayerDesign("80"));
    ASSERT_NE(opt, nullptr);
    if (!desktop::showActive(frame))
        GTEST_SKIP() << "the platform gives the window no focus";
    typedValuesOutsideTheRangeAreRefusedNotChanged(*opt, responder);
}

TEST_F(OptimizationWindowOnDesktop, TypedValuesOutsideTheRangeAreRefusedNotChanged)
{
    TFrmOPT* opt = optimize(singleLayerDesign("80"));
    ASSERT_NE(opt, nullptr);
    ASSERT_TRUE(desktop::showActive(frame));
    typedValuesOutsideTheRangeAreRefusedNotChanged(*opt, responder);
    TargetGeneratorPanel* g = opt->Panel45;

    // The intervals kept: Replace makes the 16 targets of 15 intervals, not 101.
    responder.clear();
    QTest::mouseClick(g->JvXPButton4, Qt::LeftButton, {}, g->JvXPButton4->rect().center());
    // 15 intervals have 16 end points, hence 16 targets. Had the refused 300 been cut down to the
    // limit of 100, there would be 101 rows.
    EXPECT_EQ(opt->DBGrid1->model()->rowCount(), 16);
}

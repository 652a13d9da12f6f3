// The OM Error Analysis tab of the monitor window driven by clicks and keys: the boxes, Set,
// Randomize and Clear, the test's buttons, the File menu's .mea Save and Open and the Export.
#include "monitor/process/ErrorAnalysisPage.h"

#include "monitor/model/JobNames.h"
#include "MonitorOverFixture.h"

#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/ErrorAnalysisFile.h"
#include "common/FileIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/Clock.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/model/optical/ErrorAnalysisGrid.h"
#include "monitor/model/optical/MonitorPrediction.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/process/MonitorPlotPage.h"
#include "plant/model/RunSheetBuilder.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/runtime/LinkControl.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include "support/DesktopKeys.h"
#include "support/FakeSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/RefusedCellEntry.h"
#include "support/SimulatorProcess.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QXYSeries>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// For a look at the page as the operator sees it: run under xvfb-run with SV_MONITOR_SCREENSHOTS.
void screenshot(QWidget& window, const char* name)
{
    if (const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS"))
        window.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

class PassingTest final : public RunSheetTestRunner
{
public:
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.4}; }
};

// The run-sheet fixture's files in a program folder copy, the main window and a monitor on M1 with
// run sheet RS loaded: rows C (57.6 nm), B (120 nm), A (crystal), on the OM Error Analysis tab.
class ErrorAnalysisPageTest : public MonitorOverFixture
{
protected:
    ErrorAnalysisPageTest()
    {
        writeDesign("ABC", {{"A", 100}, {"B", 120}, {"C", 80}});
        RunSheetLayer first = layer("Auto"), second = layer("Auto");
        first.opticalChip = "W1";
        first.monitorWavelengthNm = 550.0;
        second.opticalChip = " ";
        second.monitorWavelengthNm = 550.0;
        writeRunSheet("RS", "ABC", {first, second, layer("Crystal")});
        setDefaultMonitorMachine("M1");
        adjustHost = [this](MonitorWindowHost& host) { host.clock = &virtualClock; };
        monitor = openMonitorWindow();
    }

    // Opens RS in the monitor, predicted onto the Plot page (without the test dialog, whose
    // progress runs on the wall clock) or passed without predicting, and shows the OM Error
    // Analysis tab.
    void load(bool predicted = false)
    {
        ASSERT_NE(monitor, nullptr);
        if (predicted) {
            materials = std::make_unique<FolderMaterials>(dataFolders());
            prediction = std::make_unique<PredictionTestRunner>(*materials, 0.1, &monitor->state());
            prediction->sink = &monitor->session().predictionCurves(); // kept, and drawn on the Plot page
            monitor->setRunSheetTest(prediction.get());
        } else {
            monitor->setRunSheetTest(&test);
        }
        monitor->state().RandomSeed = 4711;
        monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
        ASSERT_TRUE(monitor->runSheetLoaded())
            << (messages.texts().empty() ? std::string("no message") : messages.texts().back().toStdString());
        page = monitor->errorAnalysisPage;
        page->openWorkbook = [this](const QString& path) { openedWorkbooks.push_back(path); };
        QTabBar* bar = monitor->PageControl2->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(errorTab()).center());
    }

    int errorTab() const
    {
        for (int i = 0; i < monitor->PageControl2->count(); ++i)
            if (monitor->PageControl2->tabText(i) == "OM Error Analysis")
                return i;
        return -1;
    }
    GridSheet& grid() { return page->F1Book9->sheet(); }
    QPoint cellCentre(int row, int col)
    {
        return page->F1Book9->visualRect(page->F1Book9->model()->index(row - 1, col - 1)).center();
    }
    void clickBox(int row)
    {
        QTest::mouseClick(page->F1Book9->viewport(), Qt::LeftButton, {}, cellCentre(row, ErrorCol::Check));
    }
    // Types into the error cell as a user at the keyboard does: the first key opens its editor,
    // Enter confirms.
    void typeIntoCell(int row, int col, const QString& text)
    {
        QApplication::setActiveWindow(form.get());
        QTest::mouseClick(page->F1Book9->viewport(), Qt::LeftButton, {}, cellCentre(row, col));
        page->F1Book9->setFocus();
        for (const QChar ch : text) {
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
            QCoreApplication::processEvents();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void typeInto(QDoubleSpinBox* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    VirtualClock virtualClock;
    PassingTest test;
    std::unique_ptr<FolderMaterials> materials;
    std::unique_ptr<PredictionTestRunner> prediction;
    TFrmDEPMO* monitor = nullptr;
    ErrorAnalysisPage* page = nullptr;
    std::vector<QString> openedWorkbooks;
};

} // namespace

TEST_F(ErrorAnalysisPageTest, BoxesSetRandomizeClearAndATabSwitchKeepsTheEntries)
{
    load();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    ASSERT_TRUE(page->isVisible());
    // The File menu offers the .mea commands on this tab.
    form->Timer1Timer();
    EXPECT_TRUE(form->OpenOMEAF->isVisible());
    EXPECT_TRUE(form->SaveOMEAF->isVisible());

    // 2 % on every layer, exactly on the clear rows.
    typeInto(page->SetAllLErr, QStringLiteral("2"));
    click(page->Set_All_L_Err);
    EXPECT_EQ(grid().number(1, 4), 2.0);
    EXPECT_NEAR(grid().number(1, 8), grid().number(1, 2) * 1.02, 1e-9);
    EXPECT_NEAR(grid().number(2, 8), 122.4, 1e-9);

    // A ticked row draws within its error; Randomize draws again and empties the clear rows.
    clickBox(2);
    ASSERT_TRUE(page->grid().checked(2));
    click(page->Rand_Err);
    EXPECT_GE(grid().number(2, 8), 117.6);
    EXPECT_LT(grid().number(2, 8), 122.4);
    EXPECT_TRUE(grid().isEmpty(1, 4));
    EXPECT_TRUE(grid().isEmpty(1, 8));

    // An error typed into row 3's cell and confirmed with Enter applies exactly.
    typeIntoCell(3, 4, QStringLiteral("-5"));
    EXPECT_EQ(grid().number(3, 4), -5.0);
    const double t3 = grid().number(3, 2);
    EXPECT_NEAR(grid().number(3, 8), 0.95 * t3, 1e-9);
    // Tab and Right move down the error column, Left up.
    page->F1Book9->setCurrentIndex(page->F1Book9->model()->index(0, 3));
    QTest::keyClick(page->F1Book9, Qt::Key_Right);
    EXPECT_EQ(page->F1Book9->currentIndex(), page->F1Book9->model()->index(1, 3));
    QTest::keyClick(page->F1Book9, Qt::Key_Tab);
    QTest::keyClick(page->F1Book9, Qt::Key_Left);
    EXPECT_EQ(page->F1Book9->currentIndex(), page->F1Book9->model()->index(1, 3));
    // Text is refused with the numeric-entry message.
    typeIntoCell(3, 4, QStringLiteral("abc"));
    ASSERT_FALSE(messages.texts().empty());
    EXPECT_EQ(messages.texts().back(), kInvalidNumericEntry);
    EXPECT_EQ(grid().number(3, 4), -5.0);

    // Another tab and back: the entries and boxes stay.
    QTabBar* bar = monitor->PageControl2->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(errorTab()).center());
    EXPECT_TRUE(page->grid().checked(2));
    EXPECT_EQ(grid().number(3, 4), -5.0);
    EXPECT_EQ(page->F1Book9->currentIndex().column(), 3);

    // Clearing a box empties its row; Clear asks and empties every row, the boxes stay.
    clickBox(2);
    EXPECT_TRUE(grid().isEmpty(2, 8));
    clickBox(1);
    messages.queueAnswer(MessageAnswer::No);
    click(page->JvXPButton20);
    EXPECT_FALSE(grid().isEmpty(3, 8));
    messages.queueAnswer(MessageAnswer::Yes);
    click(page->JvXPButton20);
    EXPECT_EQ(messages.texts().back(),
              "Do you want to clear results of the sumulation test for the Run Sheet 'RS'?");
    EXPECT_TRUE(grid().isEmpty(3, 8));
    EXPECT_TRUE(grid().isEmpty(1, 4));
    EXPECT_TRUE(page->grid().checked(1));
}

TEST_F(ErrorAnalysisPageTest, StartLocksThePageStopOffersResumeAndResetUnlocks)
{
    load();
    ASSERT_NE(page, nullptr);
    clickBox(1);
    click(page->Signal_OM);
    EXPECT_TRUE(page->Panel320->isVisible());
    click(page->OM_SN->button(5));
    EXPECT_EQ(monitor->state().OMSignalNoise, 0.05);
    click(page->DR_Var->button(2));
    EXPECT_EQ(monitor->state().RateVariation, 5.0);

    page->JvSE_OM->setValue(2);
    click(page->Start_OM);
    EXPECT_TRUE(monitor->state().OMTestMode);
    EXPECT_EQ(monitor->state().Layer.CurrentLayer, 2);
    // Every test starts without noise.
    EXPECT_EQ(monitor->state().OMSignalNoise, 0.0);
    EXPECT_TRUE(page->OM_SN->button(0)->isChecked());
    EXPECT_FALSE(page->Start_OM->isEnabled());
    EXPECT_TRUE(page->Stop_OM->isEnabled());
    EXPECT_FALSE(page->Export_OM->isEnabled());
    EXPECT_FALSE(page->Rand_Err->isEnabled());
    EXPECT_FALSE(page->CU_All_L->isEnabled());
    // A box click while the test runs changes nothing.
    clickBox(1);
    EXPECT_TRUE(page->grid().checked(1));
    clickBox(3);
    EXPECT_FALSE(page->grid().checked(3));
    // The menu rule sees the test.
    form->Timer1Timer();

    click(page->Stop_OM);
    EXPECT_EQ(monitor->JvGHP3->text(), "Stop - OM Test");
    EXPECT_EQ(page->Start_OM->text(), "RESUME");
    EXPECT_TRUE(page->NextL_OM->isEnabled());
    EXPECT_TRUE(page->Reset_OM->isEnabled());
    click(page->Start_OM);
    EXPECT_EQ(monitor->JvGHP3->text(), "Deposit - OM Test");
    EXPECT_EQ(page->Start_OM->text(), "START");
    click(page->Stop_OM);
    click(page->Reset_OM);
    EXPECT_FALSE(monitor->state().OMTestMode);
    EXPECT_TRUE(page->Export_OM->isEnabled());
    EXPECT_TRUE(page->Rand_Err->isEnabled());
    EXPECT_FALSE(page->Stop_OM->isEnabled());
    clickBox(3);
    EXPECT_TRUE(page->grid().checked(3));

    // Closing the run sheet ends the test's state and the boxes with it.
    monitor->CloseRunSheetInMonitor();
    EXPECT_FALSE(page->grid().checked(1));
    EXPECT_FALSE(page->grid().boxShown(1));
}

TEST_F(ErrorAnalysisPageTest, FileMenuSavesAndOpensTheMeaAndExportWritesTheWorkbook)
{
    load();
    ASSERT_NE(page, nullptr);
    typeInto(page->SetAllLErr, QStringLiteral("-1.5"));
    click(page->Set_All_L_Err);
    grid().setNumber(1, ErrorCol::SignalToNoise, 73.98);
    // The name typed without its extension: the file gets it, so that Open lists it.
    const fs::path saved = fs::path(dataFolders().OMErrorFolder) / "RS.mea";
    page->chooseSaveFile = [&](const QString& proposed) {
        EXPECT_EQ(proposed, "RS");
        return QString::fromStdString((fs::path(dataFolders().OMErrorFolder) / "RS").string());
    };
    form->Timer1Timer();
    form->SaveOMEAF->trigger();
    const std::vector<TErrorAnalysisRecord> records = readErrorAnalysisFile(saved);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NEAR(records[1].DeltaThickness, -1.8, 1e-9);
    EXPECT_EQ(records[0].SignalToNoise, 73.98);
    EXPECT_EQ(records[2].RecordTally, 3);

    // Opened again: the error column is emptied, 5 and 6 restored, 8 recomputed.
    const double delta2 = grid().number(2, 5);
    page->chooseOpenFile = [&] { return QString::fromStdString(saved.string()); };
    grid().clearCell(2, 5);
    grid().setNumber(2, 8, 0.0);
    form->OpenOMEAF->trigger();
    EXPECT_TRUE(grid().isEmpty(2, 4));
    EXPECT_EQ(grid().number(2, 5), delta2);
    EXPECT_NEAR(grid().number(2, 8), 118.2, 1e-9);

    // A file for two layers is refused by name and changes nothing.
    const fs::path two = fs::path(dataFolders().OMErrorFolder) / "two.mea";
    writeErrorAnalysisFile(two, std::vector<TErrorAnalysisRecord>(2));
    page->chooseOpenFile = [&] { return QString::fromStdString(two.string()); };
    form->OpenOMEAF->trigger();
    ASSERT_FALSE(messages.texts().empty());
    EXPECT_EQ(messages.texts().back().toStdString(), errorAnalysisCountMismatchMessage(2, 3));
    EXPECT_EQ(grid().number(2, 5), delta2);

    // Export writes the workbook beside the .mea files and opens it.
    click(page->Export_OM);
    const fs::path xlsx = fs::path(dataFolders().OMErrorFolder) / "RS.xlsx";
    EXPECT_TRUE(fs::exists(xlsx));
    ASSERT_EQ(openedWorkbooks.size(), 1u);
    EXPECT_EQ(openedWorkbooks[0].toStdString(), xlsx.string());
    EXPECT_TRUE(page->Export_OM->isEnabled());
}

TEST_F(ErrorAnalysisPageTest, TheTestRunsTheRunSheetLayerByLayerAndShowsWhereEachStopped)
{
    load(true);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    TFrmDEPMO& m = *monitor;
    TimerScheduler& scheduler = m.scheduler();
    // The operator's path: three layers ticked, 2 % randomized, then START from layer 1 (which
    // empties the rows the test will fill).
    for (int r = 1; r <= 3; ++r)
        clickBox(r);
    typeInto(page->SetAllLErr, QStringLiteral("2"));
    click(page->Set_All_L_Err);
    click(page->Rand_Err);
    EXPECT_FALSE(grid().isEmpty(2, ErrorCol::DepositedThickness));
    click(page->Start_OM);
    ASSERT_TRUE(m.state().OMTestMode);
    // Noise 0.02 % once the test runs.
    click(page->Signal_OM);
    click(page->OM_SN->button(2));
    const auto ended = [&] {
        // The last layer deposited and the test over, and no step towards another layer pending.
        return m.state().Layer.CurrentLayer == 3 && !grid().isEmpty(3, ErrorCol::DepositedThickness) &&
               m.JvGHP3->text() == "Process End - OM Test" &&
               !scheduler.isEnabled(job::kNextLayer) &&
               !scheduler.isEnabled(job::kLayerTermination) &&
               !scheduler.isEnabled(job::kOMTestLayerHandOver) &&
               !scheduler.isEnabled(job::kOpticalLayerSetup);
    };
    bool sawDeposit = false, sawFit = false;
    // Where the Graph chart's marker last sat in each optical layer, and where its trace ends.
    std::map<int, std::pair<double, double>> markerAtEnd;
    const auto graphSeries = [&](int index) {
        return qobject_cast<QXYSeries*>(m.Charts[3]->chart()->series().at(index));
    };
    for (int i = 0; i < 40000 && !ended(); ++i) {
        virtualClock.advance(scheduler, std::chrono::milliseconds(50));
        const bool depositing = m.JvGHP3->text() == "Deposit - OM Test";
        if (depositing && m.state().Layer.CurrentLayer <= 2 && graphSeries(1)->count() == 1 &&
            graphSeries(0)->count() > 0)
            markerAtEnd[m.state().Layer.CurrentLayer] = {graphSeries(1)->at(0).x(),
                                                         graphSeries(0)->at(graphSeries(0)->count() - 1).x()};
        if (depositing && !sawFit && m.state().Layer.CurrentLayer == 2 && m.opticalJobs().lastFit().fitted &&
            m.state().Layer.TurningPointCount > 0) {
            // The Optical Monitor page follows the simulated layer's fits and turning points.
            m.PageControl1->setCurrentIndex(TFrmDEPMO::OpticalMonitorPage);
            QCoreApplication::processEvents();
            screenshot(m, "om-test-optical-page");
            const QList<QAbstractSeries*> signal = m.Charts[2]->chart()->series();
            EXPECT_GT(qobject_cast<QXYSeries*>(signal.at(1))->count(), 0);
            EXPECT_GT(qobject_cast<QXYSeries*>(signal.at(2))->count(), 0);
            EXPECT_EQ(qobject_cast<QXYSeries*>(m.Charts[4]->chart()->series().at(1))->count(),
                      m.opticalJobs().fit().fit().PDPCount);
            m.PageControl1->setCurrentIndex(TFrmDEPMO::ProcessPage);
            sawFit = true;
        }
        if (depositing && !sawDeposit && m.state().Layer.CurrentLayer == 2) {
            // The grid shows the layer as far as it is deposited, without waiting for a repaint.
            QAbstractItemModel* view = page->F1Book9->model();
            const QModelIndex cell = view->index(1, ErrorCol::DepositedThickness - 1);
            const QString shown = cell.data().toString();
            EXPECT_EQ(shown.toStdString(), page->F1Book9->sheet().text(2, ErrorCol::DepositedThickness));
            page->F1Book9->model()->refresh();
            EXPECT_EQ(cell.data().toString(), shown);
            // Halfway through the run, as the operator watches it.
            m.resize(1400, 900);
            QCoreApplication::processEvents();
            screenshot(m, "om-error-analysis-during-test");
            sawDeposit = true;
        }
        if (i % 200 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(ended()) << m.JvGHP3->text().toStdString() << " layer " << m.state().Layer.CurrentLayer;
    // The simulation deposits faster than the run sheet's rate; the marker still reaches the end of
    // the trace as each optical layer reaches its thickness.
    ASSERT_EQ(markerAtEnd.size(), 2u);
    for (const auto& [layer, at] : markerAtEnd)
        EXPECT_NEAR(at.first, at.second, 0.06 * at.second) << "layer " << layer;
    EXPECT_TRUE(sawDeposit);
    EXPECT_TRUE(sawFit);
    page->refresh();
    screenshot(m, "om-error-analysis-after-test");
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        const double design = grid().number(r, ErrorCol::CrystalThickness);
        const double deposited = grid().number(r, ErrorCol::DepositedThickness);
        EXPECT_NEAR(deposited, design, 0.01 * design + 0.5);
        EXPECT_FALSE(grid().isEmpty(r, ErrorCol::SignalToNoise));
    }
    // The test ended by itself after its last layer: the page is unlocked without STOP and RESET.
    EXPECT_FALSE(m.state().OMTestMode);
    EXPECT_TRUE(page->Export_OM->isEnabled());
    EXPECT_TRUE(page->Start_OM->isEnabled());
    EXPECT_EQ(page->Start_OM->text(), "START");
    EXPECT_FALSE(page->Stop_OM->isEnabled());
    EXPECT_TRUE(page->Rand_Err->isEnabled());
    // The boxes were kept through the test.
    EXPECT_TRUE(page->grid().checked(2));

    // Saved and exported as the operator would.
    const fs::path saved = fs::path(dataFolders().OMErrorFolder) / "RS.mea";
    page->chooseSaveFile = [&](const QString&) { return QString::fromStdString(saved.string()); };
    form->Timer1Timer();
    form->SaveOMEAF->trigger();
    const std::vector<TErrorAnalysisRecord> records = readErrorAnalysisFile(saved);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NEAR(records[0].DeltaThickness, grid().number(1, ErrorCol::DeltaThickness), 1e-12);
    click(page->Export_OM);
    EXPECT_EQ(openedWorkbooks.size(), 1u);
}

TEST_F(ErrorAnalysisPageTest, ResetLeavesTheTestsRowsForExportAndTheNextStartClearsThem)
{
    load(true);
    ASSERT_NE(page, nullptr);
    typeInto(page->SetAllLErr, QStringLiteral("2"));
    click(page->Set_All_L_Err);
    page->JvSE_OM->setValue(2);
    click(page->Start_OM);
    ASSERT_TRUE(monitor->state().OMTestMode);
    // The test finishes layer 2 and deposits part of layer 3; STOP, then RESET ends it.
    for (int i = 0; i < 40000 && monitor->state().Layer.CurrentLayer < 3; ++i)
        virtualClock.advance(monitor->scheduler(), std::chrono::milliseconds(50));
    ASSERT_EQ(monitor->state().Layer.CurrentLayer, 3);
    ASSERT_FALSE(grid().isEmpty(2, ErrorCol::DepositedThickness));
    click(page->Stop_OM);
    const double finished = grid().number(2, ErrorCol::DepositedThickness);
    click(page->Reset_OM);
    EXPECT_FALSE(monitor->state().OMTestMode);
    EXPECT_EQ(grid().number(2, ErrorCol::DepositedThickness), finished);
    EXPECT_FALSE(grid().isEmpty(2, ErrorCol::DeltaThickness));
    // The row before the test's start layer keeps the operator's error and its computed row.
    EXPECT_EQ(grid().number(1, ErrorAnalysisGrid::kErrorCol), 2.0);
    EXPECT_FALSE(grid().isEmpty(1, ErrorCol::DepositedThickness));
    EXPECT_TRUE(page->Export_OM->isEnabled());

    // The next START empties the rows it will produce, and only those.
    click(page->Start_OM);
    for (int r = 2; r <= 3; ++r)
        for (int col = ErrorAnalysisGrid::kErrorCol; col <= ErrorCol::DepositedThickness; ++col)
            EXPECT_TRUE(grid().isEmpty(r, col)) << r << "," << col;
    EXPECT_FALSE(grid().isEmpty(1, ErrorCol::DepositedThickness));
}

namespace {

class ErrorAnalysisPageOnDesktop : public ErrorAnalysisPageTest
{
};

} // namespace

// A typo in a layer's error: one message, then a correction and a cancel; the monitor then closes
// without a word.
TEST_F(ErrorAnalysisPageOnDesktop, ATypoInAnErrorIsOneMessageThenCorrectedOrCancelled)
{
    if (!desktop::showActive(*form))
        GTEST_SKIP() << "the platform gives the window no focus";
    load();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    // The monitor makes the main window full screen, which shows it anew.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    RealMessageBoxes boxes;
    const QModelIndex error = page->F1Book9->model()->index(0, ErrorAnalysisGrid::kErrorCol - 1);
    typeRefusedThenCorrectedThenCancelled(*page->F1Book9, error, {"-5", "abc", kInvalidNumericEntry, "2", "2.00"},
                                          boxes);
    EXPECT_NEAR(grid().number(1, 8), grid().number(1, 2) * 1.02, 1e-9);

    QPointer<TFrmDEPMO> closing(monitor);
    monitor->closeWindow();
    EXPECT_TRUE(QTest::qWaitFor([&closing] { return closing.isNull(); }, kHangMs));
    EXPECT_EQ(boxes.texts().size(), 1u);
}

// The monitor's Plot page, setup-page arrows, grid clicks and Images page, driven by mouse and keys
// over a run sheet opened with its prediction.
#include "MonitorOverFixture.h"

#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/Clock.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/MachineImagesPage.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/process/MonitorPlotPage.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/TFrmDEPMO.h"
#include "plant/TFrmLayer.h"
#include "ui/ChartLayerLabels.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmTSV.h"
#include "ui/TFrmTestRS.h"

#include "support/EventLoopStretch.h"
#include "support/FakeSerialPort.h"
#include "support/ManyScanJpeg.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/WindowClicks.h"

#include <QChartView>
#include <QHeaderView>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QScatterSeries>
#include <QTabBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QValueAxis>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numbers>

namespace fs = std::filesystem;

namespace {

// Saves the window's picture into the folder named by SV_MONITOR_SCREENSHOTS, when set.
void screenshot(QWidget& window, const char* name)
{
    if (const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS"))
        window.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// The run-sheet fixture's files in the data folders of a program folder copy (shipped settings:
// 0.5 quarter waves at least), the main window over them and a monitor on machine M1.
// Design T: row 1 B 10 nm x 1.1 (0.12 quarter waves at 550 nm), row 2 A 100 nm x 0.9.
class TFrmDEPMOPlotTest : public MonitorOverFixture
{
protected:
    TFrmDEPMOPlotTest()
    {
        writeDesign("T", {{"A", 100}, {"B", 10}});
        setDefaultMonitorMachine("M1");
        adjustHost = [this](MonitorWindowHost& host) {
            host.layerInformation = []() -> LayerInformationWindow* { return &FrmLayer(); };
            host.clock = &plantClock;
        };
        monitor = openMonitorWindow();
    }

    void writeRun(const std::string& firstCutoff)
    {
        RunSheetLayer first = layer(firstCutoff), second = layer("Auto");
        first.opticalChip = "W1";
        first.monitorWavelengthNm = second.monitorWavelengthNm = 550.0;
        second.opticalChip = " ";
        writeRunSheet("RS", "T", {first, second});
    }
    void open() { monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string())); }
    // The run written and opened in the monitor, the run-sheet test's dialog put away unanswered.
    void openRun(const std::string& firstCutoff)
    {
        writeRun(firstCutoff);
        ModalRunnerScope hideTest([](QDialog& d) {
            d.hide();
            return 0;
        });
        open();
    }

    // The monitor's time, moved by the tests that feed it samples.
    ManualClock plantClock;
    TFrmDEPMO* monitor = nullptr;
};

// Clicks the middle of a grid cell.
void clickCell(GridSheetView* view, int row, int col)
{
    const QModelIndex index = view->model()->index(row - 1, col - 1);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace

TEST_F(TFrmDEPMOPlotTest, PlotPageZoomsScrollsAndOpensLayerDetails)
{
    ASSERT_NE(monitor, nullptr);
    openRun("Crystal");
    ASSERT_TRUE(monitor->runSheetLoaded());
    MonitorPlotPage* plot = monitor->plotPage;
    ASSERT_TRUE(plot->layerHasCurve(1));
    ASSERT_TRUE(plot->layerHasCurve(2));
    EXPECT_EQ(plot->labels->text(2), "C1 L2");
    monitor->resize(1200, 800);
    monitor->PageControl2->setCurrentIndex(1);
    QApplication::processEvents();
    screenshot(*monitor, "monitor-plot-page");

    // Marks on rows 2 and 1 of column 5 set the range 1..2; "Plot" zooms onto both curves.
    monitor->PageControl2->setCurrentIndex(0);
    clickCell(monitor->F1Book1, 2, BasicCol::RangeMarker);
    clickCell(monitor->F1Book1, 1, BasicCol::RangeMarker);
    EXPECT_EQ(plot->JvSE1->value(), 1);
    EXPECT_EQ(plot->JvSE2->value(), 2);
    // The second spin edit typed down to 1: layer 1 alone.
    monitor->PageControl2->setCurrentIndex(1);
    QApplication::processEvents();
    plot->JvSE2->setFocus();
    plot->JvSE2->selectAll();
    QTest::keyClick(plot->JvSE2, Qt::Key_Down);
    EXPECT_EQ(plot->JvSE2->value(), 1);
    QTest::mouseClick(plot->JvPlot, Qt::LeftButton, {}, plot->JvPlot->rect().center());
    const QList<QPointF> first = plot->curve(1);
    EXPECT_DOUBLE_EQ(plot->BottomAxis->min(), first.front().x());
    EXPECT_DOUBLE_EQ(plot->BottomAxis->max(), first.back().x());
    EXPECT_FALSE(plot->curveShown(2));

    // Scrolling keeps the width of the zoomed window.
    const double width = plot->BottomAxis->max() - plot->BottomAxis->min();
    plot->JvSB1->setFocus();
    QTest::keyClick(plot->JvSB1, Qt::Key_PageDown);
    EXPECT_NEAR(plot->BottomAxis->max() - plot->BottomAxis->min(), width, 1e-9);

    // A click on layer 1's label fills the Layer Information window.
    monitor->PageControl2->setCurrentIndex(1);
    plot->ZoomPlotToLayers(1, 2);
    QApplication::processEvents();
    plot->labels->relayout();
    const QRectF label = plot->labels->drawnRect(1);
    ASSERT_FALSE(label.isEmpty());
    QString caption, position;
    ModalRunnerScope runner([&](QDialog& d) {
        d.show();
        caption = d.windowTitle();
        position = FrmLayer().Panel15->text();
        screenshot(d, "monitor-layer-information");
        d.hide();
        return 0;
    });
    QTest::mouseClick(plot->Chart1->viewport(), Qt::LeftButton, {},
                      plot->Chart1->mapFromScene(label.center()));
    EXPECT_EQ(caption, "Layer 1 on Chip 1");
    EXPECT_EQ(position, "1 of 2");
    EXPECT_EQ(FrmLayer().LayerInfoSourceCaption, "RS");
}

TEST_F(TFrmDEPMOPlotTest, SetupArrowsAndMaterialClicksPlotOneLayer)
{
    ASSERT_NE(monitor, nullptr);
    openRun("Crystal");
    ASSERT_TRUE(monitor->runSheetLoaded());
    monitor->show();
    EXPECT_FALSE(monitor->JvSB2->isEnabled());
    QTest::mouseClick(monitor->JvSB3, Qt::LeftButton);
    EXPECT_EQ(monitor->Panel77->text(), "Layer Termination");
    EXPECT_TRUE(monitor->JvSB2->isEnabled());
    // Past Source Setup there is no co-deposition page.
    for (int i = 0; i < 5; ++i)
        if (monitor->JvSB3->isEnabled())
            QTest::mouseClick(monitor->JvSB3, Qt::LeftButton);
    EXPECT_EQ(monitor->Panel77->text(), "Source Setup");
    EXPECT_FALSE(monitor->JvSB3->isEnabled());
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(monitor->JvSB2, Qt::LeftButton);
    EXPECT_EQ(monitor->Panel77->text(), "Layer Termination");

    // Layer 2's material cell on Layer Termination plots it alone.
    clickCell(monitor->SetupViews[1], 2, BasicCol::Material);
    MonitorPlotPage* plot = monitor->plotPage;
    EXPECT_EQ(monitor->PageControl2->currentIndex(), 1);
    EXPECT_TRUE(plot->curveShown(2));
    EXPECT_FALSE(plot->curveShown(1));
    EXPECT_DOUBLE_EQ(plot->BottomAxis->max(), plot->curve(2).back().x());
    EXPECT_EQ(monitor->ProcessGridRow, 2);
}

TEST_F(TFrmDEPMOPlotTest, ImagesPageAddsAndSavesAPicture)
{
    ASSERT_NE(monitor, nullptr);
    MachineImagesPage* page = monitor->imagesPage;
    const fs::path outside = fs::path(folder.root().toStdString()) / "Chamber.jpg";
    QImage picture(300, 100, QImage::Format_RGB888);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(outside.string()), "JPEG"));
    page->choosePicture = [&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(outside.string());
    };
    monitor->resize(1200, 800);
    monitor->PageControl1->setCurrentIndex(TFrmDEPMO::ImagesPage);
    monitor->show();
    QTest::mouseClick(page->JvXPB20, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->pictureLoading(); }, kHangMs));
    EXPECT_EQ(page->JvEdit30->text(), "Chamber");
    EXPECT_EQ(page->JvGHP80->text(), " ");
    EXPECT_EQ(page->frame(), (ImageFrame{2, 14, 849, 566}));
    QApplication::processEvents();
    screenshot(*monitor, "monitor-images-page");

    // A path is refused; a plain name is saved with ".jpeg".
    page->JvEdit30->clear();
    QTest::keyClicks(page->JvEdit30, "../x");
    QTest::mouseClick(page->JvXPB21, Qt::LeftButton);
    ASSERT_EQ(messages.texts().size(), 1u);
    const fs::path images = fs::path(dataFolders().MachineImagesFolder) / "M1";
    fs::create_directories(images);
    EXPECT_FALSE(fs::exists(images.parent_path() / "x.jpeg"));
    page->JvEdit30->clear();
    QTest::keyClicks(page->JvEdit30, "Chamber 2");
    QTest::mouseClick(page->JvXPB21, Qt::LeftButton);
    EXPECT_TRUE(fs::exists(images / "Chamber 2.jpeg"));
    EXPECT_EQ(page->JvGHP80->text(), "1 of 1");
    EXPECT_EQ(messages.texts().back(), "The Image ' Chamber 2 ' has been saved.");

    // A legal picture of 2090 scans is read off the window's thread and refused by its work; the
    // page keeps the picture it showed.
    const fs::path manyScans = fs::path(folder.root().toStdString()) / "many.jpg";
    writeFileAtomically(manyScans.string(), manyScanJpeg(1000, 1000));
    page->choosePicture = [&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(manyScans.string());
    };
    messages.clear();
    const double longestMs = longestEventLoopStretchMs([page] { QTest::mouseClick(page->JvXPB20, Qt::LeftButton); },
                                                       [page] { return !page->pictureLoading(); });
    ASSERT_FALSE(page->pictureLoading());
    EXPECT_LE(longestMs, 100.0);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("or more scans is more work to decode than the 1024 million pixels"))
        << messages.texts()[0].toStdString();
    EXPECT_EQ(page->JvEdit30->text(), "Chamber 2");
    EXPECT_FALSE(page->Image1->isHidden());
}

// A rectangle dragged over the Plot chart zooms into it and lets the axes choose their labels; the
// label button hides the labels in view and shows them again.
TEST_F(TFrmDEPMOPlotTest, PlotChartZoomsByMouseAndTheLabelButtonHidesLabelsInView)
{
    ASSERT_NE(monitor, nullptr);
    openRun("Crystal");
    ASSERT_TRUE(monitor->runSheetLoaded());
    MonitorPlotPage* plot = monitor->plotPage;
    monitor->resize(1200, 800);
    monitor->show();
    clickTab(monitor->PageControl2, 1);
    plot->ZoomPlotToLayers(1, 2);
    QApplication::processEvents();
    ASSERT_TRUE(plot->labels->isShown(1));
    ASSERT_TRUE(plot->labels->isShown(2));
    ASSERT_TRUE(plot->JvXPButton6->isEnabled());

    // The label button: both labels lie in view, so both go, then both come back.
    QTest::mouseClick(plot->JvXPButton6, Qt::LeftButton);
    EXPECT_FALSE(plot->labels->isShown(1));
    EXPECT_FALSE(plot->labels->isShown(2));
    EXPECT_FALSE(plot->CheckBox13->isChecked());
    QTest::mouseClick(plot->JvXPButton6, Qt::LeftButton);
    EXPECT_TRUE(plot->labels->isShown(1));
    EXPECT_TRUE(plot->labels->isShown(2));
    EXPECT_TRUE(plot->CheckBox13->isChecked());

    // A rectangle over the middle of the plot area, away from the labels.
    const QRectF area = plot->chart->plotArea();
    const QPoint from =
        plot->Chart1->mapFromScene(area.topLeft() + QPointF(area.width() * 0.4, area.height() * 0.3));
    const QPoint to =
        plot->Chart1->mapFromScene(area.topLeft() + QPointF(area.width() * 0.6, area.height() * 0.7));
    const double before = plot->BottomAxis->max() - plot->BottomAxis->min();
    QWidget* viewport = plot->Chart1->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, from + QPoint(5, 5));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QApplication::processEvents();
    EXPECT_TRUE(plot->chart->isZoomed());
    EXPECT_NEAR(plot->BottomAxis->max() - plot->BottomAxis->min(), before * 0.2, before * 0.02);
    // The zoom's tiny increments leave the tick choice to the axes.
    EXPECT_EQ(plot->BottomAxis->tickType(), QValueAxis::TicksFixed);
    EXPECT_EQ(plot->LeftAxis->tickType(), QValueAxis::TicksFixed);
}

// The Optical Monitor page while layer 2 deposits with a signal that rises to 70 % and falls: the
// signal chart, the marker on the reference trace, the Curve Fit chart and the fit's and the
// turning point's read-outs follow the window's own fit and evaluation.
TEST_F(TFrmDEPMOPlotTest, OpticalMonitorPageShowsTheFitsAndTurningPoints)
{
    ASSERT_NE(monitor, nullptr);
    openRun("Crystal");
    ASSERT_TRUE(monitor->runSheetLoaded());
    monitor->resize(1400, 900);
    monitor->show();
    clickTab(monitor->PageControl1, TFrmDEPMO::OpticalMonitorPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::OpticalMonitorPage);

    // The crystal grows at a steady rate to the layer's thickness in 119.5 s. The signal against
    // that growth swings between 30 and 70 % once per quarter wave of the run sheet's: from its
    // minimum at the layer's start to its first maximum (at 91 s for its 1.31 quarter waves), and
    // the layer is followed to 105 s, well past it.
    const GridSheet& basic = monitor->process().runSheet.F1Book1;
    const double targetKA = basic.number(2, BasicCol::CrystalThickness) / 100.0;
    const double quarterWaves = basic.number(2, BasicCol::Qwot);
    ASSERT_GT(targetKA, 0.0);
    ASSERT_GT(quarterWaves, 119.5 / 95.0);
    const double kaPerQuarterWave = targetKA / quarterWaves;
    const double kaPerMs = targetKA / 119500.0;
    const auto signalAt = [&](double grownKA) {
        return 50.0 - 20.0 * std::cos(std::numbers::pi * grownKA / kaPerQuarterWave);
    };
    MonitorState& state = form->monitorState();
    LayerRunState& layer = state.Layer;
    layer.CurrentLayer = 2;
    layer.OMSampleTick = 1;
    layer.LayerStartSignal = 30.0;
    layer.OMSlopeLimit = 100.0;
    layer.FullFitSlopeInUse = layer.ShortFitSlopeInUse = true;
    layer.TurningPointCount = 0;
    layer.SlopeSignsPrimed = false;
    ReferenceChart reference;
    reference.thicknessNm = 90.0;
    reference.topMaxMinutes = 2.0;
    reference.topIncrement = 0.4;
    for (int k = 0; k < 240; ++k) {
        layer.Reference.timeMs.push_back(500.0 * k);
        layer.Reference.signal.push_back(signalAt(kaPerMs * 500.0 * k));
        reference.points.emplace_back(90.0 * k / 239.0, layer.Reference.signal.back());
    }
    layer.OMReferenceCount = 240;
    OpticalLayerView& view = monitor->opticalLayerView();
    view.showReferenceChart(reference);

    OpticalMonitorJobs& jobs = monitor->opticalJobs();
    state.Status.RateMeasured = kaPerMs * 1000.0 * 1000.0; // A/s
    std::int64_t nextFit = 500;
    for (std::int64_t ms = 200; ms <= 105000; ms += 200) {
        plantClock.setNow(std::chrono::milliseconds(ms));
        state.Status.DepositTimer = ms;
        state.Status.ThicknessMeasured = kaPerMs * static_cast<double>(ms);
        state.Status.OMSignal = signalAt(state.Status.ThicknessMeasured);
        if (ms >= nextFit) {
            jobs.fitTick();
            nextFit += 500;
        }
        jobs.evaluate(true);
    }
    // Read before the window's own loop runs again: with no link it stops the fit and empties the
    // slope bar.
    const int pdp = jobs.fit().fit().PDPCount;
    ASSERT_GT(pdp, 3);

    const QList<QAbstractSeries*> signal = monitor->Charts[2]->chart()->series();
    EXPECT_EQ(qobject_cast<QXYSeries*>(signal[0])->count(), pdp + 1);
    EXPECT_GT(qobject_cast<QXYSeries*>(signal[1])->count(), 200);
    EXPECT_EQ(qobject_cast<QXYSeries*>(signal[2])->count(), 1);
    const QList<QAbstractSeries*> graph = monitor->Charts[3]->chart()->series();
    const auto* marker = qobject_cast<QXYSeries*>(graph[1]);
    ASSERT_EQ(marker->count(), 1);
    // The marker sits where the deposited thickness is on the trace: 105 s of its 119.5 s.
    EXPECT_EQ(marker->at(0), qobject_cast<QXYSeries*>(graph[0])->at(210));
    const QList<QAbstractSeries*> fit = monitor->Charts[4]->chart()->series();
    EXPECT_EQ(qobject_cast<QXYSeries*>(fit[1])->count(), pdp);
    EXPECT_GT(qobject_cast<QXYSeries*>(fit[0])->count(), pdp);

    EXPECT_EQ(view.panel("PolyDP")->text(), QString::number(pdp));
    EXPECT_TRUE(view.panel("FFormula")->text().startsWith("R2 = "))
        << view.panel("FFormula")->text().toStdString();
    EXPECT_GE(view.Fit_R2->value(), 990);
    EXPECT_TRUE(view.panel("C5_lbl")->text().startsWith(QString::fromUtf8("\u0394S/\u0394T (%/min) = ")));
    EXPECT_TRUE(view.panel("NoOfCy")->text().startsWith("1 of "));
    EXPECT_NEAR(view.panel("LastMax")->text().toDouble(), 70.0, 0.5);
    EXPECT_TRUE(view.panel("FFDeriv")->text().startsWith("dS/dt = - "));
    EXPECT_EQ(view.panel("Panel111")->text(), QString::fromStdString(formatFixed(state.TermSignal, 2)));
    EXPECT_GT(view.FDPB->value(), 0);
    if (std::getenv("SV_MONITOR_SCREENSHOTS") != nullptr) {
        QApplication::processEvents();
        screenshot(*monitor, "monitor-optical-page");
    }
}

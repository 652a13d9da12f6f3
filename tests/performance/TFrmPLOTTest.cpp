// The plot road driven as a user drives it: a design window's Plot, Plot Over and Calculate, the
// linked plot window that computes on its activation, and plot windows of several designs.
#include "performance/TFrmPLOT.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignPlotCommands.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include "PlotWindowFixture.h"
#include "support/TestLibrary.h"
#include "ui/PlotLayoutSettings.h"
#include "support/DesktopKeys.h"
#include "ui/PublishedDesign.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QSpinBox>
#include <QLineSeries>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QScreen>
#include <QToolButton>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using PlotRoadTest = PlotWindowFixture;

TEST_F(PlotRoadTest, QuarterWaveLayerReflectanceMatchesClosedForm)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign();
    pick(design, 1, "N138"); // a quarter wave at the design wavelength, 520 nm
    design->ToolButton34Click();
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();

    TFrmPLOT* plot = plotOf(design);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(registry->topChild(), plot);
    EXPECT_EQ(plot->windowTitle(), design->windowTitle());
    EXPECT_FALSE(designState().PlotRecalcRequest);
    EXPECT_EQ(plot->pointCount(), 251);

    // 400 to 700 nm in 250 steps: point 101 lies at the design wavelength.
    const double n0 = 1.0, n1 = 1.38, ns = 1.52;
    const double r = (n0 * ns - n1 * n1) / (n0 * ns + n1 * n1);
    EXPECT_DOUBLE_EQ(plot->F1Book1.number(101, 1), 520.0);
    EXPECT_NEAR(plot->F1Book1.number(101, 2) / 100.0, r * r, 1e-9);

    // The mean of the first side ("A") is drawn in series 20 (family 2, slot 1), with a legend entry.
    QLineSeries* mean = plot->series(20);
    ASSERT_EQ(mean->count(), 251);
    EXPECT_NEAR(mean->at(100).y() / 100.0, r * r, 1e-9);
    EXPECT_TRUE(mean->isVisible());
    EXPECT_TRUE(plot->hasLegendEntry(20));
    EXPECT_FALSE(plot->series(0)->isVisible());
    EXPECT_EQ(plot->leftAxis()->titleText(), "Reflectance [%]");
    EXPECT_EQ(plot->bottomAxis()->titleText(), "Wavelength [nm]");
    EXPECT_EQ(QString::asprintf(plot->bottomAxis()->labelFormat().toLatin1().constData(), 12345.0),
              "12,345.0");
    EXPECT_EQ(plot->F1Book3.text(14, 1), "1");
    EXPECT_EQ(plot->F1Book3.text(1, 2), "N138");
    EXPECT_EQ(plot->F1Book3.text(28, 1), "Glass");
    EXPECT_TRUE(plot->F1Book3.isEmpty(2, 1));
    // What the material manager's in-use check reads of the plot.
    const LibraryEntryUse use = plot->libraryEntryUse();
    EXPECT_EQ(use.firstSideLayers, std::vector<std::string>{"N138"});
    EXPECT_TRUE(use.secondSideLayers.empty());
    EXPECT_EQ(use.inputMedium, "AIR");
    EXPECT_EQ(use.substrate, "Glass");
    EXPECT_EQ(use.caption, plot->windowTitle());

    // Automatic scaling fits the curve; switched off, the axes take the design's ranges again.
    plot->ToolButton15Click();
    EXPECT_LT(plot->leftAxis()->max(), 10.0);
    EXPECT_GE(plot->leftAxis()->max(), mean->at(0).y());
    plot->ToolButton15Click();
    EXPECT_DOUBLE_EQ(plot->leftAxis()->max(), 100.0);
    EXPECT_DOUBLE_EQ(plot->bottomAxis()->min(), 400.0);
    EXPECT_EQ(plot->bottomAxis()->titleText(), "Wavelength (nm)");

    if (const char* shot = std::getenv("SV_PLOT_SCREENSHOT")) {
        plot->subWindow()->resize(800, 560);
        plot->grab().save(QString::fromLocal8Bit(shot));
    }
}

namespace {

// The visible texts of a chart that the chart shortened to fit ("Refl...").
QStringList cutChartTexts(QChart* chart)
{
    QApplication::processEvents();
    QStringList cut;
    for (QGraphicsItem* item : chart->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text != nullptr && text->isVisible() && text->toPlainText().endsWith(QStringLiteral("...")))
            cut << text->toPlainText();
    }
    return cut;
}

} // namespace

TEST_F(PlotRoadTest, NewPlotWindowOpensAtItsDefaultSizeInsideTheVisibleArea)
{
    // A main window large enough for the default size, and one whose area is smaller.
    for (const QSize mainSize : {QSize(1200, 900), QSize(640, 480)}) {
        SCOPED_TRACE(mainSize.width());
        frame.resize(mainSize);
        RecordingMessageResponder messages;
        TFrmDES* design = newDesign();
        pick(design, 1, "N138");
        design->ToolButton34Click();
        TFrmPLOT* plot = plotOf(design);
        ASSERT_NE(plot, nullptr);
        const QRect visible = area->viewport()->rect();
        const QRect window = plot->subWindow()->geometry();
        EXPECT_EQ(window.size(), QSize(738, 542).boundedTo(visible.size()));
        EXPECT_TRUE(visible.contains(window)) << window.x() << "," << window.y();
        if (window.size() == QSize(738, 542)) {
            EXPECT_EQ(cutChartTexts(plot->chart()), QStringList());
        }
        for (QMdiSubWindow* w : area->subWindowList())
            w->close();
    }
}

// A narrow plot window (a third of a 1280-pixel desktop, three windows tiled side by side) shows its
// wavelength labels whole: fewer of them than at 50 nm steps, never "40...", "45...".
TEST_F(PlotRoadTest, WavelengthLabelsAreShownWholeInANarrowWindow)
{
    RecordingMessageResponder messages;
    frame.resize(1280, 960);
    TFrmDES* design = newDesign();
    pick(design, 1, "N138");
    design->ToolButton34Click();
    TFrmPLOT* plot = plotOf(design);
    ASSERT_NE(plot, nullptr);
    for (const int width : {738, 426}) {
        SCOPED_TRACE(width);
        plot->subWindow()->resize(width, 542);
        QApplication::processEvents();
        // At the default size nothing is cut; the narrow window may shorten its legend.
        if (width == 738)
            EXPECT_EQ(cutChartTexts(plot->chart()), QStringList());
        // 50 nm steps at the default size; coarser ones in the narrow window.
        EXPECT_EQ(plot->bottomAxis()->tickInterval() > 50.0, width < 738) << plot->bottomAxis()->tickInterval();
        QChart* chart = plot->chart();
        const QRectF area = chart->plotArea();
        QStringList labels;
        for (QGraphicsItem* item : chart->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            // The axis title, whole or shortened, is no label.
            const QString shown = text == nullptr ? QString() : text->toPlainText();
            if (text == nullptr || !text->isVisible() || shown.isEmpty() ||
                plot->bottomAxis()->titleText().startsWith(shown.endsWith(QStringLiteral("...")) ? shown.chopped(3)
                                                                                                 : shown))
                continue;
            const QRectF box = chart->mapFromScene(text->sceneBoundingRect()).boundingRect();
            if (box.top() >= area.bottom() - 1 && box.center().x() >= area.left() - 1 &&
                box.center().x() <= area.right() + 1)
                labels << shown;
        }
        EXPECT_GE(labels.size(), 2) << labels.join(' ').toStdString();
        for (const QString& label : labels)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3}\\.\\d$")).match(label).hasMatch())
                << label.toStdString();
    }
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PlotRoadTest, AbsorbingInputMediumIsRefused)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign();
    pick(design, 1, "N138");
    design->ComboBox2->setCurrentText("ABSORB");
    ASSERT_EQ(design->F1Book3.textValue(DesignRows::RIIMS), "ABSORB");
    messages.clear();

    design->ToolButton34Click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(
        messages.texts().front().toStdString(),
        "There is at least one wavelength in the wavelength region  " +
            design->JvEdit[6]->text().toStdString() + " nm  to  " + design->JvEdit[5]->text().toStdString() +
            " nm  for which the  INPUT MEDIUM  ' ABSORB '  has an extinction coefficient different from "
            "zero. THIN FILM CALCULATIONS CAN BE CARRIED OUT ONLY FOR NON-ABSORBING  INPUT MEDIUM.  "
            "Operation Canceled.");
    EXPECT_EQ(design->Edit2, -1); // no plot window
    EXPECT_FALSE(designState().PlotRecalcRequest);
}

TEST_F(PlotRoadTest, EleventhOverlayShowsTheLimitAndTheNextPlotRestarts)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign();
    pick(design, 1, "N138");
    design->ToolButton34Click();
    for (int i = 2; i <= 10; ++i) {
        activate(design);
        type(design, 3, QString::number(500 + 5 * i)); // another design wavelength for each overlay
        design->ToolButton36Click();
    }
    TFrmPLOT* plot = plotOf(design);
    ASSERT_NE(plot, nullptr);
    for (int slot = 1; slot <= 10; ++slot)
        EXPECT_EQ(plot->series(19 + slot)->count(), 251) << "slot " << slot;
    EXPECT_EQ(design->F1Book3.integer(DesignRows::POC), 10);
    EXPECT_TRUE(messages.texts().empty());

    design->ToolButton36Click(); // the eleventh
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().front(),
              "The number of Plot Over operations is limitted to 10. Operation Canceled.");
    EXPECT_EQ(design->F1Book3.integer(DesignRows::POC), 0);
    EXPECT_EQ(design->F1Book3.integer(DesignRows::PlotOver), 0);
    EXPECT_FALSE(design->ToolButton36->isEnabled());
    EXPECT_EQ(registry->topChild(), plot);
    for (int slot = 1; slot <= 10; ++slot)
        EXPECT_TRUE(plot->series(19 + slot)->isVisible());

    const QPointF before = plot->series(20)->at(100);
    activate(design);
    type(design, 3, "600");
    design->ToolButton34Click(); // back to slot 1: recomputed, the other overlays hidden
    EXPECT_EQ(design->F1Book3.integer(DesignRows::POC), 1);
    EXPECT_TRUE(design->ToolButton36->isEnabled());
    EXPECT_NE(plot->series(20)->at(100), before);
    EXPECT_FALSE(plot->series(21)->isVisible());
    EXPECT_EQ(plot->series(21)->count(), 251); // kept until its slot is computed again
}

TEST_F(PlotRoadTest, ReactivatedPlotWindowKeepsItsOwnCurves)
{
    RecordingMessageResponder messages;
    TFrmDES* first = newDesign();
    pick(first, 1, "N138");
    first->ToolButton34Click();
    TFrmPLOT* firstPlot = plotOf(first);
    ASSERT_NE(firstPlot, nullptr);
    const QList<QPointF> firstCurve = firstPlot->series(20)->points();

    // Another design, S and P, over fewer points.
    TFrmDES* second = newDesign();
    pick(second, 1, "N230");
    pick(second, 2, "N138");
    second->F1Book3.setInteger(DesignRows::Plott, 3);
    type(second, 2, "5"); // an off-axis angle
    designState().DesignPointCount = 101;
    second->ToolButton34Click();
    TFrmPLOT* secondPlot = plotOf(second);
    ASSERT_NE(secondPlot, nullptr);
    ASSERT_NE(secondPlot, firstPlot);
    EXPECT_EQ(secondPlot->pointCount(), 101);
    EXPECT_EQ(designState().PolarizationText, "SP");
    EXPECT_EQ(secondPlot->SnapshotAOR, 5.0);
    EXPECT_EQ(firstPlot->SnapshotAOR, 0.0);

    activate(firstPlot);
    EXPECT_EQ(firstPlot->series(20)->points(), firstCurve); // not recomputed
    const DesignState& state = designState();
    EXPECT_EQ(state.PolarizationText, "A");
    EXPECT_EQ(state.SideCount, 1);
    EXPECT_EQ(state.PlotOverSlot, 1);
    EXPECT_EQ(state.PointCount, 251);
    for (int i = 1; i <= 251; ++i) {
        ASSERT_DOUBLE_EQ(firstPlot->plotState().PlotCurveData[0][i], firstCurve[i - 1].x()) << "point " << i;
        ASSERT_DOUBLE_EQ(firstPlot->plotState().PlotCurveData[3][i], firstCurve[i - 1].y()) << "point " << i;
    }

    firstPlot->ToolButton33Click(); // "Design": its own design comes to the front
    EXPECT_EQ(registry->topChild(), first);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PlotRoadTest, PolarizationChangeRestartsTheOverlays)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign();
    pick(design, 1, "N138");
    type(design, 1, "30");
    design->ToolButton34Click();
    activate(design);
    design->ToolButton36Click();
    TFrmPLOT* plot = plotOf(design);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(design->F1Book3.integer(DesignRows::POC), 2);

    activate(design);
    design->MeanClick(); // the choice shown: the overlays go on
    EXPECT_EQ(design->F1Book3.integer(DesignRows::POC), 2);
    EXPECT_TRUE(design->ToolButton36->isEnabled());
    EXPECT_FALSE(plot->Panel7);

    design->SP_PolClick();
    EXPECT_EQ(design->ToolButton32->text(), "SP-Pol");
    EXPECT_EQ(design->F1Book3.integer(DesignRows::POC), 0);
    EXPECT_EQ(design->F1Book3.integer(DesignRows::PlotOver), 0);
    EXPECT_FALSE(design->ToolButton36->isEnabled());
    EXPECT_TRUE(plot->Panel7);

    design->ToolButton34Click();
    EXPECT_EQ(plot->Panel5, "SP");
    EXPECT_FALSE(plot->Panel7);
    EXPECT_EQ(plot->series(0)->count(), 251);  // S, slot 1
    EXPECT_EQ(plot->series(10)->count(), 251); // P, slot 1
    EXPECT_EQ(plot->F1Book3.number(1, 1), 30.0) << designState().DesignAOI;
    EXPECT_NE(plot->series(0)->at(50).y(), plot->series(10)->at(50).y());
    EXPECT_FALSE(plot->series(20)->isVisible()); // the mean curves are hidden
    EXPECT_TRUE(messages.texts().empty());
}

// Phase curves are drawn in their own colours, S red and P blue, whatever the trace colours; a
// reflectance plot afterwards has the trace colours again.
TEST_F(PlotRoadTest, PhaseCurvesAreDrawnRedForSAndBlueForP)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign();
    pick(design, 1, "N138");
    type(design, 1, "30");
    design->ComboBox7->setCurrentIndex(3); // "Reflectance Phase"
    design->SP_PolClick();
    design->ToolButton34Click();
    TFrmPLOT* plot = plotOf(design);
    ASSERT_NE(plot, nullptr);
    ASSERT_GT(plot->series(0)->count(), 0);
    ASSERT_GT(plot->series(10)->count(), 0);
    EXPECT_EQ(plot->series(0)->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(plot->series(10)->pen().color(), QColor(0, 0, 255));

    activate(design);
    design->ComboBox7->setCurrentIndex(0); // "Reflectance"
    design->ToolButton34Click();
    ASSERT_GT(plot->series(0)->count(), 0);
    EXPECT_EQ(plot->series(0)->pen().color(), plot->series(1)->pen().color()); // slot 2 keeps the style's
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PlotRoadTest, PolarizationMenuOffersOnlyMeanAtNormalIncidence)
{
    TFrmDES* design = newDesign();
    emit design->PopupMenu4->aboutToShow();
    EXPECT_TRUE(design->Mean->isEnabled());
    for (QAction* item : {design->S_Pol, design->P_Pol, design->SP_Pol, design->SP_Mean})
        EXPECT_FALSE(item->isEnabled());
    type(design, 2, "5"); // an off-axis angle alone makes the angle oblique
    emit design->PopupMenu4->aboutToShow();
    for (QAction* item : {design->S_Pol, design->P_Pol, design->SP_Pol, design->SP_Mean})
        EXPECT_TRUE(item->isEnabled());
}

TEST_F(PlotRoadTest, SubstrateAbsorptionIsTestedOnlyForTwoSides)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign();
    pick(design, 1, "N138");
    design->ComboBox3->setCurrentText("ABSORB");
    ASSERT_EQ(design->F1Book3.textValue(DesignRows::RISS), "ABSORB");
    messages.clear();
    design->ToolButton34Click(); // one side: plots
    EXPECT_TRUE(messages.texts().empty());
    ASSERT_NE(plotOf(design), nullptr);

    activate(design);
    design->ToolButton30Click(); // two sides
    EXPECT_EQ(design->ToolButton30->text(), "Single");
    design->ToolButton34Click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_NE(messages.texts().front().indexOf("SUBSTRATE  ' ABSORB '"), -1);

    design->JvCB1->setChecked(true); // skip the substrate absorption test
    design->JvThick->setValue(1.0);
    design->ToolButton34Click();
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(plotOf(design)->Panel6, 2);
    TFrmPLOT* plot = plotOf(design);
    EXPECT_EQ(plot->series(80)->count(), 251); // mean, both sides
    EXPECT_TRUE(plot->series(80)->isVisible());
    EXPECT_TRUE(plot->hasLegendEntry(80));
    EXPECT_FALSE(plot->series(20)->isVisible()); // the first side alone is hidden
    EXPECT_FALSE(plot->series(50)->isVisible());
    EXPECT_EQ(plot->F1B4.text(StyleRows::FirstShow + 8, 1), "Yes");
    EXPECT_EQ(plot->F1B4.text(StyleRows::FirstShow + 2, 1), "No");

    activate(design);
    design->ToolButton30Click(); // back to one side
    EXPECT_FALSE(design->JvCB1->isChecked());
    EXPECT_EQ(design->JvThick->value(), 0.0);
    EXPECT_EQ(design->F1Book3.integer(DesignRows::POC), 0);
    EXPECT_FALSE(design->ToolButton36->isEnabled());
}

} // namespace

TEST_F(PlotRoadTest, ElectricFieldPlotsTheChosenLayers)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign();
    for (int row = 1; row <= 5; ++row)
        pick(design, row, row % 2 == 1 ? "N230" : "N138");
    ASSERT_EQ(design->JvSELL->value(), 5);
    design->ComboBox7->setCurrentIndex(5); // "Electric Field"
    ASSERT_EQ(design->ComboBox7->currentText(), "Electric Field");
    design->JvSEFL->setValue(2);
    design->JvSELL->setValue(4);
    design->ToolButton34Click();
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();

    TFrmPLOT* plot = plotOf(design);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(designState().EFieldFirstLayer, 2);
    EXPECT_EQ(designState().EFieldLastLayer, 4);
    ASSERT_GT(plot->pointCount(), 1);
    // The profile spans the physical thickness of layers 2 to 4.
    double span = 0.0;
    for (int row = 2; row <= 4; ++row)
        span += design->F1Book1.number(row, LayerColumns::Physical);
    const double x0 = plot->F1Book1.number(1, 1);
    const double x1 = plot->F1Book1.number(plot->pointCount(), 1);
    EXPECT_NEAR(std::abs(x1 - x0), span, 1e-6 * span);
    EXPECT_GT(plot->F1Book1.number(plot->pointCount() / 2, 2), 0.0);
}

TEST_F(PlotRoadTest, FieldProfileReadsTheLayerUnderTheCrosshairInThePolarizationChosen)
{
    RecordingMessageResponder messages;
    // The profile of the polarization plotted is read, at an oblique angle: the mean (a new
    // design's choice), S and P.
    const struct
    {
        const char* name;
        QAction* TFrmDES::*polarization;
        const char* caption;
        int readoutItem;
    } cases[] = {{"Mean", &TFrmDES::Mean, "Mean", 2},
                 {"S", &TFrmDES::S_Pol, "S-Pol", 3},
                 {"P", &TFrmDES::P_Pol, "P-Pol", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFrmDES* design = newDesign();
        for (int row = 1; row <= 5; ++row)
            pick(design, row, row % 2 == 1 ? "N230" : "N138");
        type(design, 1, "30");
        design->ComboBox7->setCurrentIndex(5); // "Electric Field", which chooses S at 30 degrees
        design->JvSEFL->setValue(2);
        design->JvSELL->setValue(4);
        emit design->PopupMenu4->aboutToShow();
        (design->*c.polarization)->trigger();
        ASSERT_EQ(design->ToolButton32->text(), c.caption);
        design->ToolButton34Click();
        TFrmPLOT* plot = plotOf(design);
        ASSERT_NE(plot, nullptr);
        activate(plot);
        QApplication::processEvents();
        auto* view = plot->findChild<QChartView*>();
        ASSERT_NE(view, nullptr);

        // The right button opens the read-out menu; a click chooses the polarization's entry.
        const QPoint centre = view->viewport()->rect().center();
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, centre);
        QMenu* menu = plot->PopupMenu1;
        ASSERT_TRUE(menu->isVisible());
        QAction* choice = plot->PopupItems[static_cast<std::size_t>(c.readoutItem)];
        ASSERT_TRUE(choice->isVisible()) << plot->Panel5;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(choice).center());
        EXPECT_TRUE(choice->isChecked());

        // The segment of layer 3 in the segment table (start, end, last point, layer).
        double start = 0, end = 0;
        for (int r = 1; r <= 100; ++r)
            if (plot->F1Book1.number(r, 14) == 3.0) {
                start = plot->F1Book1.number(r, 11);
                end = plot->F1Book1.number(r, 12);
            }
        ASSERT_LT(start, end);
        const QValueAxis* left = plot->leftAxis();
        const QPointF inChart = plot->chart()->mapToPosition(
            QPointF((start + end) / 2, (left->min() + left->max()) / 2), plot->series(0));
        // From a corner of the view onto the layer, so that every case moves the mouse.
        QTest::mouseMove(view->viewport(), QPoint(2, 2));
        QTest::mouseMove(view->viewport(), view->mapFromScene(plot->chart()->mapToScene(inChart)));
        EXPECT_EQ(plot->LayerPanels[1]->text(), "3");
        EXPECT_EQ(plot->LayerPanels[3]->text(), "N230");
        EXPECT_EQ(plot->LayerPanels[5]->text(), "2.3000");
        EXPECT_EQ(plot->LayerPanels[7]->text().toStdString(),
                  formatFixed(design->F1Book1.number(3, LayerColumns::Physical), 1));
        EXPECT_FALSE(plot->Panel2->text().isEmpty());
        EXPECT_FALSE(plot->Panel4->text().isEmpty());
        EXPECT_TRUE(plot->crosshairShown());
        // At the window's default width every caption and value shows in full.
        EXPECT_LE(plot->subWindow()->width(), TFrmPLOT::PlotWindowWidth);
        for (const QLabel* label : plot->LayerPanels)
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
        // Out of the way of the next case's windows.
        plot->subWindow()->showMinimized();
        design->subWindow()->showMinimized();
    }
    EXPECT_TRUE(messages.texts().empty());
}

namespace {

// The plot window in a shown main window (on the X server run, a real window under a window
// manager). The chart view gets its size, and with it round ticks, when it is laid out; the first
// plot and Auto Scale set their ranges afterwards.
class PlotWindowOnDesktop : public PlotWindowFixture
{
protected:
    // The visible texts that the left axis shows beside the plot area, its title left out.
    static QStringList leftAxisLabels(TFrmPLOT* plot)
    {
        QApplication::processEvents();
        QChart* chart = plot->chart();
        const QRectF area = chart->plotArea();
        QStringList labels;
        for (QGraphicsItem* item : chart->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text == nullptr || !text->isVisible() || text->toPlainText().isEmpty() ||
                text->toPlainText() == plot->leftAxis()->titleText())
                continue;
            const QRectF box = chart->mapFromScene(text->sceneBoundingRect()).boundingRect();
            if (box.right() <= area.left() + 1 && box.center().y() >= area.top() - 1 &&
                box.center().y() <= area.bottom() + 1)
                labels << text->toPlainText();
        }
        return labels;
    }
    // The tool button that shows an action of a window's tool bar.
    static QToolButton* buttonOf(QWidget* window, QAction* action)
    {
        for (QToolButton* button : window->findChildren<QToolButton*>())
            if (button->defaultAction() == action && button->isVisible())
                return button;
        return nullptr;
    }
    // Plot of a new design without layers (the bare glass: a flat curve at 4.26 %), clicked on
    // the design's tool bar; the design maximized or not.
    TFrmPLOT* plotNewDesign(bool maximized)
    {
        frame.resize(1280, 960);
        if (!desktop::showActive(frame))
            return nullptr;
        TFrmDES* design = newDesign();
        if (maximized)
            design->subWindow()->showMaximized();
        QTest::qWait(50);
        QToolButton* plotButton = buttonOf(design, design->ToolButton34);
        if (plotButton == nullptr)
            return nullptr;
        QTest::mouseClick(plotButton, Qt::LeftButton);
        QTest::qWait(100);
        return plotOf(design);
    }
    static void saveScreen(const char* variable)
    {
        if (const char* shot = std::getenv(variable))
            QApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
    }
};

} // namespace

// A maximized design's plot opens maximized: its chart view has its final size before the first
// plot, so the round ticks were made for the empty chart's range (0 to 1). The plot's ranges get
// their own ticks: labelled axes, not hundreds of "..." over a grey plot area.
TEST_F(PlotWindowOnDesktop, FirstPlotOfAMaximizedDesignIsDrawnWithLabelledAxes)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotNewDesign(true);
    ASSERT_NE(plot, nullptr);
    saveScreen("SV_PLOT_SCREENSHOT_FIRST");
    EXPECT_EQ(cutChartTexts(plot->chart()), QStringList());
    const QStringList labels = leftAxisLabels(plot);
    EXPECT_GE(labels.size(), 3) << labels.join(' ').toStdString();
    EXPECT_LE(labels.size(), 21) << labels.join(' ').toStdString();
    EXPECT_TRUE(messages.texts().empty());
}

// Auto Scale fits the flat curve (about 3 to 6 %): the left axis labels its new range at once,
// not only after a click on the chart.
TEST_F(PlotWindowOnDesktop, AutoScaleLabelsTheNewRangeWithoutAClick)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotNewDesign(false);
    ASSERT_NE(plot, nullptr);
    EXPECT_GE(leftAxisLabels(plot).size(), 3);
    QToolButton* autoScale = buttonOf(plot, plot->ToolButton15);
    ASSERT_NE(autoScale, nullptr);
    QTest::mouseClick(autoScale, Qt::LeftButton);
    QTest::qWait(100);
    saveScreen("SV_PLOT_SCREENSHOT_AUTOSCALE");
    ASSERT_LT(plot->leftAxis()->max(), 10.0);
    const QStringList labels = leftAxisLabels(plot);
    EXPECT_GE(labels.size(), 3) << labels.join(' ').toStdString();
    EXPECT_EQ(cutChartTexts(plot->chart()), QStringList());
    EXPECT_TRUE(messages.texts().empty());
}

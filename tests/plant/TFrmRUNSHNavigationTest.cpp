#include "plant/TFrmRUNSH.h"

#include "ui/ChartLayerLabels.h"
#include "plant/RunSheetPageDelegate.h"
#include "plant/TFrmLayer.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

#include "RunSheetWindowFixture.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QMainWindow>
#include <QMdiArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Four layers A, B, C, A (rows 1 to 4) of 150 to 300 nm, all on chip W1 (BK7, one polished face,
// reflection) and watched at 600 nm.
class TFrmRUNSHNavigationTest : public RunSheetWindowFixture
{
protected:
    TFrmRUNSHNavigationTest()
    {
        writeDesign("Thick", {{"A", 300.0}, {"C", 250.0}, {"B", 200.0}, {"A", 150.0}});
    }
    ~TFrmRUNSHNavigationTest() override {}

    TFrmRUNSH& openMonitored(const std::string& design = "Thick")
    {
        TFrmRUNSH* w = &openRunSheet(design);
        w->JvEdit3->setValue(600.0);
        w->JvXPButton1Click();
        EXPECT_TRUE(w->view(1)->model()->enterText(1, BasicCol::MonitorChip, QStringLiteral("W1")));
        m_window.show();
        QTest::qWait(50);
        return *w;
    }
    static double start(const TFrmRUNSH& w, int row)
    {
        double sum = 0.0;
        for (int r = 1; r < row; ++r)
            sum += w.m.F1Book1.number(r, BasicCol::ScaledOMThickness);
        return sum;
    }

    RecordingMessageResponder m_messages;
};

} // namespace

TEST_F(TFrmRUNSHNavigationTest, APlotLabelsEveryLayerAndALabelClickOpensItsDetails)
{
    TFrmRUNSH& w = openMonitored();
    w.JvXPB4Click();
    const double total = w.m.RunSheetTotalOMThickness;
    for (int row = 1; row <= 4; ++row) {
        EXPECT_TRUE(w.plotLabels->isShown(row)) << row;
        EXPECT_TRUE(w.wideLabels->isShown(row)) << row;
        EXPECT_EQ(w.plotLabels->text(row), QStringLiteral("C1 L%1").arg(row));
        const MarkerRect r = w.plotLabels->rect(row);
        EXPECT_NEAR(r.x0, start(w, row), 1e-9) << row;
        EXPECT_NEAR(r.x1 - r.x0, total / (std::pow(4.0, 1.3) + 6.0), 1e-9) << row;
        // The label sits on the layer's start signal (Basic Setup column 10 after "R=").
        EXPECT_NEAR(r.y0, w.RunSheetLayerLines[static_cast<std::size_t>(row - 1)]->at(0).y(), 0.006) << row;
    }
    QTest::qWait(20);
    EXPECT_TRUE(w.plotLabels->textDrawn(1));

    // Layer 1 ends by time and power and has no quarter waves.
    w.m.F1Book3.setText(1, TermCol::Cutoff, "T&P");
    w.m.F1Book1.setNumber(1, BasicCol::Qwot, 0.0);
    struct Seen
    {
        QDialog* window = nullptr;
        QString caption, fabrication, termination, quarterWaves, index, source;
        QList<QPointF> curve;
        bool zoomed = true;
    };
    std::vector<Seen> seen;
    ModalRunnerScope runner([&](QDialog& d) {
        auto& layer = dynamic_cast<TFrmLayer&>(d);
        d.show();
        seen.push_back({&d, d.windowTitle(), layer.Panel39->text(), layer.Panel57->text(),
                        layer.Panel22->text(), layer.Panel41->text(), layer.LayerInfoSourceCaption,
                        layer.Series1->points(), layer.Chart1->isZoomed()});
        layer.Chart1->zoomIn(QRectF(50, 30, 60, 40));
        d.accept();
        return d.result();
    });
    // A click on the Plot label of layer 1, then on the Wide Plot label of layer 3.
    emit w.RunSheetLayerShapes[0]->clicked(QPointF());
    emit w.RunSheetWideShapes[2]->clicked(QPointF());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "Layer 1 on Chip 1");
    EXPECT_EQ(seen[0].fabrication, "Polish/Ground");
    EXPECT_EQ(seen[0].termination, "Time & Power");
    EXPECT_EQ(seen[0].quarterWaves, "");
    EXPECT_EQ(seen[0].index, "1.52000");
    EXPECT_EQ(seen[0].source, "Thick");
    EXPECT_EQ(seen[0].curve, w.RunSheetLayerLines[0]->points());
    EXPECT_EQ(seen[1].caption, "Layer 3 on Chip 1");
    EXPECT_EQ(seen[1].curve, w.RunSheetLayerLines[2]->points());
    EXPECT_FALSE(seen[1].zoomed);
    EXPECT_EQ(seen[0].window, seen[1].window);
    EXPECT_EQ(w.ClickedSeriesIndex, 2);
}

TEST_F(TFrmRUNSHNavigationTest, AMouseClickOnADrawnLabelOpensItsLayerZoomedOrNot)
{
    TFrmRUNSH& w = openMonitored();
    w.JvXPB4Click();
    std::vector<QString> captions;
    ModalRunnerScope runner([&](QDialog& d) {
        captions.push_back(d.windowTitle());
        d.accept();
        return d.result();
    });
    // Clicks where the label is drawn on screen, as the user does.
    const auto clickLabel = [&](QChartView* view, ChartLayerLabels* labels, int row) {
        QTest::qWait(20);
        const QRectF drawn = labels->drawnRect(row);
        EXPECT_FALSE(drawn.isEmpty()) << row;
        const QPoint at = view->mapFromScene(drawn.center());
        EXPECT_TRUE(view->viewport()->rect().contains(at)) << row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    clickLabel(w.ChartView1, w.plotLabels, 2);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions.back(), "Layer 2 on Chip 1");
    EXPECT_FALSE(w.Chart1->isZoomed());

    // A click on the curves' empty background opens nothing.
    const QRectF area = w.Chart1->plotArea();
    QTest::mouseClick(w.ChartView1->viewport(), Qt::LeftButton, {},
                      w.ChartView1->mapFromScene(QPointF(area.right() - 5.0, area.bottom() - 5.0)));
    EXPECT_EQ(captions.size(), 1u);

    // Zoomed into the first layer, its label still opens it.
    const double x0 = start(w, 1), x1 = start(w, 2);
    w.Chart1->zoomIn(QRectF(w.Chart1->mapToPosition(QPointF(x0, w.Chart1Left->max()), w.RunSheetLayerLines[0]),
                            w.Chart1->mapToPosition(QPointF(x1, w.Chart1Left->min()), w.RunSheetLayerLines[0])));
    ASSERT_TRUE(w.Chart1->isZoomed());
    clickLabel(w.ChartView1, w.plotLabels, 1);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions.back(), "Layer 1 on Chip 1");

    // The Wide Plot's labels as well.
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    clickLabel(w.ChartView2, w.wideLabels, 3);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions.back(), "Layer 3 on Chip 1");
}

TEST_F(TFrmRUNSHNavigationTest, TheScrollBarMovesAZoomedPlotAndRestsAtTheFullRange)
{
    TFrmRUNSH& w = openMonitored();
    w.JvXPB4Click();
    const double total = w.m.RunSheetTotalOMThickness;
    const QPoint overBar = w.JvSB1->geometry().center();
    // The whole range is shown: nothing to scroll, the bar stays disabled under the pointer.
    QTest::mouseMove(w.Panel9, overBar);
    EXPECT_FALSE(w.JvSB1->isEnabled());

    // A zoom on the first 40 % of the thickness axis.
    const QPointF from = w.Chart1->mapToPosition(QPointF(0.0, w.Chart1Left->max()), w.RunSheetLayerLines[0]);
    const QPointF to =
        w.Chart1->mapToPosition(QPointF(0.4 * total, w.Chart1Left->min()), w.RunSheetLayerLines[0]);
    w.Chart1->zoomIn(QRectF(from, to));
    const double width = w.Chart1Bottom->max() - w.Chart1Bottom->min();
    ASSERT_NEAR(width, 0.4 * total, 1e-6 * total);
    QTest::mouseMove(w.Panel9, QPoint(overBar.x() + 1, overBar.y()));
    ASSERT_TRUE(w.JvSB1->isEnabled());
    // Touching the bar keeps the zoomed window.
    EXPECT_NEAR(w.Chart1Bottom->min(), 0.0, 1e-6 * total);
    EXPECT_NEAR(w.Chart1Bottom->max() - w.Chart1Bottom->min(), width, 1e-6 * total);
    // A click on the bar's track to the right of the handle moves the window along, same width.
    QTest::mouseClick(w.JvSB1, Qt::LeftButton, {}, QPoint(w.JvSB1->width() * 3 / 4, w.JvSB1->height() / 2));
    EXPECT_GT(w.JvSB1->value(), 0);
    EXPECT_GT(w.Chart1Bottom->min(), 0.0);
    EXPECT_NEAR(w.Chart1Bottom->max() - w.Chart1Bottom->min(), width, 1e-6 * total);
}

TEST_F(TFrmRUNSHNavigationTest, LabelsTurnOffAndOnAndShowAllPointsSpansTheLabelledLayers)
{
    TFrmRUNSH& w = openMonitored();
    // Only layer 2 is watched: one labelled layer.
    for (int row : {1, 3, 4})
        ASSERT_TRUE(w.view(1)->model()->enterText(row, BasicCol::MonitorWavelength, QStringLiteral("0")));
    w.JvXPB4Click();
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    w.JvXPB7Click();
    const double s0 = start(w, 2), s1 = start(w, 3);
    EXPECT_NEAR(w.Chart2Bottom->min(), s0, 1e-9);
    EXPECT_NEAR(w.Chart2Bottom->max(), s1, 1e-9);
    double lo = 1e9, hi = -1e9;
    for (const QPointF& p : w.RunSheetWideLines[1]->points()) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    const MarkerRect r = w.wideLabels->rect(2);
    EXPECT_NEAR(r.x1 - r.x0, (s1 - s0) / 19.0, 1e-9);
    EXPECT_NEAR(r.y1 - r.y0, (hi - lo) / 13.0, 1e-9);
    EXPECT_TRUE(w.wideLabels->isShown(2));
    EXPECT_FALSE(w.wideLabels->isShown(1));

    // Off hides the labels in view on both charts; on shows them again.
    w.JvXPB5Click();
    EXPECT_FALSE(w.CheckBox1->isChecked());
    EXPECT_FALSE(w.wideLabels->isShown(2));
    EXPECT_FALSE(w.plotLabels->isShown(2));
    w.JvXPB5Click();
    EXPECT_TRUE(w.wideLabels->isShown(2));
    EXPECT_TRUE(w.plotLabels->isShown(2));
}

TEST_F(TFrmRUNSHNavigationTest, StartEndAndTheGridMarksMoveTogether)
{
    TFrmRUNSH& w = openMonitored();
    const auto marks = [&w] {
        std::vector<int> rows;
        for (int r = 1; r <= 4; ++r)
            if (w.m.F1Book1.text(r, BasicCol::RangeMarker) == "*")
                rows.push_back(r);
        return rows;
    };
    ASSERT_EQ(marks(), (std::vector<int>{1, 4}));
    EXPECT_EQ(w.JvSE1->value(), 1);
    EXPECT_EQ(w.JvSE2->value(), 4);
    w.JvSE2->setValue(3);
    EXPECT_EQ(marks(), (std::vector<int>{1, 3}));
    EXPECT_EQ(w.m.rangeEnd, 3);
    // "Start" beyond "End" goes back to "End".
    w.JvSE1->setValue(4);
    EXPECT_EQ(w.JvSE1->value(), 3);
    EXPECT_EQ(w.m.rangeStart, 3);
    EXPECT_EQ(marks(), (std::vector<int>{3}));
    // A click on the range column moves the marks; the spin edits follow.
    w.F1Book1Click(1, BasicCol::RangeMarker);
    EXPECT_EQ(marks(), (std::vector<int>{1, 3}));
    EXPECT_EQ(w.JvSE1->value(), 1);
    EXPECT_EQ(w.JvSE2->value(), 3);
    // The labels' button acts on the two chart tabs only.
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    EXPECT_TRUE(w.JvXPB5->isEnabled());
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    EXPECT_FALSE(w.JvXPB5->isEnabled());
}

TEST_F(TFrmRUNSHNavigationTest, TheScrollBarMovesThePlotWindowAndAMaterialClickRecomputesOneLayer)
{
    TFrmRUNSH& w = openMonitored();
    w.JvXPB4Click();
    const double total = w.m.RunSheetTotalOMThickness;
    const double lastStart = start(w, 4);
    EXPECT_EQ(w.JvSB1->value(), 0);
    EXPECT_FALSE(w.JvSB1->isEnabled());
    // Live only while the pointer is over it and part of the range is shown.
    w.Panel9MouseMove(QPoint(100, 15));
    EXPECT_FALSE(w.JvSB1->isEnabled()); // the whole range is shown
    w.Chart1Bottom->setRange(0.0, 100.0);
    w.Panel9MouseMove(QPoint(500, 15));
    w.Panel9MouseMove(QPoint(100, 15));
    EXPECT_TRUE(w.JvSB1->isEnabled());
    w.JvSB1->setValue(50);
    EXPECT_NEAR(w.Chart1Bottom->min(), (total - 100.0) / 2.0, 1e-9);
    w.JvSB1->setValue(100); // would start at the last layer's start or beyond: refused
    EXPECT_NEAR(w.Chart1Bottom->min(), (total - 100.0) / 2.0, 1e-9);
    EXPECT_LT(lastStart, total - 100.0);
    w.Panel9MouseMove(QPoint(500, 15));
    EXPECT_FALSE(w.JvSB1->isEnabled());

    // A material click: layer 2 alone on the Plot, its label shown.
    w.materialCellClick(2);
    EXPECT_NEAR(w.Chart1Bottom->min(), start(w, 2), 1e-9);
    EXPECT_NEAR(w.Chart1Bottom->max(), start(w, 3), 1e-9);
    EXPECT_TRUE(w.RunSheetLayerLines[1]->isVisible());
    EXPECT_FALSE(w.RunSheetLayerLines[0]->isVisible());
    EXPECT_TRUE(w.plotLabels->isShown(2));
    EXPECT_EQ(w.SKIP_PartOf_JvSB1Enter, "N");
    EXPECT_NEAR(w.plotLabels->rect(2).x1 - w.plotLabels->rect(2).x0,
                w.m.F1Book1.number(2, BasicCol::ScaledOMThickness) / 7.0, 1e-9);
    // A ">" press steps the wavelength and recomputes the layer at the new one; the pressed cell
    // is green while held and gets its band colour back.
    const double before = w.m.F1Book1.number(2, BasicCol::MonitorWavelength);
    const QList<QPointF> oldCurve = w.RunSheetLayerLines[1]->points();
    const auto fill = [&w](int row, int col) {
        const auto* cells = dynamic_cast<RunSheetPageDelegate*>(w.view(1)->itemDelegate());
        return cells != nullptr ? cells->shownFill(w.view(1)->model()->index(row - 1, col - 1)) : QColor();
    };
    const QColor band = fill(2, BasicCol::StepUp);
    w.startHeldStep(2, 1);
    EXPECT_EQ(fill(2, BasicCol::StepUp), QColor(0, 0xFF, 0));
    w.stopHeldStep();
    EXPECT_EQ(fill(2, BasicCol::StepUp), band);
    EXPECT_EQ(fill(2, BasicCol::Material), QColor(0xA3, 0xD0, 0xC4));
    EXPECT_DOUBLE_EQ(w.m.F1Book1.number(2, BasicCol::MonitorWavelength), before + 1.0);
    const QList<QPointF> newCurve = w.RunSheetLayerLines[1]->points();
    ASSERT_EQ(newCurve.size(), oldCurve.size());
    EXPECT_NE(newCurve.back().y(), oldCurve.back().y());
    EXPECT_TRUE(w.plotLabels->isShown(2));

    // Entering the scroll bar brings every layer back and restores the saved label.
    w.Panel9MouseMove(QPoint(100, 15));
    EXPECT_EQ(w.SKIP_PartOf_JvSB1Enter, "Y");
    EXPECT_TRUE(w.RunSheetLayerLines[0]->isVisible());
    EXPECT_DOUBLE_EQ(w.plotLabels->rect(2).y1, w.ActiveMarkerRect.y1);
    // The signal axis takes every curve now shown whole, not only the recomputed layer's.
    for (QLineSeries* line : w.RunSheetLayerLines)
        for (const QPointF& p : line->points()) {
            EXPECT_LE(p.y(), w.Chart1Left->max());
            EXPECT_GE(p.y(), w.Chart1Left->min());
        }
    EXPECT_EQ(w.JvSB1->value(),
              static_cast<int>(std::lround(100.0 * start(w, 2) / (start(w, 2) + total - start(w, 3)))));

    // Pictures of the Plot after the recompute and the scroll bar's entry, and after a scroll.
    if (const char* shot = std::getenv("SV_RUNSHEET_NAVIGATION_SCREENSHOT")) {
        QTest::qWait(300);
        m_window.grab().save(QString::fromLocal8Bit(shot) + "-recomputed.png");
        w.JvSB1->setValue(w.JvSB1->value() + 20);
        QTest::qWait(300);
        m_window.grab().save(QString::fromLocal8Bit(shot) + "-scrolled.png");
    }
    // Pictures of both tabs with labels on, and of the layer window, for looking at them.
    if (const char* shot = std::getenv("SV_RUNSHEET_NAVIGATION_SCREENSHOT")) {
        w.JvXPB4Click();
        for (QWidget* tab : {w.TabSheet1, w.TabSheet2}) {
            w.PageControl1->setCurrentWidget(tab);
            if (tab == w.TabSheet2)
                w.JvXPB7Click();
            QTest::qWait(300);
            m_window.grab().save(QString::fromLocal8Bit(shot) +
                                 (tab == w.TabSheet1 ? "-plot.png" : "-wide.png"));
        }
        ModalRunnerScope runner([&](QDialog& d) {
            d.show();
            QTest::qWait(300);
            d.grab().save(QString::fromLocal8Bit(shot) + "-layer.png");
            d.accept();
            return d.result();
        });
        emit w.RunSheetLayerShapes[1]->clicked(QPointF());
    }
}

TEST_F(TFrmRUNSHNavigationTest, ADraggedZoomTicksAtRoundSteps)
{
    TFrmRUNSH& w = openMonitored();
    w.JvXPB4Click();
    const auto isRound = [](double step) {
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        return std::abs(mantissa - 1.0) < 1e-6 || std::abs(mantissa - 2.0) < 1e-6 ||
               std::abs(mantissa - 5.0) < 1e-6;
    };
    for (int chart = 1; chart <= 2; ++chart) {
        QChartView* view = chart == 1 ? w.ChartView1 : w.ChartView2;
        if (chart == 2)
            w.PageControl1->setCurrentWidget(w.TabSheet2);
        QTest::qWait(20);
        // A rubber band over an odd part of the plot area, dragged with the left button.
        const QRectF area = view->chart()->plotArea();
        const QPoint from = view->mapFromScene(area.topLeft() + QPointF(area.width() * 0.137, 7.0));
        const QPoint to =
            view->mapFromScene(area.topLeft() + QPointF(area.width() * 0.611, area.height() * 0.71));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        QTest::qWait(20);
        ASSERT_TRUE(view->chart()->isZoomed()) << chart;
        for (QValueAxis* axis : chart == 1 ? std::vector<QValueAxis*>{w.Chart1Bottom, w.Chart1Left}
                                           : std::vector<QValueAxis*>{w.Chart2Bottom, w.Chart2Left}) {
            EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic) << chart;
            const double step = axis->tickInterval();
            EXPECT_TRUE(isRound(step)) << chart << ": " << step;
            EXPECT_NEAR(std::remainder(axis->tickAnchor(), step), 0.0, step * 1e-6) << chart;
            EXPECT_LE((axis->max() - axis->min()) / step, 10.0 + 1e-9) << chart;
        }
    }
}

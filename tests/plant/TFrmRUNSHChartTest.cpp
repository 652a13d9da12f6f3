/*
 * Checks the two charts of the run sheet window against the simulation that feeds them. A test
 * opens a design, gives its layers a wavelength and a chip, and then starts a Plot or a Calculate
 * through the window's own handlers or by mouse clicks. Plot fills a line and a turning point
 * series per layer on both charts as well as the signal cells of the sheet, while Calculate fills
 * cells only. The Plot call returns when the run has ended, so whatever must happen during a run
 * is queued on a timer beforehand. Grid rows count from 1, but the series vectors count from 0.
 */
#include "plant/TFrmRUNSH.h"

#include "plant/RunSheetPageDelegate.h"
#include "plant/model/RunSheetRules.h"
#include "common/NumberFormat.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutOpener.h"

#include "RunSheetWindowFixture.h"
#include "support/LayoutDialogStandIn.h"

#include <QAction>
#include <QAreaSeries>
#include <QChart>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineSeries>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Base fixture for the chart tests. It writes the four-layer "Thick" design before any window
// opens, so a test only has to name that design or write its own first.
class TFrmRUNSHChartTest : public RunSheetWindowFixture
{
protected:
    TFrmRUNSHChartTest()
    {
        // Thick enough layers for several turning points at 600 nm.
        writeDesign("Thick", {{"A", 300.0}, {"C", 250.0}, {"B", 200.0}, {"A", 150.0}});
    }
    // One test registers a layout dialog that lives on its own stack, so the registry must let go
    // of that pointer before the rest of the fixture is torn down.
    ~TFrmRUNSHChartTest() override { m_registry->setPlotLayoutDialog(nullptr); }

    TFrmRUNSH& open(const std::string& design, const std::string& machine = "M1")
    {
        return openRunSheet(design, machine);
    }
    // Opens a run sheet whose layers all lie on chip W1 and are watched at 600 nm.
    TFrmRUNSH& openMonitored(const std::string& design)
    {
        // The order matters: the wavelength goes into the edit field, JvXPButton1Click writes it
        // to the layers, and only then is the chip entered. The chip is typed in row 1 alone, yet
        // the tests expect curves for the other rows too.
        TFrmRUNSH* window = &open(design);
        window->JvEdit3->setValue(600.0);
        window->JvXPButton1Click();
        EXPECT_TRUE(window->view(1)->model()->enterText(1, BasicCol::MonitorChip, QStringLiteral("W1")));
        return *window;
    }
    // Converts simulation points to the type that QLineSeries::points() and
    // QScatterSeries::points() return, so whole curves can be compared in one expectation,
    // including their length and order.
    static QList<QPointF> points(const std::vector<MonitorChartSink::Point>& list)
    {
        QList<QPointF> out;
        for (const auto& p : list)
            out.append(QPointF(p.x, p.y));
        return out;
    }
    // A widget placed on a QToolBar is shown and hidden through the action that wraps it, so the
    // search goes by action and reads that action's visibility. The result is false when JvXPB22
    // has no action on the toolbar.
    static bool cancelShown(const TFrmRUNSH& w)
    {
        for (QAction* a : w.ToolBar1->actions())
            if (w.ToolBar1->widgetForAction(a) == w.JvXPB22)
                return a->isVisible();
        return false;
    }

    // Collects the messages raised during a test, which lets a test assert that closing or
    // restoring asked the user nothing.
    RecordingMessageResponder m_messages;
};

} // namespace

TEST_F(TFrmRUNSHChartTest, PlotDrawsEachMonitoredLayerOnBothCharts)
{
    TFrmRUNSH& w = openMonitored("Thick");
    const int layers = w.m.layerCount();
    ASSERT_EQ(layers, 4);
    ASSERT_EQ(w.RunSheetLayerLines.size(), 4u);
    // Row 3 is not watched: it keeps no curve.
    ASSERT_TRUE(w.view(1)->model()->enterText(3, BasicCol::MonitorWavelength, QStringLiteral("0")));
    // Pictures of both tabs after the Plot for looking at them (xvfb-run with the xcb platform).
    const char* shot = std::getenv("SV_RUNSHEET_PLOT_SCREENSHOT");
    // The window is shown only when pictures are wanted. Without the variable the whole test runs
    // on a window that was never shown.
    if (shot != nullptr) {
        m_window.show();
        QTest::qWait(300);
    }

    w.JvXPB4Click();
    if (shot != nullptr) {
        for (QWidget* tab : {w.TabSheet1, w.TabSheet2}) {
            w.PageControl1->setCurrentWidget(tab);
            QTest::qWait(300);
            // The variable's value is used as a file name prefix: "out/rs" gives "out/rs-plot.png"
            // and "out/rs-wide.png".
            m_window.grab().save(QString::fromLocal8Bit(shot) +
                                 (tab == w.TabSheet1 ? "-plot.png" : "-wide.png"));
        }
        w.PageControl1->setCurrentWidget(w.TabSheet1);
    }
    const auto& traces = w.simulation().traces();
    int turning = 0;
    for (int row = 1; row <= layers; ++row) {
        // Traces are indexed by row, the series vectors by row - 1. Row 3, for example, compares
        // traces.at(3) with RunSheetLayerLines[2].
        const std::size_t i = static_cast<std::size_t>(row - 1);
        const auto& trace = traces.at(static_cast<std::size_t>(row));
        EXPECT_EQ(trace.computed, row != 3) << row;
        for (QLineSeries* line : {w.RunSheetLayerLines[i], w.RunSheetWideLines[i]})
            EXPECT_EQ(line->points(), points(trace.samples)) << row;
        for (QScatterSeries* p : {w.RunSheetLayerPoints[i], w.RunSheetWidePoints[i]})
            EXPECT_EQ(p->points(), points(trace.turning)) << row;
        turning += static_cast<int>(trace.turning.size());
        if (row != 3)
            EXPECT_FALSE(w.m.F1Book1.isEmpty(row, BasicCol::SignalEnd)) << row;
    }
    // Comparing empty lists with empty lists would also pass in the loop above, so at least one
    // turning point must exist for those checks to mean something.
    EXPECT_GT(turning, 0);
    // Layer A's line is drawn in its source's colour (0x0000FF as BGR: red).
    EXPECT_EQ(w.RunSheetLayerLines[0]->pen().color(), QColor(0xFF, 0, 0));
    // The thickness axes span the computed range.
    const double total = w.m.RunSheetTotalOMThickness;
    for (QValueAxis* axis : {w.Chart1Bottom, w.Chart2Bottom}) {
        EXPECT_DOUBLE_EQ(axis->min(), 0.0);
        EXPECT_NEAR(axis->max(), total, 1e-9);
    }
    // The toolbar is disabled while a Plot runs and has to be usable again once it ends.
    EXPECT_TRUE(w.ToolBar2->isEnabled());

    // Calculate fills the signals of every watched layer and draws no curve.
    w.m.F1Book1.clearCell(1, BasicCol::SignalEnd);
    // The cell was emptied just before this call, so finding it filled afterwards proves that
    // Calculate wrote it and that it is no leftover of the Plot.
    w.JvXPB8Click();
    EXPECT_FALSE(w.m.F1Book1.isEmpty(1, BasicCol::SignalEnd));
    EXPECT_TRUE(w.m.F1Book3.isEmpty(1, TermCol::FirstResult));
    for (QLineSeries* line : w.RunSheetLayerLines)
        EXPECT_TRUE(line->points().isEmpty());
    // With the curves gone the signal axis is back at its default upper end of 100, while the
    // thickness axis still spans the whole run sheet.
    EXPECT_DOUBLE_EQ(w.Chart1Left->max(), 100.0);
    EXPECT_NEAR(w.Chart2Bottom->max(), total, 1e-9);
}

// Cancels two Plots at different moments: the first as soon as the window handles events, the
// second in the middle of the third layer. A full Plot in between shows that a cancelled run
// leaves nothing behind that blocks the next one.
TEST_F(TFrmRUNSHChartTest, CancelDuringAPlotStopsItAndReenablesTheWindow)
{
    // Twelve equally thick layers, A on even and B on odd indexes, leave plenty of layers
    // uncomputed after an early Cancel. Equal thickness also lets one layer's sample count serve
    // as the measure for another's.
    std::vector<std::pair<std::string, double>> layers;
    for (int i = 0; i < 12; ++i)
        layers.push_back({i % 2 == 0 ? "A" : "B", 120.0});
    writeDesign("Twelve", layers);
    // A second child window is needed to see that a running Plot disables the other windows too,
    // not just its own toolbar.
    m_registry->setFactory(ChildKind::Report, [] { return new MdiChild(ChildKind::Report); });
    MdiChild* other = m_registry->CreateMDI_Report(QStringLiteral("Notes"));
    ASSERT_NE(other, nullptr);
    TFrmRUNSH& w = openMonitored("Twelve");
    ASSERT_EQ(w.m.rangeEnd, 12);
    m_window.show();
    // The clicks below are delivered as mouse events, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    const auto click = [](QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    };

    // Each field starts at the opposite of its expected value, so a field that was never written
    // makes the test fail.
    struct Seen
    {
        bool ran = false, toolbar = true, other = true, cancelShown = false, closed = true, edited = true;
    } seen;
    // Queued before the click on Plot, because that click does not return until the run is over.
    // The timer fires when the Plot lets the window process events, so the lambda sees the state
    // in mid-run.
    QTimer::singleShot(0, &w, [&] {
        seen.ran = true;
        seen.toolbar = w.ToolBar2->isEnabled();
        seen.other = other->isEnabled();
        seen.cancelShown = cancelShown(w);
        seen.edited = w.view(1)->model()->enterText(2, BasicCol::MonitorWavelength, QStringLiteral("650"));
        // Editing and closing are tried before Cancel is clicked, since both must meet a Plot that
        // is still running in order to be refused.
        w.closeWindow();
        seen.closed = w.isClosed();
        click(w.JvXPB22);
    });
    click(w.JvXPB4);

    ASSERT_TRUE(seen.ran);
    EXPECT_FALSE(seen.toolbar);
    EXPECT_FALSE(seen.other);
    EXPECT_TRUE(seen.cancelShown);
    EXPECT_FALSE(seen.edited);
    EXPECT_FALSE(seen.closed);
    // The refused edit left the cell at the wavelength set when the window was opened, not at 650.
    EXPECT_EQ(w.m.F1Book1.number(2, BasicCol::MonitorWavelength), 600.0);

    // The computation stopped before the second layer; the first keeps its curve.
    EXPECT_TRUE(w.simulation().state.LastRunCancelled);
    EXPECT_FALSE(w.RunSheetLayerLines[0]->points().isEmpty());
    for (std::size_t i = 1; i < w.RunSheetLayerLines.size(); ++i)
        EXPECT_TRUE(w.RunSheetLayerLines[i]->points().isEmpty()) << i;
    EXPECT_TRUE(w.ToolBar2->isEnabled());
    EXPECT_TRUE(other->isEnabled());
    EXPECT_FALSE(cancelShown(w));
    EXPECT_FALSE(w.runSheetBusy());

    // The next Plot runs to the end.
    click(w.JvXPB4);
    EXPECT_FALSE(w.RunSheetLayerLines[11]->points().isEmpty());
    // The full sample count of layer 2 is kept as the yardstick for the cancelled run below.
    const qsizetype fullCurve = w.RunSheetLayerLines[1]->points().size();

    // Cancel pressed once the status line shows the third layer: the first two are whole, the
    // third stops within its sampling and keeps no figures, the rest are not computed.
    QTimer watch;
    // An interval of 0 makes the timer fire on each pass of the event loop, so the status text is
    // looked at as often as the Plot lets events through.
    watch.setInterval(0);
    bool clicked = false;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        // The flag limits this to one click although the timer keeps firing. The space after the 3
        // makes the number match as a whole.
        if (!clicked && w.StatusText->text().contains(QStringLiteral("Layer 3 "))) {
            clicked = true;
            click(w.JvXPB22);
        }
    });
    watch.start();
    click(w.JvXPB4);
    watch.stop();
    // If the status line never showed layer 3, Cancel was never pressed and the expectations below
    // would be about a completed run.
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(w.simulation().state.LastRunCancelled);
    EXPECT_EQ(w.RunSheetLayerLines[1]->points().size(), fullCurve);
    // Layer 3 is as thick as layer 2, so a smaller count than layer 2's means that its sampling
    // was cut short.
    EXPECT_LT(w.RunSheetLayerLines[2]->points().size(), fullCurve);
    EXPECT_TRUE(w.m.F1Book1.isEmpty(3, BasicCol::SignalEnd));
    for (std::size_t i = 3; i < w.RunSheetLayerLines.size(); ++i)
        EXPECT_TRUE(w.RunSheetLayerLines[i]->points().isEmpty()) << i;
    EXPECT_FALSE(w.runSheetBusy());
}

TEST_F(TFrmRUNSHChartTest, ChartsTakeTheLayoutAndTheCopyFollowsTheTab)
{
    // Set before the window opens, because the first expectations read the layout applied on
    // opening. The last two values become decimals: 1 and 0 give "%'.1f" on the first chart's
    // signal axis and "%'.0f" on its thickness axis, while 3 and 2 do the same for the wide chart.
    m_host.chartLayout = [](bool wide) {
        return wide ? RunSheetChartLayout{1, 3, 3, 2} : RunSheetChartLayout{2, 5, 1, 0};
    };
    TFrmRUNSH& w = openMonitored("Thick");
    EXPECT_EQ(w.Chart1Left->labelFormat(), "%'.1f");
    EXPECT_EQ(w.Chart1Bottom->labelFormat(), "%'.0f");
    EXPECT_EQ(w.Chart2Left->labelFormat(), "%'.3f");
    EXPECT_EQ(w.Chart2Bottom->labelFormat(), "%'.2f");
    // Default axes: thickness 0 to the run sheet's total, signal 0 to 100.
    for (QValueAxis* axis : {w.Chart1Bottom, w.Chart2Bottom}) {
        EXPECT_DOUBLE_EQ(axis->min(), 0.0);
        EXPECT_NEAR(axis->max(), w.m.RunSheetTotalOMThickness, 1e-9);
    }
    // The two layouts divide the same range differently. A total of 900 would give a tick every
    // 150 on the first chart and every 90 on the wide one.
    EXPECT_NEAR(w.Chart1Bottom->tickInterval(), w.m.RunSheetTotalOMThickness / 6.0, 1e-9);
    EXPECT_NEAR(w.Chart2Bottom->tickInterval(), w.m.RunSheetTotalOMThickness / 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(w.Chart1Left->max(), 100.0);

    // Edit Plot Layout hands both charts to the dialog; OK redraws them with the new values.
    std::vector<QChart*> handed;
    // Plays the user's part in the dialog: it fetches the charts, swaps the layout and then
    // accepts. The swap must precede layoutAccepted, which redraws with the layout it finds. The
    // new layout ignores its argument, so both charts end up with two decimals.
    LayoutDialogStandIn dialog([&](PlotLayoutOpener& opener) {
        handed = opener.layoutCharts();
        w.host.chartLayout = [](bool) { return RunSheetChartLayout{1, 1, 2, 2}; };
        opener.layoutAccepted();
    });
    // Must be registered before ToolButton15 is triggered, as the action reaches the dialog
    // through the registry.
    m_registry->setPlotLayoutDialog(&dialog);
    w.ToolButton15->trigger();
    EXPECT_EQ(handed, (std::vector<QChart*>{w.Chart1, w.Chart2}));
    EXPECT_EQ(w.Chart1Left->labelFormat(), "%'.2f");
    EXPECT_EQ(w.Chart2Bottom->labelFormat(), "%'.2f");

    // Copy Run Sheet Plot: the chart of the plot tab on show, nothing elsewhere.
    QAction copy;
    MainMenuItems menus;
    menus.CopyRSPlot_ = &copy;
    // Pairs each tab with the chart that a copy should take; nullptr means nothing can be copied
    // and the menu item must be disabled.
    const std::pair<QWidget*, QChart*> tabs[] = {
        {w.TabSheet1, w.Chart1}, {w.TabSheet2, w.Chart2}, {w.TabSheet3, nullptr}, {w.TabSheet5, nullptr}};
    for (const auto& [tab, chart] : tabs) {
        w.PageControl1->setCurrentWidget(tab);
        // The rules are applied again after each tab change, because the item's state depends on
        // the tab on show.
        w.applyMainMenuRules(menus);
        EXPECT_EQ(w.chartToCopy(), chart);
        EXPECT_EQ(copy.isEnabled(), chart != nullptr);
    }
}

TEST_F(TFrmRUNSHChartTest, ClosingReleasesEverySeries)
{
    // No Plot ran and nothing changed: closing asks nothing and still frees every series.
    TFrmRUNSH& w = open("Thick");
    // One shape per layer and a chart that holds series make sure there is something to release
    // before the window is closed.
    ASSERT_EQ(w.RunSheetWideShapes.size(), 4u);
    ASSERT_FALSE(w.Chart1->series().isEmpty());
    // A QPointer turns null when its object is deleted, so the check after closing can tell a
    // chart that was emptied from one that no longer exists.
    QPointer<QChart> chart = w.Chart1;
    w.closeWindow();
    ASSERT_TRUE(w.isClosed());
    EXPECT_TRUE(m_messages.messages().empty());
    for (const auto* list : {&w.RunSheetLayerLines, &w.RunSheetWideLines})
        EXPECT_TRUE(list->empty());
    for (const auto* list : {&w.RunSheetLayerPoints, &w.RunSheetWidePoints})
        EXPECT_TRUE(list->empty());
    for (const auto* list : {&w.RunSheetLayerShapes, &w.RunSheetWideShapes})
        EXPECT_TRUE(list->empty());
    EXPECT_EQ(w.RunSheetPointSeries, nullptr);
    ASSERT_FALSE(chart.isNull());
    EXPECT_TRUE(chart->series().isEmpty());
}

// On machine M2 no layer gets a curve. Calculate is disabled, and a Plot started anyway must still
// end with the toolbar enabled.
TEST_F(TFrmRUNSHChartTest, CrystalOnlyRunSheetHasNothingToCalculate)
{
    TFrmRUNSH& w = open("Thick", "M2");
    EXPECT_FALSE(w.JvXPB8->isEnabled());
    w.JvXPB4Click();
    EXPECT_TRUE(w.ToolBar2->isEnabled());
    for (QLineSeries* line : w.RunSheetLayerLines)
        EXPECT_TRUE(line->points().isEmpty());
}

TEST_F(TFrmRUNSHChartTest, ContinuousPlottingDrawsTheCurveWhileItGrows)
{
    TFrmRUNSH& w = openMonitored("Thick");
    ASSERT_NE(w.CheckBox2, nullptr);
    EXPECT_FALSE(w.CheckBox2->isChecked());
    // Whether the window got to draw while layer 1's curve was only partly computed.
    const auto drawnWhileGrowing = [&] {
        // Holds the length of layer 1's curve at each timer tick. Only a length strictly between 0
        // and the final one counts as growth: with a final length of 100, the ticks 0, 40, 100
        // give true and 0, 100, 100 give false.
        std::vector<qsizetype> seen;
        bool enabled = true;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            seen.push_back(w.RunSheetLayerLines[0]->count());
            // One tick that finds the box disabled is enough to turn the flag false for good,
            // which is what the check after the Plot expects.
            enabled = enabled && w.CheckBox2->isEnabled();
        });
        poll.start();
        w.JvXPB4Click();
        poll.stop();
        EXPECT_FALSE(enabled); // locked while the Plot runs
        const qsizetype full = w.RunSheetLayerLines[0]->count();
        return std::any_of(seen.begin(), seen.end(), [full](qsizetype n) { return n > 0 && n < full; });
    };
    EXPECT_FALSE(drawnWhileGrowing()); // off: only between layers
    // The same measurement is repeated with only the box changed, so the differing result comes
    // from the box.
    w.CheckBox2->setChecked(true);
    EXPECT_TRUE(drawnWhileGrowing());
    EXPECT_TRUE(w.CheckBox2->isEnabled());
}

TEST_F(TFrmRUNSHChartTest, PageNumbersShowInTheirFormatsAndFitTheirColumns)
{
    TFrmRUNSH& w = openMonitored("Thick");
    m_window.show();
    w.JvXPB4Click();
    // One column to check: the number passed to view(), the column counted from 1, and the pattern
    // its numbers should be shown in.
    struct Case
    {
        int grid, col;
        const char* pattern;
    };
    const Case cases[] = {
        {1, BasicCol::CrystalThickness, "0.00"}, {1, BasicCol::MonitorWavelength, "0.0"},
        {3, 6, "0.00"}, {3, 7, "0.00"}, // last minimum and maximum
        {4, SignalCol::CrystalThickness, "0.00"}, {4, SignalCol::FirstResult, "0.00"},
        {6, SourceCol::CrystalThickness, "0.00"},
    };
    int checked = 0;
    for (const Case& c : cases) {
        GridSheetView* v = w.view(c.grid);
        // The cast gives null if a view uses another delegate, and the test then stops instead of
        // calling shownText through it.
        const auto* cells = dynamic_cast<RunSheetPageDelegate*>(v->itemDelegate());
        ASSERT_NE(cells, nullptr) << c.grid;
        for (int row = 1; row <= w.m.layerCount(); ++row) {
            const GridSheet& sheet = v->sheet();
            // Empty and text cells have no number format to check. They are skipped without a
            // failure, which is why the checked cells are counted.
            if (!sheet.isNumber(row, c.col))
                continue;
            // Sheets count rows and columns from 1, model indexes from 0: row 2, column 6 of the
            // sheet is index(1, 5).
            const QString shown = cells->shownText(v->model()->index(row - 1, c.col - 1));
            EXPECT_EQ(shown.toStdString(), formatNumber(sheet.number(row, c.col), c.pattern))
                << c.grid << " " << c.col;
            // The text fits its column with the cell's margins, so it is never cut to "...".
            EXPECT_LE(v->fontMetrics().horizontalAdvance(shown) + 8, v->columnWidth(c.col - 1))
                << c.grid << " " << c.col << " " << shown.toStdString();
            ++checked;
        }
    }
    // Seven columns over four layers give at most 28 cells. More than 12 means that at least four
    // of the columns really held numbers.
    EXPECT_GT(checked, 12);
}

namespace {

// The window on show, used through its tabs, buttons and cells as a user clicks them.
class RunSheetOmSetupByClicks : public TFrmRUNSHChartTest
{
protected:
    // Waits until the window is exposed, because the helpers below work out click positions from
    // the geometry of widgets on screen.
    TFrmRUNSH& openShown()
    {
        TFrmRUNSH& w = openMonitored("Thick");
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        return w;
    }
    // Unlike a direct call of a handler, a click has no effect on a disabled button, so these
    // tests also depend on the buttons being enabled at the right time.
    static void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // A page is not its own tab, so the page is turned into an index and the click goes to that
    // index's rectangle on the tab bar.
    static void clickTab(TFrmRUNSH& w, QWidget* tab)
    {
        QTabBar* bar = w.PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w.PageControl1->indexOf(tab)).center());
    }
    // Takes row and column counted from 1. The cell is scrolled into view first, since its
    // rectangle could otherwise lie outside the viewport, which is the widget that receives an
    // item view's mouse events.
    static void clickCell(GridSheetView* grid, int row, int col)
    {
        const QModelIndex cell = grid->model()->index(row - 1, col - 1);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    }
    static void typeWavelength(TFrmRUNSH& w, const char* nm)
    {
        // The click gives the field focus and Ctrl+A selects its old text, so the typed digits
        // replace it instead of being added to it. The value reaches the layers only with the
        // final click on JvXPButton1.
        click(w.JvEdit3);
        QTest::keyClick(w.JvEdit3, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.JvEdit3, QString::fromLatin1(nm));
        click(w.JvXPButton1);
    }
    // No figure of the prediction and no curve on either chart.
    static void expectNoPrediction(TFrmRUNSH& w, const char* after)
    {
        // Goes through every layer, not only the one a test looked at. The text in "after" names
        // the step in a failure message, as the helper is called several times in one test.
        for (int row = 1; row <= w.m.layerCount(); ++row) {
            for (int col : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
                EXPECT_TRUE(w.m.F1Book1.isEmpty(row, col)) << after << " row " << row << " col " << col;
            EXPECT_EQ(w.RunSheetLayerLines[std::size_t(row - 1)]->count(), 0) << after << " row " << row;
            EXPECT_EQ(w.RunSheetWideLines[std::size_t(row - 1)]->count(), 0) << after << " row " << row;
            EXPECT_EQ(w.RunSheetLayerPoints[std::size_t(row - 1)]->count(), 0) << after << " row " << row;
        }
    }
};

} // namespace

TEST_F(RunSheetOmSetupByClicks, PlotAndCalculateFollowTheTab)
{
    TFrmRUNSH& w = openShown();
    // Expected state of both buttons per tab. The first tab comes again at the end to show that
    // buttons disabled on the way are enabled again.
    const struct
    {
        QWidget* tab;
        bool plot, calculate;
    } tabs[] = {{w.TabSheet1, true, true},
                {w.TabSheet2, true, false},
                {w.TabSheet3, false, true},
                {w.TabSheet5, false, true},
                {w.TabSheet1, true, true}};
    for (const auto& c : tabs) {
        clickTab(w, c.tab);
        // If the click did not change the tab, the button checks would describe the wrong page.
        ASSERT_EQ(w.PageControl1->currentWidget(), c.tab);
        EXPECT_EQ(w.JvXPB4->isEnabled(), c.plot)
            << w.PageControl1->tabText(w.PageControl1->currentIndex()).toStdString();
        EXPECT_EQ(w.JvXPB8->isEnabled(), c.calculate)
            << w.PageControl1->tabText(w.PageControl1->currentIndex()).toStdString();
    }
}

TEST_F(RunSheetOmSetupByClicks, SetAndRestoreTakeTheOldPredictionAway)
{
    TFrmRUNSH& w = openShown();
    clickTab(w, w.TabSheet1);
    click(w.JvXPB4);
    // Figures and a curve must exist at this point, or their absence after "Set" would prove
    // nothing.
    ASSERT_FALSE(w.m.F1Book1.isEmpty(1, BasicCol::SignalStart));
    ASSERT_GT(w.RunSheetLayerLines[0]->count(), 0);
    const std::string endAt600 = w.m.F1Book1.text(1, BasicCol::SignalEnd);

    // "Set" with another wavelength: every figure and curve of the old one goes; Plot brings them
    // back at the new one.
    clickTab(w, w.TabSheet3);
    typeWavelength(w, "550");
    ASSERT_EQ(w.m.F1Book1.number(1, BasicCol::MonitorWavelength), 550.0);
    expectNoPrediction(w, "Set 550");
    EXPECT_NEAR(w.Chart1Bottom->max(), w.m.RunSheetTotalOMThickness, 1e-9);
    clickTab(w, w.TabSheet1);
    click(w.JvXPB4);
    EXPECT_GT(w.RunSheetLayerLines[0]->count(), 0);
    // A different end signal shows that the figure was computed for 550 nm and is not the one from
    // 600 nm put back.
    EXPECT_NE(w.m.F1Book1.text(1, BasicCol::SignalEnd), endAt600);

    // A wavelength no layer can take empties them all, and their prediction with them.
    clickTab(w, w.TabSheet3);
    typeWavelength(w, "950");
    for (int row = 1; row <= w.m.layerCount(); ++row)
        EXPECT_TRUE(w.m.F1Book1.isEmpty(row, BasicCol::MonitorWavelength)) << row;
    expectNoPrediction(w, "Set 950");

    // Restore Empty Cells after a Plot at 600 nm.
    typeWavelength(w, "600");
    // Typing 600 has just refilled the wavelengths that 950 had emptied, so this Plot has layers
    // to compute and Restore has something to remove.
    clickTab(w, w.TabSheet1);
    click(w.JvXPB4);
    ASSERT_GT(w.RunSheetLayerLines[0]->count(), 0);
    clickTab(w, w.TabSheet3);
    click(w.JvXPButton2);
    expectNoPrediction(w, "Restore Empty Cells");
    EXPECT_TRUE(m_messages.texts().empty());
}

TEST_F(RunSheetOmSetupByClicks, AMaterialClickRecomputesItsLayerOnEveryPage)
{
    TFrmRUNSH& w = openShown();
    clickTab(w, w.TabSheet1);
    // Layer 2 begins where layer 1 ends. With cells of 400 and 350 the chart would have to show
    // 400 to 750.
    const double layer2Start = w.m.F1Book1.number(1, BasicCol::ScaledOMThickness);
    const double layer2End = layer2Start + w.m.F1Book1.number(2, BasicCol::ScaledOMThickness);
    int page = 1;
    for (const char* caption :
         {"Layer Termination", "OM Signal Analysis", "Crystal Sensor Setup", "Source Setup"}) {
        // Each click moves on by one page, so page runs from 2 to 5 and the grid looked up below
        // from 3 to 6.
        click(w.JvSB3);
        ++page;
        ASSERT_EQ(w.Panel8Caption(), caption);
        GridSheetView* view = w.view(page + 1); // grids 3 to 6 follow Basic Setup's 1
        ASSERT_TRUE(view->isVisible()) << caption;
        // All curves are emptied first, so points found in layer 2 must come from this page's
        // click, and a layer 1 that stays empty shows that no other layer was recomputed with it.
        for (QLineSeries* line : w.RunSheetLayerLines)
            line->clear();
        clickCell(view, 2, 1);
        EXPECT_GT(w.RunSheetLayerLines[1]->count(), 0) << caption;
        EXPECT_EQ(w.RunSheetLayerLines[0]->count(), 0) << caption;
        EXPECT_NEAR(w.Chart1Bottom->min(), layer2Start, 1e-9) << caption;
        EXPECT_NEAR(w.Chart1Bottom->max(), layer2End, 1e-9) << caption;
    }
}

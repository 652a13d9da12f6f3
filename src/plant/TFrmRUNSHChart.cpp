// The run sheet window's Plot and Wide Plot charts: per-layer series, axes and chart look, the
// Plot and Calculate commands that feed the charts from the monitor signal simulation, the busy
// state with Cancel, and Edit Plot Layout.

#include "plant/TFrmRUNSH.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/Progress.h"
#include "plant/model/RunSheetRules.h"
#include "ui/ChartLayerLabels.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutOpener.h"
#include "ui/ProgressAdapter.h"

#include <QAction>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A 0x00BBGGRR colour number as a QColor.
QColor bgrColour(double value)
{
    // Negative numbers become 0 (black) and bits above the low 24 are dropped. Red sits in the
    // lowest byte, so 255 gives pure red and 16711680 (0xFF0000) gives pure blue.
    const auto c = static_cast<unsigned>(std::max(0.0, value)) & 0xFFFFFFu;
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The axis value format "#,##0." + decimals zeros as the chart's printf-style label format.
QString axisLabelFormat(int decimals)
{
    // `%1` takes the number of decimals, so 2 gives "%'.2f"; the apostrophe asks printf for
    // thousands grouping. A negative count is treated as 0.
    return QStringLiteral("%'.%1f").arg(std::max(0, decimals));
}

// An axis from lo to hi with ticks every `increment` from `anchor`; a chart shows at most a dozen
// labels, so a small increment is doubled until they fit.
void setAxisSteps(QValueAxis* axis, double lo, double hi, double increment, double anchor)
{
    // Written as a negation so that a NaN bound fails the test too. An empty range such as 0 to 0,
    // from a sheet without thickness, becomes 0 to 1 and keeps the divisions below meaningful.
    if (!(hi > lo))
        hi = lo + 1.0;
    // A zero, negative or NaN step would make the loop below run forever or mean nothing; a tenth
    // of the range replaces it.
    if (!(increment > 0.0))
        increment = (hi - lo) / 10.0;
    // For 0 to 100 with a step of 1 the quotient runs 100, 50, 25, 12.5, 6.25, so the step ends at
    // 16.
    while ((hi - lo) / increment > 12.0)
        increment *= 2.0;
    // Fixed ticks while the range changes: a wide range under the old, small interval would
    // first make a tick for every step of it.
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(lo, hi);
    axis->setTickAnchor(anchor);
    axis->setTickInterval(increment);
    // Dynamic ticks come back last, when range, anchor and interval already belong together; the
    // anchor and interval count only in this mode.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setGridLineVisible(true);
}

QList<QPointF> toQPoints(const std::vector<MonitorChartSink::Point>& points)
{
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const MonitorChartSink::Point& p : points)
        list.append(QPointF(p.x, p.y));
    return list;
}

// Layer rows are 1-based and the lists 0-based. A row without a series gives nullptr, so callers
// test the result instead of checking the range first.
template <class Series> Series* seriesAt(const std::vector<Series*>& list, int row)
{
    return row >= 1 && row <= static_cast<int>(list.size()) ? list[static_cast<std::size_t>(row - 1)]
                                                            : nullptr;
}

// Draws what the simulation computes into the window's per-layer series.
class WindowChartSink : public MonitorChartSink
{
public:
    // Keeps a reference to the window and looks the series up at each call, so it stays usable
    // after createChartSeries has replaced them.
    explicit WindowChartSink(TFrmRUNSH& window) : m_w(window) {}

    // Besides emptying the layer it makes its series visible. JvXPB4Click hides all layers before
    // a plot and relies on this to bring back just those the simulation starts to draw.
    void clearLayer(int row) override
    {
        for (QLineSeries* line :
             {seriesAt(m_w.RunSheetLayerLines, row), seriesAt(m_w.RunSheetWideLines, row)})
            if (line != nullptr) {
                line->clear();
                line->setVisible(true);
            }
        for (QScatterSeries* points :
             {seriesAt(m_w.RunSheetLayerPoints, row), seriesAt(m_w.RunSheetWidePoints, row)})
            if (points != nullptr) {
                points->clear();
                points->setVisible(true);
            }
    }
    void curvePoint(int row, int k, Point p, bool replace) override
    {
        for (QLineSeries* line :
             {seriesAt(m_w.RunSheetLayerLines, row), seriesAt(m_w.RunSheetWideLines, row)}) {
            if (line == nullptr)
                continue;
            // `k` is a 0-based point index. With 5 points on the line, replacing k = 2 overwrites
            // the third, while k = 5 lies past the end and is appended as the sixth.
            if (replace && k < line->count())
                line->replace(k, QPointF(p.x, p.y));
            else
                line->append(p.x, p.y);
        }
    }
    void turningPoints(int row, const std::vector<Point>& points) override
    {
        // Converted once for both charts. The list takes the place of the previous turning points
        // as a whole, so an empty one removes them.
        const QList<QPointF> list = toQPoints(points);
        for (QScatterSeries* series :
             {seriesAt(m_w.RunSheetLayerPoints, row), seriesAt(m_w.RunSheetWidePoints, row)})
            if (series != nullptr)
                series->replace(list);
    }

private:
    TFrmRUNSH& m_w;
};

// The run sheet as an opener of the plot layout dialog: both charts take the chart look.
class RunSheetLayoutOpener : public PlotLayoutOpener
{
public:
    explicit RunSheetLayoutOpener(TFrmRUNSH& window) : m_w(window) {}
    Kind layoutKind() const override { return Kind::Other; }
    GridSheet* layoutStyleSheet() override { return nullptr; }
    std::vector<QChart*> layoutCharts() override { return {m_w.Chart1, m_w.Chart2}; }
    // Takes over look, margins and label formats again; the axis ranges on show stay as they are,
    // because applyChartLayout does not set them.
    void layoutAccepted() override { m_w.applyChartLayout(); }

private:
    TFrmRUNSH& m_w;
};

} // namespace

// --- building ------------------------------------------------------------------------------------

void TFrmRUNSH::buildFormattingToolbar()
{
    ToolButton15 = new QAction(QStringLiteral("Edit Plot Layout"), ToolBar1);
    // Placed before HelpRS, so ToolBar1 and HelpRS have to be built first. The separator and
    // Cancel are appended at the end of the bar.
    ToolBar1->insertAction(HelpRS, ToolButton15);
    connect(ToolButton15, &QAction::triggered, this, &TFrmRUNSH::ToolButton15Click);
    ToolButton10 = ToolBar1->addSeparator();
    JvXPB22 = new QPushButton(QStringLiteral("Cancel"), ToolBar1);
    // The action that addWidget returns controls whether the button shows, so hiding the button
    // itself would not do. setCancelShown later finds this action again through its widget.
    QAction* cancel = ToolBar1->addWidget(JvXPB22);
    cancel->setObjectName(QStringLiteral("JvXPB22Action"));
    cancel->setVisible(false);
    ToolButton10->setVisible(false);
    connect(JvXPB22, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB22Click);

    // The enabled state of this bar doubles as the window's busy flag, see runSheetBusy. Cancel
    // therefore sits on ToolBar1, which stays enabled during a computation.
    ToolBar2 = new QToolBar(this);
    JvXPB8 = new QPushButton(QStringLiteral("Calculate"), ToolBar2);
    JvXPB4 = new QPushButton(QStringLiteral("Plot"), ToolBar2);
    ToolBar2->addWidget(JvXPB8);
    ToolBar2->addWidget(JvXPB4);
    ToolBar2->addSeparator();
    StatusText = new QLabel(ToolBar2);
    ToolBar2->addWidget(StatusText);
    connect(JvXPB4, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB4Click);
    connect(JvXPB8, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB8Click);
}

// Builds either chart tab with its axes but without series; createChartSeries attaches those to
// the axes stored here. The tab has no parent yet, so the caller has to place it.
QWidget* TFrmRUNSH::buildPlotTab(bool wide)
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* bottom = new QValueAxis(chart);
    auto* left = new QValueAxis(chart);
    chart->addAxis(bottom, Qt::AlignBottom);
    chart->addAxis(left, Qt::AlignLeft);
    for (QValueAxis* axis : {bottom, left}) {
        axis->setMinorTickCount(4);
        axis->setMinorGridLineVisible(false);
    }
    auto* view = new QChartView(chart, tab);
    view->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(view);
    if (wide) {
        Chart2 = chart;
        ChartView2 = view;
        Chart2Bottom = bottom;
        Chart2Left = left;
        view->setObjectName(QStringLiteral("Chart2"));
    } else {
        Chart1 = chart;
        ChartView1 = view;
        Chart1Bottom = bottom;
        Chart1Left = left;
        view->setObjectName(QStringLiteral("Chart1"));
    }
    return tab;
}

// Created at first use. The simulation holds a bare pointer to the sink, which the window owns;
// m_chartSink is declared before m_simulation, so member destruction removes the simulation first.
MonitorSimulation& TFrmRUNSH::simulation()
{
    if (!m_simulation) {
        m_chartSink = std::make_unique<WindowChartSink>(*this);
        m_simulation = std::make_unique<MonitorSimulation>(m, materials());
        m_simulation->sink = m_chartSink.get();
    }
    return *m_simulation;
}

// --- series --------------------------------------------------------------------------------------

void TFrmRUNSH::releaseChartSeries()
{
    const auto release = [](QChart* chart, auto& list) {
        for (auto* series : list) {
            // removeSeries gives ownership back to the caller, which is why the delete follows.
            // The check avoids asking a chart to remove a series it does not hold.
            if (chart != nullptr && series->chart() == chart)
                chart->removeSeries(series);
            delete series;
        }
        // Emptied lists make seriesAt return nullptr instead of a freed series.
        list.clear();
    };
    release(Chart1, RunSheetLayerLines);
    release(Chart1, RunSheetLayerPoints);
    release(Chart1, RunSheetLayerShapes);
    release(Chart2, RunSheetWideLines);
    release(Chart2, RunSheetWidePoints);
    release(Chart2, RunSheetWideShapes);
    delete RunSheetPointSeries;
    RunSheetPointSeries = nullptr;
}

void TFrmRUNSH::createChartSeries()
{
    // Runs before the chart check, so old series are gone even if no new ones can be made. Entries
    // match rows by position, so a changed layer count needs a new call.
    releaseChartSeries();
    if (Chart1 == nullptr || Chart2 == nullptr)
        return;
    const int layers = m.layerCount();
    const auto attach = [](QChart* chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y) {
        // The series must be in the chart before its axes are attached; Qt refuses to attach an
        // axis to a series outside the axis's chart.
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };
    const auto shape = [] {
        // A marker rectangle: bold outline, solid green fill; hidden until it is placed.
        auto* area = new QAreaSeries;
        // Both edge lines are children of the area series and are freed with it, so
        // releaseChartSeries deletes just the area.
        area->setUpperSeries(new QLineSeries(area));
        area->setLowerSeries(new QLineSeries(area));
        area->setBrush(QColor(0x00, 0xFF, 0x00));
        QPen pen(Qt::black);
        pen.setWidth(2);
        area->setPen(pen);
        return area;
    };
    const auto points = [] {
        auto* series = new QScatterSeries;
        series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        series->setMarkerSize(5.0);
        series->setColor(Qt::black);
        series->setBorderColor(Qt::black);
        return series;
    };
    for (int row = 1; row <= layers; ++row) {
        const QColor colour = bgrColour(m.F1Book1.number(row, BasicCol::LayerLineColor));
        // Pass 0 fills the Plot and pass 1 the Wide Plot. One push per row and list keeps entry
        // row - 1 tied to layer row.
        for (int c = 0; c < 2; ++c) {
            QChart* chart = c == 0 ? Chart1 : Chart2;
            QValueAxis* x = c == 0 ? Chart1Bottom : Chart2Bottom;
            QValueAxis* y = c == 0 ? Chart1Left : Chart2Left;
            auto* line = new QLineSeries;
            QPen pen(colour);
            pen.setWidth(2);
            line->setPen(pen);
            attach(chart, line, x, y);
            QScatterSeries* turning = points();
            attach(chart, turning, x, y);
            QAreaSeries* marker = shape();
            attach(chart, marker, x, y);
            marker->setVisible(false);
            (c == 0 ? RunSheetLayerLines : RunSheetWideLines).push_back(line);
            (c == 0 ? RunSheetLayerPoints : RunSheetWidePoints).push_back(turning);
            (c == 0 ? RunSheetLayerShapes : RunSheetWideShapes).push_back(marker);
        }
    }
    // Belongs to no chart, so it is never drawn; releaseChartSeries deletes it separately from the
    // per-layer lists.
    RunSheetPointSeries = new QScatterSeries(this);
}

// --- chart look and axes -------------------------------------------------------------------------

void TFrmRUNSH::applyChartLayout()
{
    if (Chart1 == nullptr || Chart2 == nullptr)
        return;
    for (int c = 0; c < 2; ++c) {
        const bool wide = c == 1;
        QChart* chart = wide ? Chart2 : Chart1;
        QChartView* view = wide ? ChartView2 : ChartView1;
        // Asked again at each call, so changed settings take effect here. Without a host function
        // the default layout applies.
        const RunSheetChartLayout layout = host.chartLayout ? host.chartLayout(wide) : RunSheetChartLayout{};
        if (host.chartLook) {
            host.chartLook(chart);
        } else {
            chart->setBackgroundBrush(Qt::white);
            chart->setPlotAreaBackgroundBrush(Qt::white);
            chart->setPlotAreaBackgroundVisible(true);
        }
        // Margins are in percent of the chart's size; top and bottom 3.
        const int w = std::max(view->width(), 300);
        const int h = std::max(view->height(), 200);
        chart->setMargins(
            QMargins(layout.leftMargin * w / 100, 3 * h / 100, layout.rightMargin * w / 100, 3 * h / 100));
        QFont titleFont = chart->titleFont();
        titleFont.setPointSize(10);
        titleFont.setBold(true);
        chart->setTitleFont(titleFont);
        chart->setTitleBrush(Qt::black);
        chart->setTitle(QStringLiteral("Signal [%]"));
        QValueAxis* bottom = wide ? Chart2Bottom : Chart1Bottom;
        QValueAxis* left = wide ? Chart2Left : Chart1Left;
        QFont axisTitle = bottom->titleFont();
        axisTitle.setPointSize(10);
        bottom->setTitleFont(axisTitle);
        bottom->setTitleText(QStringLiteral("Cumulative Thickness [nm]"));
        left->setLabelFormat(axisLabelFormat(layout.leftAxisDecimals));
        bottom->setLabelFormat(axisLabelFormat(layout.bottomAxisDecimals));
    }
}

// Full thickness in six steps, signal 0 to 100 in tens. A total of 600 gives a tick each 100; a
// total of 0 is turned into 0 to 1 by setAxisSteps.
void TFrmRUNSH::Default_Chart_1()
{
    applyChartLayout();
    const double total = m.RunSheetTotalOMThickness;
    setAxisSteps(Chart1Bottom, 0.0, total, total / 6.0, 0.0);
    setAxisSteps(Chart1Left, 0.0, 100.0, 10.0, 0.0);
}

// The wide chart has room for ten thickness steps, so a total of 600 gives a tick each 60.
void TFrmRUNSH::Default_Chart_2()
{
    applyChartLayout();
    const double total = m.RunSheetTotalOMThickness;
    setAxisSteps(Chart2Bottom, 0.0, total, total / 10.0, 0.0);
    setAxisSteps(Chart2Left, 0.0, 100.0, 10.0, 0.0);
}

// Leaves the axes and marker shapes alone; resetEmptyCharts afterwards restores the axes where
// nothing is left. A row without series or labels is skipped.
void TFrmRUNSH::clearLayerCurves(int row)
{
    for (QLineSeries* line : {seriesAt(RunSheetLayerLines, row), seriesAt(RunSheetWideLines, row)})
        if (line != nullptr)
            line->clear();
    for (QScatterSeries* points : {seriesAt(RunSheetLayerPoints, row), seriesAt(RunSheetWidePoints, row)})
        if (points != nullptr)
            points->clear();
    for (ChartLayerLabels* labels : {plotLabels, wideLabels})
        if (labels != nullptr)
            labels->setShown(row, false);
}

void TFrmRUNSH::resetEmptyCharts()
{
    const auto anyPoints = [](const std::vector<QLineSeries*>& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [](const QLineSeries* line) { return line != nullptr && line->count() > 0; });
    };
    // The charts are judged separately, as one can be empty while the other still has curves. Just
    // the lines count, not the turning points.
    if (!anyPoints(RunSheetLayerLines))
        Default_Chart_1();
    if (!anyPoints(RunSheetWideLines))
        Default_Chart_2();
}

void TFrmRUNSH::autoScaleSignalAxis(QChart* chart, QValueAxis* axis)
{
    // The signal axis spans what the chart shows.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (QAbstractSeries* series : chart->series()) {
        // Lines and turning points are both QXYSeries, while marker rectangles are area series and
        // drop out here. Points count even when they lie outside the thickness range on show.
        auto* xy = qobject_cast<QXYSeries*>(series);
        if (xy == nullptr || !xy->isVisible())
            continue;
        for (const QPointF& p : xy->points()) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
    }
    // Without any point lo stays +infinity and hi -infinity, so the test fails and the axis keeps
    // its range.
    if (!(hi >= lo))
        return;
    // A flat curve would give an axis without height; one at 50 is shown from 49 to 51.
    if (hi - lo < 1e-9) {
        lo -= 1.0;
        hi += 1.0;
    }
    // Anchoring at the next whole number keeps ticks on whole percents. For 42.3 to 57.8 the
    // anchor is 43 and the step doubles to 2, giving 43, 45 and so on to 57.
    setAxisSteps(axis, lo, hi, 1.0, std::ceil(lo));
}

// --- busy state ----------------------------------------------------------------------------------

bool TFrmRUNSH::runSheetBusy() const
{
    // The second condition is needed because recomputing one layer leaves the toolbar enabled.
    return (ToolBar2 != nullptr && !ToolBar2->isEnabled()) ||
           (m_simulation && m_simulation->state.LayerRecalcRunning);
}

void TFrmRUNSH::DisableRunSheetControls()
{
    if (ChildRegistry* registry = ChildRegistry::current())
        registry->Disable_ALL_MDIChildren();
    for (QAction* a : {ToolButton2, ToolButton3, ToolButton15})
        a->setEnabled(false);
    // From here on runSheetBusy reports true, which turns away Plot, Calculate and Edit Plot
    // Layout while the computation lets events through.
    ToolBar2->setEnabled(false);
    ChartView1->setEnabled(false);
    ChartView2->setEnabled(false);
    CheckBox2->setEnabled(false);
    for (QGroupBox* panel : TabSheet3->findChildren<QGroupBox*>())
        panel->setEnabled(false);
}

void TFrmRUNSH::EnableRunSheetControls()
{
    // Counterpart of DisableRunSheetControls. It enables these controls unconditionally and does
    // not remember which of them were disabled before.
    if (ChildRegistry* registry = ChildRegistry::current())
        registry->Enable_ALL_MDIChildren();
    for (QAction* a : {ToolButton2, ToolButton3, ToolButton15})
        a->setEnabled(true);
    ToolBar2->setEnabled(true);
    ChartView1->setEnabled(true);
    ChartView2->setEnabled(true);
    CheckBox2->setEnabled(true);
    for (QGroupBox* panel : TabSheet3->findChildren<QGroupBox*>())
        panel->setEnabled(true);
}

void TFrmRUNSH::setCancelShown(bool shown)
{
    // A widget on a tool bar shows and hides through its action.
    for (QAction* a : ToolBar1->actions())
        if (a == ToolButton10 || ToolBar1->widgetForAction(a) == JvXPB22)
            a->setVisible(shown);
}

void TFrmRUNSH::JvXPB22Click()
{
    // The running computation's adapter takes the click as its cancel request.
    setCancelShown(false);
}

// --- Plot and Calculate --------------------------------------------------------------------------

void TFrmRUNSH::JvXPB4Click()
{
    if (runSheetBusy() || Chart1 == nullptr)
        return;
    // A held "<" or ">" repeats on a timer and must not go on changing wavelengths during the
    // plot.
    stopHeldStep();
    MonitorSimulation& sim = simulation();
    const int layers = m.layerCount();
    // The range is clamped to existing layers: an end of 40 on a sheet of 25 becomes 25. Without
    // layers r is 0 and q is 1, so nothing is plotted.
    const int q = std::max(1, m.rangeStart);
    const int r = std::min(layers, m.rangeEnd);
    if (q > r) {
        // Calculate clears this flag before calling, so the early way out has to set it again too.
        sim.state.FullPlotMode = true;
        return;
    }
    for (int which = 0; which < 3; ++which) {
        const QLineEdit* edit = which == 0 ? JvEdit40 : which == 1 ? JvEdit41 : JvEdit42;
        double seconds = 0.0;
        // Text that is not a number leaves the window's previous value in the simulation.
        if (parseNumber(edit->text().toStdString(), seconds))
            sim.tscWindowSeconds[static_cast<std::size_t>(which)] = seconds;
    }
    // Sums both ends included. An empty range such as 1 to 0 gives 0, which is the start position
    // of layer 1.
    const auto thickness = [this](int from, int to) {
        double sum = 0.0;
        for (int row = from; row <= to; ++row)
            sum += m.F1Book1.number(row, BasicCol::ScaledOMThickness);
        return sum;
    };
    const auto setAllVisible = [this](bool shown) {
        for (auto* list : {&RunSheetLayerLines, &RunSheetWideLines})
            for (QLineSeries* s : *list)
                s->setVisible(shown);
        for (auto* list : {&RunSheetLayerPoints, &RunSheetWidePoints})
            for (QScatterSeries* s : *list)
                s->setVisible(shown);
        // Marker shapes are hidden whichever way the curves go, since their old places may no
        // longer fit; PositionLayerMarkers places them after a plot.
        for (auto* list : {&RunSheetLayerShapes, &RunSheetWideShapes})
            for (QAreaSeries* s : *list)
                s->setVisible(false);
    };
    const auto report = [this](const std::exception& e) { showError(QString::fromUtf8(e.what()), this); };

    // One layer: recomputed alone on the Plot chart, without the busy state.
    if (q == r && !sim.state.TestDialogVisible) {
        applyChartLayout();
        // With 250 nm below the layer and 120 nm in it, the axis runs from 250 to 370 with a tick
        // each 20.
        const double g = thickness(1, q - 1), d = thickness(q, q);
        setAxisSteps(Chart1Bottom, g, g + d, d / 6.0, g);
        setAllVisible(false);
        sim.progress = nullptr;
        // The window repaints at the layer's start and end.
        Progress run;
        const ProgressAdapter shown(run);
        try {
            sim.plot(&run);
        } catch (const StratavueError& e) {
            report(e);
        }
        sim.state.FullPlotMode = true;
        // The axis is scaled to the curve first, then the markers are placed, and at last the axis
        // is fitted again to take in the labels.
        autoScaleSignalAxis(Chart1, Chart1Left);
        PositionLayerMarkers();
        fitPlotSignalAxis();
        SKIP_PartOf_JvSB1Enter = QStringLiteral("N");
        refreshAll();
        return;
    }

    // Read before the run because the flag is set to true again right after it, while the steps at
    // the end still depend on the mode.
    const bool fullPlot = sim.state.FullPlotMode;
    const double v = thickness(1, q - 1);
    const double z = v + thickness(q, r);
    // Calculate mode applies when the flag is off and the chosen range has thickness. The range
    // just decides this; the search below then looks at all layers.
    const bool calculate = !fullPlot && z > v;
    bool monitored = false;
    for (int row = calculate ? 1 : q; row <= (calculate ? layers : r) && !monitored; ++row)
        monitored = !m.F1Book1.isEmpty(row, BasicCol::MonitorWavelength);

    // "Calculate" covers every layer.
    if ((calculate ? layers - 1 : r - q) > 10)
        setCancelShown(true);
    DisableRunSheetControls();
    if (calculate) {
        setAllVisible(true);
        Default_Chart_1();
        Default_Chart_2();
    } else if (fullPlot && monitored && z > v) {
        applyChartLayout();
        setAxisSteps(Chart1Bottom, v, z, (z - v) / 6.0, v);
        setAxisSteps(Chart2Bottom, v, z, (z - v) / 10.0, v);
        // Keeps the present signal range and renews just its ticks; the range follows the new
        // curves when the first layer ends.
        setAxisSteps(Chart1Left, Chart1Left->min(), Chart1Left->max(), 1.0, std::ceil(Chart1Left->min()));
        setAxisSteps(Chart2Left, Chart2Left->min(), Chart2Left->max(), 1.0, std::ceil(Chart2Left->min()));
        setAllVisible(false);
    }
    // The window repaints and takes "Cancel" at every layer's start and end, and with continuous
    // plotting every tenth sample, so the charts draw the curve as it grows.
    Progress run;
    // Declared after `run`, which it refers to, and so destroyed before it.
    ProgressAdapter shown(run);
    shown.showTextIn(StatusText);
    shown.cancelWith(JvXPB22);
    // The callback captures the local `run` by reference, so it has to be removed from the
    // simulation before this method returns.
    sim.progress = [this, fullPlot, &run](const MonitorProgress& p) {
        if (p.stage == MonitorProgress::Stage::Sample) {
            if (fullPlot && CheckBox2->isChecked() && p.sample > 0 && p.sample % 10 == 0)
                run.report(run.value().step, run.value().total, p.status);
            return;
        }
        if (p.stage == MonitorProgress::Stage::LayerEnd && fullPlot) {
            autoScaleSignalAxis(Chart1, Chart1Left);
            autoScaleSignalAxis(Chart2, Chart2Left);
        }
    };
    try {
        sim.plot(&run);
    } catch (const StratavueError& e) {
        // The error is shown and not passed on, so the lines below still remove the callback, hide
        // Cancel and enable the controls.
        report(e);
    }
    sim.progress = nullptr;
    sim.state.FullPlotMode = true;
    if (fullPlot && monitored) {
        autoScaleSignalAxis(Chart1, Chart1Left);
        autoScaleSignalAxis(Chart2, Chart2Left);
    }
    StatusText->clear();
    setCancelShown(false);
    EnableRunSheetControls();
    if (fullPlot && monitored) {
        JvSB1Enter();
        PositionLayerMarkers();
    }
    refreshAll();
}

void TFrmRUNSH::JvXPB8Click()
{
    if (runSheetBusy())
        return;
    if (PageControl1->currentWidget() == TabSheet2) {
        PageControl1->setCurrentWidget(TabSheet1);
        PageControl1Change();
    }
    // Turned off just for this call to select the calculate branch. A range of a single layer
    // still takes the one-layer path, which is tested first.
    simulation().state.FullPlotMode = false;
    JvXPB4Click();
    // Needed for the returns at the top of JvXPB4Click, which leave the flag untouched.
    simulation().state.FullPlotMode = true;
}

// --- plot layout and copy ------------------------------------------------------------------------

void TFrmRUNSH::ToolButton15Click()
{
    const ChildRegistry* registry = ChildRegistry::current();
    if (runSheetBusy() || registry == nullptr || registry->plotLayoutDialog() == nullptr)
        return;
    // Lives on the stack, so the dialog may use it no longer than this call lasts.
    RunSheetLayoutOpener opener(*this);
    registry->plotLayoutDialog()->editLayout(opener);
}

QChart* TFrmRUNSH::chartToCopy() const
{
    if (PageControl1->currentWidget() == TabSheet1)
        return Chart1;
    if (PageControl1->currentWidget() == TabSheet2)
        return Chart2;
    // On the other tabs there is no chart to copy, so callers have to expect nullptr.
    return nullptr;
}

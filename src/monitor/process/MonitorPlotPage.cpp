/*
 * Draws the run's signal curves, one set of series per layer, and manages the axes, scroll bar and
 * layer labels around them. Rows count from 1 and the series vectors from 0. A prediction delivers
 * its points one at a time into a pending buffer, which is moved into the line series before
 * curves are read. Label positions are worked out by the label state from the layers' extents and
 * the axis ranges, then applied to the chart, so the axes must be set before labels are placed.
 * Changes the page makes to its own controls are guarded by flags, so that they are not handled as
 * the operator's.
 */
#include "monitor/process/MonitorPlotPage.h"

#include "ui/ChartLayerLabels.h"
#include "ui/PlotChartLook.h"
#include "ui/PlotLayoutSettings.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// An axis increment as its tick interval; an increment that would crowd the axis (as a zoom's
// 0.001 does) lets the axis choose its labels.
void setIncrement(QValueAxis* axis, double increment)
{
    // Call this after the range is set, as it reads the span and anchors the ticks at the minimum.
    // A span of 450 with an increment of 75 makes 6 intervals and is used as given; a span of 100
    // with 0.001 would make 100000, so seven fixed ticks are used instead.
    const double span = axis->max() - axis->min();
    if (increment > 0.0 && span > 0.0 && span / increment <= 20.0) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(axis->min());
        axis->setTickInterval(increment);
    } else {
        axis->setTickType(QValueAxis::TicksFixed);
        axis->setTickCount(7);
    }
}

QColor fromColourRef(unsigned c)
{
    // The red part sits in the lowest byte, the reverse of Qt's own packed order: 0x0000FF is red
    // and 0xFF0000 is blue.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Focus on the scroll bar runs the entry step (the labels fitted to the view, the window pulled
// into the run).
class EnterWatch : public QObject
{
public:
    EnterWatch(MonitorPlotPage* page) : QObject(page), m_page(page) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_page->JvSB1Enter();
        // The event is passed on, so the scroll bar still takes the focus as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    MonitorPlotPage* m_page;
};

// Mouse on the chart: a left click on a drawn label is the label's click; a released zoom
// rectangle runs the zoom step once the chart has zoomed.
class ChartMouseWatch : public QObject
{
public:
    explicit ChartMouseWatch(MonitorPlotPage* page) : QObject(page), m_page(page) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The filter sits on the view's viewport, so the mouse position is in viewport
            // coordinates and is mapped to the scene before the labels are asked.
            const int row = m_page->labels->rowAt(m_page->Chart1->mapToScene(mouse->position().toPoint()));
            if (type == QEvent::MouseButtonPress) {
                // Remembered on every left press, so a press beside the labels also clears a row
                // left from before.
                m_pressedRow = row;
                if (row > 0)
                    return true;
            } else if (m_pressedRow > 0) {
                // The click counts only if the button is released over the label it was pressed
                // on. The release is swallowed either way, because the view never saw the press
                // that belongs to it.
                const int pressed = std::exchange(m_pressedRow, 0);
                if (row == pressed)
                    emit m_page->layerLabelClicked(row);
                return true;
            }
        }
        // The filter runs before the view handles the release, so the chart has not zoomed yet.
        // The zero timer defers the check until the view is done, and with the page as its context
        // it is dropped if the page is destroyed first. A release that leaves the chart unzoomed
        // does nothing.
        if (type == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, m_page, [page = m_page] {
                if (page->chart->isZoomed())
                    page->Chart1Zoom();
            });
        return false;
    }

private:
    MonitorPlotPage* m_page;
    int m_pressedRow = 0;
};

} // namespace

MonitorPlotPage::MonitorPlotPage(MonitorProcessModel& process, QWidget* parent)
    : QWidget(parent), m_process(process)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("First Layer"), this));
    JvSE1 = new QSpinBox(this);
    JvSE1->setObjectName(QStringLiteral("JvSE1"));
    JvSE1->setRange(0, 1000);
    controls->addWidget(JvSE1);
    controls->addWidget(new QLabel(QStringLiteral("Last Layer"), this));
    JvSE2 = new QSpinBox(this);
    JvSE2->setObjectName(QStringLiteral("JvSE2"));
    JvSE2->setRange(0, 1000);
    controls->addWidget(JvSE2);
    JvPlot = new QPushButton(QStringLiteral("Plot"), this);
    JvPlot->setObjectName(QStringLiteral("JvPlot"));
    controls->addWidget(JvPlot);
    JvXPButton6 = new QPushButton(QStringLiteral("Labels"), this);
    JvXPButton6->setObjectName(QStringLiteral("JvXPButton6"));
    JvXPButton6->setToolTip(QStringLiteral("Show or hide the layer labels in view"));
    JvXPButton6->setEnabled(false);
    controls->addWidget(JvXPButton6);
    // Never added to the layout and hidden at once: the box only holds the labelling state that
    // label placement reads and the Labels button switches.
    CheckBox13 = new QCheckBox(QStringLiteral("Enable Layer Labeling"), this);
    CheckBox13->setObjectName(QStringLiteral("CheckBox13"));
    CheckBox13->setChecked(true);
    CheckBox13->hide();
    controls->addStretch();
    layout->addLayout(controls);

    chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(1, 2, 6, 3));
    chart->setTitle(QStringLiteral("Signal [%]"));
    chart->setTitleBrush(Qt::black);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    BottomAxis = new QValueAxis(chart);
    BottomAxis->setTitleText(QStringLiteral("Thickness (nm)"));
    BottomAxis->setRange(0.0, 450.0);
    BottomAxis->setLabelFormat(QStringLiteral("%.1f"));
    LeftAxis = new QValueAxis(chart);
    LeftAxis->setRange(0.0, 120.0);
    LeftAxis->setLabelFormat(QStringLiteral("%.1f"));
    for (QValueAxis* axis : {BottomAxis, LeftAxis}) {
        axis->setMinorTickCount(4);
        axis->setMinorGridLineVisible(false);
    }
    chart->addAxis(BottomAxis, Qt::AlignBottom);
    chart->addAxis(LeftAxis, Qt::AlignLeft);
    Chart1 = new QChartView(chart, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing, false);
    // The chart takes the tab's height; its least leaves room for the hardware panel below the
    // run-sheet tabs on a short Process page (remote mode at 1280 x 1024).
    Chart1->setMinimumHeight(90);
    layout->addWidget(Chart1, 1);
    labels = new ChartLayerLabels(chart, RunSheetLayerShapes, this);
    // Zoom with a dragged rectangle (the right button zooms out). A left click on a drawn label
    // opens the layer's details instead: the view would take the press for the start of a zoom
    // rectangle and the label would never see it.
    Chart1->setRubberBand(QChartView::RectangleRubberBand);
    // Mouse events of a scroll area arrive at its viewport, so a filter on Chart1 itself would
    // miss them.
    Chart1->viewport()->installEventFilter(new ChartMouseWatch(this));

    JvSB1 = new QScrollBar(Qt::Horizontal, this);
    JvSB1->setObjectName(QStringLiteral("JvSB1"));
    JvSB1->setRange(0, 100);
    JvSB1->setFocusPolicy(Qt::StrongFocus);
    JvSB1->installEventFilter(new EnterWatch(this));
    layout->addWidget(JvSB1);

    connect(JvPlot, &QPushButton::clicked, this, [this] { JvPlotClick(); });
    connect(JvXPButton6, &QPushButton::clicked, this, [this] { JvXPButton6Click(); });
    connect(JvSE1, &QSpinBox::valueChanged, this, [this] { JvSE1Change(); });
    connect(JvSE2, &QSpinBox::valueChanged, this, [this] { JvSE2Change(); });
    // valueChanged also fires when the page moves the bar itself; `m_scrolling` keeps those moves
    // from scrolling the chart a second time.
    connect(JvSB1, &QScrollBar::valueChanged, this, [this](int position) {
        if (!m_scrolling)
            JvSB1Scroll(position);
    });
    connect(labels, &ChartLayerLabels::labelClicked, this, &MonitorPlotPage::layerLabelClicked);
}

MonitorPlotPage::~MonitorPlotPage() = default;

// Brings the three series vectors to `count` rows, keeping them equally long so that one index
// serves all of them. Surplus rows are removed only with `trim`; otherwise the chart can only
// grow, and existing curves stay.
void MonitorPlotPage::ensureLayers(int count, bool trim)
{
    bool changed = false;
    while (trim && static_cast<int>(RunSheetLayerLines.size()) > count) {
        for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{
                 RunSheetLayerLines.back(), RunSheetLayerPoints.back(), RunSheetLayerShapes.back()}) {
            // removeSeries hands the series back to the caller, so it has to be deleted here.
            chart->removeSeries(s);
            delete s;
        }
        RunSheetLayerLines.pop_back();
        // Points still waiting for a removed row must go with it, or the next flush would add them
        // to a new layer created under the same row.
        if (m_pending.size() > RunSheetLayerLines.size())
            m_pending.resize(RunSheetLayerLines.size());
        RunSheetLayerPoints.pop_back();
        RunSheetLayerShapes.pop_back();
        changed = true;
    }
    while (static_cast<int>(RunSheetLayerLines.size()) < count) {
        auto* line = new QLineSeries(chart);
        auto* points = new QScatterSeries(chart);
        points->setMarkerSize(7.0);
        points->setColor(Qt::red);
        auto* shape = new QAreaSeries(new QLineSeries(chart), new QLineSeries(chart));
        for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{line, points, shape}) {
            // A series has to be in the chart before an axis can be attached to it, so the order
            // of these calls matters.
            chart->addSeries(s);
            s->attachAxis(BottomAxis);
            s->attachAxis(LeftAxis);
        }
        // The area series is drawn only once something shows it, so a new layer starts without a
        // label shape.
        shape->setVisible(false);
        RunSheetLayerLines.push_back(line);
        RunSheetLayerPoints.push_back(points);
        RunSheetLayerShapes.push_back(shape);
        changed = true;
    }
    if (changed)
        labels->relayout();
}

void MonitorPlotPage::resetForRunSheet()
{
    const int n = m_process.RunLayerCount;
    // Old labels go before the series change and before `labelState` is replaced; new ones are
    // placed at the end, after the axes have their ranges.
    labels->hideAll();
    ensureLayers(n, true);
    applyChartLookTo(chart, plotLayoutSettings().current);
    // Set after the chart look, so this title and the label format below stand whatever the look
    // chose.
    BottomAxis->setTitleText(QStringLiteral("Cumulative Thickness [nm]"));
    LeftAxis->setLabelFormat(QStringLiteral("%.2f"));
    JvXPButton6->setEnabled(n > 0);
    // The upper limit stays at 1 or more even for an empty run. A smaller limit also cuts back the
    // current value, 12 becoming 8 in a run of 8 layers, and that reaches the change handlers like
    // an edit.
    JvSE1->setRange(0, std::max(n, 1));
    JvSE2->setRange(0, std::max(n, 1));
    SelectedLayer = 0;
    PredictFromGrid = false;
    labelState = MonitorPlotLabels{};
    for (std::size_t i = 0; i < RunSheetLayerLines.size(); ++i) {
        RunSheetLayerLines[i]->setVisible(true);
        RunSheetLayerPoints[i]->setVisible(true);
    }
    ResetPlotAxes();
    // An empty run has no label range. Otherwise labels are placed only for a valid one, with the
    // first layer at least 1 and not after the last.
    if (n == 0)
        LabelFirstLayer = LabelLastLayer = 0;
    else if (LabelLastLayer >= LabelFirstLayer && LabelFirstLayer >= 1)
        PlaceLayerLabels();
}

void MonitorPlotPage::flushCurves() const
{
    // Moves the buffered points into their lines and empties the buffer. It is const so that the
    // const readers, such as layers() and curve(), can bring the lines up to date first.
    for (std::size_t i = 0; i < m_pending.size() && i < RunSheetLayerLines.size(); ++i) {
        if (m_pending[i].isEmpty())
            continue;
        RunSheetLayerLines[i]->append(m_pending[i]);
        m_pending[i].clear();
    }
}

std::vector<LayerCurveInfo> MonitorPlotPage::layers() const
{
    flushCurves();
    // The model supplies the layers and the drawn curves supply their extents. A layer without a
    // series keeps what the model gave.
    std::vector<LayerCurveInfo> result = monitorPlotLayers(m_process);
    for (std::size_t i = 0; i < result.size() && i < RunSheetLayerLines.size(); ++i) {
        const QList<QPointF> points = RunSheetLayerLines[i]->points();
        LayerCurveInfo& l = result[i];
        l.hasPoints = !points.isEmpty();
        if (!l.hasPoints)
            continue;
        // Despite their names, firstX and lastX end up as the smallest and largest x, so the order
        // of the points does not matter.
        l.firstX = l.lastX = points.front().x();
        l.minY = l.maxY = points.front().y();
        for (const QPointF& p : points) {
            l.firstX = std::min(l.firstX, p.x());
            l.lastX = std::max(l.lastX, p.x());
            l.minY = std::min(l.minY, p.y());
            l.maxY = std::max(l.maxY, p.y());
        }
    }
    return result;
}

void MonitorPlotPage::apply(const MonitorLabelUpdate& update)
{
    // Labels are placed before they are shown, so each appears at its new position.
    for (const PlacedLabel& label : update.labels)
        labels->place(label.row, label.rect, QString::fromStdString(label.text));
    for (int row : update.shown)
        labels->setShown(row, true);
    // An increment of zero or less means the signal axis keeps its ticks.
    if (update.leftIncrement > 0.0)
        setIncrement(LeftAxis, update.leftIncrement);
}

void MonitorPlotPage::setBottom(double min, double max, double increment)
{
    // The range comes first because setIncrement reads it.
    BottomAxis->setRange(min, max);
    setIncrement(BottomAxis, increment);
}

QList<QPointF> MonitorPlotPage::curve(int row) const
{
    flushCurves();
    // A row outside the chart gives an empty list, which layerHasCurve relies on to answer false.
    if (row < 1 || row > static_cast<int>(RunSheetLayerLines.size()))
        return {};
    return RunSheetLayerLines[static_cast<std::size_t>(row - 1)]->points();
}

bool MonitorPlotPage::layerHasCurve(int row) const
{
    return !curve(row).isEmpty();
}

bool MonitorPlotPage::curveShown(int row) const
{
    // The left side is false for any row outside the chart, so the index on the right is reached
    // only for an existing line.
    return layerHasCurve(row) && RunSheetLayerLines[static_cast<std::size_t>(row - 1)]->isVisible();
}

AxisRange MonitorPlotPage::bottomRange() const
{
    return {BottomAxis->min(), BottomAxis->max()};
}

AxisRange MonitorPlotPage::leftRange() const
{
    return {LeftAxis->min(), LeftAxis->max()};
}

// --- prediction sink -------------------------------------------------------------------------------

void MonitorPlotPage::predictionRunning(bool running)
{
    // Called at both the start and the end of a prediction. The flush puts the last buffered
    // points on the chart, and the view is disabled in between so that the mouse cannot zoom or
    // click labels.
    flushCurves();
    Chart1->setEnabled(!running);
}

void MonitorPlotPage::chartRange(double xMin, double xMax)
{
    // The entry step settles pending label work, but it also shows every line and may move the
    // window. The range and the hiding below therefore have to follow it.
    JvSB1Enter();
    chart->zoomReset();
    setBottom(xMin, xMax, (xMax - xMin) / 6.0);
    for (std::size_t i = 0; i < RunSheetLayerLines.size(); ++i) {
        RunSheetLayerLines[i]->setVisible(false);
        RunSheetLayerPoints[i]->setVisible(false);
    }
    labels->hideAll();
}

void MonitorPlotPage::clearLayer(int row)
{
    if (row < 1)
        return;
    ensureLayers(row);
    const auto i = static_cast<std::size_t>(row - 1);
    // Points still in the buffer belong to the old curve; left there, the next flush would add
    // them to the new one.
    if (i < m_pending.size())
        m_pending[i].clear();
    RunSheetLayerLines[i]->clear();
    RunSheetLayerPoints[i]->clear();
    RunSheetLayerLines[i]->setVisible(true);
    RunSheetLayerPoints[i]->setVisible(true);
    labels->setShown(row, false);
}

void MonitorPlotPage::hideLayer(int row)
{
    if (row >= 1 && row <= static_cast<int>(RunSheetLayerLines.size()))
        RunSheetLayerLines[static_cast<std::size_t>(row - 1)]->setVisible(false);
}

void MonitorPlotPage::curvePoint(int row, Point p, unsigned colour)
{
    if (row < 1)
        return;
    ensureLayers(row);
    const auto i = static_cast<std::size_t>(row - 1);
    QLineSeries* line = RunSheetLayerLines[i];
    // The buffer grows with the series, so every row has a slot before it is indexed.
    if (m_pending.size() < RunSheetLayerLines.size())
        m_pending.resize(RunSheetLayerLines.size());
    // The colour comes from the first point of an empty curve, and the colours of later points are
    // ignored. The buffer is checked as well, since the line stays empty until a flush.
    if (line->count() == 0 && m_pending[i].isEmpty())
        line->setColor(fromColourRef(colour));
    // Only buffered here; the point becomes visible when something calls flushCurves.
    m_pending[i].append(QPointF(p.x, p.y));
}

void MonitorPlotPage::turningPoints(int row, const std::vector<Point>& points)
{
    if (row < 1)
        return;
    ensureLayers(row);
    QList<QPointF> list;
    for (const Point& p : points)
        list.append(QPointF(p.x, p.y));
    // Replaces the earlier points as a whole, so repeated calls do not pile up markers.
    RunSheetLayerPoints[static_cast<std::size_t>(row - 1)]->replace(list);
}

void MonitorPlotPage::placeLabels(int first, int last)
{
    // A range prediction: its layers become the label range.
    PredictFromGrid = false;
    LabelFirstLayer = first;
    LabelLastLayer = last;
    // During a load's run-sheet test the run is not the window's yet; the load places them then.
    if (m_process.RunLayerCount >= last)
        PlaceLayerLabels();
}

// --- axes and scrolling ------------------------------------------------------------------------------

void MonitorPlotPage::ResetPlotAxes()
{
    const double total = m_process.TotalScaledOMThickness;
    // A run of 1200 nm shows 0 to 1200 with a tick every 200; without a thickness the axis shows 0
    // to 450 with a tick every 75.
    setBottom(0.0, total > 0.0 ? total : 450.0, (total > 0.0 ? total : 450.0) / 6.0);
    LeftAxis->setRange(0.0, 100.0);
    setIncrement(LeftAxis, 10.0);
    for (QValueAxis* axis : {BottomAxis, LeftAxis})
        axis->setGridLineVisible(true);
    JvSB1Change();
}

void MonitorPlotPage::JvSB1Change()
{
    // Exact comparison works because ResetPlotAxes sets the axis to this very value. Only a view
    // of the whole run sends the bar back to 0; with no thickness the axis ends at 450 and the bar
    // stays.
    if (BottomAxis->min() == 0.0 && BottomAxis->max() == m_process.TotalScaledOMThickness) {
        m_scrolling = true;
        JvSB1->setValue(0);
        m_scrolling = false;
    }
}

void MonitorPlotPage::JvSB1Scroll(int position)
{
    const std::vector<LayerCurveInfo> all = layers();
    const double lastStart = all.empty() ? 0.0 : all.back().startNm;
    const std::optional<AxisRange> window =
        scrolledWindow(bottomRange(), m_process.TotalScaledOMThickness, lastStart, position);
    if (window)
        BottomAxis->setRange(window->min, window->max);
}

void MonitorPlotPage::JvSB1Enter()
{
    for (QLineSeries* line : RunSheetLayerLines)
        line->setVisible(true);
    const std::vector<LayerCurveInfo> all = layers();
    // A selected label waiting to be restored goes back to its stored rectangle instead of a fit.
    // A pending fit is then kept for the next entry, as only the other branch clears it.
    if (labelState.restoreSelected) {
        if (SelectedLayer >= 1 && labels->isPlaced(SelectedLayer))
            labels->place(SelectedLayer, labelState.selectedRect, labels->text(SelectedLayer));
        labelState.restoreSelected = false;
    } else {
        if (labelState.fitPending)
            FitLayerLabels();
        labelState.fitPending = false;
    }
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].hasPoints)
            labels->setShown(static_cast<int>(i) + 1, true);
    CheckBox13->setChecked(true);
    // The zoom is undone before bottomRange is read, so the window pulled into the run is the one
    // from before the zoom.
    chart->zoomReset();
    const double total = m_process.TotalScaledOMThickness;
    if (total > 0.0) {
        const ScrollEntry entry = windowPulledIntoTotal(bottomRange(), total);
        BottomAxis->setRange(entry.view.min, entry.view.max);
        // The bar follows the adjusted window; without the flag this would scroll the chart again.
        m_scrolling = true;
        JvSB1->setValue(entry.position);
        m_scrolling = false;
    }
}

// --- labels and zoom ---------------------------------------------------------------------------------

void MonitorPlotPage::LabelLayerCurves()
{
    apply(labelState.labelLayerCurves(layers(), LabelFirstLayer, LabelLastLayer, bottomRange(), leftRange(),
                                      CheckBox13->isChecked()));
}

void MonitorPlotPage::PlaceLayerLabels()
{
    apply(labelState.placeLayerLabels(layers(), PredictFromGrid, SelectedLayer, LabelFirstLayer, LabelLastLayer,
                                      bottomRange(), leftRange(), CheckBox13->isChecked()));
}

void MonitorPlotPage::FitLayerLabels()
{
    // The fit works from the axis ranges, so a zoom is undone before they are read.
    chart->zoomReset();
    apply(labelState.fitLayerLabels(layers(), SelectedLayer, bottomRange(), leftRange()));
}

void MonitorPlotPage::ZoomPlotToLayers(int first, int last)
{
    const std::vector<LayerCurveInfo> all = layers();
    const std::optional<AxisRange> range = layerZoomRange(all, first, last);
    // Without a range for these layers the view, the curves and the labels all stay untouched.
    if (!range)
        return;
    chart->zoomReset();
    setBottom(range->min, range->max, range->span() / 6.0);
    // The signal axis fits the shown curves.
    double low = 0.0, high = 0.0;
    bool any = false;
    for (int row = first; row <= last; ++row) {
        const LayerCurveInfo& l = all[static_cast<std::size_t>(row - 1)];
        if (!l.hasPoints)
            continue;
        // The first layer with points sets both limits, so the starting zeros do not pull the axis
        // down to 0.
        low = any ? std::min(low, l.minY) : l.minY;
        high = any ? std::max(high, l.maxY) : l.maxY;
        any = true;
    }
    // Keeps the axis from collapsing: a flat curve at 50 gives 50 to 51, and no curve at all gives
    // 0 to 1.
    if (high <= low)
        high = low + 1.0;
    // Widened to whole numbers, so curves from 12.3 to 87.6 are shown on 12 to 88.
    LeftAxis->setRange(std::floor(low), std::ceil(high));
    setIncrement(LeftAxis, 1.0);
    for (QValueAxis* axis : {BottomAxis, LeftAxis})
        axis->setGridLineVisible(true);
    for (std::size_t i = 0; i < RunSheetLayerLines.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const bool inRange = row >= first && row <= last;
        RunSheetLayerLines[i]->setVisible(inRange);
        RunSheetLayerPoints[i]->setVisible(inRange);
    }
    labels->hideAll();
    LabelFirstLayer = first;
    LabelLastLayer = last;
    // Comes last because it reads both axis ranges and the label range set just above.
    LabelLayerCurves();
}

void MonitorPlotPage::JvPlotClick()
{
    const int first = JvSE1->value();
    const int last = JvSE2->value();
    // The range is tested first, so a press with an unusable pair of layers changes nothing.
    if (last < first || !layerZoomRange(layers(), first, last))
        return;
    ZoomPlotToLayers(first, last);
}

void MonitorPlotPage::ShowLayerPredictedSignal(int row)
{
    const std::vector<LayerCurveInfo> all = layers();
    if (row < 1 || row > static_cast<int>(all.size()) || !all[static_cast<std::size_t>(row - 1)].hasPoints)
        return;
    const LayerCurveInfo& l = all[static_cast<std::size_t>(row - 1)];
    setBottom(l.firstX, l.lastX, (l.lastX - l.firstX) / 6.0);
    // Five percent of the curve's height, but at least 0.5: a curve from 20 to 80 is shown on 17
    // to 83, a flat one at 50 on 49.5 to 50.5.
    const double pad = std::max((l.maxY - l.minY) * 0.05, 0.5);
    LeftAxis->setRange(l.minY - pad, l.maxY + pad);
    setIncrement(LeftAxis, (LeftAxis->max() - LeftAxis->min()) / 10.0);
    // The entry step shows all the curves and their labels, so the other layers and the labels are
    // hidden after it, not before.
    JvSB1Enter();
    for (std::size_t i = 0; i < RunSheetLayerLines.size(); ++i) {
        const bool shown = static_cast<int>(i) + 1 == row;
        RunSheetLayerLines[i]->setVisible(shown);
        RunSheetLayerPoints[i]->setVisible(shown);
    }
    labels->hideAll();
}

void MonitorPlotPage::Chart1Zoom()
{
    // The tick interval chosen for the full view could leave a narrow zoomed window with hardly a
    // tick. This tiny increment makes setIncrement fall back to seven fixed ticks, unless the
    // window is 0.02 wide or less.
    setIncrement(BottomAxis, 0.001);
    setIncrement(LeftAxis, 0.001);
}

void MonitorPlotPage::JvXPButton6Click()
{
    std::vector<LayerLabelToggle::Layer> rows;
    for (int row = 1; row <= static_cast<int>(RunSheetLayerLines.size()); ++row) {
        // Only layers that already have a placed label take part; the button does not place new
        // ones.
        if (!labels->isPlaced(row))
            continue;
        const QLineSeries* line = RunSheetLayerLines[static_cast<std::size_t>(row - 1)];
        rows.push_back({row, labels->rect(row).x0, line->isVisible(), layerHasCurve(row)});
    }
    // The toggle lives for one press only, so it starts from the hidden check box and its new
    // state is written back there.
    LayerLabelToggle toggle(CheckBox13->isChecked());
    const LayerLabelToggle::Change change = toggle.press(BottomAxis->min(), BottomAxis->max(), rows);
    CheckBox13->setChecked(toggle.labelling());
    for (int row : change.rows)
        labels->setShown(row, change.show);
}

void MonitorPlotPage::JvSE1Change()
{
    // Zero means that no layer is chosen, so it neither moves the other end nor is reported.
    if (JvSE1->value() == 0)
        return;
    // The first layer cannot pass the last: with the last at 5, a step to 7 falls back to 5. The
    // correction triggers this handler again for the new value.
    if (JvSE2->value() < JvSE1->value())
        JvSE1->setValue(JvSE2->value());
    if (!LayerMarkerBusy)
        emit rangeEndMoved(JvSE1->value(), true);
}

void MonitorPlotPage::JvSE2Change()
{
    // Zero is ignored here as it is for the first layer.
    if (JvSE2->value() == 0)
        return;
    // The mirror of the first layer's rule: with the first at 4, a last of 2 goes back up to 4.
    if (JvSE1->value() > JvSE2->value())
        JvSE2->setValue(JvSE1->value());
    // `false` tells the receiver that the last end moved; the first end sends `true`.
    if (!LayerMarkerBusy)
        emit rangeEndMoved(JvSE2->value(), false);
}

// Sets both ends from the program without reporting them through rangeEndMoved. Going from 2-3 to
// 5-8 directly would fail, since a first layer of 5 would be cut back to the old last layer, 3.
void MonitorPlotPage::setRange(int first, int last)
{
    // While this is set the change handlers still keep the ends in order but emit nothing.
    LayerMarkerBusy = true;
    // First to 1 so that neither end pulls the other while both change.
    JvSE1->setValue(1);
    JvSE2->setValue(last);
    JvSE1->setValue(first);
    LayerMarkerBusy = false;
}

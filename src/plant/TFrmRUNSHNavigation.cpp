// The run sheet window's plot navigation: the layer range ("Start"/"End" and the "*" marks), the
// Plot chart's scroll bar and zoom, the layer labels on both charts, "Show All Points on Wide
// Plot", a material click's single-layer recalculation and the Layer Information window.

#include "plant/TFrmRUNSH.h"

#include "common/Errors.h"
#include "ui/ChartLayerLabels.h"
#include "ui/ChartZoom.h"
#include "plant/model/LayerPointInfo.h"
#include "plant/TFrmLayer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace {

// The finest tick step of a zoomed chart.
constexpr double kZoomedTickIncrement = 0.001;

// Hands a watched object's events to a function.
class EventHook : public QObject
{
public:
    EventHook(QObject* parent, std::function<bool(QEvent*)> hook) : QObject(parent), m_hook(std::move(hook))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override { return m_hook(event); }

private:
    std::function<bool(QEvent*)> m_hook;
};

// The scroll bar's live rectangle inside its panel.
const QRect kScrollBarArea(8, 8, 374, 23);

AxisRange rangeOf(const QValueAxis* axis)
{
    return {axis->min(), axis->max()};
}

// An axis over [lo, hi] with ticks every `increment` (doubled until at most a dozen fit).
void setAxis(QValueAxis* axis, double lo, double hi, double increment)
{
    if (!(hi > lo))
        hi = lo + 1.0;
    if (!(increment > 0.0))
        increment = (hi - lo) / 10.0;
    // The increment rounded up to 1, 2 or 5 times a power of ten, ticks on its multiples.
    const double decade = std::pow(10.0, std::floor(std::log10(increment)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * decade >= increment * (1.0 - 1e-9)) {
            increment = step * decade;
            break;
        }
    while ((hi - lo) / increment > 12.0)
        increment *= 2.0;
    // Fixed ticks while the range changes: a wide range under the old, small interval would
    // first make a tick for every step of it.
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(lo, hi);
    axis->setTickAnchor(std::ceil(lo / increment) * increment);
    axis->setTickInterval(increment);
    axis->setTickType(QValueAxis::TicksDynamic);
}

template <class Series> Series* at(const std::vector<Series*>& list, int row)
{
    return row >= 1 && row <= static_cast<int>(list.size()) ? list[static_cast<std::size_t>(row - 1)]
                                                            : nullptr;
}

bool hasPoints(const QLineSeries* line)
{
    return line != nullptr && line->count() > 0;
}

struct YSpan
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double y)
    {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    double span() const { return hi > lo ? hi - lo : 0.0; }
};

void autoSignalAxis(QChart* chart, QValueAxis* axis, const ChartLayerLabels& labels, int layers);

YSpan spanOf(const QLineSeries* line)
{
    YSpan s;
    if (line != nullptr)
        for (const QPointF& p : line->points())
            s.add(p.y());
    return s;
}

} // namespace

// --- building ------------------------------------------------------------------------------------

void TFrmRUNSH::buildNavigationControls()
{
    ToolBar2->addSeparator();
    ToolBar2->addWidget(new QLabel(QStringLiteral(" Start "), ToolBar2));
    JvSE1 = new QSpinBox(ToolBar2);
    ToolBar2->addWidget(JvSE1);
    ToolBar2->addWidget(new QLabel(QStringLiteral(" End "), ToolBar2));
    JvSE2 = new QSpinBox(ToolBar2);
    ToolBar2->addWidget(JvSE2);
    for (QSpinBox* spin : {JvSE1, JvSE2}) {
        spin->setRange(1, 1000);
        spin->setValue(999);
    }
    connect(JvSE1, &QSpinBox::valueChanged, this, &TFrmRUNSH::JvSE1Change);
    connect(JvSE2, &QSpinBox::valueChanged, this, &TFrmRUNSH::JvSE2Change);
    ToolBar2->addSeparator();
    JvXPB5 = new QPushButton(QStringLiteral("Show / Remove Layer ID from Plot"), ToolBar2);
    ToolBar2->addWidget(JvXPB5);
    connect(JvXPB5, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB5Click);

    // The Plot tab: the scroll bar below the chart, live only while the pointer is over it.
    Panel9 = new QWidget(TabSheet1);
    Panel9->setFixedHeight(kScrollBarArea.bottom() + 8);
    Panel9->setMouseTracking(true);
    JvSB1 = new QScrollBar(Qt::Horizontal, Panel9);
    JvSB1->setGeometry(kScrollBarArea);
    JvSB1->setRange(0, 100);
    JvSB1->setEnabled(false);
    JvSB1->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    TabSheet1->layout()->addWidget(Panel9);
    connect(JvSB1, &QScrollBar::valueChanged, this, &TFrmRUNSH::JvSB1Scroll);
    Panel9->installEventFilter(new EventHook(Panel9, [this](QEvent* event) {
        if (event->type() == QEvent::MouseMove)
            Panel9MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave)
            Panel9MouseMove(QPoint(-1, -1));
        return false;
    }));
    JvSB1->installEventFilter(new EventHook(JvSB1, [this](QEvent* event) {
        if (event->type() == QEvent::Leave)
            Panel9MouseMove(QPoint(-1, -1));
        return false;
    }));
    connect(Chart1Bottom, &QValueAxis::rangeChanged, this, &TFrmRUNSH::JvSB1Change);

    // The Wide Plot tab's button.
    auto* wideRow = new QHBoxLayout;
    JvXPB7 = new QPushButton(QStringLiteral("Show All Points on Wide Plot"), TabSheet2);
    wideRow->addStretch(1);
    wideRow->addWidget(JvXPB7);
    static_cast<QVBoxLayout*>(TabSheet2->layout())->addLayout(wideRow);
    connect(JvXPB7, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB7Click);

    CheckBox1 = new QCheckBox(QStringLiteral("Enable Labeling for Individual Layers"), TabSheet5);
    CheckBox1->setChecked(true);
    CheckBox1->hide();

    plotLabels = new ChartLayerLabels(Chart1, RunSheetLayerShapes, this);
    wideLabels = new ChartLayerLabels(Chart2, RunSheetWideShapes, this);
    connect(plotLabels, &ChartLayerLabels::labelClicked, this, &TFrmRUNSH::Chart1ClickSeries);
    connect(wideLabels, &ChartLayerLabels::labelClicked, this, &TFrmRUNSH::Chart2ClickSeries);

    // Zoom with a dragged rectangle (the right button zooms out); the handlers follow a zoom. A
    // left click on a drawn layer label opens the layer's details instead: the chart view would
    // otherwise take the press for the start of a zoom rectangle and the label never sees it.
    for (QChartView* view : {ChartView1, ChartView2}) {
        view->setRubberBand(QChartView::RectangleRubberBand);
        const bool wide = view == ChartView2;
        auto pressedRow = std::make_shared<int>(0);
        view->viewport()->installEventFilter(new EventHook(view, [this, wide, view, pressedRow](QEvent* event) {
            const auto type = event->type();
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                ChartLayerLabels* labels = wide ? wideLabels : plotLabels;
                if (mouse->button() == Qt::LeftButton && labels != nullptr) {
                    const int row = labels->rowAt(view->mapToScene(mouse->position().toPoint()));
                    if (type == QEvent::MouseButtonPress) {
                        *pressedRow = row;
                        if (row > 0)
                            return true;
                    } else if (*pressedRow > 0) {
                        const int pressed = std::exchange(*pressedRow, 0);
                        if (row == pressed)
                            wide ? Chart2ClickSeries(row) : Chart1ClickSeries(row);
                        return true;
                    }
                }
            }
            if (type == QEvent::MouseButtonRelease)
                QTimer::singleShot(0, this, [this, wide] {
                    if ((wide ? Chart2 : Chart1)->isZoomed())
                        wide ? Chart2Zoom() : Chart1Zoom();
                });
            return false;
        }));
    }
}

void TFrmRUNSH::loadRangeSpins()
{
    const int layers = std::max(m.layerCount(), 1);
    const QSignalBlocker b1(JvSE1), b2(JvSE2);
    JvSE1->setRange(1, std::min(layers, 1000));
    JvSE2->setRange(1, layers);
    JvSE1->setValue(std::clamp(m.rangeStart, 1, layers));
    JvSE2->setValue(std::clamp(m.rangeEnd, 1, layers));
    if (plotLabels != nullptr) {
        plotLabels->hideAll();
        wideLabels->hideAll();
    }
}

// --- Start and End -------------------------------------------------------------------------------

void TFrmRUNSH::JvSE1Change()
{
    const int start = correctedRangeStart(JvSE1->value(), JvSE2->value());
    if (start != JvSE1->value()) {
        JvSE1->setValue(start); // runs this handler again with the corrected value
        return;
    }
    m.rangeStart = start;
    if (!RangeMarking) {
        followRangeMarks(m, start, true);
        view(1)->model()->refreshCells(1, BasicCol::RangeMarker, m.F1Book1.maxRow(), BasicCol::RangeMarker);
    }
}

void TFrmRUNSH::JvSE2Change()
{
    const int end = correctedRangeEnd(JvSE1->value(), JvSE2->value());
    if (end != JvSE2->value()) {
        JvSE2->setValue(end);
        return;
    }
    m.rangeEnd = end;
    if (!RangeMarking) {
        followRangeMarks(m, end, false);
        view(1)->model()->refreshCells(1, BasicCol::RangeMarker, m.F1Book1.maxRow(), BasicCol::RangeMarker);
    }
}

// --- scroll bar ----------------------------------------------------------------------------------

void TFrmRUNSH::JvSB1Scroll(int position)
{
    const int layers = m.layerCount();
    double lastStart = 0.0;
    for (int row = 1; row < layers; ++row)
        lastStart += m.F1Book1.number(row, BasicCol::ScaledOMThickness);
    if (const auto moved =
            scrolledWindow(rangeOf(Chart1Bottom), m.RunSheetTotalOMThickness, lastStart, position))
        Chart1Bottom->setRange(moved->min, moved->max);
}

void TFrmRUNSH::JvSB1Change()
{
    if (Chart1Bottom->min() == 0.0 && Chart1Bottom->max() == m.RunSheetTotalOMThickness) {
        const QSignalBlocker block(JvSB1);
        JvSB1->setValue(0);
    }
}

void TFrmRUNSH::JvSB1Enter()
{
    // The zoom is undone below, but the window it shows stays: that window is what the bar moves.
    const AxisRange shown = rangeOf(Chart1Bottom);
    const AxisRange signal = rangeOf(Chart1Left);
    const bool zoomed = Chart1->isZoomed();
    const int layers = m.layerCount();
    for (int row = 1; row <= layers; ++row) {
        if (QLineSeries* line = at(RunSheetLayerLines, row))
            line->setVisible(true);
        if (QScatterSeries* points = at(RunSheetLayerPoints, row))
            points->setVisible(true);
    }
    const int active = m_simulation ? m_simulation->state.ActiveLayerRow : 0;
    if (SKIP_PartOf_JvSB1Enter == QLatin1String("N")) {
        if (plotLabels->isPlaced(active))
            plotLabels->place(active, ActiveMarkerRect, plotLabels->text(active));
        SKIP_PartOf_JvSB1Enter = QStringLiteral("Y");
    } else {
        if (SKIP_OM_Series_SH_Update_PLOT == QLatin1String("N"))
            RescaleLayerMarkers();
        SKIP_OM_Series_SH_Update_PLOT = QStringLiteral("Y");
    }
    for (int row = 1; row <= layers; ++row) {
        const bool points = hasPoints(at(RunSheetLayerLines, row));
        if (points) {
            plotLabels->setShown(row, true);
            wideLabels->setShown(row, true);
        }
    }
    CheckBox1->setChecked(true);
    Chart1->zoomReset();
    // A zoom keeps its signal range; otherwise the axis takes every curve now shown, whole.
    if (zoomed)
        Chart1Left->setRange(signal.min, signal.max);
    else
        autoSignalAxis(Chart1, Chart1Left, *plotLabels, layers);
    const ScrollEntry entry = windowPulledIntoTotal(shown, m.RunSheetTotalOMThickness);
    Chart1Bottom->setRange(entry.view.min, entry.view.max);
    const QSignalBlocker block(JvSB1);
    JvSB1->setValue(entry.position);
}

bool TFrmRUNSH::plotShowsPart() const
{
    const AxisRange shown = rangeOf(Chart1Bottom);
    const double total = m.RunSheetTotalOMThickness;
    return total > 0.0 && shown.span() < total * (1.0 - 1e-9);
}

void TFrmRUNSH::Panel9MouseMove(const QPoint& point)
{
    // Over the full thickness range there is nothing to scroll: the bar stays disabled.
    const bool inside = kScrollBarArea.contains(point) && plotShowsPart();
    if (inside == JvSB1->isEnabled())
        return;
    JvSB1->setEnabled(inside);
    JvSB1->setAttribute(Qt::WA_TransparentForMouseEvents, !inside);
    if (inside)
        JvSB1Enter();
    update();
}

// --- zoom ----------------------------------------------------------------------------------------

void TFrmRUNSH::Chart1Zoom()
{
    // A zoomed window ticks at round steps of about a tenth of its range, at the finest 0.001.
    for (QValueAxis* axis : {Chart1Bottom, Chart1Left})
        applyRoundTicks(*axis, kZoomedTickIncrement);
}

void TFrmRUNSH::Chart2Zoom()
{
    for (QValueAxis* axis : {Chart2Bottom, Chart2Left})
        applyRoundTicks(*axis, kZoomedTickIncrement);
}

// --- layer labels --------------------------------------------------------------------------------

std::vector<LayerCurveInfo> TFrmRUNSH::wideCurves() const
{
    const int layers = m.layerCount();
    std::vector<LayerCurveInfo> curves(static_cast<std::size_t>(std::max(layers, 0)));
    double start = 0.0;
    for (int row = 1; row <= layers; ++row) {
        LayerCurveInfo& c = curves[static_cast<std::size_t>(row - 1)];
        c.startNm = start;
        c.thicknessNm = m.F1Book1.number(row, BasicCol::ScaledOMThickness);
        start += c.thicknessNm;
        const QLineSeries* line = at(RunSheetWideLines, row);
        c.hasPoints = hasPoints(line);
        c.chipNumber = chipNumberAt(m, row);
        if (!c.hasPoints)
            continue;
        const QList<QPointF> points = line->points();
        c.firstX = points.front().x();
        c.lastX = points.back().x();
        const YSpan y = spanOf(line);
        c.minY = y.lo;
        c.maxY = y.hi;
        c.startSignal = startSignalOf(m, row).value_or(points.front().y());
    }
    return curves;
}

namespace {

// The signal axis over the visible curves and labels of a chart, a tenth of its span apart.
void autoSignalAxis(QChart* chart, QValueAxis* axis, const ChartLayerLabels& labels, int layers)
{
    YSpan y;
    for (QAbstractSeries* series : chart->series())
        if (auto* line = qobject_cast<QLineSeries*>(series); line != nullptr && line->isVisible())
            for (const QPointF& p : line->points())
                y.add(p.y());
    for (int row = 1; row <= layers; ++row)
        if (labels.isShown(row)) {
            y.add(labels.rect(row).y0);
            y.add(labels.rect(row).y1);
        }
    if (!(y.hi >= y.lo))
        return;
    if (y.hi - y.lo < 1e-9) {
        y.lo -= 1.0;
        y.hi += 1.0;
    }
    const double margin = (y.hi - y.lo) * 0.02;
    setAxis(axis, y.lo - margin, y.hi + margin, (y.hi - y.lo) / 10.0);
}

} // namespace

void TFrmRUNSH::PositionLayerMarkers()
{
    if (plotLabels == nullptr || !m_simulation)
        return;
    const MonitorSimulationState& st = m_simulation->state;
    const int layers = m.layerCount();
    const std::vector<LayerCurveInfo> curves = wideCurves();
    const auto text = [this](int row) {
        return QString::fromStdString(layerLabelText(chipNumberAt(m, row), row));
    };
    const auto rectAt = [&curves](int row, MarkerSize size) {
        const LayerCurveInfo& c = curves[static_cast<std::size_t>(row - 1)];
        return MarkerRect{c.startNm, c.startNm + size.width, c.startSignal, c.startSignal + size.height};
    };
    const bool labelsOn = CheckBox1->isChecked();

    if (!st.MarkerSingleLayer) {
        const bool wideTab = PageControl1->currentWidget() == TabSheet2;
        const AxisRange s = rangeOf(wideTab ? Chart2Bottom : Chart1Bottom);
        const AxisRange r = rangeOf(wideTab ? Chart2Left : Chart1Left);
        const int n = st.MarkerLastLayer - st.MarkerFirstLayer + 1;
        const MarkerSize plotSize = plotMarkerSize(s.span(), r.span(), n);
        const MarkerSize wideSize = wideMarkerSize(s.span(), r.span(), n);
        MarkerSizeKept = {r.span(), plotSize.width, plotSize.height};
        SKIP_OM_Series_SH_Update_PLOT = QStringLiteral("N");
        for (int row = 1; row <= layers; ++row) {
            if (!curves[static_cast<std::size_t>(row - 1)].hasPoints)
                continue;
            plotLabels->place(row, rectAt(row, plotSize), text(row));
            wideLabels->place(row, rectAt(row, wideSize), text(row));
            const bool shown = labelsOn && row >= st.MarkerFirstLayer && row <= st.MarkerLastLayer;
            plotLabels->setShown(row, shown);
            wideLabels->setShown(row, shown);
        }
        autoSignalAxis(Chart1, Chart1Left, *plotLabels, layers);
        autoSignalAxis(Chart2, Chart2Left, *wideLabels, layers);
        return;
    }

    // One layer recomputed: its label on the Plot, and the Wide Plot over the layers it draws.
    const int active = st.ActiveLayerRow;
    if (active < 1 || active > layers || !curves[static_cast<std::size_t>(active - 1)].hasPoints)
        return;
    const double s = curves[static_cast<std::size_t>(active - 1)].thicknessNm;
    const double r = spanOf(at(RunSheetLayerLines, active)).span();
    YSpan drawn;
    for (int row = 1; row <= layers; ++row) {
        QLineSeries* line = at(RunSheetLayerLines, row);
        if (hasPoints(line) && line->isVisible()) {
            const YSpan y = spanOf(line);
            drawn.add(y.lo);
            drawn.add(y.hi);
        }
    }
    for (int row = 1; row <= layers; ++row) {
        QLineSeries* line = at(RunSheetLayerLines, row);
        if (!hasPoints(line) || !line->isVisible())
            continue;
        const MarkerRect rect = rectAt(row, {s / 7.0, drawn.span() / 17.0});
        plotLabels->place(row, rect, text(row));
        if (row == active)
            ActiveMarkerRect = rect;
    }
    plotLabels->place(active, rectAt(active, {s / 7.0, r / 17.0}), text(active));
    plotLabels->setShown(active, labelsOn);

    int first = 0, last = 0;
    YSpan wideY;
    for (int row = 1; row <= layers; ++row)
        if (curves[static_cast<std::size_t>(row - 1)].hasPoints) {
            first = first == 0 ? row : first;
            last = row;
            wideY.add(curves[static_cast<std::size_t>(row - 1)].minY);
            wideY.add(curves[static_cast<std::size_t>(row - 1)].maxY);
        }
    const LayerCurveInfo& f = curves[static_cast<std::size_t>(first - 1)];
    const LayerCurveInfo& l = curves[static_cast<std::size_t>(last - 1)];
    const double x0 = f.startNm, x1 = l.startNm + l.thicknessNm;
    Chart2->zoomReset();
    setAxis(Chart2Bottom, x0, x1, (x1 - x0) / 10.0);
    const MarkerSize wideSize = wideMarkerSize(x1 - x0, wideY.span(), last - first + 1);
    for (int row = first; row <= last; ++row) {
        if (!curves[static_cast<std::size_t>(row - 1)].hasPoints)
            continue;
        wideLabels->place(row, rectAt(row, wideSize), text(row));
        if (labelsOn) {
            at(RunSheetWideLines, row)->setVisible(true);
            wideLabels->setShown(row, true);
        }
    }
    autoSignalAxis(Chart2, Chart2Left, *wideLabels, layers);
}

void TFrmRUNSH::RescaleLayerMarkers()
{
    Chart1->zoomReset();
    const int layers = m.layerCount();
    YSpan drawn;
    for (int row = 1; row <= layers; ++row) {
        QLineSeries* line = at(RunSheetLayerLines, row);
        if (hasPoints(line) && line->isVisible()) {
            const YSpan y = spanOf(line);
            drawn.add(y.lo);
            drawn.add(y.hi);
        }
    }
    const MarkerSize size =
        rescaledPlotMarkerSize(MarkerSizeKept, rangeOf(Chart1Bottom), rangeOf(Chart1Left), drawn.span());
    const std::vector<LayerCurveInfo> curves = wideCurves();
    const int active = m_simulation ? m_simulation->state.ActiveLayerRow : 0;
    for (int row = 1; row <= layers; ++row) {
        QLineSeries* line = at(RunSheetLayerLines, row);
        if (!hasPoints(line) || !line->isVisible())
            continue;
        const LayerCurveInfo& c = curves[static_cast<std::size_t>(row - 1)];
        const MarkerRect rect{c.startNm, c.startNm + size.width, c.startSignal, c.startSignal + size.height};
        plotLabels->place(row, rect, QString::fromStdString(layerLabelText(c.chipNumber, row)));
        if (row == active)
            ActiveMarkerRect = rect;
    }
}

void TFrmRUNSH::JvXPB5Click()
{
    CheckBox1->setChecked(!CheckBox1->isChecked());
    const int layers = m.layerCount();
    const bool on = CheckBox1->isChecked();
    for (int c = 0; c < 2; ++c) {
        ChartLayerLabels* labels = c == 0 ? plotLabels : wideLabels;
        const AxisRange x = rangeOf(c == 0 ? Chart1Bottom : Chart2Bottom);
        const auto& lines = c == 0 ? RunSheetLayerLines : RunSheetWideLines;
        for (int row = 1; row <= layers; ++row) {
            const double x0 = labels->rect(row).x0;
            if (!labels->isPlaced(row) || x0 < x.min || x0 >= x.max)
                continue;
            QLineSeries* line = at(lines, row);
            if (!on)
                labels->setShown(row, false);
            else if (hasPoints(line) && line->isVisible())
                labels->setShown(row, true);
        }
    }
    if (on)
        RescaleWidePlotMarkers();
}

void TFrmRUNSH::JvXPB7Click()
{
    const bool labelsOn = CheckBox1->isChecked();
    const WidePlotLayout layout = showAllPointsLayout(wideCurves(), labelsOn);
    if (!layout.any)
        return;
    Chart2->zoomReset();
    if (layout.bottom)
        setAxis(Chart2Bottom, layout.bottom->min, layout.bottom->max, layout.bottomIncrement);
    const int layers = m.layerCount();
    for (int row = 1; row <= layers; ++row)
        if (hasPoints(at(RunSheetWideLines, row)))
            at(RunSheetWideLines, row)->setVisible(true);
    for (const PlacedLabel& label : layout.labels) {
        wideLabels->place(label.row, label.rect, QString::fromStdString(label.text));
        wideLabels->setShown(label.row, true);
    }
    autoSignalAxis(Chart2, Chart2Left, *wideLabels, layers);
}

void TFrmRUNSH::RescaleWidePlotMarkers()
{
    Chart2->zoomReset();
    const WidePlotLayout layout = rescaledWideLayout(wideCurves(), rangeOf(Chart2Bottom));
    if (!layout.any) {
        Default_Chart_2();
        return;
    }
    if (layout.bottomIncrement > 0.0)
        setAxis(Chart2Bottom, Chart2Bottom->min(), Chart2Bottom->max(), layout.bottomIncrement);
    for (const PlacedLabel& label : layout.labels)
        wideLabels->place(label.row, label.rect, QString::fromStdString(label.text));
    autoSignalAxis(Chart2, Chart2Left, *wideLabels, m.layerCount());
}

// --- layer details -------------------------------------------------------------------------------

void TFrmRUNSH::Chart1ClickSeries(int row)
{
    ClickedSeriesIndex = row - 1;
    ShowLayerPointInfo();
}

void TFrmRUNSH::Chart2ClickSeries(int row)
{
    ClickedSeriesIndex = row - 1;
    ShowLayerPointInfo();
}

void TFrmRUNSH::ShowLayerPointInfo()
{
    const int k = ClickedSeriesIndex + 1;
    if (k < 1 || k > m.layerCount())
        return;
    TFrmLayer& window = FrmLayer();
    window.chartLook = host.chartLook;
    window.LayerInfoSourceCaption = windowTitle();
    window.showLayerInfo(layerPointInfo(m, k, materials()));
    const auto colour =
        static_cast<unsigned>(std::lround(std::max(0.0, m.F1Book1.number(k, BasicCol::LayerLineColor))));
    const QLineSeries* line = at(RunSheetLayerLines, k);
    window.setCurve(line != nullptr ? line->points() : QList<QPointF>{},
                    QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                           static_cast<int>((colour >> 16) & 0xFF)));
    runModalCentred(window);
}

// --- Basic Setup material click --------------------------------------------------------------------

void TFrmRUNSH::materialCellClick(int row)
{
    if (runSheetBusy() || row < 1 || row > m.layerCount() || Chart1 == nullptr)
        return;
    simulation().state.ActiveLayerRow = row;
    F1Book1Click(row, BasicCol::Material);
    // The clicked material cell shows green while its layer is recomputed.
    int grid = 1;
    for (int g : {1, 3, 4, 5, 6, 7, 8})
        if (view(g) != nullptr && view(g)->isVisible())
            grid = g;
    markBusyCell(grid, row, BasicCol::Material, true);
    recomputeLayer(row, true);
    markBusyCell(grid, row, BasicCol::Material, false);
}

void TFrmRUNSH::recomputeLayer(int row, bool firstStep)
{
    if (Chart1 == nullptr || row < 1 || row > m.layerCount())
        return;
    MonitorSimulation& sim = simulation();
    const double d = m.F1Book1.number(row, BasicCol::ScaledOMThickness);
    if (m.F1Book1.isEmpty(row, BasicCol::MonitorWavelength) || m.F1Book2.isEmpty(row, ChipCol::LambdaMin) ||
        !(d > 0.0))
        return;
    sim.state.ActiveLayerRow = row;
    sim.state.FirstStepPending = firstStep;
    if (firstStep) {
        Chart1->zoomReset();
        for (QLineSeries* line : {at(RunSheetLayerLines, row), at(RunSheetWideLines, row)})
            if (line != nullptr)
                line->clear();
        for (QScatterSeries* points : {at(RunSheetLayerPoints, row), at(RunSheetWidePoints, row)})
            if (points != nullptr)
                points->clear();
        // Only this layer on the Plot, its thickness across the axis.
        double g = 0.0;
        for (int r = 1; r < row; ++r)
            g += m.F1Book1.number(r, BasicCol::ScaledOMThickness);
        applyChartLayout();
        setAxis(Chart1Bottom, g, g + d, d / 6.0);
        const int layers = m.layerCount();
        for (int r = 1; r <= layers; ++r) {
            at(RunSheetLayerLines, r)->setVisible(r == row);
            at(RunSheetLayerPoints, r)->setVisible(r == row);
        }
        plotLabels->hideAll();
    }
    sim.progress = nullptr;
    try {
        sim.recalculateLayer();
    } catch (const StratavueError& e) {
        showError(QString::fromUtf8(e.what()), this);
    }
    sim.state.FirstStepPending = true;
    sim.state.MarkerFirstLayer = sim.state.MarkerLastLayer = row;
    sim.state.MarkerSingleLayer = true;
    autoScaleSignalAxis(Chart1, Chart1Left);
    PositionLayerMarkers();
    fitPlotSignalAxis();
    SKIP_PartOf_JvSB1Enter = QStringLiteral("N");
    refreshAll();
}

void TFrmRUNSH::fitPlotSignalAxis()
{
    // The curve and its label whole, with a little room above and below.
    if (plotLabels != nullptr)
        autoSignalAxis(Chart1, Chart1Left, *plotLabels, m.layerCount());
}

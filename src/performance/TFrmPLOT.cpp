/*
 * Shows a design's computed curves as a chart inside the MDI area, with buttons for grid, scaling,
 * layout and the way back to the design. Activation decides the path: a pending recalculation
 * request leads to computePlot, otherwise the window's stored data is loaded again. The engines
 * write through ChartSink into per-series buffers, which flushPoints moves into the chart. Trace
 * style, visibility and legend are set in that order, since each step reads what the one before it
 * left. The window and its design exchange settings through the shared DesignState, so activating
 * a window also writes its own polarization, side count and overlay slot back there.
 */
#include "performance/TFrmPLOT.h"

#include "performance/PlotColours.h"
#include "performance/ElectricFieldPlot.h"
#include "performance/PlotSnapshot.h"
#include "performance/SpectralSweepPlot.h"
#include "performance/TFrmPlotCh1.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialErrors.h"
#include "common/SettingsFile.h"
#include "ui/ChildRegistry.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MessageHelper.h"
#include "ui/PlotChartLook.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/PublishedDesign.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

// Default size in pixels, shared by all plot windows: the size hint, the constructor and
// placeInArea read the same pair.
int TFrmPLOT::PlotWindowWidth = 738;
int TFrmPLOT::PlotWindowHeight = 542;

namespace {

// A ColorRef holds red in its lowest byte, then green, then blue, the reverse of the usual RRGGBB
// notation. 0x800000 therefore gives red 0, green 0, blue 128.
QColor toQColor(ColorRef c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

constexpr ColorRef kNavy = 0x800000;

} // namespace

// The engines' view of the window: points go into per-series buffers that reach the chart in one
// append per series when a side is done, so the sweep never waits for the chart.
class TFrmPLOT::ChartSink final : public PlotResultSink
{
public:
    explicit ChartSink(TFrmPLOT& window) : m_window(window) {}

    // The engines fill the window's own sheet, the one FormActivate later passes to
    // ReloadWindowCurves when the window returns without a recalculation.
    GridSheet& dataSheet() override { return m_window.F1Book1; }
    PlotState& plotState() override { return m_window.m_plotState; }
    void addPoint(int series, double x, double y, ColorRef colour) override
    {
        if (std::vector<QPointF>* points = pending(series, colour))
            points->emplace_back(x, y);
    }
    // Adds two points at the same x, so the line runs vertically from the value before the jump to
    // the value after it and the curve stays one series.
    void addPhaseBreak(int series, double x, double yLeave, double yEnter, ColorRef colour) override
    {
        if (std::vector<QPointF>* points = pending(series, colour)) {
            points->emplace_back(x, yLeave);
            points->emplace_back(x, yEnter);
        }
    }
    void setStatusText(const std::string& text) override { m_statusText = text; }
    void setAxes(const AxisRequest& request) override
    {
        // autoScale looks only at points already in the chart, so the buffered ones have to be
        // moved there first; otherwise the range would miss the newest part of the curve.
        m_window.flushPoints();
        if (request.bottomAutomatic)
            m_window.autoScale(m_window.m_bottomAxis, true, request.bottomIncrement);
        if (request.leftAutomatic)
            m_window.autoScale(m_window.m_leftAxis, false, request.leftIncrement);
        // Eleven ticks make ten divisions. This comes after autoScale, because applyNiceNumbers
        // may choose another tick count.
        if (request.leftIncrementTenth)
            m_window.m_leftAxis->setTickCount(11);
    }
    void showBoundaryMarker(int markerSeries, double x, ColorRef) override
    {
        m_window.showBoundaryMarker(markerSeries, x);
    }
    void setPointsPerLayerText(const std::string& text) override
    {
        // The text is kept as it came, while m_pointsPerSegment changes only if it parses as a
        // whole number; otherwise the previous number stays in force.
        m_pointsPerLayer = text;
        long long points = 0;
        if (parseWholeNumber(text, points))
            m_window.m_pointsPerSegment = static_cast<int>(points);
    }
    // The status text shows once the computation returns to the event loop.
    const std::string& statusText() const { return m_statusText; }

private:
    // The buffer of a series, or none for an index outside the chart's series (an overlay slot of
    // 0 after an overlay reset), which is then not drawn rather than written out of bounds.
    std::vector<QPointF>* pending(int series, ColorRef colour)
    {
        if (series < 0 || static_cast<std::size_t>(series) >= m_window.m_pending.size())
            return nullptr;
        // One colour is held per series, not per point: the last one given before a flush colours
        // the whole curve.
        m_colours[static_cast<std::size_t>(series)] = colour;
        return &m_window.m_pending[static_cast<std::size_t>(series)];
    }

public:
    // The colour the points of each series came in: the trace colour, or a phase curve's own red
    // (S), blue (P) or black (mean).
    std::array<ColorRef, std::tuple_size_v<decltype(TFrmPLOT::m_pending)>> m_colours{};

private:

    // The window owns the sink, and the sink is built in the window's initializer list, so its
    // constructor may only store this reference and must not use the window yet.
    TFrmPLOT& m_window;
    std::string m_statusText;
    std::string m_pointsPerLayer;
};

QSize TFrmPLOT::sizeHint() const
{
    // Cascade gives a window the size it asks for: the plot's own size, not its tool bar's width
    // over the chart's least height.
    return QSize(PlotWindowWidth, PlotWindowHeight);
}

// Builds the controls, then takes the polarization, side count and overlay slot from the design
// state, and only then sets up the style sheet and the traces, which depend on them. An empty
// caption is replaced by the registry's pending one if there is a registry. Nothing is computed
// here; that waits for FormActivate.
TFrmPLOT::TFrmPLOT(const QString& caption, QWidget* parent)
    : MdiChild(ChildKind::Plot, parent), m_engine(std::make_unique<EngineState>()),
      m_sink(std::make_unique<ChartSink>(*this))
{
    ensurePlotLayoutLoaded();
    QString title = caption;
    if (title.isEmpty())
        if (ChildRegistry* registry = ChildRegistry::current())
            title = registry->PendingChildCaption;
    buildWindow();
    buildReadoutControls();
    resize(PlotWindowWidth, PlotWindowHeight);
    // The SERIES_MANIPULATION call that follows next uses up this flag and leaves the curves of
    // the current slot alone.
    m_slotClearSkip = true;

    DesignState& state = designState();
    Panel7 = false;
    Panel8 = true;
    Panel5 = state.PolarizationText;
    Panel6 = state.SideCount == 2 ? 2 : 1;
    Panel9 = state.PlotOverSlot;

    fillStyleSheet(F1B4, title.toStdString(), plotLayoutSettings());
    SHOW_SERIES_INITIALIZE();
    applyChartLook();
    SHOW_SERIES();
    // In ColorRef byte order 0x0000FF is red and 0xFF0000 is blue.
    m_plotState.PointColorS = 0x0000FF;
    m_plotState.PointColorP = 0xFF0000;
    m_plotState.PointColorMean = 0x000000;
    prepareSnapshotSheet(F1Book3);
    Open_PL = QStringLiteral("False");
    setWindowTitle(QString::fromStdString(F1B4.text(StyleRows::DefaultChartTitleStr, 1)));
}

TFrmPLOT::~TFrmPLOT() = default;

PlotResultSink& TFrmPLOT::resultSink()
{
    return *m_sink;
}

// Reads the material names from the snapshot sheet F1Book3, not from the live design, so the
// answer describes what was plotted. Rows 14 and 15 of column 1 hold the layer counts of the two
// sides, and rows 27 to 29 the media.
LibraryEntryUse TFrmPLOT::libraryEntryUse() const
{
    LibraryEntryUse use;
    use.caption = windowTitle();
    // The counts come from the sheet; a count beyond the layer rows reads no further than them.
    const auto layers = [this](int countRow, int column, std::vector<std::string>& materials) {
        double stored = 0.0;
        // A missing or non-finite count leaves that side's list empty instead of failing the whole
        // query.
        if (!F1Book3.tryNumber(countRow, 1, stored) || !std::isfinite(stored))
            return;
        // The clamp comes before the cast because converting a double outside the range of int is
        // undefined. A stored 3.7 reads three rows, and a negative count reads none.
        const int count = static_cast<int>(std::clamp(stored, 0.0, double(kLayerRows)));
        for (int row = 1; row <= count; ++row)
            materials.push_back(F1Book3.text(row, column));
    };
    layers(14, 2, use.firstSideLayers);
    layers(15, 7, use.secondSideLayers);
    use.inputMedium = F1Book3.text(27, 1);
    use.substrate = F1Book3.text(28, 1);
    use.outputMedium = F1Book3.text(29, 1);
    return use;
}

void TFrmPLOT::showEvent(QShowEvent* event)
{
    MdiChild::showEvent(event);
    // Placement succeeds once per window, so showing it again keeps the position the user gave it.
    // Until the window sits in an MDI area, the next show tries again.
    if (!m_placed)
        m_placed = placeInArea();
}

void TFrmPLOT::changeEvent(QEvent* event)
{
    MdiChild::changeEvent(event);
    if (event->type() != QEvent::WindowTitleChange || Chart1 == nullptr)
        return;
    const std::string name = windowTitle().toStdString();
    // The old name has to be read before the sheet is overwritten, because the test on the chart
    // title below compares against it. An unchanged name returns early, which also covers the
    // constructor's own setWindowTitle call.
    const std::string previous = F1B4.text(StyleRows::DefaultChartTitleStr, 1);
    if (name == previous)
        return;
    F1B4.setText(StyleRows::DefaultChartTitleStr, 1, name);
    // A title the user typed stays; one still reading the old name follows.
    if (F1B4.text(StyleRows::ChartTitle, 1) == previous)
        F1B4.setText(StyleRows::ChartTitle, 1, name);
    applyTitle();
}

// Returns false only when there is no MDI area yet, which tells showEvent to try again.
bool TFrmPLOT::placeInArea()
{
    QMdiSubWindow* frame = subWindow();
    QMdiArea* area = frame != nullptr ? frame->mdiArea() : nullptr;
    if (area == nullptr)
        return false;
    // A maximized or minimized frame counts as placed, so its state is not disturbed and no later
    // show resizes it.
    if (frame->isMaximized() || frame->isMinimized())
        return true;
    // The area sizes a new frame by the chart's small size hint and places it by that size; the
    // default size would then reach past the visible part. Bounded by the visible part, the frame
    // stays where the area put it as far as it fits.
    const QRect visible = area->viewport()->rect();
    QSize size(PlotWindowWidth, PlotWindowHeight);
    if (!visible.isEmpty())
        size = size.boundedTo(visible.size());
    frame->resize(size);
    if (!visible.isEmpty()) {
        // Since the size was bounded by the visible part, the upper limit cannot fall below the
        // lower one, which std::clamp requires. With a visible width of 1000 and a frame 738 wide,
        // x may be at most 262, so a frame at 400 moves left to 262.
        const int x = std::clamp(frame->x(), visible.left(), visible.left() + visible.width() - size.width());
        const int y = std::clamp(frame->y(), visible.top(), visible.top() + visible.height() - size.height());
        frame->move(x, y);
    }
    return true;
}

void registerPlotWindow(ChildRegistry& registry)
{
    registry.setFactory(ChildKind::Plot, [] { return new TFrmPLOT; });
}

// Both actions act on the window that is on top at the time of the click and do nothing if it is
// not a design. The registry is the connections' context object, so they end with it.
void installPlotWindows(ChildRegistry& registry, QAction* plot, QAction* plotOver)
{
    registerPlotWindow(registry);
    QObject::connect(plot, &QAction::triggered, &registry, [&registry] {
        if (auto* design = dynamic_cast<DesignWindowInterface*>(registry.topChild()))
            design->ToolButton34Click();
    });
    QObject::connect(plotOver, &QAction::triggered, &registry, [&registry] {
        if (auto* design = dynamic_cast<DesignWindowInterface*>(registry.topChild()))
            design->ToolButton36Click();
    });
}

void TFrmPLOT::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolButton33 = ToolBar1->addAction(QStringLiteral("Design"));
    ToolButton33->setToolTip(QStringLiteral("Design"));
    ToolButton14 = ToolBar1->addAction(QStringLiteral("Grid"));
    ToolButton14->setToolTip(QStringLiteral("Grid On/Off"));
    ToolButton15 = ToolBar1->addAction(QStringLiteral("Auto Scale"));
    ToolButton15->setToolTip(QStringLiteral("Axis Auto Scaling On/Off"));
    connect(ToolButton33, &QAction::triggered, this, [this] { ToolButton33Click(); });
    connect(ToolButton14, &QAction::triggered, this, [this] { ToolButton14Click(); });
    ToolButton17 = ToolBar1->addAction(QStringLiteral("Edit Plot"));
    ToolButton17->setToolTip(QStringLiteral("Edit Plot"));
    connect(ToolButton15, &QAction::triggered, this, [this] { ToolButton15Click(); });
    connect(ToolButton17, &QAction::triggered, this, [this] { ToolButton17Click(); });
    layout->addWidget(ToolBar1);
    buildVariationControls();

    Chart1 = new QChart;
    Chart1->legend()->setAlignment(Qt::AlignRight);
    Chart1->setAnimationOptions(QChart::NoAnimation);
    m_bottomAxis = new QValueAxis;
    m_leftAxis = new QValueAxis;
    Chart1->addAxis(m_bottomAxis, Qt::AlignBottom);
    Chart1->addAxis(m_leftAxis, Qt::AlignLeft);
    for (QValueAxis* axis : {m_bottomAxis, m_leftAxis}) {
        // Four minor ticks split each major division into five parts.
        axis->setMinorTickCount(4);
        axis->setGridLineVisible(true);
        axis->setTickCount(11);
    }
    // A series has to belong to the chart before it can be attached to the chart's axes, hence
    // addSeries before attachAxis. The chart owns the series, and m_series keeps plain pointers in
    // index order.
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        auto* s = new QLineSeries;
        s->setName(QStringLiteral("Series%1").arg(i + 1));
        Chart1->addSeries(s);
        s->attachAxis(m_bottomAxis);
        s->attachAxis(m_leftAxis);
        m_series[i] = s;
    }
    // The two series after the traces draw the boundary markers. They stay hidden until
    // showBoundaryMarker gives them a position.
    for (int marker : {kTraceSeries, kTraceSeries + 1}) {
        QPen pen(toQColor(kNavy));
        pen.setWidth(2);
        m_series[marker]->setPen(pen);
        m_series[marker]->setVisible(false);
    }
    Chart1View = new QChartView(Chart1, this);
    Chart1View->setRenderHint(QPainter::Antialiasing);
    // Below this height the chart squeezes its axes and shows their numbers and titles as "...": a
    // smaller frame (a tile) scrolls the window instead. The title, the bottom axis's numbers and
    // title and a plot area of a few lines, with the space between them.
    constexpr int kLeastChartLines = 14;
    Chart1View->setMinimumHeight(kLeastChartLines * QFontMetrics(Chart1->font()).height());
    layout->addWidget(Chart1View, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);
    // The chart makes a legend marker for every added series. All start hidden, and SHOW_LEGEND
    // later turns on those that are wanted.
    for (std::size_t i = 0; i < m_series.size(); ++i)
        for (QLegendMarker* marker : Chart1->legend()->markers(m_series[i]))
            marker->setVisible(false);
}

bool TFrmPLOT::hasLegendEntry(int seriesIndex) const
{
    const auto markers = Chart1->legend()->markers(series(seriesIndex));
    return !markers.isEmpty() && markers.front()->isVisible() && series(seriesIndex)->isVisible();
}

// --- style -------------------------------------------------------------------------------------

void TFrmPLOT::SHOW_SERIES_INITIALIZE()
{
    ::SHOW_SERIES_INITIALIZE(F1B4, Panel5, Panel6);
}

// Carries the style sheet's trace settings into the pens. The colours also go into m_plotState,
// where the engines find them through the sink, so this has to run before a computation.
void TFrmPLOT::SHOW_SERIES()
{
    const auto styles = traceStyles(F1B4, m_traceColor);
    for (int f = 0; f < kTraceFamilies; ++f) {
        const TraceStyle& style = styles[f];
        m_traceColor[f] = style.colour;
        m_plotState.TraceColor[f] = style.colour;
        QLineSeries* first = m_series[traceSeriesIndex(f, 1)];
        first->setName(QString::fromStdString(style.title));
        // The pen starts as a copy of the family's present one, so a line style outside the three
        // handled below keeps the earlier pattern. All overlay slots of the family then get the
        // same pen.
        QPen pen = first->pen();
        pen.setColor(toQColor(style.colour));
        pen.setWidth(style.width);
        if (style.line == TraceLineStyle::Solid)
            pen.setStyle(Qt::SolidLine);
        else if (style.line == TraceLineStyle::Dash)
            pen.setStyle(Qt::DashLine);
        else if (style.line == TraceLineStyle::Dot)
            pen.setStyle(Qt::DotLine);
        for (int s = 1; s <= kOverlaySlots; ++s)
            m_series[traceSeriesIndex(f, s)]->setPen(pen);
    }
}

// Publishes this window's settings to the shared design state, shows the series that belong to
// them, and empties the current overlay slot for the families chosen by familiesToEmpty.
void TFrmPLOT::SERIES_MANIPULATION()
{
    DesignState& state = designState();
    state.PolarizationText = Panel5;
    state.SideCount = Panel6;
    state.PlotOverSlot = Panel9;
    const SeriesFlags active = activeSeries(shownFamilies(F1B4, Panel5, Panel6), Panel9);
    for (int i = 0; i < kTraceSeries; ++i)
        m_series[i]->setVisible(active[i]);
    // The flag protects the curves for one call only. The constructor and the activation without a
    // recalculation set it, so that showing a window does not erase what it holds.
    if (m_slotClearSkip) {
        m_slotClearSkip = false;
        return;
    }
    const FamilyFlags empty = familiesToEmpty(Panel5, Panel6);
    // The slot number can lie outside the valid range, for example 0 after an overlay reset, and
    // would then index a wrong series.
    if (Panel9 >= 1 && Panel9 <= kOverlaySlots)
        for (int f = 0; f < kTraceFamilies; ++f)
            if (empty[f]) {
                m_series[traceSeriesIndex(f, Panel9)]->clear();
                // Points still in the buffer must go as well, or the next flush would bring the
                // old curve back into the emptied slot.
                m_pending[traceSeriesIndex(f, Panel9)].clear();
            }
}

// Reads the visibility that SERIES_MANIPULATION has set, so it has to run after it; showing a
// series also shows its legend marker again.
void TFrmPLOT::SHOW_LEGEND()
{
    SeriesFlags active{};
    for (int i = 0; i < kTraceSeries; ++i)
        active[i] = m_series[i]->isVisible();
    const FamilyFlags entries = legendEntries(F1B4, active);
    for (int i = 0; i < static_cast<int>(m_series.size()); ++i) {
        // The overlay slots of a family lie next to each other, so a remainder of 0 picks its
        // first slot and the quotient gives the family: index kOverlaySlots is the first slot of
        // family 1. Overlays and boundary markers thus get no entry.
        const bool entry = i < kTraceSeries && i % kOverlaySlots == 0 && entries[i / kOverlaySlots];
        for (QLegendMarker* marker : Chart1->legend()->markers(m_series[i]))
            marker->setVisible(entry);
    }
}

void TFrmPLOT::ApplyTitleFont(const std::string& fontDescription)
{
    // The chart's present family and size go in as the fallback for the parser.
    FontSpec fallback;
    fallback.name = Chart1->titleFont().family().toStdString();
    fallback.size = Chart1->titleFont().pointSize();
    const FontSpec spec = parseFontDescription(fontDescription, fallback);
    QFont font(QString::fromStdString(spec.name), spec.size);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeout);
    Chart1->setTitleFont(font);
    Chart1->setTitleBrush(toQColor(spec.colour));
}

void TFrmPLOT::applyTitle()
{
    ApplyTitleFont(chartTitleFont(F1B4, plotLayoutSettings().DefaultTitleFont));
    Chart1->setTitle(QString::fromStdString(chartTitleText(F1B4)));
}

void TFrmPLOT::applyChartLook()
{
    const PlotLayoutSettings& layout = plotLayoutSettings();
    applyChartLookTo(Chart1, layout.current);
    const int w = std::max(width(), 100);
    const int h = std::max(height(), 100);
    // Margins are percentages of the window size at the time of the call, in the order left, top,
    // right, bottom. At a height of 542 the top gets 10 pixels and the bottom 21, since integer
    // division drops the rest.
    Chart1->setMargins(QMargins(layout.plotLeftMargin() * w / 100, 2 * h / 100,
                                layout.plotRightMargin() * w / 100, 4 * h / 100));
    const int quantity = designState().PlotQuantity;
    m_leftAxis->setLabelFormat(
        QString::fromStdString(printfAxisFormat(leftAxisFormat(quantity, layout.plotLeftAxisDecimals()))));
    m_bottomAxis->setLabelFormat(QString::fromStdString(
        printfAxisFormat(bottomAxisFormat(quantity, layout.plotBottomAxisDecimals()))));
}

// --- axes --------------------------------------------------------------------------------------

void TFrmPLOT::setAxisRange(QValueAxis* axis, double minimum, double maximum, int divisions)
{
    // Equal or reversed limits would leave no drawable range, so 400 to 400 becomes 400 to 401.
    // Written as a negation, the test also catches a NaN maximum.
    if (!(maximum > minimum))
        maximum = minimum + 1.0;
    axis->setRange(minimum, maximum);
    // There is one tick more than there are divisions: 10 divisions need 11 ticks. The clamp keeps
    // a zero or huge setting between 2 and 51 ticks.
    axis->setTickCount(std::clamp(divisions, 1, 50) + 1);
}

void TFrmPLOT::setupAxes()
{
    DesignState& state = designState();
    // In mode 2 the axis is derived from the layers in the snapshot sheet, so the snapshot must be
    // taken before this runs.
    const AxisSetting bottom = state.XAxisMode == 2 ? distanceAxis(state, F1Book3) : bottomAxisSetting(state);
    setAxisRange(m_bottomAxis, bottom.minimum, bottom.maximum,
                 state.XAxisDivisions > 0 ? state.XAxisDivisions : 10);
    m_bottomAxis->setTitleText(QString::fromStdString(bottom.title));
    const AxisSetting left = leftAxisSetting(state);
    m_leftAxis->setReverse(left.inverted);
    setAxisRange(m_leftAxis, left.minimum, left.maximum,
                 state.YAxisDivisions > 0 ? state.YAxisDivisions : 10);
    m_leftAxis->setTitleText(QString::fromStdString(
        leftAxisTitle(state.PlotQuantity, state.YAxisMode, m_leftAxis->titleText().toStdString())));
    // Both axes now count as fixed, so the next Auto Scale click scales them to the data, unless
    // the engine asks for automatic axes during the run.
    m_bottomAuto = m_leftAuto = false;
}

void TFrmPLOT::autoScale(QValueAxis* axis, bool horizontal, double)
{
    // The limits start inverted, so the first finite value sets both. Hidden traces and boundary
    // markers do not count.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int i = 0; i < kTraceSeries; ++i) {
        if (!m_series[i]->isVisible())
            continue;
        for (const QPointF& p : m_series[i]->points()) {
            const double v = horizontal ? p.x() : p.y();
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    (horizontal ? m_bottomAuto : m_leftAuto) = true;
    // Still inverted means that no visible trace had a finite value. The range then stays as it
    // is, although the axis is already marked automatic.
    if (!(lo <= hi))
        return;
    // A flat curve would give a range of no height; a constant 0.5 is shown from -0.5 to 1.5.
    if (hi - lo < 1e-9) {
        lo -= 1.0;
        hi += 1.0;
    }
    axis->setRange(lo, hi);
    axis->applyNiceNumbers();
}

void TFrmPLOT::flushPoints()
{
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        auto& pending = m_pending[i];
        // A series without new points is left alone, its pen included: the sink's colours start at
        // zero, which would turn it black.
        if (pending.empty())
            continue;
        // The curve is drawn in the colour its points came in: the trace colour, or a phase
        // curve's red (S), blue (P) or black (mean).
        if (const QColor colour = toQColor(m_sink->m_colours[i]); m_series[i]->pen().color() != colour) {
            QPen pen = m_series[i]->pen();
            pen.setColor(colour);
            m_series[i]->setPen(pen);
        }
        // One replace per series: appending point by point redraws the whole curve each time.
        QList<QPointF> points = m_series[i]->points();
        // New points go behind those already drawn, so a run may flush several times and still
        // build one curve.
        points.append(QList<QPointF>(pending.begin(), pending.end()));
        m_series[i]->replace(points);
        pending.clear();
    }
}

// Draws a vertical line over the left axis range as it is now, replacing the marker's earlier
// position; a later change of that range does not stretch it. An index outside the series throws
// from at().
void TFrmPLOT::showBoundaryMarker(int markerSeries, double x)
{
    QLineSeries* s = m_series.at(static_cast<std::size_t>(markerSeries));
    s->clear();
    s->append(x, m_leftAxis->min());
    s->append(x, m_leftAxis->max());
    s->setVisible(true);
}

void TFrmPLOT::ToolButton14Click()
{
    // Each axis flips its own state, so grids that differ stay different.
    m_leftAxis->setGridLineVisible(!m_leftAxis->isGridLineVisible());
    m_bottomAxis->setGridLineVisible(!m_bottomAxis->isGridLineVisible());
}

void TFrmPLOT::ToolButton15Click()
{
    // A fixed axis takes its range from the linked design's live data sheet.
    std::optional<DesignWindowInterface::AxisRanges> ranges;
    // The link is the design's Edit2 matching this window's Edit1. Without such a design the
    // ranges stay empty, and an axis switched to fixed keeps the limits it has.
    if (ChildRegistry* registry = ChildRegistry::current())
        for (MdiChild* child : registry->children())
            if (auto* design = dynamic_cast<DesignWindowInterface*>(child);
                design != nullptr && child != this && design->Edit2 == Edit1)
                ranges = design->axisRanges();
    const DesignState& state = designState();
    const auto fixLeft = [&] {
        m_leftAuto = false;
        if (!ranges)
            return;
        if (ranges->leftUnit == 0) {
            m_leftAxis->setReverse(false);
            setAxisRange(m_leftAxis, ranges->magnitudeMin, ranges->magnitudeMax, state.YAxisDivisions);
        } else if (ranges->leftUnit == 1) {
            // Attenuation is drawn on a reversed axis, so the direction has to be set together
            // with the range, and set back for magnitudes.
            m_leftAxis->setReverse(true);
            setAxisRange(m_leftAxis, ranges->attenuationMin, ranges->attenuationMax, state.YAxisDivisions);
        }
    };
    const auto fixBottom = [&] {
        m_bottomAuto = false;
        if (!ranges)
            return;
        if (ranges->bottomUnit == 0) {
            setAxisRange(m_bottomAxis, ranges->lambdaMin, ranges->lambdaMax, state.XAxisDivisions);
            m_bottomAxis->setTitleText(QStringLiteral("Wavelength (nm)"));
        } else if (ranges->bottomUnit == 1) {
            setAxisRange(m_bottomAxis, ranges->frequencyMin, ranges->frequencyMax, state.XAxisDivisions);
            m_bottomAxis->setTitleText(QStringLiteral("Frequency (THz)"));
        }
    };
    // The axes toggle independently. If only the left one is automatic, a click fixes the left and
    // scales the bottom one to the data.
    if (m_leftAuto)
        fixLeft();
    else
        autoScale(m_leftAxis, false, 0.001);
    if (m_bottomAuto)
        fixBottom();
    else
        autoScale(m_bottomAxis, true, 0.0);
}

void TFrmPLOT::ToolButton17Click()
{
    editPlotLayout(*this);
}

// Puts back any layer variation before leaving, then brings the linked design to the front. If no
// open design carries the link, the button disables itself.
void TFrmPLOT::ToolButton33Click()
{
    if (showsVariationBand())
        ResetAllLayersClick();
    // Remembered here because the design's plot-over button is disabled further down only if a
    // variation was ended by this click.
    const bool ended = m_variationActive;
    if (ended)
        setVariationShown(false);
    ChildRegistry* registry = ChildRegistry::current();
    if (registry == nullptr)
        return;
    for (MdiChild* child : registry->children()) {
        auto* design = dynamic_cast<DesignWindowInterface*>(child);
        if (child != this && design != nullptr && design->Edit2 == Edit1) {
            registry->bringToFront(child->Edit1);
            if (QAction* plotOver = design->designToolButton(36); ended && plotOver != nullptr)
                plotOver->setEnabled(false);
            return;
        }
    }
    ToolButton33->setEnabled(false);
}

// --- activation and computation ------------------------------------------------------------------

void TFrmPLOT::FormActivate()
{
    applyTitle();
    DesignState& state = designState();
    if (!state.PlotRecalcRequest) {
        // The curves must survive this activation, so the emptying step is skipped while the
        // window's settings are still written to the design state.
        m_slotClearSkip = true;
        SHOW_SERIES();
        SERIES_MANIPULATION();
        SHOW_LEGEND();
        ReloadWindowCurves(F1Book1, Panel5, Panel6, m_pointCount, state, m_plotState);
        // A count of 0, as after a failed computation, leaves the shared count alone. Intervals
        // are one fewer than points: 501 points make 500 intervals.
        state.PointCount = m_pointCount > 0 ? m_pointCount : state.PointCount;
        state.PointIntervals = state.PointCount - 1;
        ApplyTraceVisibility();
        return;
    }
    Chart1View->show();
    StatusBar1->show();
    // The snapshot is taken only while the parameters are not marked as loaded, so later
    // recalculations reuse the same sheet.
    if (!state.PlotParamsLoaded) {
        takeSnapshot(F1Book3, state);
        SnapshotAOR = state.DesignAOR;
        StatusBar1->clearMessage();
        LayerThicknessVariation_->setEnabled(F1Book3.number(13, 1) != 2.0);
    }
    state.PlotParamsLoaded = true;
    // Starts at item 2, so the first two popup entries keep their check marks.
    if (Panel7)
        for (int item = 2; item < kPopupItems; ++item)
            m_popupChecked[static_cast<std::size_t>(item)] = false;
    Panel7 = false;
    static const char* texts[] = {"A", "S", "P", "SP", "SPA"};
    // Row 24 holds the polarization as an index: 3 gives "SP". A number outside 0 to 4 gives an
    // empty text instead of reading past the table.
    const int choice = static_cast<int>(F1Book3.number(24, 1));
    const std::string text = choice >= 0 && choice <= 4 ? texts[choice] : "";
    // A plot of another polarization or side count starts from the default trace visibility.
    const bool changed = text != Panel5 || F1Book3.text(13, 1) != std::to_string(Panel6);
    // Panel5 and Panel6 may change only after the comparison above, which needs the values of the
    // previous plot.
    Panel5 = state.PolarizationText;
    Panel6 = state.SideCount == 2 ? 2 : 1;
    Panel9 = state.PlotOverSlot;
    if (changed)
        SHOW_SERIES_INITIALIZE();
    computePlot();
    // Cleared only after the computation, so the next activation reloads the stored curves instead
    // of computing again.
    state.PlotRecalcRequest = false;
}

// Prepares traces, markers and axes, runs the engine for the chosen quantity and draws what it
// delivered. The axes come before the engine because boundary markers take their height from the
// left axis and the engine may rescale the axes itself.
void TFrmPLOT::computePlot()
{
    DesignState& state = designState();
    SHOW_SERIES();
    SERIES_MANIPULATION();
    SHOW_LEGEND();
    for (int marker : {kTraceSeries, kTraceSeries + 1}) {
        m_series[marker]->clear();
        m_series[marker]->setVisible(false);
    }
    applyChartLook();
    setupAxes();
    if (isMinimized())
        showNormal();
    try {
        // The electric field is computed at a fixed 501 points from the snapshot sheet; other
        // quantities use the design's own point count.
        if (state.PlotQuantity == 5) {
            state.PointCount = 501;
            MainProgram_ElectricField(*m_sink, *m_engine, F1Book3);
        } else {
            state.PointCount = state.DesignPointCount;
            state.PointIntervals = state.PointCount - 1;
            MainProgram(*m_sink, *m_engine);
        }
        // Read back after the engine has returned, since this is the count a later activation
        // reloads with.
        m_pointCount = state.PointCount;
    } catch (const StratavueError& e) {
        // The window stays open after a failure, and points that arrived before it are still drawn
        // by the flush below. An error the user has already seen is not shown a second time.
        m_pointCount = 0;
        if (!errorAlreadyReported(e))
            showError(QString::fromStdString(e.what()), this);
    }
    flushPoints();
    // Making a boundary marker visible during the run also brought back its legend entry, so the
    // entries are hidden once more.
    for (int marker : {kTraceSeries, kTraceSeries + 1})
        for (QLegendMarker* m : Chart1->legend()->markers(m_series[marker]))
            m->setVisible(false);
    StatusBar1->showMessage(QString::fromStdString(m_sink->statusText()));
    xDecimals = state.XAxisMode == 0 ? 3 : 5;
    yDecimals = state.YAxisMode == 0 ? 5 : 7;
    ApplyTraceVisibility();
}

// removeSeries hands ownership back to the caller, so the imported curves are taken out of the
// chart first and then deleted. Clearing the list leaves no dangling pointers and makes a second
// call harmless.
void TFrmPLOT::FormClose()
{
    for (QLineSeries* s : ImportedSpectrumSeries)
        Chart1->removeSeries(s);
    qDeleteAll(ImportedSpectrumSeries);
    ImportedSpectrumSeries.clear();
}

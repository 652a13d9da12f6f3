// The log viewer pages' data chart: the chart view, the page's controls, the legend, axes and
// scaling, the popup menu, the per-column drawing and the cursor read-out.
#include "monitor/process/LogViewerPages.h"

#include "common/LogDateTime.h"
#include "common/NumberFormat.h"
#include "monitor/model/logs/ArchiveDates.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogViewRows.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/LogTableModel.h"
#include "ui/FormTimer.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Record X values count days while the time axis counts milliseconds, so msFromX multiplies by
// this and xFromMs divides by it. A span of 0.5 becomes 43,200,000 ms.
constexpr double kMsPerDay = 86'400'000.0;
const QColor kHiddenRow(192, 192, 192); // silver
// These two captions are also state: HSAllSClick and PMClick compare the button's text with them
// to learn which way the toggle stands, so the button and menu item 21 must show exactly these
// strings.
const char* const kShowAll = "Show All Series";
const char* const kHideAll = "Hide All Series";

// Red sits in the lowest byte, then green, then blue: 0xFF8000 gives red 0, green 128, blue 255.
// Bits above the lowest 24 are ignored.
QColor fromTColor(std::uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Without the auto-fill flag a child widget would let its parent's background show through. The
// Window role written here is also where CPDblClick reads a channel's present colour back from, so
// the role must stay the same in both places.
void setBackground(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

} // namespace

// --- the chart view ------------------------------------------------------------------------------

void DataChartView::mousePressEvent(QMouseEvent* event)
{
    // The press starts a drag and nothing more; what the drag means is decided in
    // mouseReleaseEvent, from the distance to m_pressAt.
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->position().toPoint();
        // One band is made at the first press and reused afterwards. The viewport is its parent
        // and deletes it.
        if (m_band == nullptr)
            m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
        // Starting from an empty size keeps the rectangle of the previous drag from flashing up
        // before the first move.
        m_band->setGeometry(QRect(m_pressAt, QSize()));
        m_band->show();
        event->accept();
        return;
    }
    // Other buttons do nothing on the press, as the right one acts on its release. Accepting the
    // event keeps it from travelling on to the parent widget.
    event->accept();
}

// Serves both the drag and the cursor read-out: the callback also runs while a band is open. The
// band's rectangle is normalized because a drag to the left or upwards would otherwise have a
// negative size; m_pressAt itself keeps the true starting corner.
void DataChartView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_band != nullptr && m_band->isVisible())
        m_band->setGeometry(QRect(m_pressAt, at).normalized());
    if (onMouseMove)
        onMouseMove(at);
    event->accept();
}

// The right button undoes the zoom at once. For the left one the band must still be visible, so a
// release without a matching press here does nothing.
void DataChartView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        if (onUndoZoom)
            onUndoZoom();
    } else if (event->button() == Qt::LeftButton && m_band != nullptr && m_band->isVisible()) {
        m_band->hide();
        const QPoint drag = at - m_pressAt;
        // A drag must exceed 3 pixels both ways, so a click with a shaky hand changes nothing.
        // From the press point, (40, 30) zooms, (-40, 30) and (40, -30) undo, and (40, 2) is
        // ignored.
        if (std::abs(drag.x()) > 3 && std::abs(drag.y()) > 3) {
            if (drag.x() > 0 && drag.y() > 0) {
                if (onZoom)
                    onZoom(QRect(m_pressAt, at));
            } else if (onUndoZoom) {
                onUndoZoom();
            }
        }
    }
    event->accept();
}

// Draws the cross over the finished chart, so moving it needs a repaint of the viewport but no
// change to the series.
void DataChartView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    if (cross.x() < 0 || chart() == nullptr)
        return;
    const QRectF plot = chart()->plotArea();
    // The saved state is restored at the end so that the pen and the XOR mode do not leak into
    // later painting.
    painter->save();
    painter->setPen(QPen(crossColor, 1, Qt::SolidLine));
    // XOR with the default white inverts the pixels underneath, which keeps the cross visible over
    // both dark and light parts of the plot.
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // The cross is kept in view pixels, while the plot area is used here in scene coordinates,
    // hence the mapping.
    const QPointF at = mapToScene(cross);
    painter->drawLine(QPointF(at.x(), plot.top()), QPointF(at.x(), plot.bottom()));
    painter->drawLine(QPointF(plot.left(), at.y()), QPointF(plot.right(), at.y()));
    painter->restore();
}

// Builds the controls and wires them to the handlers. The page must already have a QVBoxLayout,
// since its layout is cast to one unchecked at the end, and DataLogChannels is read here to enable
// the menu items and the series buttons.
void LogViewerPages::buildChartingPage(QWidget* page)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    Chart9 = new DataChartView(chart, page);
    Chart9->setObjectName(QStringLiteral("Chart9"));
    Chart9->setMinimumHeight(300);
    // Without tracking, moves would arrive only while a button is held, and the cursor read-out
    // would stay still.
    Chart9->setMouseTracking(true);
    Chart9->viewport()->setMouseTracking(true);
    Chart9->setCursor(Qt::CrossCursor);
    Chart9->setRenderHint(QPainter::Antialiasing, false);
    LeftAxis = new QValueAxis(chart);
    LeftAxis->setRange(ChartYMin, ChartYMax);
    LeftAxis->setTickCount(11);
    LeftAxis->setLabelFormat(QStringLiteral("%.1f"));
    LeftAxis->setTitleText(QStringLiteral("Deposition Rate  (A/sec)"));
    chart->addAxis(LeftAxis, Qt::AlignLeft);
    BottomAxis = new QDateTimeAxis(chart);
    BottomAxis->setFormat(QStringLiteral("hh:mm:ss"));
    BottomAxis->setTickCount(11);
    BottomAxis->setTitleText(QStringLiteral("Time (min)"));
    chart->addAxis(BottomAxis, Qt::AlignBottom);
    // The origin has to be set before the first setXWindow, because msFromX measures from it.
    setOrigin(logDateTime(std::chrono::system_clock::now()));
    {
        // The starting span follows CommMode, by the same choice as the radio button checked
        // further down; the two must agree or the page would open with the wrong choice marked.
        ChartTimeSpan = chartTimeSpans()[std::size_t(m_state.CommMode != 0 ? kRemoteResetTimeSpanItem
                                                                           : kDefaultTimeSpanItem)]
                            .days;
        const double now = m_originX;
        // The first window ends at the present time and reaches one span back.
        setXWindow(now - ChartTimeSpan, now);
    }
    // Connected after the initial range is set. From here on a change of the X window, whoever
    // makes it, leads to a redraw, so callers of setXWindow need not ask for one. The redraw does
    // not move this axis, so it cannot set itself off again.
    connect(BottomAxis, &QDateTimeAxis::rangeChanged, this, [this] { scheduleRedraw(); });
    // Turns the dragged rectangle into new axis ranges. The pixels are mapped to the scene and
    // clipped to the plot, so a drag that runs over the axis labels zooms up to the plot's edge.
    Chart9->onZoom = [this](QRect rect) {
        QChart* c = Chart9->chart();
        const QRectF plot = c->plotArea();
        const QRectF area = QRectF(Chart9->mapToScene(rect.topLeft()), Chart9->mapToScene(rect.bottomRight()))
                                .intersected(plot);
        // What is left after clipping may be a sliver or nothing at all; zooming to it would give
        // an almost empty axis range.
        if (area.width() < 2 || area.height() < 2)
            return;
        // Only the first of several zooms saves the windows, so a single undo goes back to the
        // view before all of them.
        if (!m_beforeZoom)
            m_beforeZoom = std::make_pair(xWindow(), AxisWindow{LeftAxis->min(), LeftAxis->max()});
        // A copy is taken because both new ends are worked out from the old window.
        const AxisWindow x = xWindow();
        const double xPerPx = (x.max - x.min) / plot.width();
        const double yPerPx = (LeftAxis->max() - LeftAxis->min()) / plot.height();
        // Pixels grow downwards and values upwards, so both ends are measured from the axis
        // maximum. With an axis of 0 to 100 on a plot 200 pixels high, a band from 50 to 150
        // pixels below the top gives 75 as maximum and 25 as minimum.
        const double yMax = LeftAxis->max() - (area.top() - plot.top()) * yPerPx;
        const double yMin = LeftAxis->max() - (area.bottom() - plot.top()) * yPerPx;
        setXWindow(x.min + (area.left() - plot.left()) * xPerPx,
                   x.min + (area.right() - plot.left()) * xPerPx);
        LeftAxis->setRange(yMin, yMax);
        Chart9Zoom();
    };
    Chart9->onUndoZoom = [this] { Chart9UndoZoom(); };
    Chart9->onMouseMove = [this](QPoint at) { Chart9MouseMove(at); };

    // Read-outs and notes between the chart and the legend.
    auto* readouts = new QFrame(page);
    // eventFilter recognises this frame by its object name, so renaming it would stop the date
    // picker from hiding when the mouse passes over.
    readouts->setObjectName(QStringLiteral("Panel298"));
    readouts->setMouseTracking(true);
    readouts->installEventFilter(this);
    auto* readoutRow = new QHBoxLayout(readouts);
    readoutRow->setContentsMargins(2, 0, 2, 0);
    const auto readout = [&](const char* caption, const char* name, int width) {
        readoutRow->addWidget(new QLabel(QString::fromLatin1(caption), readouts));
        auto* label = new QLabel(QStringLiteral(" "), readouts);
        label->setObjectName(QString::fromLatin1(name));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(width);
        readoutRow->addWidget(label);
        return label;
    };
    Xvalue = readout("Time", "Xvalue", 80);
    YSvalue = readout("Y value", "YSvalue", 90);
    Lvalue = readout("Layer", "Lvalue", 50);
    S_Size = readout("RAM Allocation", "S_Size", 90);
    S_Size->setText(QStringLiteral("0 KB"));
    Panel_2 = new QLabel(readouts);
    Panel_2->setObjectName(QStringLiteral("Panel_2"));
    Panel_2->setFrameShape(QFrame::Panel);
    // Stays hidden until SSLDblClick has a line width to report.
    Panel_2->hide();
    readoutRow->addWidget(Panel_2);
    readoutRow->addStretch(1);
    Panel_3 = new QFrame(readouts);
    Panel_3->setObjectName(QStringLiteral("Panel_3"));
    auto* resetLine = new QHBoxLayout(Panel_3);
    resetLine->setContentsMargins(0, 0, 0, 0);
    resetLine->addWidget(new QLabel(QStringLiteral("Reset Line"), Panel_3));
    ResetSLW = new QPushButton(QStringLiteral("Reset"), Panel_3);
    ResetSLW->setObjectName(QStringLiteral("ResetSLW"));
    connect(ResetSLW, &QPushButton::clicked, this, &LogViewerPages::ResetSLWClick);
    resetLine->addWidget(ResetSLW);
    // Timer_4Timer shows and hides this one, according to the line widths it finds.
    Panel_3->hide();
    readoutRow->addWidget(Panel_3);

    // The legend: one row per channel.
    auto* legend = new QFrame(page);
    // Matched by name in eventFilter, as the read-out frame is.
    legend->setObjectName(QStringLiteral("Panel303"));
    legend->setMouseTracking(true);
    legend->installEventFilter(this);
    auto* legendGrid = new QGridLayout(legend);
    legendGrid->setContentsMargins(2, 2, 2, 2);
    legendGrid->setSpacing(2);
    const auto& channels = dataChartChannels();
    // Channels count from 1. The control arrays PP, SL, SSL, CP, SH and PM are indexed by channel
    // - 1, but DataLogSeries, DataLogChannels and LineWidth by the channel number itself with slot
    // 0 spare. Mixing the two shifts everything by one row.
    for (int i = 1; i <= kDataChartChannels; ++i) {
        const auto k = std::size_t(i - 1);
        auto* row = new QFrame(legend);
        row->setObjectName(QStringLiteral("PP%1").arg(i));
        row->setFrameShape(QFrame::Panel);
        row->setFrameShadow(QFrame::Raised);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(2, 1, 2, 1);
        rowLayout->setSpacing(4);
        SL[k] = new QLabel(QString::number(i), row);
        SL[k]->setObjectName(i == 12 ? QStringLiteral("S12LL") : QStringLiteral("S%1L").arg(i));
        SL[k]->setFixedWidth(18);
        SSL[k] = new QLabel(QString::fromLatin1(channels[k].legendName), row);
        SSL[k]->setObjectName(QStringLiteral("SS%1L").arg(i));
        SSL[k]->setMinimumWidth(130);
        // Labels and frames have no double-click signal, so the name and the colour swatch are
        // watched through eventFilter.
        SSL[k]->installEventFilter(this);
        CP[k] = new QFrame(row);
        CP[k]->setObjectName(QStringLiteral("CP%1").arg(i));
        CP[k]->setFixedSize(26, 14);
        CP[k]->setFrameShape(QFrame::Box);
        // The swatch's palette holds the channel's colour, independent of whether a series exists
        // yet.
        setBackground(CP[k], defaultColour(i));
        CP[k]->installEventFilter(this);
        SH[k] = new QPushButton(QStringLiteral("Show"), row);
        SH[k]->setObjectName(QStringLiteral("SH%1").arg(i));
        SH[k]->setFixedWidth(46);
        connect(SH[k], &QPushButton::clicked, this, [this, i] { SHClick(i); });
        rowLayout->addWidget(SL[k]);
        rowLayout->addWidget(SSL[k], 1);
        rowLayout->addWidget(CP[k]);
        rowLayout->addWidget(SH[k]);
        PP[k] = row;
        // Rows fill downwards, five to a column: channel 7 lands in row 1, column 1, both counted
        // from 0.
        legendGrid->addWidget(row, (i - 1) % 5, (i - 1) / 5);
        // The grey row goes with the caption \"Show\" given above: both say that the series is
        // hidden.
        setRowColour(i, false);
    }

    // The X span choice.
    auto* spans = new QGroupBox(QStringLiteral("  X-axis Time Span "), page);
    spans->setObjectName(QStringLiteral("XAxisTS"));
    auto* spanGrid = new QGridLayout(spans);
    spanGrid->setContentsMargins(4, 2, 4, 2);
    spanGrid->setVerticalSpacing(0);
    auto* spanGroup = new QButtonGroup(spans);
    for (int item = 0; item < kChartTimeSpanChoices; ++item) {
        auto* radio =
            new QRadioButton(QString::fromLatin1(chartTimeSpans()[std::size_t(item)].caption), spans);
        radio->setObjectName(QStringLiteral("XAxisTS%1").arg(item));
        // The button's id is the index into chartTimeSpans, which is what XAxisTSClick expects.
        spanGroup->addButton(radio, item);
        spanGrid->addWidget(radio, item % 6, item / 6);
        XAxisTS[std::size_t(item)] = radio;
    }
    XAxisTS[std::size_t(m_state.CommMode != 0 ? kRemoteResetTimeSpanItem : kDefaultTimeSpanItem)]->setChecked(
        true);
    // idClicked reports clicks and not setChecked, so XAxisTSClick can check a button itself
    // without being called a second time.
    connect(spanGroup, &QButtonGroup::idClicked, this, [this](int item) { XAxisTSClick(item); });
    ResetX = new QPushButton(QStringLiteral("Reset X-axis"), spans);
    ResetX->setObjectName(QStringLiteral("ResetX"));
    // The captions spell out the spans of the two reset choices, so they must be changed together
    // with those choices.
    ResetX->setToolTip(m_state.CommMode != 0 ? QStringLiteral("Reset X-axis to 10 min Time Span")
                                             : QStringLiteral("Reset X-axis to 60 min Time Span"));
    connect(ResetX, &QPushButton::clicked, this, &LogViewerPages::ResetXClick);
    spanGrid->addWidget(ResetX, 6, 0, 1, 2);

    // Y scaling and the scroll up-downs.
    auto* scaling = new QGroupBox(QStringLiteral(" Y-axis "), page);
    auto* scalingGrid = new QGridLayout(scaling);
    scalingGrid->setContentsMargins(4, 2, 4, 2);
    ComboBox6 = new QComboBox(scaling);
    ComboBox6->setObjectName(QStringLiteral("ComboBox6"));
    ComboBox6->addItems({QStringLiteral(" Auto OFF"), QStringLiteral(" Auto ON")});
    // Connected after the items are added: the first item moves the index from -1 to 0, and
    // ComboBox6Change would then run while SSMax, SSMin and PM[21] are still null. This signal
    // also reports changes made by code, which PMClick relies on for menu item 22.
    connect(ComboBox6, &QComboBox::currentIndexChanged, this, [this] { ComboBox6Change(); });
    // Reports only the user's own choice and hands the focus to the chart, so the keyboard or
    // wheel does not go on changing the combo box.
    connect(ComboBox6, &QComboBox::activated, this, [this] { Chart9->setFocus(); });
    scalingGrid->addWidget(ComboBox6, 0, 0, 1, 2);
    SSMax = new QLineEdit(QStringLiteral("100.00"), scaling);
    SSMax->setObjectName(QStringLiteral("SSMax"));
    SSMin = new QLineEdit(QStringLiteral("0.00"), scaling);
    SSMin->setObjectName(QStringLiteral("SSMin"));
    for (QLineEdit* edit : {SSMax, SSMin}) {
        edit->setMaximumWidth(90);
        // The filter notes the value on entry and handles Enter and the arrow keys that lead from
        // one edit to the other.
        edit->installEventFilter(this);
    }
    connect(SSMax, &QLineEdit::editingFinished, this, &LogViewerPages::SSMaxValueChanged);
    connect(SSMin, &QLineEdit::editingFinished, this, &LogViewerPages::SSMinValueChanged);
    scalingGrid->addWidget(new QLabel(QStringLiteral("Max"), scaling), 1, 0);
    scalingGrid->addWidget(SSMax, 1, 1);
    scalingGrid->addWidget(new QLabel(QStringLiteral("Min"), scaling), 2, 0);
    scalingGrid->addWidget(SSMin, 2, 1);
    const auto arrow = [&](Qt::ArrowType type, const QString& name, const QString& hint) {
        auto* b = new QToolButton(scaling);
        b->setArrowType(type);
        b->setObjectName(name);
        b->setToolTip(hint);
        return b;
    };
    ScrlXDown = arrow(Qt::LeftArrow, QStringLiteral("ScrlXDown"), QStringLiteral("Scroll Plot along X-axis"));
    ScrlXUp = arrow(Qt::RightArrow, QStringLiteral("ScrlXUp"), QStringLiteral("Scroll Plot along X-axis"));
    ScrlYDown = arrow(Qt::DownArrow, QStringLiteral("ScrlYDown"), QStringLiteral("Scroll Plot along Y-axis"));
    ScrlYUp = arrow(Qt::UpArrow, QStringLiteral("ScrlYUp"), QStringLiteral("Scroll Plot along Y-axis"));
    connect(ScrlXDown, &QToolButton::clicked, this, [this] { ScrlXClick(-1); });
    connect(ScrlXUp, &QToolButton::clicked, this, [this] { ScrlXClick(1); });
    connect(ScrlYDown, &QToolButton::clicked, this, [this] { ScrlYClick(-1); });
    connect(ScrlYUp, &QToolButton::clicked, this, [this] { ScrlYClick(1); });
    auto* scrolls = new QHBoxLayout;
    scrolls->addWidget(new QLabel(QStringLiteral("X"), scaling));
    scrolls->addWidget(ScrlXDown);
    scrolls->addWidget(ScrlXUp);
    scrolls->addWidget(new QLabel(QStringLiteral("Y"), scaling));
    scrolls->addWidget(ScrlYDown);
    scrolls->addWidget(ScrlYUp);
    scalingGrid->addLayout(scrolls, 3, 0, 1, 2);

    // The series buttons, the date search and the options.
    auto* actions = new QGroupBox(page);
    auto* actionsGrid = new QGridLayout(actions);
    actionsGrid->setContentsMargins(4, 2, 4, 2);
    LoadAllS = new QPushButton(QStringLiteral("Load All Series"), actions);
    LoadAllS->setObjectName(QStringLiteral("LoadAllS"));
    ClearAllS = new QPushButton(QStringLiteral("Clear All Series"), actions);
    ClearAllS->setObjectName(QStringLiteral("ClearAllS"));
    HSAllS = new QPushButton(QString::fromLatin1(kShowAll), actions);
    HSAllS->setObjectName(QStringLiteral("HSAllS"));
    GoToDate = new QPushButton(QStringLiteral("GoTo"), actions);
    GoToDate->setObjectName(QStringLiteral("GoToDate"));
    GoToDate->setToolTip(QStringLiteral("GoTo Data Log Date "));
    Chart9Options = new QPushButton(QStringLiteral("Options"), actions);
    Chart9Options->setObjectName(QStringLiteral("Chart9Options"));
    DTP = new QDateEdit(actions);
    DTP->setObjectName(QStringLiteral("DTP"));
    DTP->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DTP->setCalendarPopup(true);
    DTP->setDate(QDate::currentDate());
    DTP->hide();
    connect(LoadAllS, &QPushButton::clicked, this, &LogViewerPages::LoadAllSClick);
    connect(ClearAllS, &QPushButton::clicked, this, &LogViewerPages::ClearAllSClick);
    connect(HSAllS, &QPushButton::clicked, this, &LogViewerPages::HSAllSClick);
    connect(GoToDate, &QPushButton::clicked, this, &LogViewerPages::GoToDateClick);
    connect(Chart9Options, &QPushButton::clicked, this, &LogViewerPages::Chart9OptionsClick);
    // An edit that ends while the picker is hidden must not count as a choice of date.
    connect(DTP, &QDateEdit::editingFinished, this, [this] {
        if (DTP->isVisible())
            DTPCloseUp();
    });
    // The calendar exists only because the popup was switched on above; with it off,
    // calendarWidget() returns null. A click on a day counts as the choice at once, without
    // waiting for the edit to end.
    connect(DTP->calendarWidget(), &QCalendarWidget::clicked, this, [this] { DTPCloseUp(); });
    actionsGrid->addWidget(LoadAllS, 0, 0);
    actionsGrid->addWidget(ClearAllS, 1, 0);
    actionsGrid->addWidget(HSAllS, 2, 0);
    actionsGrid->addWidget(Chart9Options, 0, 1);
    actionsGrid->addWidget(GoToDate, 1, 1);
    actionsGrid->addWidget(DTP, 2, 1);

    PopupM = new QMenu(Chart9Options);
    PopupM->setObjectName(QStringLiteral("PopupM"));
    // Items 1 to 20 are the channels, 21 toggles all series, 22 toggles Y auto-scaling and 23 to
    // 29 choose a time span. PMClick decodes the same numbers, so the two must be changed
    // together.
    for (int item = 1; item <= 29; ++item) {
        QString text;
        if (item <= 20)
            text = QString::fromLatin1(channels[std::size_t(item - 1)].legendName);
        else if (item == 21)
            text = QString::fromLatin1(kShowAll);
        else if (item == 22)
            text = QStringLiteral("Y-Axis Auto ON");
        else
            text = QStringLiteral("X-axis Time Span - ") +
                   QString::fromLatin1(chartTimeSpans()[std::size_t(item - 18)].caption);
        QAction* action = PopupM->addAction(text);
        action->setObjectName(QStringLiteral("PM%1").arg(item));
        if (item <= 20) {
            action->setCheckable(true);
            // The state is taken at the time the menu is built.
            action->setEnabled(DataLogChannels[std::size_t(item)]);
        }
        // triggered is not sent by setChecked, so selectAxisSeries can clear the other ticks
        // without starting this handler for them.
        connect(action, &QAction::triggered, this, [this, item] { PMClick(item); });
        PM[std::size_t(item - 1)] = action;
        if (item == 20 || item == 22)
            PopupM->addSeparator();
    }

    // The chart with its controls in a column at its right; read-outs and the legend below.
    auto* controls = new QVBoxLayout;
    controls->addWidget(actions);
    controls->addWidget(spans);
    controls->addWidget(scaling);
    controls->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(Chart9, 1);
    top->addLayout(controls);
    // The cast is unchecked: another kind of layout on the page would make the calls below
    // undefined.
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(top, 1);
    layout->addWidget(readouts);
    layout->addWidget(legend);
    // Comes last because it touches all the SH buttons.
    setEnabledSeriesButtons();
}

// A row can be switched only if its channel is among the charted ones and is flagged in
// DataLogChannels. Rows above kChartedChannels stay disabled whatever their flag says. SHClick and
// HSAllSClick build on this.
void LogViewerPages::setEnabledSeriesButtons()
{
    for (int i = 1; i <= kDataChartChannels; ++i)
        SH[std::size_t(i - 1)]->setEnabled(i <= kChartedChannels && DataLogChannels[std::size_t(i)]);
}

// --- legend ----------------------------------------------------------------------------------------

QColor LogViewerPages::defaultColour(int channel) const
{
    // Channels marked systemFrame take the desktop's text colour, so they stay readable on a light
    // or dark theme; the others use their colour from the channel table.
    const DataChartChannel& c = dataChartChannels()[std::size_t(channel - 1)];
    return c.systemFrame ? QApplication::palette().color(QPalette::WindowText) : fromTColor(c.defaultColor);
}

// Colours the frame, number and name of the row. The swatch is left out, since its background is
// the series' own colour.
void LogViewerPages::setRowColour(int channel, bool shown)
{
    const auto k = std::size_t(channel - 1);
    const QColor colour = shown ? buttonFace() : kHiddenRow;
    for (QWidget* w :
         {static_cast<QWidget*>(PP[k]), static_cast<QWidget*>(SL[k]), static_cast<QWidget*>(SSL[k])})
        setBackground(w, colour);
}

// The swatch changes even if the channel has no series. For an existing one the pen is copied and
// changed, which keeps the line width chosen by SSLDblClick.
void LogViewerPages::setSeriesColour(int channel, const QColor& color)
{
    setBackground(CP[std::size_t(channel - 1)], color);
    if (QLineSeries* series = DataLogSeries[std::size_t(channel)]) {
        QPen pen = series->pen();
        pen.setColor(color);
        series->setPen(pen);
    }
}

void LogViewerPages::SHClick(int channel)
{
    // Menu item 20 and other callers can name a channel that is not logged; nothing may change for
    // it.
    if (channel < 1 || channel > kDataChartChannels || !DataLogChannels[std::size_t(channel)])
        return;
    QLineSeries* series = DataLogSeries[std::size_t(channel)];
    QPushButton* button = SH[std::size_t(channel - 1)];
    // The button's caption is the state: it names what the next click will do, so \"Show\" means
    // the series is hidden now. Callers that want a certain result set the caption first and then
    // call this.
    const bool show = button->text() == QLatin1String("Show");
    // With no series, the caption and the row colour still change, so the legend keeps the user's
    // choice.
    if (series != nullptr)
        series->setVisible(show);
    button->setText(show ? QStringLiteral("Hide") : QStringLiteral("Show"));
    setRowColour(channel, show);
    // redrawSeries empties hidden series, so one that becomes visible has no points until the next
    // redraw. Hiding needs none.
    if (show)
        scheduleRedraw();
}

// Brings the enabled rows to one state, whatever mix they were in. The button and menu item 21 get
// the opposite caption for the next click.
void LogViewerPages::HSAllSClick()
{
    const bool hideAll = HSAllS->text() == QLatin1String(kHideAll);
    HSAllS->setText(QString::fromLatin1(hideAll ? kShowAll : kHideAll));
    PM[20]->setText(HSAllS->text());
    for (int i = 1; i <= kChartedChannels; ++i) {
        QPushButton* button = SH[std::size_t(i - 1)];
        if (!button->isEnabled())
            continue;
        // Sets the caption that makes SHClick do the wanted thing: \"Hide\" hides a row even if it
        // was hidden already. The redraws asked for on the way are merged into one by
        // scheduleRedraw.
        button->setText(hideAll ? QStringLiteral("Hide") : QStringLiteral("Show"));
        SHClick(i);
    }
}

void LogViewerPages::CPDblClick(int channel)
{
    if (!DataLogChannels[std::size_t(channel)] || !chooseColor)
        return;
    // The dialog starts from the swatch's present colour; a cancelled one returns no colour and
    // leaves the channel as it is.
    const std::optional<QColor> chosen =
        chooseColor(CP[std::size_t(channel - 1)]->palette().color(QPalette::Window));
    if (chosen)
        setSeriesColour(channel, *chosen);
}

// Steps the line width through 1, 2 and 3 and then back to 1; a width still at 0 goes to 1 as
// well. The channel must be within 1 to 20, as the arrays are read before the check.
void LogViewerPages::SSLDblClick(int channel)
{
    QLineSeries* series = DataLogSeries[std::size_t(channel)];
    if (!DataLogChannels[std::size_t(channel)] || series == nullptr)
        return;
    int& width = LineWidth[std::size_t(channel)];
    width = width % 3 + 1;
    QPen pen = series->pen();
    pen.setWidth(width);
    series->setPen(pen);
    Panel_2->setText(QString::fromLatin1(dataChartChannels()[std::size_t(channel - 1)].legendName) +
                     QStringLiteral("  -  Line Width = ") + QString::number(width));
    Panel_2->show();
    // A second double-click within the second shows its note for a full second again.
    Timer_3->setEnabled(false);
    // Switching the timer off and on again restarts its interval.
    Timer_3->setEnabled(true);
}

// Does not hide its own panel: Timer_4Timer does so on its next tick, when it finds no wide line
// any more.
void LogViewerPages::ResetSLWClick()
{
    for (int i = 1; i <= kDataChartChannels; ++i) {
        QLineSeries* series = DataLogSeries[std::size_t(i)];
        if (series == nullptr)
            continue;
        LineWidth[std::size_t(i)] = 1;
        QPen pen = series->pen();
        pen.setWidth(1);
        series->setPen(pen);
    }
}

// The timer is switched off first, so the note is hidden once per showing and not again on later
// ticks.
void LogViewerPages::Timer_3Timer()
{
    Timer_3->setEnabled(false);
    Panel_2->hide();
}

// Looks at the widths afresh on each tick, so code that changes a width need not tell the panel.
// Channels without a series are passed over, as their stored width may still be 0.
void LogViewerPages::Timer_4Timer()
{
    bool wide = false;
    for (int i = 1; i <= kDataChartChannels; ++i)
        wide = wide || (DataLogSeries[std::size_t(i)] != nullptr && LineWidth[std::size_t(i)] != 1);
    Panel_3->setVisible(wide);
}

// Handles events of the watched legend, read-out and edit widgets. Returning true swallows the
// event; the cases that break out let the widget see it too.
bool LogViewerPages::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        for (int i = 1; i <= kDataChartChannels; ++i) {
            if (watched == CP[std::size_t(i - 1)]) {
                CPDblClick(i);
                return true;
            }
            if (watched == SSL[std::size_t(i - 1)]) {
                SSLDblClick(i);
                return true;
            }
        }
        break;
    case QEvent::MouseMove:
        // Moving off the controls onto one of these two frames puts the date picker away. They are
        // known by name because no member points to them.
        if (watched->objectName() == QLatin1String("Panel303") ||
            watched->objectName() == QLatin1String("Panel298"))
            DTP->hide();
        break;
    case QEvent::FocusIn:
        // The value on entry is noted before the user types. The event goes on, since the edit
        // needs it to show its caret.
        if (watched == SSMax)
            SSMaxEnter();
        else if (watched == SSMin)
            SSMinEnter();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // The edit is applied before the focus moves: applying rewrites both texts, and the focus
        // then makes SSMinEnter read the fresh minimum. The key is swallowed so that the line edit
        // does not act on it as well.
        if (watched == SSMax && (enter || key == Qt::Key_Down)) {
            SSMaxValueChanged();
            SSMin->setFocus();
            return true;
        }
        // The mirror of the case above: Enter or Up applies the minimum and goes back to the
        // maximum.
        if (watched == SSMin && (enter || key == Qt::Key_Up)) {
            SSMinValueChanged();
            SSMax->setFocus();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// --- axes ------------------------------------------------------------------------------------------

void LogViewerPages::setOrigin(double x)
{
    // Ties a log date-time to the milliseconds of the same local clock time. Both halves must be
    // set together, because msFromX and xFromMs measure their distance from this pair.
    const CivilDateTime c = civilFromLogDateTime(x);
    const QDateTime at(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, c.millisecond));
    m_originX = x;
    m_originMs = double(at.toMSecsSinceEpoch());
    m_originSet = true;
}

// A value half a day after the origin comes out 43,200,000 ms after m_originMs. xFromMs is the
// exact reverse, apart from rounding.
double LogViewerPages::msFromX(double x) const
{
    return m_originMs + (x - m_originX) * kMsPerDay;
}

double LogViewerPages::xFromMs(double ms) const
{
    return m_originX + (ms - m_originMs) / kMsPerDay;
}

// The bottom axis itself is the store of the window, so a zoom or a scroll needs no second copy
// here. ChartXMin and ChartXMax are separate: they hold what appendRemoteChartPoint puts back.
AxisWindow LogViewerPages::xWindow() const
{
    return {xFromMs(double(BottomAxis->min().toMSecsSinceEpoch())),
            xFromMs(double(BottomAxis->max().toMSecsSinceEpoch()))};
}

// Rounds to whole milliseconds, the finest step the axis holds, so a window read back may differ
// from the one set by a fraction of a millisecond.
void LogViewerPages::setXWindow(double min, double max)
{
    BottomAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(msFromX(min)))),
                         QDateTime::fromMSecsSinceEpoch(qint64(std::llround(msFromX(max)))));
}

// Mode 0 is not live, mode 1 is live while the indicator is green, and other modes count as live
// regardless of it. A missing indicator callback counts as not green.
bool LogViewerPages::remoteLive() const
{
    const bool green = m_pages.linkIndicatorGreen ? m_pages.linkIndicatorGreen() : false;
    return m_state.CommMode != 0 && !(m_state.CommMode == 1 && !green);
}

// Puts the window at the first record, one span wide. Without the layer series or any records the
// window stays as it is, though a new ChartTimeSpan is kept for later.
void LogViewerPages::resetXSpanFromLayerChannel()
{
    if (DataLogSeries[kLayerChannel] == nullptr || m_records.empty())
        return;
    const double first = m_records.x(0);
    setXWindow(first, first + ChartTimeSpan);
}

void LogViewerPages::XAxisTSClick(int item)
{
    if (item < 0 || item >= kChartTimeSpanChoices)
        return;
    // Needed for calls from the menu and from ResetXClick, where no radio button was clicked.
    XAxisTS[std::size_t(item)]->setChecked(true);
    ChartTimeSpan = chartTimeSpans()[std::size_t(item)].days;
    // While live, the axis is not touched here; the next point moves it in appendRemoteChartPoint.
    // Clearing ChartZoomed is what lets it do so after a zoom.
    if (remoteLive()) {
        ChartXMin = xWindow().max - ChartTimeSpan;
        ChartZoomed = false;
        return;
    }
    resetXSpanFromLayerChannel();
}

void LogViewerPages::ResetXClick()
{
    // The undo comes first; done later, it would put the old X window back over the one chosen
    // below.
    Chart9UndoZoom();
    if (m_state.CommMode == 0) {
        XAxisTSClick(kDefaultTimeSpanItem);
    } else {
        XAxisTSClick(kRemoteResetTimeSpanItem);
        // Makes the window follow the newest point again, which scrolling had switched off.
        ChartXAxisReset = 1;
    }
}

void LogViewerPages::Chart9Zoom()
{
    // While live, this keeps appendRemoteChartPoint from replacing the zoomed ranges when
    // ChartXAxisReset is 0.
    if (remoteLive())
        ChartZoomed = true;
    // A change of the scaling mode would overwrite the zoomed Y range, so the choice is locked
    // until the undo.
    ComboBox6->setEnabled(false);
    scheduleRedraw();
}

void LogViewerPages::Chart9UndoZoom()
{
    // A right click without a zoom finds nothing saved and goes straight on to the Y scale.
    // Clearing the saved pair lets the next zoom store its own starting view.
    if (m_beforeZoom) {
        setXWindow(m_beforeZoom->first.min, m_beforeZoom->first.max);
        LeftAxis->setRange(m_beforeZoom->second.min, m_beforeZoom->second.max);
        m_beforeZoom.reset();
    }
    // Applies the Y scale in force over the range just restored. With auto-scaling and no visible
    // data, the restored range is what remains.
    ComboBox6Change();
    ComboBox6->setEnabled(true);
}

void LogViewerPages::applyYScale()
{
    if (ChartYAxisAuto) {
        autoScaleY();
        return;
    }
    LeftAxis->setRange(ChartYMin, ChartYMax);
}

// The one place where the mode and the two edits become the Y scale. With auto off, the texts are
// read back; one that does not parse leaves its limit as it was. The menu caption names what the
// next click will do.
void LogViewerPages::ComboBox6Change()
{
    ChartYAxisAuto = ComboBox6->currentIndex() == 1;
    if (!ChartYAxisAuto) {
        double value = ChartYMax;
        if (parseNumber(SSMax->text().toStdString(), value))
            ChartYMax = value;
        value = ChartYMin;
        if (parseNumber(SSMin->text().toStdString(), value))
            ChartYMin = value;
    }
    PM[21]->setText(ChartYAxisAuto ? QStringLiteral("Y-Axis Auto OFF") : QStringLiteral("Y-Axis Auto ON"));
    applyYScale();
}

// Signals are blocked so that rewriting the texts is not taken for an edit by the user.
void LogViewerPages::showYEdits(bool scientific)
{
    const QSignalBlocker blockMax(SSMax);
    const QSignalBlocker blockMin(SSMin);
    SSMax->setText(QString::fromStdString(yScaleText(ChartYMax, scientific)));
    SSMin->setText(QString::fromStdString(yScaleText(ChartYMin, scientific)));
}

// Notes the value that SSMaxValueChanged falls back on and passes to changeYMax.
void LogViewerPages::SSMaxEnter()
{
    parseNumber(SSMax->text().toStdString(), ChartYMaxAtEntry);
}

void LogViewerPages::SSMinEnter()
{
    parseNumber(SSMin->text().toStdString(), ChartYMinAtEntry);
}

void LogViewerPages::SSMaxValueChanged()
{
    double value = ChartYMaxAtEntry;
    // Unreadable text counts as no change: the value from the time of entry is used again.
    if (!parseNumber(SSMax->text().toStdString(), value))
        value = ChartYMaxAtEntry;
    // The minimum comes from its edit, so a number standing there counts even if it has not been
    // applied.
    double min = ChartYMin;
    parseNumber(SSMin->text().toStdString(), min);
    const YScaleEdits edits = changeYMax({ChartYMax, min, false}, value, ChartYMaxAtEntry);
    ChartYMax = edits.max;
    ChartYMin = edits.min;
    // The texts must be rewritten before ComboBox6Change, which reads them back; with the old
    // texts still there it would undo the limits just set.
    showYEdits(edits.scientific);
    ComboBox6Change();
}

// Works as SSMaxValueChanged with the two ends exchanged, including the order of the last two
// calls.
void LogViewerPages::SSMinValueChanged()
{
    double value = ChartYMinAtEntry;
    if (!parseNumber(SSMin->text().toStdString(), value))
        value = ChartYMinAtEntry;
    double max = ChartYMax;
    parseNumber(SSMax->text().toStdString(), max);
    const YScaleEdits edits = changeYMin({max, ChartYMin, false}, value, ChartYMinAtEntry);
    ChartYMax = edits.max;
    ChartYMin = edits.min;
    showYEdits(edits.scientific);
    ComboBox6Change();
}

// Moves the window one step and stores the result. With ChartXAxisReset at 0 and no zoom,
// appendRemoteChartPoint puts this stored window back at each new point, so the view stays where
// the user left it.
void LogViewerPages::ScrlXClick(int direction)
{
    const AxisWindow moved = scrollAxis(xWindow(), direction);
    setXWindow(moved.min, moved.max);
    ChartXMin = moved.min;
    ChartXMax = moved.max;
    // The Y range is stored as well, since it is applied again together with the X window.
    ChartYMin = LeftAxis->min();
    ChartYMax = LeftAxis->max();
    ChartZoomed = false;
    ChartXAxisReset = 0;
}

// Scrolling along Y also stops the X window from following new points, so the present X window has
// to be stored too; otherwise the next point would bring back an older one.
void LogViewerPages::ScrlYClick(int direction)
{
    const AxisWindow moved = scrollAxis({LeftAxis->min(), LeftAxis->max()}, direction);
    LeftAxis->setRange(moved.min, moved.max);
    const AxisWindow x = xWindow();
    ChartXMin = x.min;
    ChartXMax = x.max;
    ChartYMin = moved.min;
    ChartYMax = moved.max;
    ChartZoomed = false;
    ChartXAxisReset = 0;
}

// --- popup menu ------------------------------------------------------------------------------------

void LogViewerPages::Chart9OptionsClick()
{
    PopupM->popup(Chart9Options->mapToGlobal(Chart9Options->rect().bottomRight()));
}

void LogViewerPages::selectAxisSeries(int item)
{
    // Kept counting from 0; Chart9MouseMove adds the 1 back.
    AxisSeriesIndex = item - 1;
    // Makes the checkable items act as a group in which one at most is ticked, while a second
    // click can still clear it.
    for (int k = 1; k <= kDataChartChannels; ++k)
        if (k != item)
            PM[std::size_t(k - 1)]->setChecked(false);
    // A triggered checkable action has toggled itself already.
    AxisSeriesChecked = PM[std::size_t(item - 1)]->isChecked();
    if (AxisSeriesChecked) {
        LeftAxis->setTitleText(QString::fromLatin1(dataChartChannels()[std::size_t(item - 1)].legendName));
        // Forces SHClick to show the series. If its caption were \"Hide\", picking a visible
        // series for the read-out would hide it.
        SH[std::size_t(item - 1)]->setText(QStringLiteral("Show"));
        SHClick(item);
    } else {
        // Clearing the tick takes the title away but leaves the series visible.
        LeftAxis->setTitleText(QStringLiteral(" "));
    }
}

void LogViewerPages::PMClick(int item)
{
    if (item >= 1 && item <= 20) {
        selectAxisSeries(item);
    } else if (item == 21) {
        HSAllSClick();
        // \"Show All Series\" on the button after the click means that all were just hidden, so
        // the series chosen for the read-out is dropped with them.
        if (HSAllS->text() == QLatin1String(kShowAll)) {
            for (int k = 0; k < 20; ++k)
                PM[std::size_t(k)]->setChecked(false);
            AxisSeriesChecked = false;
            LeftAxis->setTitleText(QStringLiteral(" "));
        }
    } else if (item == 22) {
        // The index change runs ComboBox6Change through its signal, which also renews the caption
        // of this menu item.
        ComboBox6->setCurrentIndex(ComboBox6->currentIndex() == 0 ? 1 : 0);
    } else if (item >= 23 && item <= 29) {
        // Items 23 to 29 stand for the time spans 5 to 11; the shorter list in the menu starts
        // there.
        XAxisTSClick(item - 18);
    }
}

// --- drawing ---------------------------------------------------------------------------------------

void LogViewerPages::scheduleRedraw()
{
    // Many requests within one handler give one redraw: the flag drops the repeats, and the zero
    // timer runs once control is back in the event loop. Showing all series at once therefore
    // draws them a single time.
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    QTimer::singleShot(0, this, [this] { redrawSeries(); });
}

void LogViewerPages::redrawSeries()
{
    // Cleared first, so a request made during the redraw is not lost but starts another one.
    m_redrawPending = false;
    if (Chart9 == nullptr)
        return;
    // A redraw leaves no cursor cross behind.
    Chart9->cross = QPoint(-1, -1);
    const AxisWindow window = xWindow();
    // Detail follows the plot's width in pixels, with a floor of 100 for a plot that has not been
    // laid out yet and has little or no width.
    const int columns = std::max(100, int(Chart9->chart()->plotArea().width()));
    std::vector<std::pair<double, double>> points;
    QList<QPointF> list;
    for (int i = 1; i <= kChartedChannels; ++i) {
        QLineSeries* series = DataLogSeries[std::size_t(i)];
        if (series == nullptr)
            continue;
        if (!series->isVisible()) {
            // Hidden series give their points back and are filled again by the redraw that SHClick
            // asks for when they are shown.
            if (series->count() > 0)
                series->clear();
            continue;
        }
        m_records.decimate(i, window.min, window.max, columns, points);
        list.clear();
        list.reserve(qsizetype(points.size()));
        for (const auto& [x, y] : points)
            list.append(QPointF(msFromX(x), y));
        // Exchanges the points in one go, so the chart is not updated for each of them.
        series->replace(list);
    }
    // Comes after the window was read and covers changes of the X window, where the highest and
    // lowest visible values may be different ones.
    if (ChartYAxisAuto)
        autoScaleY();
}

// Works on the records rather than the drawn points, so it can run before the series have been
// refilled. It needs the X window to be right, as values outside it do not count.
void LogViewerPages::autoScaleY()
{
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    const AxisWindow window = xWindow();
    for (int i = 1; i <= kChartedChannels; ++i) {
        QLineSeries* series = DataLogSeries[std::size_t(i)];
        if (series == nullptr || !series->isVisible())
            continue;
        const DataChartRecords::Range r = m_records.visibleRange(window.min, window.max);
        if (r.empty)
            continue;
        // The range's last index is included.
        for (std::size_t k = r.first; k <= r.last; ++k) {
            lo = std::min(lo, m_records.y(i, k));
            hi = std::max(hi, m_records.y(i, k));
        }
    }
    // With no visible data the limits are still infinite and in the wrong order, and the axis
    // keeps its range.
    if (!(lo <= hi))
        return;
    // A flat line would give a range of zero height; a constant 5 is drawn on an axis from 4 to 6.
    if (lo == hi) {
        lo -= 1.0;
        hi += 1.0;
    }
    LeftAxis->setRange(lo, hi);
}

// Titles the time axis with the date and run of the first visible record, taken from the data log
// view, where the record's index is used as the row. During a load the title is left alone.
void LogViewerPages::refreshChartDateTitle()
{
    if (m_loading)
        return;
    const DataChartRecords::Range r = m_records.visibleRange(xWindow().min, xWindow().max);
    const std::size_t n = m_records.size();
    const std::size_t rows = m_dataModel->itemCount();
    QString title;
    // The index must fit both the chart's records and the view's rows, which can differ in number.
    // Testing rows > 0 first keeps rows - 1 from wrapping round. Record 0 is left out, so a window
    // that starts there shows the date alone.
    if (DataLogSeries[kLayerChannel] != nullptr && !r.empty && r.first >= 1 && r.first <= n - 1 && rows > 0 &&
        r.first <= rows - 1) {
        const QString date =
            m_dataModel->data(m_dataModel->index(int(r.first), 2), Qt::DisplayRole).toString();
        const QString run =
            m_dataModel->data(m_dataModel->index(int(r.first), 23), Qt::DisplayRole).toString();
        if (!date.isEmpty())
            title = QStringLiteral("Date: ") + date + QStringLiteral("     Run#  ") + run;
    }
    // Also reached when the row has no date text; the date then comes from the window's left end.
    if (title.isEmpty())
        title = QStringLiteral("Date: ") + QString::fromStdString(logDateText(xWindow().min));
    BottomAxis->setTitleText(title);
}

void LogViewerPages::appendRemoteChartPoint(const RemoteChartPoint& point)
{
    DataChartRecords::Values values{};
    std::copy(point.channels.begin(), point.channels.end(), values.begin());
    // The first point becomes the origin, so the conversions work with small distances from the
    // data.
    if (m_records.empty())
        setOrigin(point.x);
    m_records.append(point.x, values);
    // The oldest record goes after the new one is in, so the chart is never empty between the two
    // steps.
    if (point.dropOldest)
        m_records.dropOldest();
    m_remoteRunLabel = point.runLabel;
    // The run label is shown only while the layer channel is not 0.
    const QString layerLabel = point.channels[kLayerChannel - 1] != 0.0
                                   ? QStringLiteral("  ") + QString::fromStdString(point.runLabel)
                                   : QString();
    // Follow mode: the window's right end moves with the newest point. Auto-scaling here still
    // sees the previous window; the redraw scheduled below scales again over the new one.
    if (ChartXAxisReset == 1) {
        if (ChartYAxisAuto)
            autoScaleY();
        else
            LeftAxis->setRange(ChartYMin, ChartYMax);
        // The shift of 0.000001 day, about 0.09 s, puts the newest point just inside the right
        // edge while the width stays ChartTimeSpan.
        setXWindow(point.x - ChartTimeSpan + 0.000001, point.x + 0.000001);
        BottomAxis->setTitleText(QStringLiteral("Date: ") + QString::fromStdString(logDateText(point.x)) +
                                 layerLabel);
    } else if (!ChartZoomed) {
        if (ChartYAxisAuto)
            autoScaleY();
        else
            LeftAxis->setRange(ChartYMin, ChartYMax);
        setXWindow(ChartXMin, ChartXMax);
        BottomAxis->setTitleText(QStringLiteral("Date: ") + QString::fromStdString(logDateText(ChartXMin)) +
                                 layerLabel);
    }
    // The value labels follow the axis maximum: whole numbers from 10,000, scientific up to 0.01,
    // else three decimals.
    const double top = LeftAxis->max();
    LeftAxis->setLabelFormat(top >= 10'000.0 ? QStringLiteral("%.0f")
                             : top <= 0.01   ? QStringLiteral("%.1e")
                                             : QStringLiteral("%.3f"));
    // Asked for explicitly, because a window that did not move sends no rangeChanged although a
    // point was added.
    scheduleRedraw();
}

void LogViewerPages::showChartDataSize(const std::string& text)
{
    S_Size->setText(QString::fromStdString(text));
}

// --- cursor read-out -------------------------------------------------------------------------------

void LogViewerPages::Timer21Timer()
{
    // Lets one more mouse move through. Chart9MouseMove takes the permission back, so the read-out
    // is worked out at most once per tick however fast the mouse moves.
    Chart9MoveReady = true;
}

void LogViewerPages::Chart9MouseMove(QPoint position)
{
    if (!Chart9MoveReady)
        return;
    Chart9MoveReady = false;
    // The old cross goes first, since several of the paths below return without drawing a new one.
    if (Chart9->cross.x() >= 0) {
        Chart9->cross = QPoint(-1, -1);
        Chart9->viewport()->update();
    }
    QLineSeries* layers = DataLogSeries[kLayerChannel];
    if (layers == nullptr || m_records.empty())
        return;
    QChart* chart = Chart9->chart();
    const QPointF scene = Chart9->mapToScene(position);
    const QRectF plot = chart->plotArea();
    if (!plot.contains(scene)) {
        Xvalue->setText(QStringLiteral(" "));
        YSvalue->setText(QStringLiteral(" "));
        Lvalue->setText(QStringLiteral(" "));
        return;
    }
    const AxisWindow xw = xWindow();
    // Straight proportion between the plot's edges: a quarter of the way across a one-hour window
    // is 15 minutes after its start.
    const double t = xw.min + (scene.x() - plot.left()) / plot.width() * (xw.max - xw.min);
    const double v =
        LeftAxis->max() - (scene.y() - plot.top()) / plot.height() * (LeftAxis->max() - LeftAxis->min());
    Xvalue->setText(QString::fromStdString(logTimeText(t)));
    const DataChartRecords::Range visible = m_records.visibleRange(xw.min, xw.max);
    // Back to the channel number from the index kept by selectAxisSeries.
    const int s = AxisSeriesIndex + 1;
    const bool chosen =
        AxisSeriesChecked && s >= 1 && s <= kChartedChannels && DataLogSeries[std::size_t(s)] != nullptr;
    // Without a chosen series the read-out is the height of the mouse on the Y axis, and no cross
    // is drawn.
    if (!chosen) {
        YSvalue->setText(QString::fromStdString(cursorValueText(v)));
    } else {
        const CursorIndex at = interpolateCursorIndex(m_records, visible, t);
        switch (at.kind) {
        case CursorIndex::AtOrOutsideEnds:
            // The value is blanked, but the layer read-out below still runs, unlike in the next
            // two cases.
            YSvalue->setText(QStringLiteral(" "));
            break;
        case CursorIndex::Degenerate:
            YSvalue->setText(QStringLiteral(" "));
            return;
        case CursorIndex::OutsideVisible:
            // Leaves the Y value and the layer showing what they did before; the time has already
            // been renewed.
            return;
        case CursorIndex::Inside: {
            const double y = m_records.y(s, at.index);
            YSvalue->setText(QString::fromStdString(cursorValueText(y)));
            // A cross on or beyond the edge of the plot is not drawn, while the value is still
            // shown as text.
            if (t > xw.min && t < xw.max && y > LeftAxis->min() && y < LeftAxis->max()) {
                // The reverse of the value formula above: on an axis of 0 to 100 over 200 pixels,
                // a value of 75 lies 50 pixels below the top.
                const double py =
                    plot.top() + (LeftAxis->max() - y) / (LeftAxis->max() - LeftAxis->min()) * plot.height();
                // The vertical line follows the mouse but the horizontal one sits at the series'
                // value, so the cross rides on the curve.
                Chart9->cross = QPoint(position.x(), Chart9->mapFromScene(QPointF(scene.x(), py)).y());
                Chart9->viewport()->update();
            }
            break;
        }
        }
    }
    // Worked out again here because the layer is shown whether or not a series is chosen.
    const CursorIndex layer = interpolateCursorIndex(m_records, visible, t);
    switch (layer.kind) {
    case CursorIndex::Inside:
        Lvalue->setText(QString::fromStdString(cursorLayerText(m_records.y(kLayerChannel, layer.index))));
        break;
    // Keeps the layer shown last.
    case CursorIndex::OutsideVisible:
        break;
    default:
        Lvalue->setText(QStringLiteral(" "));
        break;
    }
}

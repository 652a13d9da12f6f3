/*
 * Builds the read-outs and tabs of the optical page and keeps them and three charts in step with
 * the layer. The labels are registered in one map by name, and texts arrive as name and text pairs
 * that showPanels routes to them. At a layer's set-up the chart methods reset the axes or load the
 * reference trace; show() then adds each tick's points and adjusts the axes, bars and warning. The
 * charts' series are addressed by position, so their order within each chart matters.
 */
#include "monitor/process/OpticalLayerView.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QTabWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// Gives the first axis on that side, or null when there is none or it is not a value axis. setAxis
// accepts the null, so callers pass the result on unchecked.
QValueAxis* axisAt(QChartView* view, Qt::Alignment side)
{
    for (QAbstractAxis* axis : view->chart()->axes())
        if (axis->alignment() == side)
            return qobject_cast<QValueAxis*>(axis);
    return nullptr;
}

void setAxis(QValueAxis* axis, double minimum, double maximum, double increment)
{
    if (axis == nullptr)
        return;
    // An empty or reversed range cannot be drawn, so it is widened by 1 at each end: 40 to 40
    // becomes 39 to 41 in steps of 0.5.
    if (!(maximum > minimum)) {
        minimum -= 1.0;
        maximum += 1.0;
        increment = 0.5;
    }
    axis->setRange(minimum, maximum);
    // The axis takes a number of ticks, not a step, so the increment is turned into intervals: 0
    // to 2.5 by 0.5 gives 5 intervals and 6 ticks. The ticks divide the range evenly, so 0 to 2.7
    // by 0.5 also gives 5 intervals, each 0.54 wide. An increment of zero or less gives 10
    // intervals, and the limits keep between 2 and 51 ticks whatever the input.
    const double ticks = increment > 0.0 ? std::round((maximum - minimum) / increment) : 10.0;
    axis->setTickCount(static_cast<int>(std::clamp(ticks, 1.0, 50.0)) + 1);
}

// A chart title keeps its runs of blanks (the chart draws titles as rich text).
QString titleText(const std::string& text)
{
    QString title = QString::fromStdString(text);
    title.replace(QLatin1Char(' '), QChar(0x00A0));
    return title;
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(90);
    return label;
}

} // namespace

// The widgets created here are children of the page or of its tabs, so Qt deletes them with the
// page; the pointers kept in this object are valid only as long as the page lives. A label's key
// in m_panels is also its object name, and renaming one cuts it off from the texts sent under that
// name.
OpticalLayerView::OpticalLayerView(QWidget* opticalPage, QTabWidget* pageControl1, QChartView* chart3,
                                   QChartView* chart4, QChartView* chart5)
    : m_page(opticalPage), m_pages(pageControl1), m_chart3(chart3), m_chart4(chart4), m_chart5(chart5)
{
    // The read-outs of the layer's signal, each caption over its value so that the row fits the
    // page's width.
    auto* readouts = new QGridLayout;
    readouts->setVerticalSpacing(1);
    const std::pair<const char*, const char*> strip[] = {
        {"SignalS", "Start [%]"}, {"Panel110", "Lambda [nm]"},  {"Panel111", "Signal [%]"},
        {"NoOfCy", "Cycles"},     {"RelatTarg", "Rel. Target"}, {"Relat", "Relative"},
        {"LastMin", "Last Min"},  {"LastMax", "Last Max"},      {"LTPDT", "Last TP"}};
    // Runs on past the loop: the nine captioned read-outs take columns 0 to 8, the slope bar
    // column 9 and the slope text column 10.
    int column = 0;
    for (const auto& [name, caption] : strip) {
        readouts->addWidget(new QLabel(QString::fromLatin1(caption), opticalPage), 0, column, Qt::AlignCenter);
        QLabel* label = valueLabel(opticalPage, name);
        // Narrower than the 90 that valueLabel sets, because nine of these stand side by side.
        label->setMinimumWidth(74);
        readouts->addWidget(label, 1, column++);
        m_panels[name] = label;
    }
    FDPB = new QProgressBar(opticalPage);
    FDPB->setObjectName(QStringLiteral("FDPB"));
    FDPB->setRange(0, 1000);
    FDPB->setValue(0);
    FDPB->setTextVisible(false);
    readouts->addWidget(FDPB, 1, column);
    // Only the bar's column stretches, so it takes up the width that the labels leave.
    readouts->setColumnStretch(column++, 1);
    QLabel* slope = valueLabel(opticalPage, "FFDeriv");
    slope->setMinimumWidth(150);
    readouts->addWidget(slope, 1, column);
    m_panels["FFDeriv"] = slope;

    // The stability fit's read-outs: window size, the short fit's R2 and the signal change rate.
    auto* fitRow = new QHBoxLayout;
    fitRow->addWidget(new QLabel(QStringLiteral("Number of Polynomial Data Points"), opticalPage));
    for (const char* name : {"PolyDP", "FFormula"}) {
        QLabel* label = valueLabel(opticalPage, name);
        fitRow->addWidget(label);
        m_panels[name] = label;
    }
    Fit_R2 = new QProgressBar(opticalPage);
    Fit_R2->setObjectName(QStringLiteral("Fit_R2"));
    // The bar covers only the top of the scale so that small differences near a perfect fit can be
    // seen: 950 fills half of it.
    Fit_R2->setRange(900, 1000);
    Fit_R2->setValue(900);
    Fit_R2->setTextVisible(false);
    fitRow->addWidget(Fit_R2, 1);
    QLabel* rate = valueLabel(opticalPage, "C5_lbl");
    rate->setMinimumWidth(170);
    fitRow->addWidget(rate);
    m_panels["C5_lbl"] = rate;

    // The layer's warnings (a fit window too small, a start signal far from the prediction),
    // wrapped so that each is read whole; hidden while there is none.
    QLabel* warning = valueLabel(opticalPage, "OMWarning");
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
    // show() makes it visible again when a warning text arrives.
    warning->setVisible(false);
    m_panels["OMWarning"] = warning;

    // The Layer and Chip tabs.
    PageControl6 = new QTabWidget(opticalPage);
    PageControl6->setObjectName(QStringLiteral("PageControl6"));
    // Adds one tab with a bold heading and a form of caption and value rows. The heading label and
    // the values are entered in m_panels, so showPanels can fill them by name.
    const auto addTab = [&](const char* title, const char* heading,
                            std::initializer_list<std::pair<const char*, const char*>> rows) {
        auto* tab = new QWidget(PageControl6);
        auto* form = new QFormLayout(tab);
        form->setVerticalSpacing(2);
        QLabel* head = valueLabel(tab, heading);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        form->addRow(head);
        m_panels[heading] = head;
        for (const auto& [name, caption] : rows) {
            QLabel* value = valueLabel(tab, name);
            m_panels[name] = value;
            // This row's caption changes at run time, so it gets a label of its own, registered as
            // Panel157; the other captions are fixed text. The name is made a std::string because
            // comparing two char pointers would compare addresses.
            if (std::string(name) == "Panel173") {
                auto* label = new QLabel(QString::fromLatin1(caption), tab);
                label->setObjectName(QStringLiteral("Panel157"));
                m_panels["Panel157"] = label;
                form->addRow(label, value);
            } else {
                form->addRow(QString::fromLatin1(caption), value);
            }
        }
        PageControl6->addTab(tab, QString::fromLatin1(title));
    };
    addTab("Layer", "Panel170",
           {{"Panel172", "Position in Run Sheet"},
            {"Panel173", "Position on Monitor Chip "},
            {"Panel174", "Deposition Source"},
            {"Panel175", "Design Thickness [nm]"},
            {"Panel176", "Crystal Thickness [nm]"},
            {"Panel177", "Optical Chip Thickness [nm]"},
            {"Panel178", "Monitoring Wavelength [nm]"},
            {"Panel179", "Number of Quarter Waves"},
            {"Panel184", "Number of Cycles"},
            {"Panel180", "Signal at Deposition Start [%]"},
            {"Panel182", "Signal at Deposition End [%]"},
            {"Panel186", "Last Minimum [%]"},
            {"Panel187", "Last Maximum [%]"},
            {"Panel189", "Relative [%]"},
            {"Panel191", "Termination Method"},
            {"Panel211", "Refractive Index"}});
    addTab("Chip", "Panel200",
           {{"Panel202", "Position in Stack"},
            {"Panel203", "Material"},
            {"Panel204", "Fabrication"},
            {"Panel205", "Measurement Mode"},
            {"Panel206", "Refractive Index"},
            {"Panel207", "Extinction Coefficient"}});

    // The tabs stand beside the charts, the read-outs under them.
    if (auto* page = qobject_cast<QBoxLayout*>(opticalPage->layout())) {
        // The charts are expected as a grid in the page's first place. The tabs then fill a third
        // column over both rows, with widths shared 2 : 2 : 1; without such a grid they go into
        // the page itself.
        auto* charts = page->count() > 0 ? qobject_cast<QGridLayout*>(page->itemAt(0)->layout()) : nullptr;
        if (charts != nullptr) {
            charts->addWidget(PageControl6, 0, 2, 2, 1);
            charts->setColumnStretch(0, 2);
            charts->setColumnStretch(1, 2);
            charts->setColumnStretch(2, 1);
        } else {
            page->insertWidget(1, PageControl6);
        }
        // The insert positions build on one another: read-outs at 1, fit row at 2, warning at 3,
        // all below the charts at 0. Tabs inserted at 1 just before are pushed down beneath these
        // three.
        page->insertLayout(1, readouts);
        page->insertLayout(2, fitRow);
        page->insertWidget(3, warning);
    }
}

QLabel* OpticalLayerView::panel(const std::string& name) const
{
    // Uses find and not the index operator, which would add a null entry for an unknown name and
    // could not be used in a const method.
    const auto it = m_panels.find(name);
    if (it != m_panels.end())
        return it->second;
    // Read-outs of the page's other parts (PolyET beside the extrapolation factor).
    return m_page != nullptr ? m_page->findChild<QLabel*>(QString::fromStdString(name)) : nullptr;
}

void OpticalLayerView::resetFitDisplay()
{
    Fit_R2->setValue(900);
    showPanels({{"FFormula", " "}, {"FFDeriv", " "}});
}

// Applies one tick's update. The optional parts change only what they carry, so an absent axis,
// title, bar or colour leaves the display as it was. The order matters for the signal chart:
// points already drawn are rescaled before new ones are appended.
void OpticalLayerView::show(const OpticalPageUpdate& u)
{
    QChart* signal = m_chart3->chart();
    const QList<QAbstractSeries*> s3 = signal->series();
    auto xy = [](const QList<QAbstractSeries*>& list, int i) {
        // value() gives null for a position past the end, so a chart with fewer series is skipped
        // instead of read out of bounds.
        return qobject_cast<QXYSeries*>(list.value(i));
    };
    // A factor of 1.0 means that the time scale is unchanged. Otherwise each drawn point moves
    // along the time axis, so a factor of 0.5 takes x from 4 to 2. The new points appended further
    // down are not scaled and must already be in the new scale.
    if (u.rescaleTime != 1.0)
        for (QAbstractSeries* series : s3)
            if (auto* x = qobject_cast<QXYSeries*>(series)) {
                QList<QPointF> points = x->points();
                for (QPointF& p : points)
                    p.setX(p.x() * u.rescaleTime);
                // Replacing the points in one call avoids a change signal for each point.
                x->replace(points);
            }
    if (u.signalAxis)
        setAxis(axisAt(m_chart3, Qt::AlignLeft), u.signalAxis->minimum, u.signalAxis->maximum,
                u.signalAxis->increment);
    if (u.timeAxis)
        if (QValueAxis* bottom = axisAt(m_chart3, Qt::AlignBottom)) {
            setAxis(bottom, 0.0, u.timeAxis->maximum, u.timeAxis->increment);
            bottom->setTitleText(QString::fromStdString(u.timeAxis->title));
        }
    // These points are appended to what is drawn, so an update must carry only the new ones;
    // repeated points would be drawn twice. The numbers are the series' positions in the signal
    // chart.
    const std::pair<int, const OpticalPageUpdate::Points*> drawn[] = {
        {0, &u.samples}, {1, &u.signalLine}, {2, &u.marks}};
    for (const auto& [index, points] : drawn)
        if (QXYSeries* series = xy(s3, index))
            for (const auto& [x, y] : *points)
                series->append(x, y);
    // The extrapolated signal is drawn in black whatever colour the chart gave the series.
    if (QXYSeries* line = xy(s3, 1); line != nullptr && line->color() != Qt::black)
        line->setColor(Qt::black);

    // The marker is a position in the reference trace, not a time or thickness. Replacing the
    // marker's points keeps it a single dot that moves along the trace. A position at or past the
    // end, as with an empty trace, leaves the dot where it was.
    if (u.referenceMarker) {
        const QList<QAbstractSeries*> s4 = m_chart4->chart()->series();
        QXYSeries* trace = xy(s4, 0);
        QXYSeries* marker = xy(s4, 1);
        if (trace != nullptr && marker != nullptr && *u.referenceMarker < trace->count())
            marker->replace(QList<QPointF>{trace->at(*u.referenceMarker)});
    }

    // Unlike the signal chart, the curve and its window are sent whole each time and replace the
    // previous ones.
    if (u.curveFit) {
        const QList<QAbstractSeries*> s5 = m_chart5->chart()->series();
        const std::pair<int, const OpticalPageUpdate::Points*> fit[] = {{0, &u.curvePoints},
                                                                        {1, &u.windowPoints}};
        for (const auto& [index, points] : fit)
            if (QXYSeries* series = xy(s5, index)) {
                QList<QPointF> list;
                list.reserve(static_cast<qsizetype>(points->size()));
                for (const auto& [x, y] : *points)
                    list.append(QPointF(x, y));
                series->replace(list);
            }
        setAxis(axisAt(m_chart5, Qt::AlignLeft), u.fitSignalAxis.minimum, u.fitSignalAxis.maximum,
                u.fitSignalAxis.increment);
        if (QValueAxis* bottom = axisAt(m_chart5, Qt::AlignBottom)) {
            setAxis(bottom, u.fitTimeAxis.minimum, u.fitTimeAxis.maximum, u.fitTimeAxis.increment);
            // Two decimals while a fit is shown; resetCurveFitAxes goes back to one.
            bottom->setLabelFormat(QStringLiteral("%.2f"));
        }
    }

    if (u.referenceTitle)
        if (QValueAxis* bottom = axisAt(m_chart4, Qt::AlignBottom))
            bottom->setTitleText(QString::fromStdString(*u.referenceTitle));
    showPanels(u.texts);
    // Visibility changes only when the update mentions the warning: a text of blanks hides the
    // label, and an update without the entry leaves it as it is.
    if (const auto warning = u.texts.find("OMWarning"); warning != u.texts.end())
        if (QLabel* label = panel("OMWarning"))
            label->setVisible(!QString::fromStdString(warning->second).trimmed().isEmpty());
    if (u.slopeColour)
        if (QLabel* slope = panel("FFDeriv")) {
            // The colour holds red in its lowest byte, then green, then blue, the reverse of the
            // usual RGB number: 0x0000FF gives QColor(255, 0, 0), which is red.
            const unsigned c = *u.slopeColour;
            QPalette palette = slope->palette();
            palette.setColor(QPalette::WindowText,
                             QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
            slope->setPalette(palette);
        }
    // QProgressBar ignores a value outside its range, so such a value leaves the bar at its last
    // position. The same holds for the R2 bar below.
    if (u.slopeBar)
        FDPB->setValue(*u.slopeBar);
    if (u.r2Bar)
        Fit_R2->setValue(*u.r2Bar);
}

void OpticalLayerView::clearOpticalSeries()
{
    // Removes the points but keeps the series and their axes, since the other methods find the
    // series by position.
    for (QChartView* view : {m_chart3, m_chart4, m_chart5})
        for (QAbstractSeries* series : view->chart()->series())
            if (auto* xy = qobject_cast<QXYSeries*>(series))
                xy->clear();
}

void OpticalLayerView::showPanels(const std::map<std::string, std::string>& texts)
{
    // Names without a label are passed over, and labels that are not named keep their text.
    for (const auto& [name, text] : texts)
        if (QLabel* label = panel(name))
            label->setText(QString::fromStdString(text));
}

void OpticalLayerView::resetTurningPointBar()
{
    FDPB->setValue(0);
}

void OpticalLayerView::showReferenceChart(const ReferenceChart& c)
{
    QChart* chart = m_chart4->chart();
    // Must come before the new ranges are set: undoing a zoom afterwards would bring back the
    // ranges from before it.
    chart->zoomReset();
    chart->setTitle(titleText(c.title) + QStringLiteral("\n "));
    QValueAxis* left = axisAt(m_chart4, Qt::AlignLeft);
    QValueAxis* top = axisAt(m_chart4, Qt::AlignTop);
    QValueAxis* bottom = axisAt(m_chart4, Qt::AlignBottom);
    setAxis(top, 0.0, c.topMaxMinutes, c.topIncrement);
    if (top != nullptr)
        top->setLabelFormat(QStringLiteral("%.1f"));
    // Five equal steps whatever the thickness: 250 nm gives ticks every 50 nm. A thickness of 0
    // falls back to setAxis's widened range, -1 to 1.
    setAxis(bottom, 0.0, c.thicknessNm, c.thicknessNm / 5.0);
    if (bottom != nullptr) {
        bottom->setTitleText(QString::fromStdString(c.bottomTitle));
        bottom->setLabelFormat(QStringLiteral("%.1f"));
    }

    // The trace runs along the thickness axis; the signal axis takes its range.
    auto* line = qobject_cast<QLineSeries*>(chart->series().value(0));
    if (line != nullptr) {
        // The points' x values are thicknesses, so the trace is tied to the bottom and left axes
        // only. The top axis remains a separate time scale with its own range; were the trace
        // attached to it as well, the two horizontal ranges would conflict.
        for (QAbstractAxis* axis : line->attachedAxes())
            line->detachAxis(axis);
        if (bottom != nullptr)
            line->attachAxis(bottom);
        if (left != nullptr)
            line->attachAxis(left);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(c.points.size()));
        for (const auto& [x, y] : c.points)
            points.append(QPointF(x, y));
        line->replace(points);
        // Same byte order as the slope colour in show(), with red lowest.
        line->setColor(
            QColor(int(c.colour & 0xFF), int((c.colour >> 8) & 0xFF), int((c.colour >> 16) & 0xFF)));
    }
    if (!c.points.empty()) {
        // The signal axis spans exactly the trace's lowest to highest value: a trace from 80 to 95
        // with an increment of 5 gets ticks at 80, 85, 90 and 95. A constant trace at 92 is shown
        // from 91 to 93. Starting from the first point needs a non-empty list, hence the check
        // above; without points the axis shows 0 to 100.
        double lo = c.points.front().second, hi = lo;
        for (const auto& p : c.points) {
            lo = std::min(lo, p.second);
            hi = std::max(hi, p.second);
        }
        setAxis(left, lo, hi, c.leftIncrement);
        if (left != nullptr)
            left->setLabelFormat(QStringLiteral("%.1f"));
    } else {
        setAxis(left, 0.0, 100.0, 10.0);
    }
    m_chart4->setEnabled(true);
}

// Puts the signal and Graph charts on default scales for use without a reference trace. Only axes
// and titles change; drawn points stay until clearOpticalSeries removes them.
void OpticalLayerView::showPlainCharts()
{
    if (QValueAxis* bottom = axisAt(m_chart3, Qt::AlignBottom)) {
        bottom->setTitleText(QStringLiteral("Time [min]"));
        setAxis(bottom, 0.0, 2.5, 0.5);
    }
    setAxis(axisAt(m_chart3, Qt::AlignLeft), 0.0, 100.0, 10.0);

    QChart* chart = m_chart4->chart();
    chart->setTitle(titleText("Signal [%]               Time [min]") + QStringLiteral("\n "));
    setAxis(axisAt(m_chart4, Qt::AlignLeft), 0.0, 100.0, 10.0);
    setAxis(axisAt(m_chart4, Qt::AlignTop), 0.0, 2.5, 0.5);
    if (QValueAxis* bottom = axisAt(m_chart4, Qt::AlignBottom)) {
        setAxis(bottom, 0.0, 100.0, 20.0);
        bottom->setTitleText(QStringLiteral("Thickness [nm]"));
        bottom->setGridLineVisible(false);
        bottom->setLabelFormat(QStringLiteral("%.0f"));
    }
    m_chart4->update();
    // Brings the Layer tab forward only while the second page of the outer tabs is showing;
    // otherwise the tab last chosen is kept.
    if (m_pages != nullptr && m_pages->currentIndex() == 1)
        PageControl6->setCurrentIndex(0);
}

// Touches the axes only; the fitted curve's points are left alone. The next update with a curve
// fit sets its own ranges again.
void OpticalLayerView::resetCurveFitAxes()
{
    setAxis(axisAt(m_chart5, Qt::AlignLeft), 0.0, 100.0, 10.0);
    if (QValueAxis* bottom = axisAt(m_chart5, Qt::AlignBottom)) {
        setAxis(bottom, 0.0, 2.5, 0.5);
        bottom->setLabelFormat(QStringLiteral("%.1f"));
    }
}

void OpticalLayerView::showRunState(const std::string& text)
{
    // The label is supplied from outside and starts as null; until it is set, the run state is
    // dropped.
    if (stateLabel != nullptr)
        stateLabel->setText(QString::fromStdString(text));
}

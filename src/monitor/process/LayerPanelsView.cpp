/*
 * Shows the values of three sources and their rate trends, and passes calls for other control
 * names on to the manual source panel. The constructor builds the labels, files them by name in
 * m_labels and shares nine of them with the loop view, so two writers reach the same widgets. Text
 * and heading calls look in m_labels first and fall back to the manual panel, while selector,
 * button and gas flow calls go straight to it. The chart methods work on the three chart views
 * given at construction.
 */
#include "monitor/process/LayerPanelsView.h"

#include "monitor/process/ManualSourcePanel.h"
#include "monitor/process/MonitorLoopView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>

#include <cmath>

namespace {

QLabel* valuePanel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(60);
    return label;
}

// A label does not normally fill its background, so auto-fill has to be on for the Window colour
// to show.
void paint(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace

LayerPanelsView::LayerPanelsView(QWidget* processPage, ManualSourcePanel& manual,
                                 std::array<QChartView*, 3> rateCharts, MonitorLoopView& loopView)
    : m_manual(manual), m_charts(rateCharts)
{
    auto* box = new QGroupBox(QStringLiteral("Sources"), processPage);
    box->setObjectName(QStringLiteral("SourcePanels"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    const char* const rows[] = {"Rate [A/s]", "Power [%]", "Crucible"};
    for (int r = 0; r < 3; ++r)
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r]), box), r + 1, 0);
    const char* const axes[] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        const std::string a = axes[k];
        QLabel* heading = valuePanel(("Source_" + a).c_str(), box);
        heading->setText(QString::fromStdString("Source " + a));
        m_labels["Source_" + a] = heading;
        grid->addWidget(heading, 0, 1 + k);
        int row = 1;
        // The order must match the row captions above: rate, power and crucible go to grid rows 1,
        // 2 and 3.
        for (const std::string& name : {"Rate_" + a, "Power_" + a, "Crucible_" + a}) {
            QLabel* l = valuePanel(name.c_str(), box);
            m_labels[name] = l;
            grid->addWidget(l, row++, 1 + k);
        }
    }
    auto* strip = new QHBoxLayout;
    strip->addWidget(box);
    strip->addStretch(1);
    // Goes in as the second item and moves down what stood there. A page without a box layout gets
    // no strip.
    if (auto* layout = qobject_cast<QBoxLayout*>(processPage->layout()))
        layout->insertLayout(1, strip);

    // Must follow the loop that creates the labels, since indexing the map with an absent name
    // would insert a null pointer. The three headings are not shared and stay with showHeading().
    for (const char* name :
         {"Rate_X", "Rate_Y", "Rate_Z", "Power_X", "Power_Y", "Power_Z", "Crucible_X", "Crucible_Y", "Crucible_Z"})
        loopView.adoptLabel(name, m_labels[name]);

    // The chart views must already sit in a parent widget, because the parent is used without a
    // check.
    for (QChartView* view : m_charts) {
        // The rate charts share the crystal page's free height, so their axis labels fit.
        if (auto* layout = qobject_cast<QBoxLayout*>(view->parentWidget()->layout()))
            layout->setStretchFactor(view, 2);
        QFont font = view->chart()->titleFont();
        font.setPointSize(10);
        font.setBold(true);
        view->chart()->setTitleFont(font);
    }
}

// The view's own labels take precedence; other names are looked up among the manual panel's
// displays.
QLabel* LayerPanelsView::label(const std::string& name) const
{
    const auto it = m_labels.find(name);
    return it != m_labels.end() ? it->second : m_manual.display(name);
}

QSpinBox* LayerPanelsView::selector(const std::string& name) const
{
    return m_manual.upDown(name);
}

QPushButton* LayerPanelsView::button(const std::string& name) const
{
    return m_manual.button(name);
}




// Follows the same precedence as label(), but leaves the writing to the manual panel for names not
// held here.
void LayerPanelsView::showText(const std::string& control, const std::string& text)
{
    if (const auto it = m_labels.find(control); it != m_labels.end())
        it->second->setText(QString::fromStdString(text));
    else
        m_manual.showText(control, text);
}

void LayerPanelsView::showHeading(const std::string& control, const std::string& text, bool active)
{
    QLabel* l = label(control);
    if (l == nullptr)
        return;
    l->setText(QString::fromStdString(text));
    // The inactive look is an explicit colour from the application palette, which replaces the
    // green of an earlier active call.
    paint(l,
          active ? QColor(0, 255, 0) : QApplication::palette().color(QPalette::Inactive, QPalette::Window));
}

// Each field is optional, and an empty one leaves that property alone. The maximum goes first
// because a QSpinBox clamps its value to its range: when the limit rises from 4 to 8, position 6
// would end as 4 if it were set before the limit.
void LayerPanelsView::updateSelector(const std::string& control, const Selector& change)
{
    if (change.maximum)
        m_manual.setMaximum(control, *change.maximum);
    if (change.position)
        m_manual.setPosition(control, *change.position);
    if (change.enabled)
        m_manual.setEnabled(control, *change.enabled);
}

void LayerPanelsView::setEnabled(const std::string& control, bool enabled)
{
    m_manual.setEnabled(control, enabled);
}

void LayerPanelsView::showGasFlow(const std::string& text, bool off)
{
    m_manual.showText("GasFlow", text);
    m_manual.setColor("GasFlow", off ? ManualPanelColor::Red : ManualPanelColor::InactiveCaption);
}

void LayerPanelsView::showRateChartTitle(int chart, const std::string& title)
{
    // Charts are numbered 6 to 8 here and map to slots 0 to 2; other numbers are ignored.
    if (chart < 6 || chart > 8)
        return;
    m_charts[std::size_t(chart - 6)]->chart()->setTitle(QString::fromStdString(title));
}

// Here chart is the array index itself, 0 to 2, unlike the 6 to 8 of showRateChartTitle(), and the
// caller must keep it in range.
void LayerPanelsView::showRateTrend(int chart, const Points& points, const Axis& axis)
{
    QChartView* view = m_charts[std::size_t(chart)];
    view->setEnabled(true);
    QChart* c = view->chart();
    // value(0) yields null for a chart without series, and the cast yields null for a series of
    // another type; both end the update here.
    auto* line = qobject_cast<QLineSeries*>(c->series().value(0));
    if (line == nullptr)
        return;
    line->setColor(QColor(255, 0, 0));
    QList<QPointF> list;
    list.reserve(qsizetype(points.size()));
    for (const auto& [x, y] : points)
        list.append(QPointF(x, y));
    // Swaps the whole point list in one step, so the chart is notified once and not for each
    // point.
    line->replace(list);
    for (QAbstractAxis* a : line->attachedAxes()) {
        auto* value = qobject_cast<QValueAxis*>(a);
        if (value == nullptr)
            continue;
        if (a->orientation() == Qt::Vertical) {
            value->setRange(axis.minimum, axis.maximum);
            // Ticks include both ends: a range of 0 to 10 with increment 2.5 gives 4 steps and 5
            // ticks. Rounding absorbs floating-point error in the quotient, and an increment of
            // zero or less falls back to 6 ticks.
            value->setTickCount(axis.increment > 0
                                    ? int(std::lround((axis.maximum - axis.minimum) / axis.increment)) + 1
                                    : 6);
            value->setLabelFormat(QStringLiteral("%.2f"));
        } else if (value->min() != -60.0) {
            // The horizontal axis is fixed at -60 to 0, with 7 ticks 10 apart. A minimum already
            // at -60 marks it as set up, so later updates skip this.
            value->setRange(-60.0, 0.0);
            value->setTickCount(7);
            value->setLabelFormat(QStringLiteral("%.0f"));
        }
    }
}

void LayerPanelsView::showCurrentLayer(int row)
{
    // Rows count from 1 here. The callback is tested first because calling an empty std::function
    // throws.
    if (markProcessRow && row >= 1)
        markProcessRow(row);
}

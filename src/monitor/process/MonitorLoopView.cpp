/*
 * Builds the run panel on the crystal page and writes the monitoring loop's values into it. The
 * constructor registers its read-outs in a map by window name, and text writes look a name up
 * there first, then among the other panels' labels, and skip it if neither has it. The process
 * page's crystal chart is handed over separately; until then its points and axis settings are
 * ignored. Chart points are stored in the time axis's current unit, so new points and a change of
 * unit both depend on the same minutes-per-unit value.
 */
#include "monitor/process/MonitorLoopView.h"

#include "monitor/process/TwoPartBar.h"
#include "ui/LedIndicator.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QLineSeries>
#include <QChart>
#include <QChartView>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {

// The window name also becomes the object name, so the label can be found through Qt as well as
// through the map.
QLabel* valuePanel(const std::string& name, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(QString::fromStdString(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(80);
    return label;
}

} // namespace

MonitorLoopView::MonitorLoopView(QWidget* crystalPage, QLabel* stateLabel) : m_state(stateLabel)
{
    auto* box = new QGroupBox(QStringLiteral("Run"), crystalPage);
    box->setObjectName(QStringLiteral("MonitorLoopPanel"));
    // Two halves, the run's times and progress beside the crystals and plant read-outs where the
    // width holds both, so that the page fits a 1280 x 1024 screen; one below the other if not.
    auto* times = new QWidget(box);
    auto* plant = new QWidget(box);
    // Both halves get the same margins and spacing, so their rows have the same look side by side.
    const auto compactGrid = [](QWidget* part) {
        auto* grid = new QGridLayout(part);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(3);
        return grid;
    };
    QGridLayout* grid = compactGrid(times);
    int row = 0;
    // Caption, over `captionColumns` columns, then the panels of one row.
    const auto addRow = [&](const QString& caption, std::initializer_list<const char*> names,
                            int captionColumns = 1) {
        // `grid` and `row` are captured by reference. Once they are pointed at the plant half
        // further down, the same lambda fills that half, and its labels get the right parent from
        // here.
        QWidget* part = grid->parentWidget();
        grid->addWidget(new QLabel(caption, part), row, 0, 1, captionColumns);
        int col = captionColumns;
        for (const char* name : names) {
            QLabel* label = valuePanel(name, part);
            m_labels[name] = label;
            grid->addWidget(label, row, col++);
        }
        ++row;
    };
    addRow(QStringLiteral("Date / Time"), {"Panel138"});
    addRow(QStringLiteral("Process Time"), {"JvGHP1"});
    auto* heading = new QLabel(QStringLiteral("           State Time"), times);
    heading->setObjectName(QStringLiteral("AVLabel165"));
    // The heading is registered like a read-out, so showText can change its wording too.
    m_labels["AVLabel165"] = heading;
    grid->addWidget(heading, row, 0);
    QLabel* stateTime = valuePanel("JvGHP4", times);
    m_labels["JvGHP4"] = stateTime;
    grid->addWidget(stateTime, row++, 1);
    addRow(QStringLiteral("Layer Time"), {"JvGHP5"});
    addRow(QStringLiteral("Rate [A/s] / Thick [kA] / Power [%]"), {"Panel35", "Panel36", "Panel37"});
    addRow(QStringLiteral("Rate / Thick / Complete [%]"), {"Panel106", "Panel107", "Panel109"});
    JvXPPB1 = new QProgressBar(times);
    JvXPPB1->setObjectName(QStringLiteral("JvXPPB1"));
    // showProgress clamps to this same range.
    JvXPPB1->setRange(0, 1000);
    JvXPPB1->setValue(0);
    JvXPPB1->setTextVisible(false);
    grid->addWidget(JvXPPB1, row++, 0, 1, 4);
    // The empty row after the last one takes any spare height, which keeps the rows above it
    // packed at the top.
    grid->setRowStretch(row, 1);

    // From here addRow works on the plant half, starting again at its first row.
    grid = compactGrid(plant);
    row = 0;
    for (int k = 1; k <= 4; ++k) {
        auto* led = new LedIndicator(plant);
        led->setObjectName(QStringLiteral("JvLED%1").arg(k));
        JvLED[static_cast<std::size_t>(k - 1)] = led;
        grid->addWidget(new QLabel(QStringLiteral("Crystal %1").arg(k), plant), row, 0);
        grid->addWidget(led, row, 1);
        // Crystal k owns three labels: k for the frequency, 4 + k for the position and 8 + k for
        // the life. Crystal 2 thus has Label2, Label6 and Label10. showCrystal builds the same
        // names, so the two must change together.
        const std::string f = "Label" + std::to_string(k), life = "Label" + std::to_string(8 + k);
        m_labels[f] = valuePanel(f, plant);
        m_labels[life] = valuePanel(life, plant);
        m_labels[f]->setText(QStringLiteral("0000000"));
        m_labels[life]->setText(QStringLiteral("00.0"));
        grid->addWidget(m_labels[f], row, 2);
        grid->addWidget(m_labels[life], row, 3);
        // The head's position and its number of positions ("2-6"); "0-0" until the controller
        // holds the computer's sensor configuration.
        const std::string position = "Label" + std::to_string(4 + k);
        m_labels[position] = valuePanel(position, plant);
        m_labels[position]->setText(QStringLiteral("0-0"));
        m_labels[position]->setEnabled(false);
        grid->addWidget(m_labels[position], row++, 4);
    }
    // The plant rows' three panels line up with the crystals' three, past the lamp.
    addRow(QStringLiteral("Pressure [Torr] / Gas Flow [sccm]"), {"Pressure", "Gas1F", "Gas2F"}, 2);
    addRow(QStringLiteral("Gauge [Volt] / Gas 1-2 Control [Volt]"), {"CP", "MFC1C", "MFC2C"}, 2);
    addRow(QStringLiteral("Source 1-3 Control [Volt]"), {"S1C", "S2C", "S3C"}, 2);
    addRow(QStringLiteral("Source 4-6 Control [Volt]"), {"S4C", "S5C", "S6C"}, 2);

    auto* halves = new TwoPartBar(box);
    halves->setInnerMargins({});
    halves->setParts(times, plant);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 2, 4, 2);
    boxLayout->addWidget(halves);
    if (crystalPage->layout() != nullptr)
        crystalPage->layout()->addWidget(box);
}

QLabel* MonitorLoopView::label(const std::string& name) const
{
    const auto it = m_labels.find(name);
    return it == m_labels.end() ? nullptr : it->second;
}

void MonitorLoopView::showClock(std::chrono::system_clock::time_point now)
{
    // The clock's time since the epoch is cut to whole milliseconds, which QDateTime then turns
    // into local time.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
    const QLocale locale;
    showText("Panel138", (locale.toString(time.date(), QLocale::ShortFormat) + QStringLiteral("     ") +
                          locale.toString(time.time(), QLocale::LongFormat))
                             .toStdString());
}

QLabel* MonitorLoopView::anyLabel(const std::string& name) const
{
    // This view's own labels come first. `otherLabel` may be empty, and calling an empty
    // std::function would throw, so it is tested before use.
    QLabel* l = label(name);
    return l == nullptr && otherLabel ? otherLabel(name) : l;
}

void MonitorLoopView::showText(const std::string& control, const std::string& text)
{
    // The state panel belongs to the top bar and is not in the map, so its name is caught before
    // the look-up.
    if (control == "JvGHP3") {
        if (m_state != nullptr)
            m_state->setText(QString::fromStdString(text));
        return;
    }
    if (QLabel* l = anyLabel(control))
        l->setText(QString::fromStdString(text));
}

void MonitorLoopView::showRunPanelsLive()
{
    for (QLabel* l : {label("JvGHP1"), m_state})
        if (l != nullptr) {
            // A label does not normally paint its own background; without this the green palette
            // colour would not show.
            l->setAutoFillBackground(true);
            QPalette palette = l->palette();
            palette.setColor(QPalette::Window, QColor(0, 255, 0));
            l->setPalette(palette);
        }
}

void MonitorLoopView::showProgress(int position)
{
    // QProgressBar ignores a value outside its range, so an unclamped 1200 would leave the bar
    // where it was instead of full.
    JvXPPB1->setValue(std::clamp(position, 0, 1000));
}

void MonitorLoopView::showCrystal(int k, bool lit, const std::string& frequency, const std::string& life,
                                  bool enabled)
{
    // `k` runs from 1 to 4 while the lamps are indexed from 0. The labels are used without a null
    // check because the constructor registers them for these four crystals.
    JvLED[static_cast<std::size_t>(k - 1)]->setOn(lit);
    for (auto [name, text] : {std::pair{"Label" + std::to_string(k), frequency},
                              std::pair{"Label" + std::to_string(8 + k), life}}) {
        QLabel* l = label(name);
        l->setText(QString::fromStdString(text));
        l->setEnabled(enabled);
    }
}



void MonitorLoopView::setCrystalChart(QChartView* chart)
{
    // Lines are matched by name, so their order in the chart does not matter. A line that is not
    // found stays null and is skipped by the methods that use it.
    for (QAbstractSeries* series : chart->chart()->series())
        for (int i = 1; i <= 4; ++i)
            if (series->name() == QStringLiteral("DMChart2Lines%1").arg(i))
                m_chartLines[std::size_t(i - 1)] = qobject_cast<QLineSeries*>(series);
    // With several horizontal axes the last one is kept; an axis that is not a QValueAxis gives
    // null, which turns setCrystalChartAxis off.
    for (QAbstractAxis* axis : chart->chart()->axes(Qt::Horizontal))
        m_chartTime = qobject_cast<QValueAxis*>(axis);
    // Rate, rate deviation, power and thickness.
    const QColor colors[] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255), QColor(0, 0, 0)};
    for (std::size_t i = 0; i < m_chartLines.size(); ++i)
        if (m_chartLines[i] != nullptr)
            m_chartLines[i]->setColor(colors[i]);
}

void MonitorLoopView::addCrystalChartPoints(double minutes, const std::array<double, 4>& values)
{
    // Time arrives in minutes and is stored in the axis's unit: 90 minutes is added at 90 while
    // the axis counts minutes and at 1.5 once it counts hours.
    for (std::size_t i = 0; i < m_chartLines.size(); ++i)
        if (m_chartLines[i] != nullptr)
            m_chartLines[i]->append(minutes / m_minutesPerUnit, values[i]);
}

void MonitorLoopView::setCrystalChartAxis(const TimeAxisScale& axis)
{
    // Without an axis the unit must not change either, or later points would no longer match those
    // already drawn.
    if (m_chartTime == nullptr)
        return;
    // Points are kept in the axis's unit: a switch to hours rescales those already drawn.
    if (axis.minutesPerUnit != m_minutesPerUnit) {
        // Going from minutes to hours gives 1 / 60, which moves a point at 90 to 1.5.
        const double factor = m_minutesPerUnit / axis.minutesPerUnit;
        for (QLineSeries* line : m_chartLines) {
            if (line == nullptr)
                continue;
            QList<QPointF> points = line->points();
            for (QPointF& p : points)
                p.setX(p.x() * factor);
            line->replace(points);
        }
        // Updated only after the lines are rescaled, since the factor needs the old unit.
        m_minutesPerUnit = axis.minutesPerUnit;
    }
    // Range, tick count and title are each written only when they differ, so an unchanged axis is
    // left alone.
    if (m_chartTime->max() != axis.maximum)
        m_chartTime->setRange(0.0, axis.maximum);
    // One tick more than there are intervals: a maximum of 60 with an increment of 10 gives 7.
    // Rounding absorbs a quotient such as 2.9999999, which truncation would turn into one interval
    // too few.
    const int ticks = int(std::lround(axis.maximum / axis.increment)) + 1;
    if (m_chartTime->tickCount() != ticks)
        m_chartTime->setTickCount(ticks);
    const QString title = QString::fromStdString(axis.title);
    if (m_chartTime->titleText() != title)
        m_chartTime->setTitleText(title);
}

#include "monitor/process/LayerPanelsView.h"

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

QSpinBox* upDown(const char* name, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(1, 1);
    spin->setEnabled(false);
    return spin;
}

void paint(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace

LayerPanelsView::LayerPanelsView(QWidget* processPage, QWidget* manualPanel,
                                 std::array<QChartView*, 3> rateCharts, MonitorLoopView& loopView)
    : m_charts(rateCharts)
{
    auto* box = new QGroupBox(QStringLiteral("Sources"), processPage);
    box->setObjectName(QStringLiteral("SourcePanels"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    const char* const rows[] = {"Rate [A/s]", "Power [%]", "Crucible", "Crucible Set", "Sweep"};
    for (int r = 0; r < 5; ++r)
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r]), box), r + 1, 0);
    const char* const axes[] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        const std::string a = axes[k];
        const int col = 1 + 2 * k;
        QLabel* heading = valuePanel(("Source_" + a).c_str(), box);
        heading->setText(QString::fromStdString("Source " + a));
        m_labels["Source_" + a] = heading;
        grid->addWidget(heading, 0, col, 1, 2);
        int row = 1;
        for (const std::string name :
             {"Rate_" + a, "Power_" + a, "Crucible_" + a, "Cruc_" + a, "Sweep_" + a}) {
            QLabel* l = valuePanel(name.c_str(), box);
            m_labels[name] = l;
            grid->addWidget(l, row, col);
            ++row;
        }
        for (auto [name, r] : {std::pair{"S" + a + "_Cruc", 4}, std::pair{"S" + a + "_Sweep", 5}}) {
            QSpinBox* spin = upDown(name.c_str(), box);
            m_selectors[name] = spin;
            grid->addWidget(spin, r, col + 1);
        }
    }
    grid->addWidget(new QLabel(QStringLiteral("IAD Pattern"), box), 6, 0);
    m_labels["IADptn"] = valuePanel("IADptn", box);
    m_labels["IADptn"]->setText(QStringLiteral("1"));
    grid->addWidget(m_labels["IADptn"], 6, 1);
    m_selectors["IAD_Ptn"] = upDown("IAD_Ptn", box);
    m_selectors["IAD_Ptn"]->setRange(1, 64);
    grid->addWidget(m_selectors["IAD_Ptn"], 6, 2);

    // The manual panel: the layer's material, crucible, sweep and gas with their buttons.
    auto* manual = new QGridLayout(manualPanel);
    manual->setContentsMargins(4, 4, 4, 4);
    manual->addWidget(new QLabel(QStringLiteral("Material"), manualPanel), 0, 0);
    m_labels["MaterialN"] = valuePanel("MaterialN", manualPanel);
    m_labels["MaterialN"]->setText(QString());
    manual->addWidget(m_labels["MaterialN"], 0, 1, 1, 2);
    const char* const captions[] = {"Power", "Refresh", "Crucible", "Gas", "Shutter"};
    for (int i = 0; i < 5; ++i) {
        const std::string name = "XPB" + std::to_string(11 + i);
        auto* b = new QPushButton(QString::fromLatin1(captions[i]), manualPanel);
        b->setObjectName(QString::fromStdString(name));
        b->setEnabled(false);
        m_buttons[name] = b;
        manual->addWidget(b, 1 + i, 0);
    }
    m_labels["Crucible"] = valuePanel("Crucible", manualPanel);
    m_selectors["UD1"] = upDown("UD1", manualPanel);
    manual->addWidget(m_labels["Crucible"], 3, 1);
    manual->addWidget(m_selectors["UD1"], 3, 2);
    m_labels["GasFlow"] = valuePanel("GasFlow", manualPanel);
    manual->addWidget(m_labels["GasFlow"], 4, 1);
    m_labels["Sweep"] = valuePanel("Sweep", manualPanel);
    m_selectors["UD2"] = upDown("UD2", manualPanel);
    manual->addWidget(new QLabel(QStringLiteral("Sweep"), manualPanel), 6, 0);
    manual->addWidget(m_labels["Sweep"], 6, 1);
    manual->addWidget(m_selectors["UD2"], 6, 2);

    auto* strip = new QHBoxLayout;
    strip->addWidget(box);
    strip->addWidget(manualPanel);
    strip->addStretch(1);
    if (auto* layout = qobject_cast<QBoxLayout*>(processPage->layout()))
        layout->insertLayout(1, strip);

    for (const char* name : {"Rate_X", "Rate_Y", "Rate_Z", "Power_X", "Power_Y", "Power_Z", "Crucible_X",
                             "Crucible_Y", "Crucible_Z", "Cruc_X", "Crucible"})
        loopView.adoptLabel(name, m_labels[name]);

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

QLabel* LayerPanelsView::label(const std::string& name) const
{
    const auto it = m_labels.find(name);
    return it == m_labels.end() ? nullptr : it->second;
}

QSpinBox* LayerPanelsView::selector(const std::string& name) const
{
    const auto it = m_selectors.find(name);
    return it == m_selectors.end() ? nullptr : it->second;
}

QPushButton* LayerPanelsView::button(const std::string& name) const
{
    const auto it = m_buttons.find(name);
    return it == m_buttons.end() ? nullptr : it->second;
}

int LayerPanelsView::crucibleChoice(int source) const
{
    return crucibleChoiceOf && source >= 1 && source <= 6 ? crucibleChoiceOf(source) : 0;
}

int LayerPanelsView::sweepSelection(int source) const
{
    return source >= 1 && source <= 6 ? sourceSweepSel[std::size_t(source - 1)] : 1;
}

std::string LayerPanelsView::manualMaterial() const
{
    return manualMaterialText ? manualMaterialText() : std::string();
}

void LayerPanelsView::showText(const std::string& control, const std::string& text)
{
    if (QLabel* l = label(control))
        l->setText(QString::fromStdString(text));
}

void LayerPanelsView::showHeading(const std::string& control, const std::string& text, bool active)
{
    QLabel* l = label(control);
    if (l == nullptr)
        return;
    l->setText(QString::fromStdString(text));
    paint(l,
          active ? QColor(0, 255, 0) : QApplication::palette().color(QPalette::Inactive, QPalette::Window));
}

void LayerPanelsView::updateSelector(const std::string& control, const Selector& change)
{
    QSpinBox* spin = selector(control);
    if (spin == nullptr)
        return;
    if (change.maximum)
        spin->setRange(std::min(0, *change.maximum), *change.maximum);
    if (change.position) {
        if (*change.position < spin->minimum())
            spin->setMinimum(*change.position);
        spin->setValue(*change.position);
    }
    if (change.enabled)
        spin->setEnabled(*change.enabled);
}

void LayerPanelsView::setEnabled(const std::string& control, bool enabled)
{
    if (QPushButton* b = button(control))
        b->setEnabled(enabled);
    else if (QSpinBox* spin = selector(control))
        spin->setEnabled(enabled);
}

void LayerPanelsView::showGasFlow(const std::string& text, bool off)
{
    QLabel* l = m_labels["GasFlow"];
    l->setText(QString::fromStdString(text));
    paint(l, off ? QColor(255, 0, 0) : QApplication::palette().color(QPalette::Inactive, QPalette::Window));
}

void LayerPanelsView::showRateChartTitle(int chart, const std::string& title)
{
    if (chart < 6 || chart > 8)
        return;
    m_charts[std::size_t(chart - 6)]->chart()->setTitle(QString::fromStdString(title));
}

void LayerPanelsView::showRateTrend(int chart, const Points& points, const Axis& axis)
{
    QChartView* view = m_charts[std::size_t(chart)];
    view->setEnabled(true);
    QChart* c = view->chart();
    auto* line = qobject_cast<QLineSeries*>(c->series().value(0));
    if (line == nullptr)
        return;
    line->setColor(QColor(255, 0, 0));
    QList<QPointF> list;
    list.reserve(qsizetype(points.size()));
    for (const auto& [x, y] : points)
        list.append(QPointF(x, y));
    line->replace(list);
    for (QAbstractAxis* a : line->attachedAxes()) {
        auto* value = qobject_cast<QValueAxis*>(a);
        if (value == nullptr)
            continue;
        if (a->orientation() == Qt::Vertical) {
            value->setRange(axis.minimum, axis.maximum);
            value->setTickCount(axis.increment > 0
                                    ? int(std::lround((axis.maximum - axis.minimum) / axis.increment)) + 1
                                    : 6);
            value->setLabelFormat(QStringLiteral("%.2f"));
        } else if (value->min() != -60.0) {
            value->setRange(-60.0, 0.0);
            value->setTickCount(7);
            value->setLabelFormat(QStringLiteral("%.0f"));
        }
    }
}

void LayerPanelsView::showCurrentLayer(int row)
{
    if (markProcessRow && row >= 1)
        markProcessRow(row);
}

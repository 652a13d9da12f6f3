#include "monitor/process/LayerTrendView.h"

#include "ui/MessageHelper.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

#include <cmath>

namespace {

QValueAxis* axisAt(QChartView* view, Qt::Alignment side)
{
    for (QAbstractAxis* axis : view->chart()->axes())
        if (axis->alignment() == side)
            return qobject_cast<QValueAxis*>(axis);
    return nullptr;
}

// An axis from minimum to maximum in six steps; an empty range keeps the axis as it was.
void scale(QValueAxis* axis, double minimum, double maximum, const char* format)
{
    if (axis == nullptr || !(maximum > minimum))
        return;
    axis->setRange(minimum, maximum);
    axis->setTickCount(7);
    axis->setLabelFormat(QString::fromLatin1(format));
}

// Titles are drawn as rich text: non-breaking blanks keep their spacing.
QString titleLine(const QString& line)
{
    QString text = line.toHtmlEscaped();
    text.replace(QLatin1Char(' '), QChar(0x00A0));
    return text;
}

// A line broken at its blanks into lines no wider than `room`; a run of blanks stays together.
QStringList wrapped(const QString& line, const QFontMetricsF& metrics, qreal room)
{
    QStringList lines;
    QString current;
    for (const QString& word : line.split(QLatin1Char(' '))) {
        const QString longer = current.isNull() ? word : current + QLatin1Char(' ') + word;
        if (!current.trimmed().isEmpty() && !word.isEmpty() && metrics.horizontalAdvance(longer) > room) {
            lines << current.trimmed();
            current = word;
        } else {
            current = longer;
        }
    }
    lines << current.trimmed();
    return lines;
}

// The title's lines, each wrapped to the chart's width as it is drawn: a chart elides a title
// wider than itself. A chart not laid out yet takes its title as it is given.
QString setTitle(QChartView* view, const QStringList& lines)
{
    QChart* chart = view->chart();
    QFont font = chart->titleFont();
    font.setPointSize(12);
    chart->setTitleFont(font);
    const QFontMetricsF metrics(font);
    // The title's room is the chart's width less its margins and its frame: a tenth spared.
    const qreal room = 0.9 * (chart->size().width() - chart->margins().left() - chart->margins().right());
    QStringList shown;
    for (const QString& line : lines)
        for (const QString& part : room > 0.0 ? wrapped(line, metrics, room) : QStringList{line})
            shown << titleLine(part);
    const QString text = shown.join(QStringLiteral("<br>"));
    if (chart->title() != text)
        chart->setTitle(text);
    return text;
}


QLabel* panelLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(80);
    return label;
}

} // namespace

LayerTrendView::LayerTrendView(const Controls& controls) : m_controls(controls)
{
    QWidget* page = controls.processPage;
    JvGHP7 = panelLabel(page, "JvGHP7");
    auto* strip = new QHBoxLayout;
    strip->addWidget(new QLabel(QStringLiteral("Material"), page));
    strip->addWidget(JvGHP7);
    strip->addStretch(1);
    if (auto* layout = qobject_cast<QBoxLayout*>(page->layout()))
        layout->insertLayout(1, strip);
    // A title is fitted again to the chart as it is drawn.
    for (QChartView* view : {controls.chart2, controls.chart3})
        if (view != nullptr)
            QObject::connect(view->chart(), &QGraphicsWidget::geometryChanged, view,
                             [this, view] { fitTitle(view); });
}


void LayerTrendView::clearCrystalTrend()
{
    for (QAbstractSeries* series : m_controls.chart2->chart()->series())
        for (int i = 1; i <= 4; ++i)
            if (series->name() == QStringLiteral("DMChart2Lines%1").arg(i))
                if (auto* line = qobject_cast<QLineSeries*>(series))
                    line->clear();
}

void LayerTrendView::showStartSignal(const std::string& caption)
{
    if (m_controls.startSignal != nullptr)
        m_controls.startSignal->setText(QString::fromStdString(caption));
}

void LayerTrendView::showLayerMaterial(const std::string& material)
{
    JvGHP7->setText(QString::fromStdString(material));
}

void LayerTrendView::showLayerTitle(const std::string& title)
{
    m_layerTitle = title;
    for (QChartView* view : {m_controls.chart2, m_controls.chart3})
        showTitle(view, {QString::fromStdString(title)});
}

void LayerTrendView::scaleCrystalTrend(double rate, double thicknessTarget)
{
    QValueAxis* left = axisAt(m_controls.chart2, Qt::AlignLeft);
    if (rateAxis)
        scale(left, 0.0, 2.0 * rate, "%.1f");
    if (rateDeviationAxis)
        scale(left, -rate, rate, "%.1f");
    if (thicknessAxis) {
        QValueAxis* right = axisAt(m_controls.chart2, Qt::AlignRight);
        scale(right, 0.0, thicknessTarget, "%.3f");
        if (right != nullptr)
            right->show();
    }
    if (QValueAxis* bottom = axisAt(m_controls.chart2, Qt::AlignBottom)) {
        bottom->setRange(0.0, 2.5);
        bottom->setTickCount(6);
        bottom->setTitleText(QStringLiteral("Time [min]"));
    }
}

void LayerTrendView::scalePowerAxis(double top)
{
    if (!powerAxis)
        return;
    QValueAxis* right = axisAt(m_controls.chart2, Qt::AlignRight);
    scale(right, 0.0, top, "%.1f");
    if (right != nullptr)
        right->show();
}

void LayerTrendView::showProcessEndTitle(const std::string& title, bool onOpticalChart)
{
    // The charts still show the last layer's curves: its title stays under the process end's.
    QStringList lines{QString::fromStdString(title)};
    if (!m_layerTitle.empty())
        lines << QString::fromStdString(m_layerTitle);
    showTitle(m_controls.chart2, lines);
    if (onOpticalChart)
        showTitle(m_controls.chart3, lines);
}

void LayerTrendView::showTitle(QChartView* view, const QStringList& lines)
{
    m_titles[view] = {lines, setTitle(view, lines)};
}

void LayerTrendView::fitTitle(QChartView* view)
{
    // Only a title this view set is fitted again: another may have titled the chart since.
    const auto at = m_titles.find(view);
    if (at != m_titles.end() && view->chart()->title() == at->second.shown)
        at->second.shown = setTitle(view, at->second.lines);
}

void LayerTrendView::showRunEnded()
{
    if (m_controls.showRunButtons)
        m_controls.showRunButtons();
}

void LayerTrendView::showOMTestEnded()
{
    if (m_controls.omTestEnded)
        m_controls.omTestEnded();
}

void LayerTrendView::showLayerRefused(const std::string& message)
{
    m_controls.showRunButtons();
    showError(QString::fromStdString(message), m_controls.messageParent);
}

#include "monitor/process/LayerTrendView.h"

#include "ui/MessageHelper.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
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

void setTitle(QChartView* view, const std::string& title)
{
    QChart* chart = view->chart();
    QFont font = chart->titleFont();
    font.setPointSize(12);
    chart->setTitleFont(font);
    // Titles are drawn as rich text: non-breaking blanks keep their spacing.
    QString text = QString::fromStdString(title);
    text.replace(QLatin1Char(' '), QChar(0x00A0));
    chart->setTitle(text);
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
    setTitle(m_controls.chart2, title);
    setTitle(m_controls.chart3, title);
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
    setTitle(m_controls.chart2, title);
    if (onOpticalChart)
        setTitle(m_controls.chart3, title);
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

#include "ui/ChartZoom.h"

#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

double roundTickStep(double range, double desiredIncrement)
{
    double raw = std::max(std::abs(range) / 10.0, desiredIncrement);
    if (!std::isfinite(raw) || raw <= 0.0)
        raw = 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= raw * (1.0 - 1e-9))
            return m * power;
    return 10.0 * power;
}

double nextRoundStep(double step)
{
    return roundTickStep(10.0 * step * (1.0 + 1e-6), 0.0);
}

double fittingTickStep(double minimum, double maximum, double step, double length, double labelPadding,
                       const std::function<double(double)>& labelWidth)
{
    if (!(step > 0.0) || !(length > 0.0) || !(maximum > minimum))
        return step;
    // A bounded search: each round step is at least twice the one before.
    for (int i = 0; i < 40; ++i) {
        const double first = std::ceil(minimum / step - 1e-9) * step;
        const int ticks = static_cast<int>(std::floor((maximum - first) / step + 1e-9)) + 1;
        const double room = length / std::max(ticks, 1) - 2.0 * labelPadding;
        const double last = first + (ticks - 1) * step;
        if (ticks <= 1 || std::max(labelWidth(first), labelWidth(last)) <= room)
            return step;
        step = nextRoundStep(step);
    }
    return step;
}

namespace {

// The label padding of the chart's axes, with a pixel to spare for rounding.
constexpr double kLabelPadding = 6.0;
// Above and below a label of a vertical axis the chart leaves about a pixel; half a pixel spare.
constexpr double kVerticalLabelPadding = 1.5;

} // namespace

void applyRoundTicks(QValueAxis& axis, double desiredIncrement, const QChart* chart)
{
    double step = roundTickStep(axis.max() - axis.min(), desiredIncrement);
    if (chart != nullptr && (axis.alignment() & (Qt::AlignLeft | Qt::AlignRight))) {
        // Each label needs a line of the plot area's height, or the chart shows it as "...".
        const double lineHeight = QFontMetricsF(axis.labelsFont()).height();
        step = fittingTickStep(axis.min(), axis.max(), step, chart->plotArea().height(), kVerticalLabelPadding,
                               [lineHeight](double) { return lineHeight; });
    } else if (chart != nullptr && (axis.alignment() & (Qt::AlignBottom | Qt::AlignTop))) {
        const QFontMetricsF metrics(axis.labelsFont());
        const QByteArray format = axis.labelFormat().toLatin1();
        step = fittingTickStep(axis.min(), axis.max(), step, chart->plotArea().width(), kLabelPadding,
                               [&](double value) {
                                   const QString text = format.isEmpty() ? QString::number(value)
                                                                         : QString::asprintf(format.constData(), value);
                                   return metrics.horizontalAdvance(text);
                               });
    }
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(std::ceil(axis.min() / step - 1e-9) * step);
    axis.setTickInterval(step);
}

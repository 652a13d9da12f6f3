#include "ui/ChartZoom.h"

#include <QtCharts/QValueAxis>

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

void applyRoundTicks(QValueAxis& axis, double desiredIncrement)
{
    const double step = roundTickStep(axis.max() - axis.min(), desiredIncrement);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(std::ceil(axis.min() / step - 1e-9) * step);
    axis.setTickInterval(step);
}

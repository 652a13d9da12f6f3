/*
 * Translates a stored chart look into Qt brushes and puts them on a chart. The panel gets a flat
 * colour or a gradient, while the plot rectangle is always flat. Nothing is kept here, so a
 * changed look shows only after applyChartLookTo is called again.
 */
#include "ui/PlotChartLook.h"

#include <QChart>
#include <QLinearGradient>
#include <QRadialGradient>

QColor colourRefToQColor(ColorRef c)
{
    // Red sits in the lowest byte: 0x000000FF is pure red and 0x00FF0000 pure blue. The top byte
    // is ignored.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QBrush chartPanelBrush(const ChartLook& look)
{
    const QColor start = colourRefToQColor(look.gradientStartColor);
    const QColor end = colourRefToQColor(look.gradientEndColor);
    if (!look.gradientVisible)
        return QBrush(colourRefToQColor(look.color));
    if (look.gradientDirection == 4) {
        // From the centre of the unit square a corner is about 0.707 away, so radius 0.71 brings
        // the end colour just to the corners.
        QRadialGradient gradient(0.5, 0.5, 0.71);
        // Object mode makes the coordinates fractions of the painted shape, so the gradient
        // follows the chart when it is resized.
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        return QBrush(gradient);
    }
    // Start and final stop in the chart's own unit square.
    QPointF from(0, 0), to(0, 1);
    switch (look.gradientDirection) {
    case 1:
        from = {0, 1};
        to = {0, 0};
        break;
    case 2:
        from = {0, 0};
        to = {1, 0};
        break;
    case 3:
        from = {1, 0};
        to = {0, 0};
        break;
    case 5:
        from = {0, 0};
        to = {1, 1};
        break;
    case 6:
        from = {0, 1};
        to = {1, 0};
        break;
    // Direction 0 and unknown values keep the top-to-bottom points set above.
    default:
        break;
    }
    QLinearGradient gradient(from, to);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return QBrush(gradient);
}

void applyChartLookTo(QChart* chart, const ChartLook& look)
{
    if (chart == nullptr)
        return;
    chart->setBackgroundBrush(chartPanelBrush(look));
    chart->setPlotAreaBackgroundBrush(colourRefToQColor(look.backColor));
    // QChart hides the plot area background by default, so the brush alone would not show.
    chart->setPlotAreaBackgroundVisible(true);
}

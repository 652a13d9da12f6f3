#pragma once

#include "ui/PlotLayoutSettings.h"

#include <QBrush>
#include <QColor>

class QChart;

// A 0x00BBGGRR colour as a QColor.
QColor colourRefToQColor(ColorRef c);

// The panel brush of a chart look: the plain panel colour, or the gradient from the start to the
// end colour in its direction (0 top-bottom, 1 bottom-top, 2 left-right, 3 right-left, 4 from the
// centre, 5 from the top left, 6 from the bottom left). Bevels are kept in the look but not drawn.
QBrush chartPanelBrush(const ChartLook& look);

// Gives a chart the panel and plot-rectangle colours of a look.
void applyChartLookTo(QChart* chart, const ChartLook& look);

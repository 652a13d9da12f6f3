/*
 * Computes an axis range and its grid step; zoomedAxis only widens the range first.
 */
#include "monitor/model/charts/ChartZoomRules.h"

AxisScale zoomedAxis(double minimum, double maximum, double minSpan, int divisions)
{
    // With minSpan 1, 4.8 to 5 becomes 4 to 5.
    if (maximum - minimum <= minSpan)
        minimum = maximum - minSpan;
    return unzoomedAxis(minimum, maximum, divisions);
}

AxisScale unzoomedAxis(double minimum, double maximum, int divisions)
{
    AxisScale r;
    r.minimum = minimum;
    r.maximum = maximum;
    r.increment = divisions > 0 ? (maximum - minimum) / divisions : 0.0;
    return r;
}

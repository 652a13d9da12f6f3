#pragma once

// A layer label's corners in chart values (thickness x, signal y).
struct MarkerRect
{
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
};

#pragma once

#include <functional>

class QChart;
class QValueAxis;

// The tick rule of zoomed charts: ticks at round steps (1, 2 or 5 times a power of ten), no finer
// than the chart's desired increment and at most ten intervals over the shown range.
double roundTickStep(double range, double desiredIncrement);

// The round step after a round step: 1 -> 2 -> 5 -> 10 times the same power of ten.
double nextRoundStep(double step);

// The first round step from `step` upwards at which the tick labels over [minimum, maximum] fit
// side by side along `length` pixels. A horizontal chart axis gives each of its n labels
// length / n less a padding of labelPadding on either side and shortens a longer one to "...";
// labelWidth gives the width in pixels of the label of a value.
double fittingTickStep(double minimum, double maximum, double step, double length, double labelPadding,
                       const std::function<double(double)>& labelWidth);

// Puts the axis's ticks at multiples of the round step for its current range. Given the chart
// that draws it, the axis takes a coarser round step where its labels would not fit the plot
// area's width (a horizontal axis) or height (a vertical one).
void applyRoundTicks(QValueAxis& axis, double desiredIncrement, const QChart* chart = nullptr);

#pragma once

class QValueAxis;

// The tick rule of zoomed charts: ticks at round steps (1, 2 or 5 times a power of ten), no finer
// than the chart's desired increment and at most ten intervals over the shown range.
double roundTickStep(double range, double desiredIncrement);

// Puts the axis's ticks at multiples of the round step for its current range.
void applyRoundTicks(QValueAxis& axis, double desiredIncrement);

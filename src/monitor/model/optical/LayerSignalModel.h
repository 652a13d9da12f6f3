#pragma once

#include <vector>

// The signal of a growing non-absorbing layer against its thickness x: on any stack below, in
// reflection or transmission and under any linear calibration of the reading, it is
//
//     S(x) = (a + b c) / (1 + e c),   c = cos(k x - theta),
//
// with k = pi / (thickness of one quarter wave). The signal is symmetric about each extremum
// (where k x - theta is a multiple of pi) but is not a parabola, nor a sinusoid, near it: the
// high-reflecting layers of a stack give sharp maxima and broad minima. A fit of this form finds
// the extremum without the bias a quadratic or a sinusoid has over one side of a peak.
struct LayerSignalModel
{
    double a = 0.0, b = 0.0, e = 0.0, k = 0.0, theta = 0.0;

    double value(double x) const;
    // First and second derivatives of the signal in x.
    double slope(double x) const;
    double curvature(double x) const;
};

struct ModelSample
{
    double x = 0.0; // the layer's thickness as the crystal measured it
    double signal = 0.0;
};

// Least-squares fit of the model to the samples, k searched within `kSpread` (a share, 0.15 for
// +-15 %) of `nominalK` (the run sheet's quarter wave on the crystal; the chip's tooling and the
// crystal's calibration make the true one differ). False when the samples cannot fix it: too few,
// or a fit whose denominator vanishes.
bool fitLayerSignalModel(const std::vector<ModelSample>& samples, double nominalK, double kSpread,
                         LayerSignalModel& model);

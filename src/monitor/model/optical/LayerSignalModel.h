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
    // The readings the point stands for (the mean of a run of neighbouring samples): its weight.
    double weight = 1.0;
};

// What the signal reads, in percent: the chip's reflectance or its transmittance (no bound on the
// model's e besides a vanishing denominator where it is neither).
enum class SignalKind
{
    Any,
    Reflectance,
    Transmittance,
};

// Least-squares fit of the model to the samples, k searched within `kSpread` (a share, 0.15 for
// +-15 %) of `nominalK` (the run sheet's quarter wave on the crystal; the chip's tooling and the
// crystal's calibration make the true one differ). For a signal of `kind` the fit keeps to what
// a layer can give: in R = (A + E c) / (1 + E c), E = 2 r1 r2 / (1 + r1^2 r2^2) is no larger than
// A = (r1^2 + r2^2) / (1 + r1^2 r2^2), the reflectance where c = 0 (with a slack for the reading's
// calibration and a little absorption). Over part of a quarter wave of a small swing, fits of another phase with a large e
// match the samples about as well and put an extremum where the signal has none. False when the
// samples cannot fix it: too few, or a fit whose denominator vanishes. `largestPole` bounds |e|
// besides (the layer's own top surface bounds it, largestPoleOf).
bool fitLayerSignalModel(const std::vector<ModelSample>& samples, double nominalK, double kSpread,
                         LayerSignalModel& model, SignalKind kind = SignalKind::Any, double largestPole = 1.0);

// How far the readings' noise leaves the model's extremum at `atKA` (k x - theta there a multiple
// of pi) uncertain: the standard deviation of its place [kA], by the least-squares covariance of
// the fit linearised at the model, the reading's noise `noiseSigma` [%] on each reading. With
// `periodFixed` the period is taken as known (a band too narrow to move the extremum much), else it
// is fitted with the phase. Infinite where the readings cannot fix the model.
double extremumSpread(const LayerSignalModel& model, const std::vector<ModelSample>& readings, double noiseSigma,
                      double atKA, bool periodFixed);

// The largest |e| a non-absorbing layer of index `n` under vacuum can give, seen at `angleDeg`:
// e = 2 r rho / (1 + r^2 rho^2) with r the reflection of its top surface and rho <= 1 that of all
// below it, so |e| <= 2 |r| / (1 + r^2), the larger of the two polarisations' (the reading's
// calibration leaves the denominator as it is). With a slack for the index's own error; 1 (no
// bound) for an index not above 1.
double largestPoleOf(double n, double angleDeg);

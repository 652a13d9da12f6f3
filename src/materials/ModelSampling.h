#pragma once

#include "core/vurazo/MaterialFile.h"
#include "materials/NKWorkingTable.h"

#include <functional>
#include <vector>

// The table a linear model interpolates: wavelengths [um] and the quantity's values, ascending.
struct InterpolationTable
{
    std::vector<double> lambdaUm;
    std::vector<double> values;
};

struct SamplingResult
{
    std::vector<NKRow> rows;  // steps + 1 samples: wavelength [nm], n, k
    bool nOutOfRange = false; // a sample below 0, above 100 or not a number
    bool kOutOfRange = false;
};

// Samples both models at steps + 1 equally spaced wavelengths from minUm to maxUm [um], each by
// evaluateDispersionModel (the library reader's evaluation). A model without coefficients
// (lastIndex 0) gives 0. `progress` (may be empty) gets every sample index.
SamplingResult sampleModels(const DispersionModel& nModel, const InterpolationTable& nTable,
                            const DispersionModel& kModel, const InterpolationTable& kTable, double minUm,
                            double maxUm, int steps, const std::function<void(int)>& progress = {});

// Axis rules of the n,k chart.
struct ValueAxisRange
{
    bool manual = false; // fixed limits (constant values) or automatic
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
};
// The left (n) or right (k) axis for the shown values: constant values get a fixed window around
// them; otherwise automatic limits with an eighth of the span as increment. Empty: automatic, 0.
ValueAxisRange valueAxisRange(const std::vector<double>& values, bool extinction);
// The bottom axis increment for a span of wavelengths; a span of 0.1 nm or less keeps previous.
double bottomAxisIncrement(double span, double previous);
// Axis label format "#,##0." followed by `decimals` zeros ("#,##0" for none).
std::string axisValueFormat(int decimals);

/*
 * Samples an n and a k model on one shared wavelength grid for the chart and works out axis
 * limits, increments and label formats. sampleModels takes each value from evaluate, which also
 * raises the out-of-range flag of its quantity; a raised flag stays set for the whole run. The
 * axis functions keep no state and depend only on their arguments.
 */
#include "materials/ModelSampling.h"

#include "common/Errors.h"
#include "core/vurazo/MaterialModel.h"

#include <algorithm>
#include <cmath>

namespace {

double evaluate(const DispersionModel& model, const InterpolationTable& table, double x, bool& outOfRange)
{
    double value = 0.0;
    // A model without coefficients keeps the value 0, which is in range and so raises no flag.
    if (model.lastIndex != 0) {
        try {
            value = evaluateDispersionModel(model, table.lambdaUm, table.values, x);
        } catch (const MathError&) {
            // A failed evaluation becomes not-a-number, so the row still appears and sampling goes
            // on.
            value = std::nan("");
        }
    }
    // The test is negated because comparisons with not-a-number are false; this way such a value
    // is flagged too.
    if (!(value >= 0.0 && value <= 100.0))
        outOfRange = true;
    return value;
}

} // namespace

SamplingResult sampleModels(const DispersionModel& nModel, const InterpolationTable& nTable,
                            const DispersionModel& kModel, const InterpolationTable& kTable, double minUm,
                            double maxUm, int steps, const std::function<void(int)>& progress)
{
    SamplingResult result;
    // Returning here also keeps the division below from dividing by zero; the result has no rows
    // and both flags are false.
    if (steps < 1)
        return result;
    result.rows.reserve(static_cast<std::size_t>(steps) + 1);
    const double step = (maxUm - minUm) / steps;
    for (int j = 0; j <= steps; ++j) {
        // Each wavelength comes from its index, so rounding does not add up along the grid. From
        // 0.4 to 0.8 in 4 steps, the rows run from 400 to 800 nm, 100 nm apart.
        const double x = minUm + j * step;
        const double n = evaluate(nModel, nTable, x, result.nOutOfRange);
        const double k = evaluate(kModel, kTable, x, result.kOutOfRange);
        result.rows.push_back({1000.0 * x, n, k});
        if (progress)
            progress(j);
    }
    return result;
}

ValueAxisRange valueAxisRange(const std::vector<double>& values, bool extinction)
{
    ValueAxisRange range;
    if (values.empty())
        return range;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // Values equal to ten significant digits are one constant: a model through constant points
    // varies only by rounding, which a range of its own would draw as steps across the chart.
    const double scale = std::max(std::abs(*lo), std::abs(*hi));
    // The tolerance is relative; values that are all 0 give 0 <= 0 and count as constant.
    if (*hi - *lo <= 1e-10 * scale) {
        const double value = *lo + (*hi - *lo) / 2;
        range.manual = true;
        // A constant n of 1.5 gets 1.49 to 1.51, while a constant k of 0.001 gets -0.001 to 0.009.
        range.minimum = value - (extinction ? 0.002 : 0.01);
        range.maximum = value + (extinction ? 0.008 : 0.01);
        range.increment = extinction ? 0.001 : 0.002;
        return range;
    }
    range.minimum = *lo;
    range.maximum = *hi;
    // Values from 1.2 to 2.0 give an increment of 0.1.
    range.increment = (*hi - *lo) / 8.0;
    return range;
}

double bottomAxisIncrement(double span, double previous)
{
    // The limits are tested from the largest down and are exclusive: a span of 400 gives 20, and
    // so does exactly 500.
    if (span > 500)
        return 100;
    if (span > 100)
        return 20;
    if (span > 10)
        return 5;
    if (span > 1)
        return 0.5;
    if (span > 0.1)
        return 0.05;
    return previous;
}

std::string axisValueFormat(int decimals)
{
    // A negative number counts as none, which also keeps it out of the unsigned cast below.
    if (decimals <= 0)
        return "#,##0";
    return "#,##0." + std::string(static_cast<std::size_t>(decimals), '0');
}

/*
 * Formats the progress and method texts of a fit; the status line reuses optimizationMeritText, so
 * the merit value has one format.
 */
#include "performance/OptimizationStatus.h"

#include "common/NumberFormat.h"

std::string optimizationMeritText(double merit)
{
    return formatNumber(merit, "0.00000");
}

std::string optimizationStatusText(int iteration, double merit)
{
    return std::string(35, ' ') + "Iteration: " + std::to_string(iteration) +
           "   Merit Function = " + optimizationMeritText(merit);
}

std::string optimizationMethodName(int code)
{
    static const char* const names[] = {"Marquardt", "Simplex", "BFGS", "Simulated Annealing",
                                        "Metropolis-Hastings"};
    // The bound 5 has to match the array's length.
    return code >= 0 && code < 5 ? names[code] : std::string();
}

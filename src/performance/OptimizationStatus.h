#pragma once

#include <string>

// The optimization window's texts of a running fit: the merit function as the window shows it and
// the status bar text of one iteration.
std::string optimizationMeritText(double merit);
std::string optimizationStatusText(int iteration, double merit);

// The name of a fit method code as the report shows it: 0 "Marquardt", 1 "Simplex", 2 "BFGS",
// 3 "Simulated Annealing", 4 "Metropolis-Hastings"; empty for any other code.
std::string optimizationMethodName(int code);

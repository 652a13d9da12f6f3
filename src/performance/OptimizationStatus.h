#pragma once

#include <string>

// The optimization window's texts of a running fit: the merit function as the window shows it and
// the status bar text of one iteration.
std::string optimizationMeritText(double merit);
std::string optimizationStatusText(int iteration, double merit);

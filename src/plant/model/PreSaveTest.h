#pragma once

#include <string>

// The optical-monitor test a run sheet passes before it is saved: every layer the monitor
// terminates must be thick enough, in quarter waves, for the monitoring algorithm.

// A watched layer fails when it has no quarter-wave thickness or has fewer quarter waves than the
// minimum where it is checked (at its first turning point and at its end).
bool quarterWaveTestFails(double quarterWaveNm, double quarterWaves, double minQuarterWaves);

// The text shown when the pre-save test refuses a run sheet.
std::string runSheetTestRefusalText(double minLayerQuarterWaves);

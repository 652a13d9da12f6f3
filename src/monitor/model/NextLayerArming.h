#pragma once

class TimerScheduler;
struct MonitorState;

// Which layer the next-layer steps prepare: the run sheet's next layer, or the manual panel's.
enum class NextLayerMode
{
    Auto,
    Manual,
};

// Arms the steps to the next layer: NextLayerState and RunMode for the mode (-1 and "Auto", or 0
// and "Manual") and the next-layer job due in 100 ms. START, a layer's end, the manual layer, the
// optical-monitor test and a recovered run all arm it here.
void armNextLayer(MonitorState& state, TimerScheduler& scheduler, NextLayerMode mode);

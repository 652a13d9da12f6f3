/*
 * Sets the next-layer step and the run mode before starting the job, so both are in place when it
 * comes due.
 */
#include "monitor/model/NextLayerArming.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <chrono>

void armNextLayer(MonitorState& state, TimerScheduler& scheduler, NextLayerMode mode)
{
    const bool manual = mode == NextLayerMode::Manual;
    setNextLayerMode(state, manual ? 0 : -1, manual ? "Manual" : "Auto");
    scheduler.start(job::kNextLayer, std::chrono::milliseconds(100));
}

#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

// The durations of a layer the monitoring loop times its phases with, in milliseconds: the
// material's ramps and soaks, then the machine's time-outs and settling times.
struct LayerTimings
{
    std::int64_t Ramp1Ms = 0, Ramp2Ms = 0, Ramp3Ms = 0, IdleRampMs = 0;
    std::int64_t Soak1Ms = 0, Soak2Ms = 0, Soak3Ms = 0;
    std::int64_t SourceTimeoutMs = 0, SensorTimeoutMs = 0, SensorSoiMs = 0, OMChipSoiMs = 0;
};

// The predicted signal of a layer resampled to the stability test's 500 ms: times in ms from the
// layer's start and signals in %, index 0 first. Empty when the layer has no reference trace.
struct ReferenceTrace
{
    std::vector<double> predictedTimeMs, predictedSignal;
    std::vector<double> timeMs, signal;
};

// The run's layer: which row of the process table runs, what the layer preparation left for the
// monitoring loop, and the optical monitor's state the layer set-up resets.
struct LayerRunState
{
    // 1-based row of the process table.
    int CurrentLayer = 0;
    // The next-layer sequence starts CurrentLayer itself instead of advancing (START).
    bool StartLayerPending = false;
    std::chrono::system_clock::time_point ProcessStartTime{};
    std::chrono::system_clock::time_point LayerStartTime{};
    bool ProcessEnded = false;
    std::chrono::system_clock::time_point ProcessEndTime{};

    LayerTimings Timings;
    // A/s: the rate set point of the last material file read.
    double LayerRateSetPoint = 0.0;
    // Termination switches of the layer.
    bool AutoTerminationOff = false;
    bool AutoTermUncheckedByCode = false;
    bool SkipCycles = false;
    bool FullFitSlopeInUse = false;
    bool ShortFitSlopeInUse = false;
    // Maximum power (%) of the monitor material read last, for the power axis of the trend chart.
    double LastMaterialMaxPower = 0.0;

    // Optical monitor.
    double LayerStartSignal = 0.0; // %
    double OMSlopeLimit = 0.0;
    int OMSampleTick = 0;
    int OMSetupTick = 0;
    int SimPredictTick = 0;
    int TurningPointCount = 0;
    bool SlopeSignsPrimed = false;
    double OMChartTime = 0.0;
    double OMChartTimeBase = 0.0;
    std::array<double, 3> OMFitCoefficients{}; // c, b, a
    ReferenceTrace Reference;
    int OMReferenceCount = 0;
};

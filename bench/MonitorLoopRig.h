#pragma once

#include "monitor/model/LoopFakes.h"
#include "monitor/model/MonitorFakes.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/run/MonitorLoop.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <cmath>
#include <string>

// The optical-monitor test depositing one "Auto" layer whose window holds 240 samples.
struct LoopRig : SequencerRig
{
    LoopRig()
    {
        state.OMTestMode = true;
        state.RandomSeed = 4711;
        state.MaxPDP = 240;
        state.OMStabilityFactor = 0.988;
        state.OMSignalNoise = 0.02;
        state.Layer.CurrentLayer = 1;
        state.Layer.OMSampleTick = 1;
        state.Layer.OMReferenceCount = 1600; // 30 % of one of two quarter waves: 240 samples
        state.Layer.OMSlopeLimit = 100.0;
        state.Layer.LayerStartSignal = 30.0;
        state.Status.LayerXtalTarget = 2.0;
        state.Layer.LayerRateSetPoint = 2.0;
        process.runSheet.F1Book1.setNumber(1, BasicCol::CrystalThickness, 1.5);
        process.runSheet.F1Book1.setNumber(1, BasicCol::Qwot, 2.0);
        process.runSheet.F1Book3.setNumber(1, 3, 5);
        process.runSheet.F1Book3.setText(1, 8, "10.00");
        process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Auto");
        state.RunStateText = MonitorLoop::kOMTestDepositState;
        // Fill the window and make the first fits.
        for (int i = 0; i < 250; ++i)
            step(i);
    }

    // The crystal grows one quarter wave (the run sheet's 1.5 / 100 / 2 kA) in 800 samples, so the
    // window measured from it holds 30 % of that: 240 samples.
    static constexpr double kCrystalKAPerSample = 1.5 / 100.0 / 2.0 / 800.0;

    void step(int i)
    {
        state.Status.ThicknessMeasured = i * kCrystalKAPerSample;
        state.Status.OMSignal = 50.0 - 20.0 * std::cos(i * 0.01);
        jobs.fitTick();
        loop.MonitorTick();
    }

    MonitorProcessModel process = newMonitorProcessModel();
    RecordingLoopDisplay display;
    OpticalMonitorJobs jobs{state,
                            scheduler,
                            clock,
                            process,
                            seq,
                            [] { return std::string("Deposit - OM Test"); },
                            [] { return true; }};
    MonitorLoop loop{state, scheduler, clock, process, seq, display, jobs};
};

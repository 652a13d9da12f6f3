#pragma once

// The optical monitor's jobs over recording clients in virtual time, set up for one optical layer
// of two quarter waves: the signal runs from its minimum 30 % through the maximum 70 % at 60 s back
// down; Cycles 1 with L Max ends it 90 % of the way from the maximum to the start signal 30 %, at
// 34 %, i.e. after 107.7 s.
#include "monitor/model/JobNames.h"
#include "MonitorFakes.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

struct OpticalLayerRig : SequencerRig
{
    MonitorProcessModel process = newMonitorProcessModel();
    OpticalMonitorJobs jobs{state,
                            scheduler,
                            clock,
                            process,
                            seq,
                            [] { return std::string("Deposit - OM Test"); },
                            [] { return false; }};

    OpticalLayerRig()
    {
        state.OMTestMode = true;
        state.OMStabilityFactor = 0.988;
        state.MaxPDP = 190;
        LayerRunState& l = state.Layer;
        l.CurrentLayer = 1;
        l.OMSampleTick = 1;
        l.OMReferenceCount = 240;
        l.LayerStartSignal = 30.0;
        l.OMSlopeLimit = 100.0;
        l.FullFitSlopeInUse = l.ShortFitSlopeInUse = true;
        auto& sheet = process.runSheet;
        sheet.F1Book1.setNumber(1, BasicCol::CrystalThickness, 1.5);
        sheet.F1Book1.setNumber(1, BasicCol::Qwot, 2.0);
        sheet.F1Book3.setNumber(1, 3, 1);
        sheet.F1Book3.setText(1, 7, "x");
        sheet.F1Book3.setNumber(1, 8, 90);
        sheet.F1Book3.setText(1, TermCol::Cutoff, "Auto");
    }

    static double signalAt(std::int64_t ms)
    {
        return 50.0 - 20.0 * std::cos(std::numbers::pi * ms / 60000.0);
    }

    // Deposit ticks of 200 ms until the layer is ended or `untilMs` of deposition have passed; the
    // end time in ms, or -1.
    std::int64_t deposit(std::int64_t untilMs)
    {
        using namespace std::chrono_literals;
        while (state.Status.DepositTimer < untilMs) {
            clock.advance(scheduler, 200ms);
            state.Status.DepositTimer += 200;
            state.Status.OMSignal = signalAt(state.Status.DepositTimer);
            jobs.evaluate(true);
            if (scheduler.isEnabled(job::kLayerTermination))
                return state.Status.DepositTimer;
        }
        return -1;
    }
};

/*
 * Runs a simulated deposition of the run sheet, layer by layer, and separately restarts finished
 * runs in simulation mode. The button handlers change one shared record, m_panel, and show()
 * passes it to the display. START arms the first layer; handOverLayer() then predicts its signal
 * and starts the layer set-up job, while simulateSignal() recomputes the signal once per enabling.
 * OMTestMode in the monitor state marks a test in progress, so startTestLayer() uses it to tell a
 * new test from a resumed one.
 */
#include "monitor/model/optical/OMTestControl.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/NextLayerArming.h"
#include "common/Errors.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/optical/ErrorAnalysisGrid.h"
#include "monitor/model/optical/MonitorPrediction.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/TimerScheduler.h"

#include <chrono>

using namespace std::chrono_literals;

OMTestControl::OMTestControl(MonitorState& state, TimerScheduler& scheduler, MonitorProcessModel& process,
                             CommandSequencer& sequencer, ErrorAnalysisGrid& grid, OMTestDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_process(process), m_sequencer(sequencer), m_grid(grid),
      m_display(display)
{
    // The callbacks hold this object's address, so it must outlive their use by the scheduler.
    m_scheduler.addJob(job::kOMTestSignal, 20ms, [this] { simulateSignal(); });
    m_scheduler.addJob(job::kOMTestLayerHandOver, 200ms, [this] { handOverLayer(); });
    m_scheduler.addJob(kContinuousJob, 30s, [this] { restartContinuousRun(); });
}

void OMTestControl::show()
{
    // The grid has no flag of its own in the panel: a handler that sets exportEnabled also locks
    // or unlocks the grid here.
    m_grid.locked = !m_panel.exportEnabled;
    m_display.showPanel(m_panel);
}

// Changes the record only, so callers follow it with show(). STOP is left as the one usable
// button.
void OMTestControl::lockForTest()
{
    m_panel.start = false;
    m_panel.next = false;
    m_panel.reset = false;
    m_panel.stop = true;
    m_panel.exportEnabled = false;
}

void OMTestControl::Start_OMClick(int startLayer)
{
    // Stop_OMClick() sets the caption to "RESUME", so the caption decides between a new test and a
    // continued one.
    if (m_panel.startCaption == "START") {
        m_panel.cellEditing = false;
        lockForTest();
        // Every test starts without noise; the options may change while it runs.
        m_panel.noiseChoice = 0;
        m_state.OMSignalNoise = kNoiseChoices[0];
        m_panel.rowCommands = false;
        show();
        startTestLayer(startLayer);
        return;
    }
    lockForTest();
    show();
    startTestLayer(startLayer);
    // Changed only after startTestLayer() has returned, because that method still reads "RESUME"
    // to decide on the chart reset.
    m_panel.startCaption = "START";
    show();
    m_state.RunStateText = kDepositState;
    m_display.showRunState(kDepositState);
}

void OMTestControl::startTestLayer(int startLayer)
{
    MonitorState& s = m_state;
    // After a STOP the flag is still set, so a resumed test keeps its current layer and results
    // and ignores startLayer.
    if (!s.OMTestMode) {
        s.Layer.CurrentLayer = startLayer;
        if (startLayer >= 1 && startLayer <= m_process.RunLayerCount) {
            // The rows the test will produce; boxes keep their state.
            m_grid.clearRowsFrom(startLayer);
            s.Layer.StartLayerPending = true;
            // Set before followRunPhase() and armNextLayer(), which both work from this state.
            s.OMTestMode = true;
            followRunPhase(s, "optical-monitor test started");
            s.Status.ThicknessMeasured = 0.0;
            s.Status.LayerXtalTarget = 0.0;
            armNextLayer(s, m_scheduler, NextLayerMode::Auto);
        }
    }
    if (m_panel.startCaption == "RESUME")
        m_display.resetCrystalChart(s.Layer.CurrentLayer);
}

// Also the way out when a prediction fails. OMTestMode stays set, which is what lets RESUME go on
// with the same test.
void OMTestControl::Stop_OMClick()
{
    m_state.RunStateText = kStopState;
    m_display.showRunState(kStopState);
    m_panel.startCaption = "RESUME";
    m_panel.start = true;
    m_panel.next = true;
    m_panel.reset = true;
    m_panel.stop = false;
    m_panel.exportEnabled = false;
    show();
}

void OMTestControl::NextL_OMClick()
{
    m_panel.startCaption = "START";
    lockForTest();
    // Shown before the layer is terminated, so panel changes that follow from the termination are
    // not overwritten.
    show();
    // Ends the current layer at once; in the test the end chains the next layer.
    m_sequencer.terminateLayer();
}

void OMTestControl::Reset_OMClick()
{
    // The rows the test made stay, so they can still be exported; the next START clears them.
    m_panel.cellEditing = true;
    m_panel.startCaption = "START";
    m_panel.start = true;
    m_panel.next = false;
    m_panel.reset = false;
    m_panel.stop = false;
    m_panel.exportEnabled = true;
    m_panel.signal = true;
    m_panel.rowCommands = true;
    m_panel.startLayerEdit = true;
    m_state.OMTestMode = false;
    followRunPhase(m_state, "optical-monitor test reset");
    // A pending simulated signal belongs to the test that ended.
    m_scheduler.setEnabled(job::kOMTestSignal, false);
    // A hand-over still pending would start the layer set-up with OMTestMode already false, and
    // its second tick would then begin the production upload.
    m_scheduler.setEnabled(job::kOMTestLayerHandOver, false);
    show();
}

void OMTestControl::testEnded()
{
    // Makes the call harmless at the end of a production run, whose page and state text must not
    // change.
    if (!m_state.OMTestMode)
        return;
    // Its results stay: the test ran through.
    m_state.OMTestMode = false;
    followRunPhase(m_state, "optical-monitor test ended");
    Reset_OMClick();
    // Reset_OMClick() leaves the run state text alone, so the end text is set here.
    m_state.RunStateText = kEndState;
    m_display.showRunState(kEndState);
}

void OMTestControl::selectNoise(int item)
{
    // An index outside 0 to 17, such as -1, changes nothing. Item 6, for example, selects 0.1.
    if (item < 0 || item >= static_cast<int>(kNoiseChoices.size()))
        return;
    m_panel.noiseChoice = item;
    m_state.OMSignalNoise = kNoiseChoices[static_cast<std::size_t>(item)];
    show();
}

void OMTestControl::selectRate(int item)
{
    // Valid items are 0 to 8; item 3 selects 7.5.
    if (item < 0 || item >= static_cast<int>(kRateChoices.size()))
        return;
    m_panel.rateChoice = item;
    m_state.RateVariation = kRateChoices[static_cast<std::size_t>(item)];
    show();
}

void OMTestControl::lockForProduction(int startLayer)
{
    m_grid.clearRowsFrom(startLayer);
    m_panel.start = m_panel.next = m_panel.reset = m_panel.stop = false;
    m_panel.exportEnabled = false;
    m_panel.rowCommands = false;
    m_panel.startLayerEdit = false;
    m_panel.signal = false;
    m_panel.cellEditing = false;
    show();
}

void OMTestControl::predict(bool fresh)
{
    // Without a prediction this returns normally, so handOverLayer() still passes the layer on.
    if (m_prediction == nullptr)
        return;
    m_prediction->state.CurrentLayer = m_state.Layer.CurrentLayer;
    m_prediction->predictSimulationLayer(fresh);
}

void OMTestControl::simulateSignal()
{
    // Switched off before the work, so each enabling gives one prediction and a failure does not
    // repeat every 20 ms.
    m_scheduler.setEnabled(job::kOMTestSignal, false);
    try {
        predict(false);
    } catch (const StratavueError& error) {
        m_display.showTestFailure(error.what());
        Stop_OMClick();
    }
}

void OMTestControl::handOverLayer()
{
    LayerRunState& layer = m_state.Layer;
    // Only the tick that finds the counter at 0 predicts. It is not zeroed here, so it must be 0
    // again before the next layer, or that layer would go on without a fresh prediction.
    if (layer.SimPredictTick++ == 0) {
        m_signalReady = false;
        try {
            predict(true);
        } catch (const StratavueError& error) {
            m_scheduler.setEnabled(job::kOMTestLayerHandOver, false);
            m_display.showTestFailure(error.what());
            Stop_OMClick();
            return;
        }
        m_signalReady = true;
    }
    if (m_signalReady) {
        m_scheduler.setEnabled(job::kOMTestLayerHandOver, false);
        // OpticalLayerSetup::tick() increments before it tests for 1; a leftover count would skip
        // the set-up step.
        layer.OMSetupTick = 0;
        m_scheduler.start(job::kOpticalLayerSetup, 400ms);
    }
}

void OMTestControl::CheckBox39Click(bool checked)
{
    // The step counter is kept, so a sequence interrupted by the box continues where it was.
    m_scheduler.setEnabled(kContinuousJob, checked);
}

void OMTestControl::restartContinuousRun()
{
    if (m_continuous == nullptr)
        return;
    ContinuousSimulationHost& host = *m_continuous;
    // Only a run in the controller's simulation mode starts over.
    if (m_state.RunStateText == "Process End" && m_state.Status.SimulationMode) {
        m_continuousState = 1;
        // Saved before the reset, so that step 2 can put back the number of the finished run.
        m_continuousRunNumber = m_state.RunNumber;
        host.pressReset();
        return;
    }
    switch (m_continuousState) {
    case 1:
        m_continuousState = 2;
        host.runModeClick();
        break;
    case 2:
        m_continuousState = 3;
        host.setRunNumber(m_continuousRunNumber);
        break;
    case 3:
        m_continuousState = 4;
        host.selectSimulationNoise(3);
        host.checkRateDisturbance();
        break;
    case 4:
        m_continuousState = 0;
        host.pressStart();
        break;
    default:
        break;
    }
}

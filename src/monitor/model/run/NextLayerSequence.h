#pragma once

#include <string>

class Clock;
class CommandSequencer;
class LayerPreparation;
class TimerScheduler;
struct MonitorProcessModel;
struct MonitorState;

// The monitor window's side of the next-layer sequence: the manual layer's material, the manual
// target, and the process page's charts and buttons. The window implements it; tests record.
class NextLayerDisplay
{
public:
    virtual ~NextLayerDisplay() = default;

    // The crystal trend's four line series are emptied.
    virtual void clearCrystalTrend() = 0;
    // The start signal panel of the optical monitor.
    virtual void showStartSignal(const std::string& caption) = 0;
    // The layer panel's material.
    virtual void showLayerMaterial(const std::string& material) = 0;
    // The one-line title of the crystal trend and the optical-monitor chart.
    virtual void showLayerTitle(const std::string& title) = 0;
    // The crystal trend's axes for a layer: rate (A/s) and thickness target (kA) scale the axes the
    // operator's boxes select; time runs 0 to 2.5 minutes.
    virtual void scaleCrystalTrend(double rate, double thicknessTarget) = 0;
    // The power axis's top (%), when the power box is checked.
    virtual void scalePowerAxis(double top) = 0;
    // The process-end title on the crystal trend and, for an optical last layer, on the optical chart.
    virtual void showProcessEndTitle(const std::string& title, bool onOpticalChart) = 0;
    // RESET enabled, STOP disabled.
    virtual void showRunEnded() = 0;
    // The optical-monitor test deposited its last layer: the test is over.
    virtual void showOMTestEnded() = 0;
    // A layer that could not be prepared stops the run: the message is shown and START offers
    // "RESUME".
    virtual void showLayerRefused(const std::string& message) = 0;
};

// The sequence between two layers, one state per tick of the "NextLayer" job: it stamps the layer's
// start, advances to the next row of the process table (or starts the pending start layer), sets up
// the process page's charts, prepares the layer's parameter set and hands over to the optical
// monitor's layer set-up ("OpticalLayerSetup") or to the simulated prediction ("OMTestLayerHandOver"); after the last
// layer it ends the process instead.
//
// Callers arm it with armNextLayer() (NextLayerState -1, or 0 for a manual layer, RunMode and the
// job at 100 ms), for START after setting CurrentLayer with StartLayerPending. An "Auto" sequence ticks at
// 0.1, 0.2, 0.5, 1.0, 1.5, 2.0, 2.5 and 2.7 s after arming; the parameter step waits in 50 ms
// steps while another handler holds DMFileBusy. A layer that cannot be prepared stops the run with
// the stop block and is not uploaded.
class NextLayerSequence
{
public:
    NextLayerSequence(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                      const MonitorProcessModel& process, LayerPreparation& preparation,
                      CommandSequencer& sequencer, NextLayerDisplay& display);

    // One tick of the job.
    void tick();

    static std::string layerTitle(int layer, const std::string& material);

private:
    // Jumps the steps to `step`.
    void setStep(int step);
    void layerStart();
    void processEnd();
    void prepareLayer();
    bool opticalRow(int row) const;

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    const MonitorProcessModel& m_process;
    LayerPreparation& m_preparation;
    CommandSequencer& m_sequencer;
    NextLayerDisplay& m_display;
};

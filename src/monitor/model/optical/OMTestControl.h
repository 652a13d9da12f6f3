#pragma once

#include <array>
#include <string>

class CommandSequencer;
class ErrorAnalysisGrid;
class MonitorPrediction;
class TimerScheduler;
struct MonitorProcessModel;
struct MonitorState;

// The OM Error Analysis page's controls as the test leaves them, and the two simulation options
// (item indexes of the noise and rate lists, mirrored by every list that offers them).
struct OMTestPanel
{
    std::string startCaption = "START";
    bool start = true, next = false, reset = false, stop = false;
    bool exportEnabled = true;
    // The Check buttons, the Set edits and buttons, Randomize and Clear.
    bool rowCommands = true;
    bool startLayerEdit = true;
    bool signal = true;
    bool cellEditing = true;
    int noiseChoice = 0;
    int rateChoice = 0;
};

// The window's side of the optical-monitor test.
class OMTestDisplay
{
public:
    virtual ~OMTestDisplay() = default;
    virtual void showRunState(const std::string& text) = 0;
    // The page's controls and the option lists follow the panel.
    virtual void showPanel(const OMTestPanel& panel) = 0;
    // RESUME: the crystal-monitor chart emptied and scaled for the layer.
    virtual void resetCrystalChart(int layer) = 0;
    // The layer's simulated signal could not be computed; the test stops.
    virtual void showTestFailure(const std::string& message) = 0;
};

// What the continuous simulation presses and reads on the monitor.
class ContinuousSimulationHost
{
public:
    virtual ~ContinuousSimulationHost() = default;
    virtual void setRunNumber(const std::string& text) = 0;
    virtual void pressReset() = 0;
    // The main window's controller simulation-mode command.
    virtual void runModeClick() = 0;
    // The Optical Monitor page's simulation noise (item index) and rate disturbance box.
    virtual void selectSimulationNoise(int item) = 0;
    virtual void checkRateDisturbance() = 0;
    virtual void pressStart() = 0;
};

// The optical-monitor test: the run sheet deposited layer after layer in simulation from a chosen
// start layer, through the monitor's own next-layer sequence, layer set-up, loop and termination
// rules (OMTestMode makes them simulate), with START, STOP, RESUME, NEXT and RESET. Owns the
// simulated signal's jobs: "OMTestLayerHandOver" hands a prepared layer to the set-up once its first
// prediction is ready; "OMTestSignal" recomputes the signal at the simulated thickness. "OMTestContinuous" is
// the continuous simulation's restart of a production run in controller simulation mode.
class OMTestControl
{
public:
    static constexpr const char* kContinuousJob = "OMTestContinuous";
    static constexpr const char* kDepositState = "Deposit - OM Test";
    static constexpr const char* kStopState = "Stop - OM Test";
    static constexpr const char* kEndState = "Process End - OM Test";

    // The noise choices (full width of the signal noise, %) and rate variations (%) by item.
    static constexpr std::array<double, 18> kNoiseChoices{0,   0.01, 0.02, 0.03, 0.04, 0.05, 0.1, 0.2, 0.3,
                                                          0.4, 0.5,  0.6,  1,    2,    3,    4,   5,   10};
    static constexpr std::array<double, 9> kRateChoices{0, 2.5, 5, 7.5, 10, 12.5, 15, 17.5, 20};

    OMTestControl(MonitorState& state, TimerScheduler& scheduler, MonitorProcessModel& process,
                  CommandSequencer& sequencer, ErrorAnalysisGrid& grid, OMTestDisplay& display);

    // The prediction that computes the simulated signal (owned by the caller; may change between
    // tests, null without a run sheet).
    void setPrediction(MonitorPrediction* prediction) { m_prediction = prediction; }
    void setContinuousHost(ContinuousSimulationHost* host) { m_continuous = host; }

    const OMTestPanel& panel() const { return m_panel; }

    // START or, after STOP, RESUME; `startLayer` is the start-layer edit.
    void Start_OMClick(int startLayer);
    void Stop_OMClick();
    void NextL_OMClick();
    // Unlocks the page and ends the test. A test given up before its last layer leaves no results:
    // the rows it made are emptied.
    void Reset_OMClick();
    // After the last layer the test is over: the page as after RESET, the results kept.
    void testEnded();
    // The noise and rate lists; each sets the value and mirrors the item on the other lists.
    void selectNoise(int item);
    void selectRate(int item);

    // A production START in controller simulation mode: the rows from the start layer lose their
    // results and every control of the page is disabled.
    void lockForProduction(int startLayer);

    void simulateSignal();
    void handOverLayer();
    // The continuous simulation's box switches its 30 s job.
    void CheckBox39Click(bool checked);
    void restartContinuousRun();
    int continuousSimState() const { return m_continuousState; }

private:
    void lockForTest();
    void startTestLayer(int startLayer);
    void predict(bool fresh);
    void show();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    MonitorProcessModel& m_process;
    CommandSequencer& m_sequencer;
    ErrorAnalysisGrid& m_grid;
    OMTestDisplay& m_display;
    MonitorPrediction* m_prediction = nullptr;
    ContinuousSimulationHost* m_continuous = nullptr;
    OMTestPanel m_panel;
    bool m_signalReady = false;
    int m_continuousState = 0;
    std::string m_continuousRunNumber;
};

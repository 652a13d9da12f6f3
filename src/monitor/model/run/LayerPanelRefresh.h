#pragma once

#include <functional>
#include <optional>
#include <string>

class TimerScheduler;
struct MonitorProcessModel;
struct MonitorState;

// The process page's per-layer controls the layer-panel refresh lays out, by their window names:
// the source panels' headings (Source_X..Z), value panels (Rate_X..Power_Z, Cruc_X..Z, Crucible_Y,
// Crucible_Z, Sweep_X..Z, IADptn), selectors (SX_Cruc..SZ_Sweep, IAD_Ptn, UD1, UD2), the rate
// charts' titles and the manual panel (MaterialN, Crucible, Sweep, GasFlow, XPB11..XPB15). The window
// implements it; tests record the calls. What it shows is kept in MonitorState::Panels too.
class LayerPanelDisplay
{
public:
    // What one call changes of a selector; an empty field is left as it is.
    struct Selector
    {
        std::optional<int> maximum;
        std::optional<int> position;
        std::optional<bool> enabled;
    };

    virtual ~LayerPanelDisplay() = default;

    virtual void showText(const std::string& control, const std::string& text) = 0;
    // A source panel's heading with its colour: green while the source takes part, else inactive.
    virtual void showHeading(const std::string& control, const std::string& text, bool active) = 0;
    virtual void updateSelector(const std::string& control, const Selector& change) = 0;
    virtual void setEnabled(const std::string& control, bool enabled) = 0;
    // The manual panel's gas read-out: "OFF" on red, or blank on the inactive colour.
    virtual void showGasFlow(const std::string& text, bool off) = 0;
    // Rate chart 6, 7 or 8 gets the one title line.
    virtual void showRateChartTitle(int chart, const std::string& title) = 0;
    // The process table marks the row of the layer that now runs.
    virtual void showCurrentLayer(int row) = 0;
};

// The "LayerPanelRefresh" job (100 ms), started by the command sequencer at the end of a layer upload with
// ScreenItemsTick at 0: on its first tick it lays out the source panels, crucible and sweep
// selectors, IAD pattern and rate-chart titles for the uploaded layer; on its twentieth (2 s later)
// it shows the layer's material and, in manual run mode, opens the manual panel, then stops.
class LayerPanelRefresh
{
public:
    static constexpr int kFinalTick = 20;

    LayerPanelRefresh(MonitorState& state, TimerScheduler& scheduler, const MonitorProcessModel& process,
                      LayerPanelDisplay& display);

    void RefreshLayerPanels();
    // Puts the source panels back as they are before any layer: headings "Source X" to "Source Z"
    // inactive, read-outs blank (a run sheet loaded after another run).
    void clearPanels();

    // The source's crucible-count choice in the source/sensor file (0 .. 5) and the sweep pattern
    // last chosen for it on the manual panel, source 1 to 6; set by the session.
    std::function<int(int source)> crucibleChoiceOf;
    std::function<int(int source)> sweepSelectionOf;

    // Crucible positions of a source with crucible-count choice k: 1 for k <= 0, else 2^(k+1).
    static int crucibleRange(int choice);

private:
    // Shown and kept in the run's panel state.
    void showText(const std::string& control, const std::string& text);
    void updateSelector(const std::string& control, const LayerPanelDisplay::Selector& change);
    void setEnabled(const std::string& control, bool enabled);
    int crucibleChoice(int source) const;
    void layOutPanels();
    void showSweep(int source, const char* selector, const char* panel, const std::string& layerValue,
                   bool x);
    void finishManualPanel();
    bool manualMode() const;
    int sweepPatterns(int source) const;

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const MonitorProcessModel& m_process;
    LayerPanelDisplay& m_display;
};

#pragma once

#include <string>
#include <vector>

// What the monitor knew of the run's layer when the controller link was lost.
struct LinkLossRecord
{
    int layer = 0;            // the monitor's current layer
    double thicknessKA = 0.0; // the thickness the controller reported last
    std::string stateText;    // the controller's state as last reported
    int lastEndedLayer = 0;   // the controller's most recently ended layer (0: none reported)
    bool stopped = false;     // the run was stopped
};

// What the controller reports once the link is back.
struct ControllerReport
{
    std::string stateText;
    double thicknessKA = 0.0;
    int lastEndedLayer = 0;
};

// The ways a run can go on after the controller came back without the run's layer.
enum class WayOn
{
    ResumeLayer, // upload the layer again and deposit it on from the thickness reached
    EndLayer,    // take the layer as ended at the thickness reached and go on with the next one
    NextLayer,   // the controller ended the layer itself: go on with the next one
};

// The comparison after a reconnection: either the controller kept the layer (the run goes on
// without a question), or the ways on that are sound, with what was found for the operator.
struct ReconnectVerdict
{
    bool kept = true;
    std::vector<WayOn> ways;
    std::string finding;
};

// The thickness by which the controller's may fall short of the monitor's last reading and still
// be the same layer's (the reading's last shown digit).
inline constexpr double kKeptThicknessSlackKA = 0.001;

// Compares the controller's report with what the monitor knew at the loss.
ReconnectVerdict checkReconnect(const LinkLossRecord& known, const ControllerReport& report);

// The button caption of a way on, e.g. "Resume layer 3 from 0.726 kA"; `lastLayer` is the run
// sheet's last layer.
std::string wayOnCaption(WayOn way, const LinkLossRecord& known, int lastLayer);

// A controller state in which a layer is being deposited or stopped within (ramps, soaks,
// deposit, a stop).
bool controllerInLayer(const std::string& stateText);

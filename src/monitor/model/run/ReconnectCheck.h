#pragma once

#include <string>
#include <vector>

// What the monitor knew of the run's layer when the controller link was lost.
struct LinkLossRecord
{
    int layer = 0;            // the monitor's current layer; between layers, the one ended last
    double thicknessKA = 0.0; // the thickness the controller reported last
    std::string stateText;    // the controller's state as last reported
    // The link went after the controller had ended `layer` and before the next layer deposited:
    // the run was in the steps to the next layer (its preparation or its upload).
    bool betweenLayers = false;
    // Between layers: the run's upload of the next layer went through whole, so a layer the
    // controller runs after `layer` is the one the run commanded.
    bool nextLayerUploaded = false;
};

// What the controller reports once the link is back.
struct ControllerReport
{
    int layerNumber = -1;     // its layer (group 3's layer number); -1 when it could not be read
    std::string stateText;    // its state
    double thicknessKA = 0.0; // its thickness reading
    int lastEndedLayer = 0;   // the number of the layer it ended last
    bool layerEnded = false;  // its layer end flag is set
};

// The ways a run can go on after the controller came back without the run's layer.
enum class WayOn
{
    ResumeLayer, // upload the layer again and deposit it on from the thickness reached
    EndLayer,    // take the layer as ended at the thickness reached and go on with the next one
    NextLayer,   // the controller ended the layer itself: go on with the next one
};

// The comparison after a reconnection: either the controller kept the layer (the run goes on as
// before), or the ways on that are sound, with what was found for the operator.
struct ReconnectVerdict
{
    bool kept = true;
    std::vector<WayOn> ways;
    std::string finding;
};

// The thickness by which the controller's may fall short of the monitor's last reading and still
// be the same layer's (the reading's last shown digit).
inline constexpr double kKeptThicknessSlackKA = 0.001;

// Compares the controller's report with what the monitor knew at the loss of a link in a layer.
// The controller kept the layer when it reports the same layer number (or none could be read) and
// is still in the layer with at least the thickness seen last, or has ended that very layer with
// its layer end flag set (the layer end is then the run's next step, as without the loss). One
// that ended the layer without the flag is offered the next layer; any other has lost the layer.
// Between layers the controller kept the run when the run's upload of the next layer went through
// and the controller is in that layer or waits in it: it reports the layer loaded, or, with its
// layer number unanswered or read before the upload took effect, the run's ended layer as the one it
// ended last. Any other has not got the layer whole (a layer it runs from an upload cut short is
// not the run's), and the one sound way on is the next layer's preparation and upload again: the
// layer before was seen to end.
ReconnectVerdict checkReconnect(const LinkLossRecord& known, const ControllerReport& report);

// What the controller reports against what the run knew at the loss, as the finding tells it:
// its state, thickness, loaded and last ended layer, and the run's layer and thickness.
std::string controllerReportText(const LinkLossRecord& known, const ControllerReport& report);

// The thickness a resumed or ended layer goes on from: the controller's own reading where it
// reports one for the run's layer (the layer loaded or its number unanswered, neither ended nor
// another layer's end) above the monitor's last reading, else that reading.
double bestThicknessKA(const LinkLossRecord& known, const ControllerReport& report);

// The button caption of a way on, e.g. "Resume layer 3 from 0.726 kA"; `lastLayer` is the run
// sheet's last layer.
std::string wayOnCaption(WayOn way, const LinkLossRecord& known, int lastLayer);

// A controller state within a layer: its ramps and soaks, the deposit, a stop, a sensor switch.
bool controllerInLayer(const std::string& stateText);

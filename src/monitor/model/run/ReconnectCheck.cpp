#include "monitor/model/run/ReconnectCheck.h"

#include "common/NumberFormat.h"

namespace {

std::string kA(double value)
{
    return formatNumber(value, "0.000") + " kA";
}

std::string layerText(int layer)
{
    return layer > 0 ? "layer " + std::to_string(layer) : std::string("no layer");
}

} // namespace

bool controllerInLayer(const std::string& stateText)
{
    return stateText == "Deposit" || stateText.starts_with("Rise ") || stateText.starts_with("Soak ") ||
           stateText.starts_with("Process Stopped") || stateText == "Sensor Switching";
}

ReconnectVerdict checkReconnect(const LinkLossRecord& known, const ControllerReport& report)
{
    ReconnectVerdict verdict;
    const std::string reported = "The controller reports \"" + report.stateText + "\" at " +
                                 kA(report.thicknessKA) + ", " + layerText(report.lastEndedLayer) +
                                 " ended last; the run was in layer " + std::to_string(known.layer) + " at " +
                                 kA(known.thicknessKA) + ".";
    // The controller ended the run's layer while the link was down.
    if (known.layer > 0 && report.lastEndedLayer == known.layer && known.lastEndedLayer != known.layer) {
        verdict.kept = false;
        verdict.ways = {WayOn::NextLayer};
        verdict.finding = "The controller ended layer " + std::to_string(known.layer) +
                          " while the link was down. " + reported;
        return verdict;
    }
    // Still in the same layer, with at least the thickness the monitor saw last.
    if (controllerInLayer(report.stateText) && report.lastEndedLayer == known.lastEndedLayer &&
        report.thicknessKA >= known.thicknessKA - kKeptThicknessSlackKA)
        return verdict;
    verdict.kept = false;
    verdict.ways = {WayOn::ResumeLayer, WayOn::EndLayer};
    verdict.finding = "The controller does not hold layer " + std::to_string(known.layer) +
                      " any more (it was restarted). " + reported;
    return verdict;
}

std::string wayOnCaption(WayOn way, const LinkLossRecord& known, int lastLayer)
{
    const std::string layer = std::to_string(known.layer);
    const bool last = known.layer >= lastLayer;
    switch (way) {
    case WayOn::ResumeLayer:
        return "Resume layer " + layer + " from " + kA(known.thicknessKA);
    case WayOn::EndLayer:
        return "End layer " + layer + " at " + kA(known.thicknessKA) +
               (last ? " and end the run" : " and go on with layer " + std::to_string(known.layer + 1));
    case WayOn::NextLayer:
        return last ? std::string("End the run") : "Go on with layer " + std::to_string(known.layer + 1);
    }
    return {};
}

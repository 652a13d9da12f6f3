/*
 * Decides, after a lost controller link returns, whether the run can simply go on or which ways on
 * to offer the operator. The functions work only on the record taken at the loss and the
 * controller's report, and change neither. The verdict starts as kept; each path that rejects it
 * sets the ways and the finding together.
 */
#include "monitor/model/run/ReconnectCheck.h"

#include "common/EscapedText.h"
#include "common/NumberFormat.h"

#include <algorithm>

namespace {

std::string kA(double value)
{
    return formatNumber(value, "0.000") + " kA";
}

// ", layer 4 loaded" where the controller's layer number could be read.
std::string loadedText(const ControllerReport& report)
{
    return report.layerNumber < 0 ? std::string() : ", layer " + std::to_string(report.layerNumber) + " loaded";
}

} // namespace

bool controllerInLayer(const std::string& stateText)
{
    // The space in "Rise " and "Soak " demands further text after the word, while "Process
    // Stopped" also matches alone. "End of Layer" is not in this list, so checkReconnect tests for
    // it separately.
    return stateText == "Deposit" || stateText.starts_with("Rise ") || stateText.starts_with("Soak ") ||
           stateText.starts_with("Process Stopped") || stateText == "Sensor Switching";
}

ReconnectVerdict checkReconnect(const LinkLossRecord& known, const ControllerReport& report)
{
    ReconnectVerdict verdict;
    const std::string loaded = loadedText(report);
    if (known.betweenLayers) {
        const int next = known.layer + 1;
        // With layer 3 ended and 4 next, a report of 4 passes directly. A report of 3 or -1 passes
        // only if layer 3 is also the one ended last; a report of 5 fails.
        const bool numberUnsure = report.layerNumber < 0 || report.layerNumber == known.layer;
        const bool runsNext =
            report.layerNumber == next || (numberUnsure && report.lastEndedLayer == known.layer);
        if (known.nextLayerUploaded && runsNext && controllerInLayer(report.stateText))
            return verdict;
        verdict.kept = false;
        verdict.ways = {WayOn::NextLayer};
        verdict.finding = "The controller came back without the upload of layer " + std::to_string(next) +
                          ". The controller reports \"" + escapedText(report.stateText) + "\"" + loaded + ", layer " +
                          std::to_string(report.lastEndedLayer) + " ended last; the run had ended layer " +
                          std::to_string(known.layer) + " and was preparing layer " + std::to_string(next) + ".";
        return verdict;
    }
    const bool sameLayer = report.layerNumber < 0 || report.layerNumber == known.layer;
    const bool endedIt = report.lastEndedLayer == known.layer;
    // Known at 0.726 kA, a reading of 0.7255 still counts as the same layer, but 0.700 means that
    // deposit was lost.
    const bool inIt = controllerInLayer(report.stateText) &&
                      report.thicknessKA >= known.thicknessKA - kKeptThicknessSlackKA;
    if (sameLayer && (inIt || (endedIt && report.layerEnded && report.stateText == "End of Layer")))
        return verdict;
    verdict.kept = false;
    const std::string reported = controllerReportText(known, report);
    // Resuming is not offered here, since it would deposit more onto a layer that the controller
    // reports as ended.
    if (endedIt && sameLayer) {
        verdict.ways = {WayOn::NextLayer};
        verdict.finding = "The controller ended layer " + std::to_string(known.layer) +
                          " while the link was down. " + reported;
        return verdict;
    }
    verdict.ways = {WayOn::ResumeLayer, WayOn::EndLayer};
    verdict.finding = "The controller came back without layer " + std::to_string(known.layer) +
                      " (it was restarted from an older state). " + reported;
    return verdict;
}

std::string controllerReportText(const LinkLossRecord& known, const ControllerReport& report)
{
    return "The controller reports \"" + escapedText(report.stateText) + "\" at " + kA(report.thicknessKA) +
           loadedText(report) +
           ", layer " + std::to_string(report.lastEndedLayer) + " ended last; the run was in layer " +
           std::to_string(known.layer) + " at " + kA(known.thicknessKA) + ".";
}

double bestThicknessKA(const LinkLossRecord& known, const ControllerReport& report)
{
    // A controller restarted at 0 kA must not lower the known 0.726, hence the maximum; a reading
    // of 0.731 raises it. After a layer's end the reading is ignored.
    const bool layersOwn = !known.betweenLayers && (report.layerNumber < 0 || report.layerNumber == known.layer) &&
                           report.lastEndedLayer != known.layer && report.stateText != "End of Layer";
    return layersOwn ? std::max(known.thicknessKA, report.thicknessKA) : known.thicknessKA;
}

std::string wayOnCaption(WayOn way, const LinkLossRecord& known, int lastLayer)
{
    const std::string layer = std::to_string(known.layer);
    // In a run of 5 layers, ending layer 5 ends the run, so no caption names a layer 6.
    const bool last = known.layer >= lastLayer;
    switch (way) {
    case WayOn::ResumeLayer:
        return "Resume layer " + layer + " from " + kA(known.thicknessKA);
    case WayOn::EndLayer:
        return "End layer " + layer + " at " + kA(known.thicknessKA) +
               (last ? std::string(" and end the run")
                     : " and go on with layer " + std::to_string(known.layer + 1));
    case WayOn::NextLayer:
        return last ? std::string("End the run") : "Go on with layer " + std::to_string(known.layer + 1);
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

/*
 * Brings the process page in line with an uploaded layer in two phases of one repeating job, paced
 * by the tick counter in the shared state. The first tick lays out headings, selectors and titles
 * from the prepared layer items; the final tick shows the material, opens the manual controls in
 * manual mode and switches the job off. Texts, selector changes and enabled flags go through
 * helpers that store them in the panel state before showing them, while headings, chart titles and
 * the gas read-out go to the display alone. The counter has to be back at 0 before the job is
 * enabled for another layer.
 */
#include "monitor/model/run/LayerPanelRefresh.h"

#include "monitor/model/JobNames.h"
#include "common/NumberFormat.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// A layer item read as an integer; 0 for an empty or non-numeric text.
int integerOf(const std::string& text)
{
    double value = 0.0;
    return parseNumber(text, value) ? static_cast<int>(std::lround(value)) : 0;
}

// Gives 0 for anything but a source from 1 to 6. The helpers below turn that 0 into a crucible
// range of 1 and a single sweep pattern, so a blank source item needs no check of its own.
int sourceNumber(const std::string& text)
{
    const int n = integerOf(text);
    return n >= 1 && n <= 6 ? n : 0;
}

std::string rateTitle(const std::string& source)
{
    return "Source " + source + " Rate (\u00C5/sec)";
}

const char* const kValuePanels[] = {"Rate_X", "Rate_Y", "Rate_Z", "Power_X", "Power_Y", "Power_Z"};

} // namespace

LayerPanelRefresh::LayerPanelRefresh(MonitorState& state, TimerScheduler& scheduler,
                                     const MonitorProcessModel& process, LayerPanelDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_process(process), m_display(display)
{
    // The job calls back into this object, so the object has to live as long as the scheduler can
    // run the job.
    m_scheduler.addJob(job::kLayerPanelRefresh, 100ms, [this] { RefreshLayerPanels(); });
}

void LayerPanelRefresh::showText(const std::string& control, const std::string& text)
{
    m_state.Panels.texts[control] = text;
    m_display.showText(control, text);
}

void LayerPanelRefresh::updateSelector(const std::string& control, const LayerPanelDisplay::Selector& change)
{
    // Only the fields that hold a value are stored, so a partial change keeps the rest of the
    // selector's state. The maximum goes in before the position, so that the position is set with
    // the new range in place.
    PanelState& panels = m_state.Panels;
    if (change.maximum)
        panels.setMaximum(control, *change.maximum);
    if (change.position)
        panels.setPosition(control, *change.position);
    if (change.enabled)
        panels.enabled[control] = *change.enabled;
    m_display.updateSelector(control, change);
}

void LayerPanelRefresh::setEnabled(const std::string& control, bool enabled)
{
    m_state.Panels.enabled[control] = enabled;
    m_display.setEnabled(control, enabled);
}

int LayerPanelRefresh::crucibleChoice(int source) const
{
    return crucibleChoiceOf && source >= 1 && source <= 6 ? crucibleChoiceOf(source) : 0;
}

int LayerPanelRefresh::crucibleRange(int choice)
{
    // Choice 1 gives 4 positions, 2 gives 8 and 5 gives 64; choice 0 does not follow the power and
    // gives 1.
    return choice <= 0 ? 1 : static_cast<int>(std::lround(std::pow(2.0, choice + 1)));
}

bool LayerPanelRefresh::manualMode() const
{
    return m_state.RunMode == "Manual";
}

int LayerPanelRefresh::sweepPatterns(int source) const
{
    return source >= 1 && source <= 6
               ? m_process.runSheet.SweepPatternCount[static_cast<std::size_t>(source - 1)]
               : 1;
}

void LayerPanelRefresh::RefreshLayerPanels()
{
    // The counter moves first, so a start at 0 lays the panels out on the first call. Ticks 2 to
    // 19 do nothing but count.
    ++m_state.ScreenItemsTick;
    if (m_state.ScreenItemsTick <= 1) {
        layOutPanels();
        m_display.showCurrentLayer(m_state.Layer.CurrentLayer);
    } else if (m_state.ScreenItemsTick >= kFinalTick)
        finishManualPanel();
}

// Shows one source's sweep selector and read-out. With x set, the manual panel's UD2 and Sweep
// follow the same source, so only the first source's call passes true.
void LayerPanelRefresh::showSweep(int source, const char* selector, const char* panel,
                                  const std::string& layerValue, bool x)
{
    const int patterns = sweepPatterns(source);
    // Fewer than two patterns leave nothing to choose: the read-outs go blank and the selector
    // keeps its state.
    if (patterns < 2) {
        showText(panel, " ");
        if (x)
            showText("Sweep", " ");
        return;
    }
    const int chosen = (sweepSelectionOf ? sweepSelectionOf(source) : 1);
    LayerPanelDisplay::Selector change;
    change.maximum = patterns;
    change.position = chosen;
    // Outside manual mode the enabled field stays empty, so the selector keeps whatever state it
    // had.
    if (manualMode())
        change.enabled = true;
    updateSelector(selector, change);
    const std::string text = manualMode() ? std::to_string(chosen) : layerValue;
    showText(panel, text);
    if (x) {
        updateSelector("UD2", {patterns, chosen, std::nullopt});
        showText("Sweep", manualMode() ? text : std::string(" "));
    }
}

void LayerPanelRefresh::layOutPanels()
{
    const LayerParameters& set = m_state.LayerParameterSet;
    // Items 19, 6 and 6 hold the source numbers of the first, second and third material.
    // Preparation resets the last two to "0", which is why "0" counts as no third source here.
    const std::string& s1 = set.Group3[19];
    const std::string& s2 = set.Group4[6];
    const std::string& s3 = set.Group5[6];
    const bool hasZ = !s3.empty() && s3 != "0";

    // IAD pattern.
    if (m_process.runSheet.IADPatternCount == 1) {
        updateSelector("IAD_Ptn", {std::nullopt, 1, false});
        showText("IADptn", "1");
    } else {
        updateSelector("IAD_Ptn", {std::nullopt, integerOf(set.Group3[15]), manualMode()});
        showText("IADptn", set.Group3[15]);
    }

    for (const char* panel : kValuePanels)
        showText(panel, " ");
    const int range1 = crucibleRange(crucibleChoice(sourceNumber(s1)));
    showText("Cruc_X", set.Group3[13]);
    updateSelector("SX_Cruc", {range1, std::nullopt, std::nullopt});
    updateSelector("UD1", {range1, std::nullopt, std::nullopt});

    // Item 8 is "0" for a layer of one material and "1" for co-deposition.
    if (set.Group3[8] == "0") {
        for (const char* selector : {"SX_Cruc", "SY_Cruc", "SZ_Cruc", "SX_Sweep", "SY_Sweep", "SZ_Sweep"})
            updateSelector(selector, {std::nullopt, std::nullopt, false});
        m_display.showHeading("Source_X", "Source " + s1, true);
        m_display.showHeading("Source_Y", "Source Y", false);
        m_display.showHeading("Source_Z", "Source Z", false);
        for (const char* panel : {"Cruc_Y", "Cruc_Z", "Crucible_Y", "Crucible_Z"})
            showText(panel, " ");
        // Has to come after the loop that disables all selectors, because in manual mode it
        // enables SX_Sweep again.
        showSweep(sourceNumber(s1), "SX_Sweep", "Sweep_X", set.Group3[14], true);
        showText("Sweep_Y", " ");
        showText("Sweep_Z", " ");
        m_display.showRateChartTitle(6, rateTitle(s1));
        m_display.showRateChartTitle(7, rateTitle("Y"));
        m_display.showRateChartTitle(8, rateTitle("Z"));
        return;
    }

    // The crucible selectors stay disabled until the final tick, which enables them in manual mode
    // together with the actual positions.
    for (const char* selector : {"SX_Cruc", "SY_Cruc", "SZ_Cruc"})
        updateSelector(selector, {std::nullopt, std::nullopt, false});
    m_display.showHeading("Source_X", "Source " + s1, true);
    m_display.showHeading("Source_Y", "Source " + s2, true);
    m_display.showHeading("Source_Z", hasZ ? "Source " + s3 : std::string("Source Z"), hasZ);
    showText("Cruc_Y", set.Group4[1]);
    updateSelector(
        "SY_Cruc", {crucibleRange(crucibleChoice(sourceNumber(s2))), std::nullopt, std::nullopt});
    if (hasZ) {
        showText("Cruc_Z", set.Group5[1]);
        updateSelector("SZ_Cruc", {crucibleRange(crucibleChoice(sourceNumber(s3))),
                                             std::nullopt, std::nullopt});
    } else {
        showText("Cruc_Z", " ");
        showText("Crucible_Z", " ");
    }
    showSweep(sourceNumber(s1), "SX_Sweep", "Sweep_X", set.Group3[14], true);
    showSweep(sourceNumber(s2), "SY_Sweep", "Sweep_Y", set.Group4[2], false);
    if (hasZ)
        showSweep(sourceNumber(s3), "SZ_Sweep", "Sweep_Z", set.Group5[2], false);
    else
        showText("Sweep_Z", " ");
    m_display.showRateChartTitle(6, rateTitle(s1));
    m_display.showRateChartTitle(7, rateTitle(s2));
    m_display.showRateChartTitle(8, rateTitle(hasZ ? s3 : std::string("Z")));
}

void LayerPanelRefresh::clearPanels()
{
    // Another run sheet: nothing of the last run's layer stays, as when the window opened.
    for (const char* axis : {"X", "Y", "Z"}) {
        const std::string a = axis;
        m_display.showHeading("Source_" + a, "Source " + a, false);
        for (const std::string& panel : {"Rate_" + a, "Power_" + a, "Crucible_" + a, "Cruc_" + a, "Sweep_" + a})
            showText(panel, " ");
    }
    showText("IADptn", " ");
    // Charts 6, 7 and 8 take the letters X, Y and Z by their distance from 6.
    for (int chart = 6; chart <= 8; ++chart)
        m_display.showRateChartTitle(chart, rateTitle(std::string(1, char('X' + chart - 6))));
}

void LayerPanelRefresh::finishManualPanel()
{
    // The job switches itself off in both run modes, before the early return for a layer that is
    // not manual.
    m_scheduler.setEnabled(job::kLayerPanelRefresh, false);
    if (!manualMode()) {
        // Rows of the run sheet count from 1, so a current layer of 0 shows an empty material
        // instead of reading the table.
        const int row = m_state.Layer.CurrentLayer;
        showText("MaterialN", row >= 1 ? m_process.runSheet.F1Book6.text(row, 1) : std::string());
        return;
    }
    for (const char* control : {"XPB11", "XPB12", "XPB13", "XPB14", "XPB15", "UD1", "UD2"})
        setEnabled(control, true);
    showText("MaterialN", m_state.MonitorMaterial);

    const LayerParameters& set = m_state.LayerParameterSet;
    double gas1 = 0.0, gas2 = 0.0;
    parseNumber(set.Group3[57], gas1);
    parseNumber(set.Group3[58], gas2);
    // With neither gas flowing, XPB14 is disabled again after the loop above enabled it, so this
    // check must stay behind the loop.
    if (gas1 == 0.0 && gas2 == 0.0) {
        setEnabled("XPB14", false);
        m_display.showGasFlow(" ", false);
    } else {
        m_display.showGasFlow("OFF", true);
    }

    // A blank actual position is position 0, shown as "0".
    const auto showActual = [&](int k, const char* selector, const char* panel) {
        // The selector takes the rounded number while the panel shows the status text as it came.
        // Both are returned so that UD1 and the Crucible read-out repeat the first source without
        // reading the status again.
        const std::string& text = m_state.Status.SourceActPos[static_cast<std::size_t>(k)];
        const int position = integerOf(text);
        const std::string shown = text.empty() || text == " " ? std::string("0") : text;
        updateSelector(selector, {std::nullopt, position, true});
        showText(panel, shown);
        return std::pair{position, shown};
    };
    const auto [x, xText] = showActual(0, "SX_Cruc", "Cruc_X");
    updateSelector("UD1", {std::nullopt, x, std::nullopt});
    showText("Crucible", xText);
    // The second source is shown only for co-deposition, and the third only if that layer has one,
    // the same tests the layout used.
    if (set.Group3[8] == "1") {
        showActual(1, "SY_Cruc", "Cruc_Y");
        if (!set.Group5[6].empty() && set.Group5[6] != "0")
            showActual(2, "SZ_Cruc", "Cruc_Z");
    }
}

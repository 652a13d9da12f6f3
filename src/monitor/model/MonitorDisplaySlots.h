/*
 * The run's parts call their display interfaces without knowing whether a window exists; the slots
 * here forward those calls, mostly through pass(), to whatever `target` points at. A call made
 * while no window is attached is lost, not queued, so a window attached in the middle of a run
 * sees only later calls and needs the current state from elsewhere. ConnectionHostSlot departs
 * from the pattern: it returns an answer and runs callbacks of the session that work without a
 * window. Each slot has a target of its own, so a window serving several interfaces must be
 * attached to each.
 */
#pragma once

#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/link/IoIndicatorJobs.h"
#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/link/RemoteMirror.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/link/LinkDisplay.h"
#include "monitor/model/link/SerialLink.h"
#include "monitor/model/link/MonitorConnection.h"
#include "monitor/model/run/MonitorLoopDisplay.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OMTestControl.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/optical/OpticalPageFeed.h"
#include "monitor/model/reports/SummaryTablesJob.h"
#include "monitor/model/run/LayerPanelRefresh.h"
#include "monitor/model/run/RateTrends.h"
#include "monitor/model/run/RunControl.h"
#include "monitor/model/run/RunRecovery.h"
#include "monitor/model/run/SequencerDisplay.h"
#include "monitor/model/link/StatusDisplay.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The session's side of each display interface its parts call: a slot that passes every call on
// to the window attached to it, and does nothing (values empty, false or 0) while no window is
// attached, so that a run goes on without one.
template <class Display> class DisplaySlot : public Display
{
public:
    using Shown = Display;
    // Not owned: the slot never deletes it. Whoever attaches a window must set this back to null
    // before the window is destroyed, or the next call goes through a dangling pointer. There is
    // no lock, so attaching and detaching must not overlap with a call from another thread.
    Display* target = nullptr;

protected:
    // One call passed on to the window, when one is attached.
    template <class Method, class... Args> void pass(Method method, Args&&... args)
    {
        // The method pointer names the interface's virtual method, so the call reaches the
        // window's override. The arguments are forwarded, so a string or vector taken by const
        // reference is not copied on the way. Any result would be dropped here, which is why a
        // method that returns a value needs its own body.
        if (target != nullptr)
            (target->*method)(std::forward<Args>(args)...);
    }
};

// The slots that follow share one form: `&Shown::name` picks the method of the interface, and
// `override` makes the compiler reject a slot whose signature no longer matches it. The method
// type is deduced in pass(), so a name overloaded in the interface would be ambiguous here and
// would need a cast or a direct call.
class OpticalSetupDisplaySlot : public DisplaySlot<OpticalSetupDisplay>
{
public:
    void clearOpticalSeries() override { pass(&Shown::clearOpticalSeries); }
    void showPanels(const std::map<std::string, std::string>& texts) override
    {
        pass(&Shown::showPanels, texts);
    }
    void resetTurningPointBar() override { pass(&Shown::resetTurningPointBar); }
    void showReferenceChart(const ReferenceChart& chart) override { pass(&Shown::showReferenceChart, chart); }
    void showPlainCharts() override { pass(&Shown::showPlainCharts); }
    void resetCurveFitAxes() override { pass(&Shown::resetCurveFitAxes); }
    void showRunState(const std::string& text) override { pass(&Shown::showRunState, text); }
};

class StatusDisplaySlot : public DisplaySlot<StatusDisplay>
{
public:
    void blankManualDisplays() override { pass(&Shown::blankManualDisplays); }
    void showPressure(const std::string& text) override { pass(&Shown::showPressure, text); }
    void showOmReference(const std::string& text) override { pass(&Shown::showOmReference, text); }
    void showOmSignal(const std::string& text) override { pass(&Shown::showOmSignal, text); }
    // The gas number goes on as it came, with no range check or shift of base: a call with 2 and
    // "1.5" reaches the window as 2 and "1.5". Caller and window have to agree on the numbering.
    void showControlVoltage(int gas, const std::string& text) override
    {
        pass(&Shown::showControlVoltage, gas, text);
    }
    void showControllerSimulation(bool simulation) override
    {
        pass(&Shown::showControllerSimulation, simulation);
    }
    void showControllerStop() override { pass(&Shown::showControllerStop); }
    void clearManualTarget() override { pass(&Shown::clearManualTarget); }
    void showSensorPosition(int sensor, const std::string& text, bool enabled) override
    {
        pass(&Shown::showSensorPosition, sensor, text, enabled);
    }
    void enableCrystalSwitch(int sensor, bool enabled) override
    {
        pass(&Shown::enableCrystalSwitch, sensor, enabled);
    }
    // Calls the target directly, with the same effect as pass(): without a window the line is
    // dropped here.
    void showControllerNote(const std::string& line) override
    {
        if (target != nullptr)
            target->showControllerNote(line);
    }
};

// Link changes are passed on as single events and the slot does not remember the last one. A
// window attached after showLinkUp() therefore gets no sign from here that the link is up until
// another event comes.
class LinkDisplaySlot : public DisplaySlot<LinkDisplay>
{
public:
    void showLinkUp() override { pass(&Shown::showLinkUp); }
    void showLinkDown() override { pass(&Shown::showLinkDown); }
    void showTimeOut() override { pass(&Shown::showTimeOut); }
    void showStateBack(const std::string& text) override { pass(&Shown::showStateBack, text); }
    void showMachinePanelLinked() override { pass(&Shown::showMachinePanelLinked); }
    void showRemoteLink(bool up) override { pass(&Shown::showRemoteLink, up); }
    void showLinkProblem(const std::string& text) override { pass(&Shown::showLinkProblem, text); }
};

class ConnectionHostSlot : public DisplaySlot<ConnectionHost>
{
public:
    void showWarning(const std::string& text) override { pass(&Shown::showWarning, text); }
    void showError(const std::string& text) override { pass(&Shown::showError, text); }
    // The caller needs the answer, so this cannot go through pass(). With no window to ask the
    // user, the answer is false at once, and the caller cannot tell that from a false returned by
    // the window.
    bool askUserAccess(const std::string& line1, const std::string& line2) override
    {
        return target != nullptr ? target->askUserAccess(line1, line2) : bool{};
    }
    // Without a window the session loads the machine's set-up itself.
    std::function<void()> loadMachineAlone;
    // Exactly one side loads: an attached window takes precedence and loadMachineAlone is then not
    // called, so the set-up is not loaded twice. The callback is tested first because calling an
    // empty std::function throws; with neither window nor callback nothing is loaded.
    void loadDefaultMachine() override
    {
        if (target != nullptr)
            target->loadDefaultMachine();
        else if (loadMachineAlone)
            loadMachineAlone();
    }
    // The session's own part of a connection's panel map, run before the window's.
    std::function<void()> mapManualPanel;
    // Here both sides run, unlike in loadDefaultMachine(): the session's mapping is done with or
    // without a window, and the window's follows it, so the window can build on what the session
    // has mapped. `target` is read after the callback, so a window attached or detached by the
    // callback is taken into account.
    void MapManualPanelInputs() override
    {
        if (mapManualPanel)
            mapManualPanel();
        if (target != nullptr)
            target->MapManualPanelInputs();
    }
    void showStatusText(const std::string& text) override { pass(&Shown::showStatusText, text); }
    void showDisconnected() override { pass(&Shown::showDisconnected); }
    void connectionLogChanged() override { pass(&Shown::connectionLogChanged); }
};

// A command failure is only passed to the window: without one the message ends here and the caller
// gets no sign of it, so a failure that must be kept has to be recorded by the caller as well.
class SequencerDisplaySlot : public DisplaySlot<SequencerDisplay>
{
public:
    void showRunState(const std::string& text) override { pass(&Shown::showRunState, text); }
    void showCommandFailure(const std::string& message) override
    {
        pass(&Shown::showCommandFailure, message);
    }
};

// Texts are addressed by the control's name, a plain string that the compiler cannot check. The
// slot does not look at it, so a name changed on one side only still compiles, and what happens to
// it is up to the window.
class MonitorLoopDisplaySlot : public DisplaySlot<MonitorLoopDisplay>
{
public:
    void showClock(std::chrono::system_clock::time_point now) override { pass(&Shown::showClock, now); }
    void showText(const std::string& control, const std::string& text) override
    {
        pass(&Shown::showText, control, text);
    }
    void showRunPanelsLive() override { pass(&Shown::showRunPanelsLive); }
    void showProgress(int position) override { pass(&Shown::showProgress, position); }
    void resetSlopeBar() override { pass(&Shown::resetSlopeBar); }
    void showCrystal(int k, bool lit, const std::string& frequency, const std::string& life,
                     bool enabled) override
    {
        pass(&Shown::showCrystal, k, lit, frequency, life, enabled);
    }
    // The four values travel with their time in one call, so the points of one moment stay
    // together. Points passed while no window is attached are not kept, which leaves a gap in a
    // chart fed only from here.
    void addCrystalChartPoints(double minutes, const std::array<double, 4>& values) override
    {
        pass(&Shown::addCrystalChartPoints, minutes, values);
    }
    void setCrystalChartAxis(const TimeAxisScale& axis) override { pass(&Shown::setCrystalChartAxis, axis); }
    void showErrorAnalysisRow(int row) override { pass(&Shown::showErrorAnalysisRow, row); }
};

// Item ranges are passed as group, first and last, without a check of their order or bounds;
// whether `last` is included is settled between the caller and the window, not here.
class LayerPreparationPanelSlot : public DisplaySlot<LayerPreparationPanel>
{
public:
    void showChangesRearmed() override { pass(&Shown::showChangesRearmed); }
    void showItems(int group, int first, int last) override { pass(&Shown::showItems, group, first, last); }
    void clearItems(int group, int first, int last) override { pass(&Shown::clearItems, group, first, last); }
    void showLayerPanels(const std::string& layer, const std::string& source) override
    {
        pass(&Shown::showLayerPanels, layer, source);
    }
    void showMeasuredThickness(const std::string& text) override
    {
        pass(&Shown::showMeasuredThickness, text);
    }
    void showTerminationBoxes(bool autoTermination, bool cycles) override
    {
        pass(&Shown::showTerminationBoxes, autoTermination, cycles);
    }
};

// Titles, scales and clearing are separate calls, and the slot passes each on at once without
// sorting or merging. The window therefore sees them in the caller's order, and a chart cleared
// after it was scaled is cleared last.
class NextLayerDisplaySlot : public DisplaySlot<NextLayerDisplay>
{
public:
    void clearCrystalTrend() override { pass(&Shown::clearCrystalTrend); }
    void showStartSignal(const std::string& caption) override { pass(&Shown::showStartSignal, caption); }
    void showLayerMaterial(const std::string& material) override
    {
        pass(&Shown::showLayerMaterial, material);
    }
    void showLayerTitle(const std::string& title) override { pass(&Shown::showLayerTitle, title); }
    void scaleCrystalTrend(double rate, double thicknessTarget) override
    {
        pass(&Shown::scaleCrystalTrend, rate, thicknessTarget);
    }
    void scalePowerAxis(double top) override { pass(&Shown::scalePowerAxis, top); }
    void showProcessEndTitle(const std::string& title, bool onOpticalChart) override
    {
        pass(&Shown::showProcessEndTitle, title, onOpticalChart);
    }
    void showOMTestEnded() override { pass(&Shown::showOMTestEnded); }
    void showRunEnded() override { pass(&Shown::showRunEnded); }
    void showLayerRefused(const std::string& message) override { pass(&Shown::showLayerRefused, message); }
};

// The run's control state reaches the window as separate notices, such as starting, stopped and
// idle. None is stored, so a page lock sent by lockRunPages(true) before a window was attached is
// not applied to that window later.
class RunControlDisplaySlot : public DisplaySlot<RunControlDisplay>
{
public:
    void showInformation(const std::string& text) override { pass(&Shown::showInformation, text); }
    void showStarting() override { pass(&Shown::showStarting); }
    void showFreshRun() override { pass(&Shown::showFreshRun); }
    void showResume(int layer) override { pass(&Shown::showResume, layer); }
    void showManualTargetItems() override { pass(&Shown::showManualTargetItems); }
    void clearDataChart() override { pass(&Shown::clearDataChart); }
    void lockRunPages(bool locked) override { pass(&Shown::lockRunPages, locked); }
    void showStopped(int layer, bool deposit) override { pass(&Shown::showStopped, layer, deposit); }
    void disableRunButtons() override { pass(&Shown::disableRunButtons); }
    void showIdle() override { pass(&Shown::showIdle); }
    void resetOpticalTest() override { pass(&Shown::resetOpticalTest); }
    void noteResetProblem(const std::string& line) override { pass(&Shown::noteResetProblem, line); }
    void showOperatorNote(const std::string& line) override { pass(&Shown::showOperatorNote, line); }
    void showStopNote(const std::string& note) override { pass(&Shown::showStopNote, note); }
};

class LogDisplaySlot : public DisplaySlot<LogDisplay>
{
public:
    // The whole count is passed, not a step, so a window that missed calls is right again with the
    // next one: after missing 5 and 6 it simply shows 7.
    void showDataLogCount(std::size_t count) override { pass(&Shown::showDataLogCount, count); }
    void showEventLogCount(std::size_t count) override { pass(&Shown::showEventLogCount, count); }
    void refreshChartDateTitle() override { pass(&Shown::refreshChartDateTitle); }
    // This one adds a single point, so unlike a count a missed call is not made up for by the
    // next.
    void appendRemoteChartPoint(const RemoteChartPoint& point) override
    {
        pass(&Shown::appendRemoteChartPoint, point);
    }
    void showChartDataSize(const std::string& text) override { pass(&Shown::showChartDataSize, text); }
    void showMessages(const std::vector<std::string>& lines) override { pass(&Shown::showMessages, lines); }
};

// The three calls belong together as offer, update and withdrawal, but the slot does not check
// their order.
class RunRecoveryDisplaySlot : public DisplaySlot<RunRecoveryDisplay>
{
public:
    void offerWaysOn(const std::string& finding, const std::vector<WayOn>& ways,
                     const std::vector<std::string>& captions) override
    {
        pass(&Shown::offerWaysOn, finding, ways, captions);
    }
    // Only the finding and the captions are sent again, not the ways themselves. A window attached
    // between the offer and an update thus gets captions without the list they belong to.
    void updateWaysOn(const std::string& finding, const std::vector<std::string>& captions) override
    {
        pass(&Shown::updateWaysOn, finding, captions);
    }
    void withdrawWaysOn() override { pass(&Shown::withdrawWaysOn); }
};

// Controls are named by strings here too. LayerPanelDisplaySlot and ManualPanelDisplaySlot both
// have showText and setEnabled, but each goes to its own target, so equal control names in the two
// do not collide.
class LayerPanelDisplaySlot : public DisplaySlot<LayerPanelDisplay>
{
public:
    void showText(const std::string& control, const std::string& text) override
    {
        pass(&Shown::showText, control, text);
    }
    void showHeading(const std::string& control, const std::string& text, bool active) override
    {
        pass(&Shown::showHeading, control, text, active);
    }
    void updateSelector(const std::string& control, const Selector& change) override
    {
        pass(&Shown::updateSelector, control, change);
    }
    void setEnabled(const std::string& control, bool enabled) override
    {
        pass(&Shown::setEnabled, control, enabled);
    }
    void showGasFlow(const std::string& text, bool off) override { pass(&Shown::showGasFlow, text, off); }
    void showRateChartTitle(int chart, const std::string& title) override
    {
        pass(&Shown::showRateChartTitle, chart, title);
    }
    void showCurrentLayer(int row) override { pass(&Shown::showCurrentLayer, row); }
};

// Points and axis come in one call, so the window can draw the curve on the scale that belongs to
// it and not on that of the call before.
class RateTrendDisplaySlot : public DisplaySlot<RateTrendDisplay>
{
public:
    void showRateTrend(int chart, const Points& points, const Axis& axis) override
    {
        pass(&Shown::showRateTrend, chart, points, axis);
    }
};

// One update object carries the page's changes. It is passed by reference and not kept by the
// slot, so a window that needs it after the call must copy what it uses.
class OpticalPageDisplaySlot : public DisplaySlot<OpticalPageDisplay>
{
public:
    void show(const OpticalPageUpdate& update) override { pass(&Shown::show, update); }
};

// This slot passes on a request for work, not something to show: without a window no table summary
// is made, and the call returns as if it had been.
class TableSummaryBuilderSlot : public DisplaySlot<TableSummaryBuilder>
{
public:
    void makeTableSummary() override { pass(&Shown::makeTableSummary); }
};

class SerialLinkDisplaySlot : public DisplaySlot<SerialLinkDisplay>
{
public:
    void showSerialError(const std::string& text) override { pass(&Shown::showSerialError, text); }
};

// Each property of a control is set by its own call. Where a new position lies above the old
// maximum, the caller has to send the maximum first if the window's control limits positions to
// its range, since the slot keeps the order as it is.
class ManualPanelDisplaySlot : public DisplaySlot<ManualPanelDisplay>
{
public:
    void setPosition(const std::string& control, int position) override
    {
        pass(&Shown::setPosition, control, position);
    }
    void setMaximum(const std::string& control, int maximum) override
    {
        pass(&Shown::setMaximum, control, maximum);
    }
    void setEnabled(const std::string& control, bool enabled) override
    {
        pass(&Shown::setEnabled, control, enabled);
    }
    void showText(const std::string& control, const std::string& text) override
    {
        pass(&Shown::showText, control, text);
    }
    void setColor(const std::string& control, ManualPanelColor color) override
    {
        pass(&Shown::setColor, control, color);
    }
    void setVisible(const std::string& control, bool visible) override
    {
        pass(&Shown::setVisible, control, visible);
    }
    void showWarning(const std::string& text) override { pass(&Shown::showWarning, text); }
};

class ManualHardwareDisplaySlot : public DisplaySlot<ManualHardwareDisplay>
{
public:
    void refreshHardwarePanel() override { pass(&Shown::refreshHardwarePanel); }
};

// The table and the number `n` together pick the lamp, so the same `n` may stand for different
// lamps in two tables; both are passed on unchecked.
class IoIndicatorDisplaySlot : public DisplaySlot<IoIndicatorDisplay>
{
public:
    void showIoLed(IoTable table, int n, bool on) override { pass(&Shown::showIoLed, table, n, on); }
    void showLastLayer(LastLayerPanel panel, const std::string& text) override
    {
        pass(&Shown::showLastLayer, panel, text);
    }
};

// The rows are sent as a list, so one call can cover many changed rows; an empty list is passed on
// as well, and the window has to cope with it.
class ItemListDisplaySlot : public DisplaySlot<ItemListDisplay>
{
public:
    void showItemRows(const std::vector<int>& rows) override { pass(&Shown::showItemRows, rows); }
    void showRemoteStatus(const RemoteRunStatus& status) override { pass(&Shown::showRemoteStatus, status); }
};

class RunMirrorWindowSlot : public DisplaySlot<RunMirrorWindow>
{
public:
    // The command and its failure text go together, and the text is passed on even when empty, so
    // the window must decide what an empty one means.
    void showRemoteCommandRun(RemoteCommand command, const std::string& failure) override
    {
        pass(&Shown::showRemoteCommandRun, command, failure);
    }
    void showFlagRow(int row) override { pass(&Shown::showFlagRow, row); }
};

// showRunState also exists in the sequencer's and the optical set-up's slots. Each reaches the
// window through its own interface, and when one window implements them all with a single method,
// the last call wins whichever slot it came through.
class OMTestDisplaySlot : public DisplaySlot<OMTestDisplay>
{
public:
    void showRunState(const std::string& text) override { pass(&Shown::showRunState, text); }
    void showPanel(const OMTestPanel& panel) override { pass(&Shown::showPanel, panel); }
    void resetCrystalChart(int layer) override { pass(&Shown::resetCrystalChart, layer); }
    void showTestFailure(const std::string& message) override { pass(&Shown::showTestFailure, message); }
};

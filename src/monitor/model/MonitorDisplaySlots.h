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
#include <vector>

// The session's side of each display interface its parts call: a slot that passes every call on
// to the window attached to it, and does nothing (values empty, false or 0) while no window is
// attached, so that a run goes on without one.
class PredictedLayerCurvesSlot : public PredictedLayerCurves
{
public:
    PredictedLayerCurves* target = nullptr;
    std::vector<double> layerSignals(int row) const override
    {
        return target != nullptr ? target->layerSignals(row) : std::vector<double>{};
    }
};

class OpticalSetupDisplaySlot : public OpticalSetupDisplay
{
public:
    OpticalSetupDisplay* target = nullptr;
    void clearOpticalSeries() override
    {
        if (target != nullptr)
            target->clearOpticalSeries();
    }
    void showPanels(const std::map<std::string, std::string>& texts) override
    {
        if (target != nullptr)
            target->showPanels(texts);
    }
    void resetTurningPointBar() override
    {
        if (target != nullptr)
            target->resetTurningPointBar();
    }
    void showReferenceChart(const ReferenceChart& chart) override
    {
        if (target != nullptr)
            target->showReferenceChart(chart);
    }
    void showPlainCharts() override
    {
        if (target != nullptr)
            target->showPlainCharts();
    }
    void resetCurveFitAxes() override
    {
        if (target != nullptr)
            target->resetCurveFitAxes();
    }
    void showRunState(const std::string& text) override
    {
        if (target != nullptr)
            target->showRunState(text);
    }
};

class StatusDisplaySlot : public StatusDisplay
{
public:
    StatusDisplay* target = nullptr;
    void blankManualDisplays() override
    {
        if (target != nullptr)
            target->blankManualDisplays();
    }
    void showPressure(const std::string& text) override
    {
        if (target != nullptr)
            target->showPressure(text);
    }
    void showOmReference(const std::string& text) override
    {
        if (target != nullptr)
            target->showOmReference(text);
    }
    void showOmSignal(const std::string& text) override
    {
        if (target != nullptr)
            target->showOmSignal(text);
    }
    void showControlVoltage(int gas, const std::string& text) override
    {
        if (target != nullptr)
            target->showControlVoltage(gas, text);
    }
    void showControllerSimulation(bool simulation) override
    {
        if (target != nullptr)
            target->showControllerSimulation(simulation);
    }
    void showControllerStop() override
    {
        if (target != nullptr)
            target->showControllerStop();
    }
    void clearManualTarget() override
    {
        if (target != nullptr)
            target->clearManualTarget();
    }
    void showSensorPosition(int sensor, const std::string& text, bool enabled) override
    {
        if (target != nullptr)
            target->showSensorPosition(sensor, text, enabled);
    }
    void enableCrystalSwitch(int sensor, bool enabled) override
    {
        if (target != nullptr)
            target->enableCrystalSwitch(sensor, enabled);
    }
    void showControllerNote(const std::string& line) override
    {
        if (target != nullptr)
            target->showControllerNote(line);
    }
};

class LinkDisplaySlot : public LinkDisplay
{
public:
    LinkDisplay* target = nullptr;
    void showLinkUp() override
    {
        if (target != nullptr)
            target->showLinkUp();
    }
    void showLinkDown() override
    {
        if (target != nullptr)
            target->showLinkDown();
    }
    void showTimeOut() override
    {
        if (target != nullptr)
            target->showTimeOut();
    }
    void resetStartCaption() override
    {
        if (target != nullptr)
            target->resetStartCaption();
    }
    bool machinePanelPlain() const override
    {
        return target != nullptr ? target->machinePanelPlain() : bool{};
    }
    void showMachinePanelLinked() override
    {
        if (target != nullptr)
            target->showMachinePanelLinked();
    }
    bool manualPanelEnabled() const override
    {
        return target != nullptr ? target->manualPanelEnabled() : bool{};
    }
    void showRemoteLink(bool up) override
    {
        if (target != nullptr)
            target->showRemoteLink(up);
    }
    void showLinkProblem(const std::string& text) override
    {
        if (target != nullptr)
            target->showLinkProblem(text);
    }
};

class ConnectionHostSlot : public ConnectionHost
{
public:
    ConnectionHost* target = nullptr;
    std::string defaultMachineName() const override
    {
        return target != nullptr ? target->defaultMachineName() : std::string{};
    }
    void showWarning(const std::string& text) override
    {
        if (target != nullptr)
            target->showWarning(text);
    }
    void showError(const std::string& text) override
    {
        if (target != nullptr)
            target->showError(text);
    }
    bool askUserAccess(const std::string& line1, const std::string& line2) override
    {
        return target != nullptr ? target->askUserAccess(line1, line2) : bool{};
    }
    void loadDefaultMachine() override
    {
        if (target != nullptr)
            target->loadDefaultMachine();
    }
    // The session's own part of a connection's panel map, run before the window's.
    std::function<void()> mapManualPanel;
    void MapManualPanelInputs() override
    {
        if (mapManualPanel)
            mapManualPanel();
        if (target != nullptr)
            target->MapManualPanelInputs();
    }
    void showStatusText(const std::string& text) override
    {
        if (target != nullptr)
            target->showStatusText(text);
    }
    void showDisconnected() override
    {
        if (target != nullptr)
            target->showDisconnected();
    }
    void connectionLogChanged() override
    {
        if (target != nullptr)
            target->connectionLogChanged();
    }
};

class SequencerDisplaySlot : public SequencerDisplay
{
public:
    SequencerDisplay* target = nullptr;
    void showRunState(const std::string& text) override
    {
        if (target != nullptr)
            target->showRunState(text);
    }
    void showCommandFailure(const std::string& message) override
    {
        if (target != nullptr)
            target->showCommandFailure(message);
    }
};

class MonitorLoopDisplaySlot : public MonitorLoopDisplay
{
public:
    MonitorLoopDisplay* target = nullptr;
    bool crucibleInputLit() const override { return target != nullptr ? target->crucibleInputLit() : bool{}; }
    std::string crucibleCaption() const override
    {
        return target != nullptr ? target->crucibleCaption() : std::string{};
    }
    std::string manualCrucibleCaption() const override
    {
        return target != nullptr ? target->manualCrucibleCaption() : std::string{};
    }
    void showClock(std::chrono::system_clock::time_point now) override
    {
        if (target != nullptr)
            target->showClock(now);
    }
    void showText(const std::string& control, const std::string& text) override
    {
        if (target != nullptr)
            target->showText(control, text);
    }
    void showRunPanelsLive() override
    {
        if (target != nullptr)
            target->showRunPanelsLive();
    }
    void showProgress(int position) override
    {
        if (target != nullptr)
            target->showProgress(position);
    }
    void resetSlopeBar() override
    {
        if (target != nullptr)
            target->resetSlopeBar();
    }
    void showCrystal(int k, bool lit, const std::string& frequency, const std::string& life,
                     bool enabled) override
    {
        if (target != nullptr)
            target->showCrystal(k, lit, frequency, life, enabled);
    }
    void addCrystalChartPoints(double minutes, const std::array<double, 4>& values) override
    {
        if (target != nullptr)
            target->addCrystalChartPoints(minutes, values);
    }
    void setCrystalChartAxis(const TimeAxisScale& axis) override
    {
        if (target != nullptr)
            target->setCrystalChartAxis(axis);
    }
    void showErrorAnalysisRow(int row) override
    {
        if (target != nullptr)
            target->showErrorAnalysisRow(row);
    }
};

class LayerPreparationPanelSlot : public LayerPreparationPanel
{
public:
    LayerPreparationPanel* target = nullptr;
    std::vector<std::string> materialList() const override
    {
        return target != nullptr ? target->materialList() : std::vector<std::string>{};
    }
    bool chipChangeArmed() const override { return target != nullptr ? target->chipChangeArmed() : bool{}; }
    void rearmChipChange() override
    {
        if (target != nullptr)
            target->rearmChipChange();
    }
    bool crystalChangeArmed() const override
    {
        return target != nullptr ? target->crystalChangeArmed() : bool{};
    }
    void rearmCrystalChange() override
    {
        if (target != nullptr)
            target->rearmCrystalChange();
    }
    int iadPattern() const override { return target != nullptr ? target->iadPattern() : int{}; }
    std::string sweepPattern(int source) const override
    {
        return target != nullptr ? target->sweepPattern(source) : std::string{};
    }
    void showItems(int group, int first, int last) override
    {
        if (target != nullptr)
            target->showItems(group, first, last);
    }
    void clearItems(int group, int first, int last) override
    {
        if (target != nullptr)
            target->clearItems(group, first, last);
    }
    void showLayerPanels(const std::string& layer, const std::string& source) override
    {
        if (target != nullptr)
            target->showLayerPanels(layer, source);
    }
    void showMeasuredThickness(const std::string& text) override
    {
        if (target != nullptr)
            target->showMeasuredThickness(text);
    }
    void showTerminationBoxes(bool autoTermination, bool cycles) override
    {
        if (target != nullptr)
            target->showTerminationBoxes(autoTermination, cycles);
    }
};

class NextLayerDisplaySlot : public NextLayerDisplay
{
public:
    NextLayerDisplay* target = nullptr;
    std::string manualMaterial() const override
    {
        return target != nullptr ? target->manualMaterial() : std::string{};
    }
    void clearCrystalTrend() override
    {
        if (target != nullptr)
            target->clearCrystalTrend();
    }
    void showStartSignal(const std::string& caption) override
    {
        if (target != nullptr)
            target->showStartSignal(caption);
    }
    void showLayerMaterial(const std::string& material) override
    {
        if (target != nullptr)
            target->showLayerMaterial(material);
    }
    void showLayerTitle(const std::string& title) override
    {
        if (target != nullptr)
            target->showLayerTitle(title);
    }
    void scaleCrystalTrend(double rate, double thicknessTarget) override
    {
        if (target != nullptr)
            target->scaleCrystalTrend(rate, thicknessTarget);
    }
    void scalePowerAxis(double top) override
    {
        if (target != nullptr)
            target->scalePowerAxis(top);
    }
    void showProcessEndTitle(const std::string& title, bool onOpticalChart) override
    {
        if (target != nullptr)
            target->showProcessEndTitle(title, onOpticalChart);
    }
    void showOMTestEnded() override
    {
        if (target != nullptr)
            target->showOMTestEnded();
    }
    void showRunEnded() override
    {
        if (target != nullptr)
            target->showRunEnded();
    }
    void showLayerRefused(const std::string& message) override
    {
        if (target != nullptr)
            target->showLayerRefused(message);
    }
};

class RunControlDisplaySlot : public RunControlDisplay
{
public:
    RunControlDisplay* target = nullptr;
    int startLayer() const override { return target != nullptr ? target->startLayer() : 1; }
    void showInformation(const std::string& text) override
    {
        if (target != nullptr)
            target->showInformation(text);
    }
    void showStarting() override
    {
        if (target != nullptr)
            target->showStarting();
    }
    void showFreshRun() override
    {
        if (target != nullptr)
            target->showFreshRun();
    }
    void showResume(int layer) override
    {
        if (target != nullptr)
            target->showResume(layer);
    }
    void showManualTargetItems() override
    {
        if (target != nullptr)
            target->showManualTargetItems();
    }
    void clearDataChart() override
    {
        if (target != nullptr)
            target->clearDataChart();
    }
    void lockRunPages(bool locked) override
    {
        if (target != nullptr)
            target->lockRunPages(locked);
    }
    void showStopped(int layer, bool deposit) override
    {
        if (target != nullptr)
            target->showStopped(layer, deposit);
    }
    void disableRunButtons() override
    {
        if (target != nullptr)
            target->disableRunButtons();
    }
    void showIdle() override
    {
        if (target != nullptr)
            target->showIdle();
    }
    void resetOpticalTest() override
    {
        if (target != nullptr)
            target->resetOpticalTest();
    }
    void noteResetProblem(const std::string& line) override
    {
        if (target != nullptr)
            target->noteResetProblem(line);
    }
    void showOperatorNote(const std::string& line) override
    {
        if (target != nullptr)
            target->showOperatorNote(line);
    }
};

class LogDisplaySlot : public LogDisplay
{
public:
    LogDisplay* target = nullptr;
    void showDataLogCount(std::size_t count) override
    {
        if (target != nullptr)
            target->showDataLogCount(count);
    }
    void showEventLogCount(std::size_t count) override
    {
        if (target != nullptr)
            target->showEventLogCount(count);
    }
    void refreshChartDateTitle() override
    {
        if (target != nullptr)
            target->refreshChartDateTitle();
    }
    void appendRemoteChartPoint(const RemoteChartPoint& point) override
    {
        if (target != nullptr)
            target->appendRemoteChartPoint(point);
    }
    void showChartDataSize(const std::string& text) override
    {
        if (target != nullptr)
            target->showChartDataSize(text);
    }
};

class RunRecoveryDisplaySlot : public RunRecoveryDisplay
{
public:
    RunRecoveryDisplay* target = nullptr;
    void offerWaysOn(const std::string& finding, const std::vector<WayOn>& ways,
                     const std::vector<std::string>& captions) override
    {
        if (target != nullptr)
            target->offerWaysOn(finding, ways, captions);
    }
    void withdrawWaysOn() override
    {
        if (target != nullptr)
            target->withdrawWaysOn();
    }
};

class LayerPanelDisplaySlot : public LayerPanelDisplay
{
public:
    LayerPanelDisplay* target = nullptr;
    int crucibleChoice(int source) const override
    {
        return target != nullptr ? target->crucibleChoice(source) : 0;
    }
    int sweepSelection(int source) const override
    {
        return target != nullptr ? target->sweepSelection(source) : 0;
    }
    std::string manualMaterial() const override
    {
        return target != nullptr ? target->manualMaterial() : std::string{};
    }
    void showText(const std::string& control, const std::string& text) override
    {
        if (target != nullptr)
            target->showText(control, text);
    }
    void showHeading(const std::string& control, const std::string& text, bool active) override
    {
        if (target != nullptr)
            target->showHeading(control, text, active);
    }
    void updateSelector(const std::string& control, const Selector& change) override
    {
        if (target != nullptr)
            target->updateSelector(control, change);
    }
    void setEnabled(const std::string& control, bool enabled) override
    {
        if (target != nullptr)
            target->setEnabled(control, enabled);
    }
    void showGasFlow(const std::string& text, bool off) override
    {
        if (target != nullptr)
            target->showGasFlow(text, off);
    }
    void showRateChartTitle(int chart, const std::string& title) override
    {
        if (target != nullptr)
            target->showRateChartTitle(chart, title);
    }
    void showCurrentLayer(int row) override
    {
        if (target != nullptr)
            target->showCurrentLayer(row);
    }
};

class RateTrendDisplaySlot : public RateTrendDisplay
{
public:
    RateTrendDisplay* target = nullptr;
    void showRateTrend(int chart, const Points& points, const Axis& axis) override
    {
        if (target != nullptr)
            target->showRateTrend(chart, points, axis);
    }
};

class OpticalPageDisplaySlot : public OpticalPageDisplay
{
public:
    OpticalPageDisplay* target = nullptr;
    ChartAxis signalAxis() const override { return target != nullptr ? target->signalAxis() : ChartAxis{}; }
    void show(const OpticalPageUpdate& update) override
    {
        if (target != nullptr)
            target->show(update);
    }
};

class TableSummaryBuilderSlot : public TableSummaryBuilder
{
public:
    TableSummaryBuilder* target = nullptr;
    void makeTableSummary() override
    {
        if (target != nullptr)
            target->makeTableSummary();
    }
};

class SerialLinkDisplaySlot : public SerialLinkDisplay
{
public:
    SerialLinkDisplay* target = nullptr;
    void showSerialError(const std::string& text) override
    {
        if (target != nullptr)
            target->showSerialError(text);
    }
};

class ManualPanelDisplaySlot : public ManualPanelDisplay
{
public:
    ManualPanelDisplay* target = nullptr;
    int position(const std::string& control) const override
    {
        return target != nullptr ? target->position(control) : int{};
    }
    void setPosition(const std::string& control, int position) override
    {
        if (target != nullptr)
            target->setPosition(control, position);
    }
    void setMaximum(const std::string& control, int maximum) override
    {
        if (target != nullptr)
            target->setMaximum(control, maximum);
    }
    bool isEnabled(const std::string& control) const override
    {
        return target != nullptr ? target->isEnabled(control) : bool{};
    }
    void setEnabled(const std::string& control, bool enabled) override
    {
        if (target != nullptr)
            target->setEnabled(control, enabled);
    }
    std::string text(const std::string& control) const override
    {
        return target != nullptr ? target->text(control) : std::string{};
    }
    void showText(const std::string& control, const std::string& text) override
    {
        if (target != nullptr)
            target->showText(control, text);
    }
    void setColor(const std::string& control, ManualPanelColor color) override
    {
        if (target != nullptr)
            target->setColor(control, color);
    }
    void setVisible(const std::string& control, bool visible) override
    {
        if (target != nullptr)
            target->setVisible(control, visible);
    }
    bool panelEnabled() const override { return target != nullptr ? target->panelEnabled() : bool{}; }
    void showWarning(const std::string& text) override
    {
        if (target != nullptr)
            target->showWarning(text);
    }
};

class ManualMaterialChoiceSlot : public ManualMaterialChoice
{
public:
    ManualMaterialChoice* target = nullptr;
    std::string machineName() const override
    {
        return target != nullptr ? target->machineName() : std::string{};
    }
    int materialSource() const override { return target != nullptr ? target->materialSource() : int{}; }
};

class ManualHardwareDisplaySlot : public ManualHardwareDisplay
{
public:
    ManualHardwareDisplay* target = nullptr;
    void refreshHardwarePanel() override
    {
        if (target != nullptr)
            target->refreshHardwarePanel();
    }
};

class IoIndicatorDisplaySlot : public IoIndicatorDisplay
{
public:
    IoIndicatorDisplay* target = nullptr;
    void showIoLed(IoTable table, int n, bool on) override
    {
        if (target != nullptr)
            target->showIoLed(table, n, on);
    }
    void showLastLayer(LastLayerPanel panel, const std::string& text) override
    {
        if (target != nullptr)
            target->showLastLayer(panel, text);
    }
};

class ItemListDisplaySlot : public ItemListDisplay
{
public:
    ItemListDisplay* target = nullptr;
    void showItemRows(const std::vector<int>& rows) override
    {
        if (target != nullptr)
            target->showItemRows(rows);
    }
    void showRemoteStatus(const RemoteRunStatus& status) override
    {
        if (target != nullptr)
            target->showRemoteStatus(status);
    }
};

class RunMirrorWindowSlot : public RunMirrorWindow
{
public:
    RunMirrorWindow* target = nullptr;
    std::optional<std::string> runPanelCaption(const std::string& name) const override
    {
        return target != nullptr ? target->runPanelCaption(name) : std::nullopt;
    }
    void pressRunButton(RemoteCommand command) override
    {
        if (target != nullptr)
            target->pressRunButton(command);
    }
    void showFlagRow(int row) override
    {
        if (target != nullptr)
            target->showFlagRow(row);
    }
};

class OMTestDisplaySlot : public OMTestDisplay
{
public:
    OMTestDisplay* target = nullptr;
    void showRunState(const std::string& text) override
    {
        if (target != nullptr)
            target->showRunState(text);
    }
    void showPanel(const OMTestPanel& panel) override
    {
        if (target != nullptr)
            target->showPanel(panel);
    }
    void resetCrystalChart(int layer) override
    {
        if (target != nullptr)
            target->resetCrystalChart(layer);
    }
    void showTestFailure(const std::string& message) override
    {
        if (target != nullptr)
            target->showTestFailure(message);
    }
};

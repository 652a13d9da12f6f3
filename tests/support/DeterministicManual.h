#pragma once

// The monitor window's manual parts on a deterministic run (support/DeterministicRun.h), shown from
// the run's session as the window shows them: the manual source panel (ManualSourceControl), the
// Hardware Control panel's logic with the crystal switches (ManualHardwareControl), the I/O
// indicator jobs that light the I/O Status page, the plant-function jobs that colour the Power and
// Shutter buttons, the layer-panel refresh that opens the manual panel after a manual layer's
// upload, and the manual part of the main window's menu timer. Controls are kept by their window
// names; the operator's clicks are taken only by enabled controls, as the window takes them.
#include "support/DeterministicRun.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/link/IoIndicatorJobs.h"
#include "monitor/model/manual/PlantFunctionIndicators.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/LayerPanelRefresh.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string>

class DeterministicManual : public ManualPanelDisplay,
                            public LayerPanelDisplay,
                            public IoIndicatorDisplay
{
public:
    ~DeterministicManual()
    {
        run.sessionDisplays.layerPanels = nullptr;
        run.sessionDisplays.manualPanel = nullptr;
        run.sessionDisplays.ioIndicators = nullptr;
        run.session.attach(run.sessionDisplays);
    }
    // The monitor material `material` opened on the Materials & Files page, its source `source`.
    DeterministicManual(DeterministicRun& run, std::string material, int source)
        : run(run), material(std::move(material)),
          hardware(run.session.manualControl()), panel(run.session.manualSource()),
          leds(run.session.ioIndicators()), plantFunctions(run.session.plantFunctions())
    {
        // The session's manual source panel, I/O indicators and layer-panel refresh show on this
        // stand-in.
        run.sessionDisplays.layerPanels = this;
        run.sessionDisplays.manualPanel = this;
        run.sessionDisplays.ioIndicators = this;
        run.session.attach(run.sessionDisplays);
        run.state.MonitorMaterial = this->material;
        // The materials page shows the run's machine and the material's source.
        panel.materialsPageMachineChosen(run.options.machine);
        panel.monitorMaterialSourceChanged(source);
        run.loop.add([this]() -> std::optional<std::chrono::milliseconds> { return m_nextMenuTick; },
                     [this] {
                         menuTick();
                         m_nextMenuTick = this->run.clock.now() + std::chrono::milliseconds(250);
                     });
        // The crucible up-down's range as the window builds it, until a layer sets it.
        m_maxima["UD1"] = 4;
        panel.LeaveManualMode();
    }
    DeterministicManual(const DeterministicManual&) = delete;
    DeterministicManual& operator=(const DeterministicManual&) = delete;

    // Tools > Crystal Monitor MANUAL (or back to AUTO): the manual panel enabled, its jobs, and the
    // controller's "Select Manual" flag through the watchdog.
    void setManualMode(bool manual)
    {
        m_panelEnabled = manual;
        panel.manualModeChanged(manual);
        run.state.SelectManualState = manual;
    }

    // A button of the manual panel clicked: false, and nothing done, when it is disabled.
    bool click(const std::string& button)
    {
        if (!isEnabled(button) || !m_panelEnabled)
            return false;
        if (button == "XPB11")
            panel.XPB11Click();
        else if (button == "XPB12")
            panel.XPB12Click();
        else if (button == "XPB13")
            panel.XPB13Click();
        else if (button == "XPB14")
            panel.XPB14Click();
        else if (button == "XPB15")
            panel.XPB15Click();
        else
            return false;
        return true;
    }

    // An up-down's upper arrow clicked and released: the power up-down steps and sends its request,
    // another one shows its new position and starts its sequence on the release.
    bool clickUp(const std::string& upDown)
    {
        if (!isEnabled(upDown))
            return false;
        if (upDown == "UD3") {
            panel.UD3Changing(1);
            panel.UD3Click();
            panel.UD3MouseUp();
            return true;
        }
        const int before = position(upDown);
        setPosition(upDown, before + 1);
        if (position(upDown) != before)
            panel.positionChanging(upDown, position(upDown));
        panel.positionMouseUp(upDown);
        return true;
    }

    // The crystal page's switch button of a crystal: offered as the status decoding offers it,
    // crystal 1's only after its own lock-out; a click runs the switch when the run's phase allows
    // it. Whether the click was taken.
    bool crystalSwitchOffered(int crystal) const
    {
        return run.session.jobs().decoder().crystalSwitchOffered(crystal) &&
               !(crystal == 1 && hardware.crystal1LockedOut());
    }
    bool clickCrystalSwitch(int crystal)
    {
        if (!crystalSwitchOffered(crystal) || !run.session.allowed(OperatorCommand::CrystalSwitch))
            return false;
        return hardware.crystalSwitch(crystal);
    }

    // An LED of the I/O Status page.
    bool ioLed(IoTable table, int n) const
    {
        const auto it = m_leds.find({table, n});
        return it != m_leds.end() && it->second;
    }
    std::optional<ManualPanelColor> color(const std::string& control) const
    {
        const auto it = m_colors.find(control);
        return it == m_colors.end() ? std::nullopt : std::optional(it->second);
    }
    // An up-down's highest position: what was set, else its range's own end.
    int maximum(const std::string& control) const
    {
        const auto it = m_maxima.find(control);
        return control == "UD3" ? 1001 : it == m_maxima.end() ? 64 : it->second;
    }
    bool visible(const std::string& control) const
    {
        const auto it = m_visible.find(control);
        return it != m_visible.end() && it->second;
    }

    // What a control shows.
    int position(const std::string& control) const
    {
        const auto it = m_positions.find(control);
        return it == m_positions.end() ? 1 : it->second;
    }
    void setPosition(const std::string& control, int value) override
    {
        // An up-down keeps to its range: 1 to its maximum, the power's -1 to 1001.
        m_positions[control] = std::clamp(value, control == "UD3" ? -1 : 1, maximum(control));
    }
    void setMaximum(const std::string& control, int maximum) override
    {
        m_maxima[control] = maximum;
        setPosition(control, position(control));
    }
    bool isEnabled(const std::string& control) const
    {
        const auto it = m_enabled.find(control);
        return it != m_enabled.end() && it->second;
    }
    void setEnabled(const std::string& control, bool enabled) override { m_enabled[control] = enabled; }
    // A read-out of the manual source panel or the run panel's layer panels as the session last
    // showed it (the loop's own read-outs are DeterministicRun::runPanelText).
    std::string text(const std::string& control) const { return run.state.Panels.text(control); }

    // --- ManualPanelDisplay, LayerPanelDisplay ------------------------------------------------------
    void showText(const std::string&, const std::string&) override {}
    void setColor(const std::string& control, ManualPanelColor value) override { m_colors[control] = value; }
    void setVisible(const std::string& control, bool value) override { m_visible[control] = value; }
    void showWarning(const std::string& value) override { run.messages.push_back(value); }

    void showHeading(const std::string&, const std::string&, bool) override {}
    void updateSelector(const std::string& control, const Selector& change) override
    {
        if (change.maximum)
            setMaximum(control, *change.maximum);
        if (change.position)
            setPosition(control, *change.position);
        if (change.enabled)
            setEnabled(control, *change.enabled);
    }
    void showGasFlow(const std::string&, bool off) override
    {
        m_colors["GasFlow"] = off ? ManualPanelColor::Red : ManualPanelColor::InactiveCaption;
    }
    void showRateChartTitle(int, const std::string&) override {}
    void showCurrentLayer(int) override {}

    // --- IoIndicatorDisplay -------------------------------------------------------------------------
    void showIoLed(IoTable table, int n, bool on) override { m_leds[{table, n}] = on; }
    void showLastLayer(LastLayerPanel, const std::string&) override {}

    DeterministicRun& run;
    std::string material;

private:
    // The main window's menu timer as it sets the manual panel: the session's own verdict on what
    // the window reads for it, applied as the window applies it. The material opened on the
    // Materials & Files page stands selected and checked in its list.
    void menuTick()
    {
        TimerScheduler& scheduler = run.session.scheduler();
        const auto running = [&](const char* job) { return scheduler.hasJob(job) && scheduler.isEnabled(job); };
        ManualPanelReadings readings;
        readings.material = material;
        readings.materialDeletable = !material.empty();
        readings.stepRunning = running(CommandSequencer::kStepJob) || running(job::kOpticalLayerSetup) ||
                               running(job::kNextLayer) || running(job::kLayerPanelRefresh);
        const ManualPanelShown shown = panel.followConfiguration(readings);
        if (shown.manualLeft)
            m_panelEnabled = false;
        if (shown.controlsVisible)
            setVisible("ManualM", *shown.controlsVisible);
        if (shown.refreshEnabled)
            setEnabled("XPB12", *shown.refreshEnabled);
        if (shown.powerEnabled)
            setEnabled("UD3", *shown.powerEnabled);
    }

    bool m_panelEnabled = false;
    std::chrono::milliseconds m_nextMenuTick{0};
    std::map<std::string, int> m_positions, m_maxima;
    std::map<std::string, bool> m_enabled, m_visible;
    std::map<std::string, ManualPanelColor> m_colors;
    std::map<std::pair<IoTable, int>, bool> m_leds;

public:
    ManualHardwareControl& hardware;
    ManualSourceControl& panel;
    IoIndicatorJobs& leds;
    PlantFunctionIndicators& plantFunctions;
};

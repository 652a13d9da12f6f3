/*
 * Steps the monitor from one layer to the next by a counter that each tick of a scheduler job
 * raises and then acts on. Along the way it moves to the next table row, has the parameter set
 * prepared and starts the job that takes over, or ends the process after the last layer. The
 * counter, the current layer and the pending-start flag live in the shared MonitorState, so other
 * handlers can arm the sequence. Each step also sets the period until the next tick, and the job
 * switches itself off on every way out.
 */
#include "monitor/model/run/NextLayerSequence.h"

#include "monitor/model/JobNames.h"
#include "common/NumberFormat.h"
#include "monitor/model/Clock.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <chrono>

using namespace std::chrono_literals;

NextLayerSequence::NextLayerSequence(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                                     const MonitorProcessModel& process, LayerPreparation& preparation,
                                     CommandSequencer& sequencer, NextLayerDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_process(process), m_preparation(preparation),
      m_sequencer(sequencer), m_display(display)
{
    // The job keeps a pointer to this object, so the sequence must stay alive and in place for as
    // long as the scheduler can run it.
    m_scheduler.addJob(job::kNextLayer, 100ms, [this] { tick(); });
}

std::string NextLayerSequence::layerTitle(int layer, const std::string& material)
{
    return "Layer " + std::to_string(layer) + "      " + material;
}

// Both conditions are needed: a row with no crystal thickness is not optical, whatever its cut-off
// says.
bool NextLayerSequence::opticalRow(int row) const
{
    const RunSheetModel& sheet = m_process.runSheet;
    return sheet.F1Book1.number(row, BasicCol::CrystalThickness) > 0.0 &&
           !crystalCutoff(sheet.F1Book3.text(row, TermCol::Cutoff));
}

void NextLayerSequence::tick()
{
    MonitorState& s = m_state;
    LayerRunState& layer = s.Layer;
    // The step is raised before it is acted on, so a jump to step n makes the next tick run n + 1.
    // Steps 5 and 7 have no branch and only let time pass.
    setNextLayerStep(s, s.NextLayerState + 1);
    const int state = s.NextLayerState;
    const bool autoMode = s.RunMode == "Auto";
    const bool manual = s.RunMode == "Manual";

    if (state == 0) {
        // A pending start layer keeps the start time it already has.
        if (!layer.StartLayerPending)
            layer.LayerStartTime = m_clock.dateTime();
    } else if (state == 1 && autoMode) {
        // The next tick is step 4, the layer start, 300 ms from now.
        setStep(3);
        m_scheduler.setPeriod(job::kNextLayer, 300ms);
    } else if (state == 1 && manual) {
        // A manual layer skips the layer start.
        setStep(4);
        // The next tick is step 5, so the row advance and chart set-up of layerStart() do not run,
        // and preparation follows at step 6.
        m_scheduler.setPeriod(job::kNextLayer, 500ms);
    } else if (state >= 1 && state <= 4) {
        // With 5 layers, current layer 4 moves on to 5 and current layer 5 ends the process. A
        // pending start lets layer 5 run again, since its number is not raised.
        if (layer.CurrentLayer < m_process.RunLayerCount || layer.StartLayerPending) {
            if (layer.StartLayerPending)
                setStep(4);
            // The shared counter is read again instead of the local copy, because the jump just
            // above may have changed it to 4.
            if (s.NextLayerState == 4) {
                layerStart();
                m_scheduler.setPeriod(job::kNextLayer, 500ms);
            }
        } else {
            processEnd();
        }
    } else if (state == 6) {
        if (s.DMFileBusy) {
            // Going back to 5 makes the next tick step 6 again, so the wait repeats until the flag
            // is free.
            setStep(5);
            m_scheduler.setPeriod(job::kNextLayer, 50ms);
        } else {
            prepareLayer();
        }
    } else if (state == 8) {
        // The axis top leaves a tenth of headroom: a maximum power of 40 gives 44.
        if (!manual)
            m_display.scalePowerAxis(1.1 * layer.LastMaterialMaxPower);
        m_scheduler.setPeriod(job::kNextLayer, 200ms);
    } else if (state >= 9) {
        // The job stops itself before handing over, and the receiving job's tick counter is zeroed
        // before that job starts.
        m_scheduler.setEnabled(job::kNextLayer, false);
        if (s.OMTestMode || s.Status.SimulationMode) {
            layer.SimPredictTick = 0;
            m_scheduler.start(job::kOMTestLayerHandOver);
        } else {
            layer.OMSetupTick = 0;
            m_scheduler.start(job::kOpticalLayerSetup, 400ms);
        }
    }
}

void NextLayerSequence::setStep(int step)
{
    setNextLayerStep(m_state, step);
}

void NextLayerSequence::layerStart()
{
    LayerRunState& layer = m_state.Layer;
    const RunSheetModel& sheet = m_process.runSheet;
    // A pending start layer already has its number in CurrentLayer; otherwise the row advances
    // here, before r is read.
    if (!layer.StartLayerPending)
        ++layer.CurrentLayer;
    const int r = layer.CurrentLayer;
    m_display.clearCrystalTrend();
    if (opticalRow(r)) {
        if (m_scheduler.hasJob(job::kOpticalFit))
            m_scheduler.setPeriod(job::kOpticalFit, 500ms);
        layer.OMSampleTick = 1;
        if (layer.StartLayerPending) {
            // The value after the "R=" or "T=" of the termination grid's start signal.
            const std::string text = sheet.F1Book3.text(r, 4);
            // Two characters are skipped and at most six kept: "R=45.1234" gives "45.123". A text
            // of two characters or fewer gives an empty caption.
            const std::string caption = text.size() > 2 ? text.substr(2, 6) : std::string();
            m_display.showStartSignal(caption);
            double signal = 0.0;
            parseNumber(caption, signal);
            layer.LayerStartSignal = signal;
            m_state.TermSignal = signal;
        }
    }
    // Cleared only after both uses above; left set, it would make the next sequence repeat this
    // layer instead of advancing.
    layer.StartLayerPending = false;
    const std::string material = sheet.F1Book6.text(r, BasicCol::Material);
    m_state.RunPanelTexts["JvGHP7"] = material;
    m_display.showLayerMaterial(material);
    m_display.showLayerTitle(layerTitle(r, material));
    const std::string target = m_state.ManualTarget;
    // The table value is divided by 100, so 250 gives a target of 2.5. A typed manual target
    // replaces it as it stands, without the division.
    double targetKA = sheet.F1Book6.number(r, SourceCol::CrystalThickness) / 100.0;
    // A single blank means that no manual target is set; a text that does not parse keeps the
    // table's target.
    if (target != " ") {
        double typed = 0.0;
        if (parseNumber(target, typed))
            targetKA = typed;
    }
    m_display.scaleCrystalTrend(sheet.F1Book4.number(r, SignalCol::Rate), targetKA);
}

void NextLayerSequence::processEnd()
{
    MonitorState& s = m_state;
    m_scheduler.setEnabled(job::kNextLayer, false);
    const std::string title = "Process End  -  " + m_process.runSheetName;
    const std::string cutoff = m_process.runSheet.F1Book3.text(s.Layer.CurrentLayer, TermCol::Cutoff);
    m_display.showProcessEndTitle(title, !crystalCutoff(cutoff));
    // A test run ends here, before the end block is sent and before the run is marked as ended.
    if (s.OMTestMode) {
        m_display.showOMTestEnded();
        return;
    }
    m_sequencer.startBlock(CommandBlock::ProcessEnd);
    // The controller has the end block: a refused change (its fault logged) leaves the layer
    // stopped, and the run's end is recorded all the same.
    if (!enterPhase(s, {RunPhase::Starting, RunPhase::Depositing}, "process end",
                    [](RunFlags& f) { f.ProcessStopped = false; }))
        s.Messages.note("Process end: the last layer stays stopped.");
    m_display.showRunEnded();
    s.Layer.ProcessEnded = true;
    followRunPhase(s, "process end");
    s.Layer.ProcessEndTime = m_clock.dateTime();
}

void NextLayerSequence::prepareLayer()
{
    MonitorState& s = m_state;
    // The flag is held only around the preparation and released before the result is looked at, so
    // a refused layer does not leave other handlers waiting.
    s.DMFileBusy = true;
    // Only an automatic run takes the material from the process table; otherwise the one held in
    // the shared state is used.
    const std::string material =
        s.RunMode == "Auto" ? m_process.runSheet.F1Book6.text(s.Layer.CurrentLayer, BasicCol::Material)
                            : m_state.MonitorMaterial;
    const LayerPreparationResult result = m_preparation.PrepareNextLayer(material, s.RunMode);
    s.DMFileBusy = false;
    if (result.prepared) {
        m_scheduler.setPeriod(job::kNextLayer, 500ms);
        return;
    }
    // Nothing of a half-built layer goes to the controller: the run stops here.
    m_scheduler.setEnabled(job::kNextLayer, false);
    // STOP goes to the controller even when the run's phase refuses the stopped flag: no
    // half-built layer may run.
    if (!s.OMTestMode) {
        const bool stopped =
            enterPhase(s, RunPhase::Stopped, "layer refused", [](RunFlags& f) { f.ProcessStopped = true; });
        m_sequencer.startBlock(CommandBlock::Stop);
        if (!stopped)
            s.Messages.note("Layer refused: STOP was sent; the run's flags were kept.");
    }
    // In a test run this message is the whole reaction, since no phase change or STOP was made.
    m_display.showLayerRefused(result.message);
}

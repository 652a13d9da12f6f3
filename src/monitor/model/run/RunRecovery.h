#pragma once

#include "common/RunPhase.h"
#include "monitor/model/run/ReconnectCheck.h"
#include "monitor/model/run/StopTakenCheck.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CommandSequencer;
class MonitorClients;
class TimerScheduler;
struct MonitorState;

// The monitor window's side of a reconnection that found the run's layer gone: the question with
// one button per way on, and its removal once a way was taken.
class RunRecoveryDisplay
{
public:
    virtual ~RunRecoveryDisplay() = default;
    virtual void offerWaysOn(const std::string& finding, const std::vector<WayOn>& ways,
                             const std::vector<std::string>& captions) = 0;
    // The same question with the controller's figures as they are now: the finding and the
    // captions change, the ways stay.
    virtual void updateWaysOn(const std::string& finding, const std::vector<std::string>& captions) = 0;
    virtual void withdrawWaysOn() = 0;
};

// A run through a lost controller link. When the link goes while the controller holds a layer
// (it deposits or is stopped in it), it notes the layer, the thickness reached and the
// controller's state; when it goes in the steps between two layers (a layer's end taken and the
// next layer not yet seen depositing: its preparation, its upload, its ramps, its wait for
// RESUME), it notes the layer ended last. The status decoding holds the controller's run changes
// (its process flags, a layer end) from then on. Once the link is back and the controller's
// values and its layer number have come in, it compares them with what it noted: a controller
// that kept the layer releases the held changes, which the decoding then takes as it would have
// without the loss; one that lost it (killed and started again from an older state) gets the
// operator's choice of the sound ways on, and the run stays in progress with its logs until one is
// taken. The session calls tick() on its 100 ms phase job.
class RunRecovery
{
public:
    RunRecovery(MonitorState& state, TimerScheduler& scheduler, MonitorClients& clients,
                CommandSequencer& sequencer, RunRecoveryDisplay& display, std::function<int()> lastLayer);

    // One tick; `phase` is the run's phase as the session sees it now.
    void tick(RunPhase phase);
    // The operator's choice; false for a way that is not offered.
    bool choose(WayOn way);

    bool offered() const { return !m_ways.empty(); }
    const std::vector<WayOn>& ways() const { return m_ways; }
    std::vector<std::string> captions() const;
    const LinkLossRecord& known() const { return m_known; }
    const std::string& finding() const { return m_finding; }

    // The answer to the read of the controller's layer number.
    void layerNumberRead(const std::string& value);
    // The layer the run uploads again after holding a layer the controller began from an upload cut
    // short (0: none): until that upload has gone through, the controller's stop is not the run's
    // layer's, and RESUME must not let the controller's layer go on.
    int layerHeldForUpload() const { return m_guardHoldSent ? m_guardedLayer : 0; }
    // The run's upload after the way on taken (the layer resumed, or the next one) went through and
    // its steps are done: the controller runs the run's layer, whatever state it reports.
    bool wayUploaded() const;

private:
    bool linked();
    bool betweenLayers() const;
    bool stepsRunning() const;
    void noteLoss(bool betweenLayers);
    void compare();
    // The controller came back still depositing the layer whose end the run took (the end never
    // reached it): the end is sent again and the run goes on with its own steps. False when that
    // is not what it reports.
    bool resendLostLayerEnd(const ControllerReport& report);
    void release();
    void withdraw();
    void startControllerIfIdle();
    // What the controller reports now.
    ControllerReport controllerReport() const;
    // The thickness the run's layer has reached, by the controller's report.
    double reachedKA(const ControllerReport& report) const;
    void holdIfDepositing(const ControllerReport& report);
    // The hold's check starts anew once a hold went through; true once the controller deposits on
    // past it.
    void followHold();
    bool holdNotTaken();
    // A controller running a layer: in it and not stopped.
    static bool running(const ControllerReport& report);
    // After a way on that left the layer: a layer the controller begins before the run's upload of
    // the next one went through is held.
    void holdUntilUploaded();
    void noteReturnedThickness();
    // While the ways on are offered: the hold, the thickness reached and the question's figures
    // follow the controller.
    void followController();
    std::string betweenLayersFinding(const ControllerReport& report) const;

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    MonitorClients& m_clients;
    CommandSequencer& m_sequencer;
    RunRecoveryDisplay& m_display;
    std::function<int()> m_lastLayer;
    bool m_wasLinked = false;
    RunPhase m_linkedPhase = RunPhase::Idle;
    RunPhase m_lastPhase = RunPhase::Idle;
    int m_lastPhaseLayer = 0; // the run's layer at the last tick (the ended layer's while its end runs)
    int m_layerEndTaken = 0;
    int m_depositSeen = 0;
    int m_upTicks = 0;
    bool m_readAsked = false;
    std::optional<int> m_layerNumber;
    LinkLossRecord m_known;
    // What the run knew at the loss, and the controller's thickness when it came back.
    LinkLossRecord m_atLoss;
    std::optional<double> m_returnedAtKA;
    std::uint32_t m_thicknessVersionAtLoss = 0;
    // The controller's heartbeat counter at the loss: a controller that restarted counts anew.
    std::int64_t m_counterAtLoss = 0;
    bool m_holdSent = false;
    // The holds that went through, as far as checked; the check of the last one and how often it
    // was sent again because the controller did not take it.
    std::uint32_t m_holdsSeen = 0;
    StopTakenCheck m_holdCheck;
    int m_holdsAgain = 0;
    // The layer whose upload a way on made the run's next step (0: none pending).
    int m_guardedLayer = 0;
    bool m_guardHoldSent = false;
    // The layer whose end the run sent again after the link came back with the controller still
    // depositing it (0: none), until the controller reports it ended.
    int m_endResentLayer = 0;
    // The uploads the sequencer had written when the last way on was taken; none when no way was
    // taken since the last loss.
    std::optional<std::uint32_t> m_uploadsAtWay;
    std::vector<WayOn> m_ways;
    std::string m_finding;
    // The finding before its account of the controller (none where that account is fixed).
    std::optional<std::string> m_findingLead;
    std::vector<std::string> m_shownCaptions;
};

#pragma once

#include "monitor/model/link/ServerLaunchOutcome.h"
#include "monitor/model/run/StopTakenCheck.h"

#include <chrono>
#include <functional>
#include <string>

class Clock;
class CommandSequencer;
class DataLogging;
class OpcClient;
class TimerScheduler;
struct MonitorState;

// The monitor window's side of the run buttons: what they read from the process panel and what
// they change on it. The window implements it; tests record the calls.
class RunControlDisplay
{
public:
    virtual ~RunControlDisplay() = default;

    virtual void showInformation(const std::string& text) = 0;
    // A run starts or resumes: START reads "START", START and RESET disabled, the state lamp lime,
    // the start layer locked; a confirmed-but-unused manual target entry is cleared.
    virtual void showStarting() = 0;
    // A fresh run's logs were created: the log views start empty and the optical test is reset.
    virtual void showFreshRun() = 0;
    // Resume of the current layer: the trend charts ranged for it and titled.
    virtual void showResume(int layer) = 0;
    // The manual target's rows of the layer group's item list.
    virtual void showManualTargetItems() = 0;
    // The data chart's series emptied.
    virtual void clearDataChart() = 0;
    // The configuration pages and edits locked while a run is in progress, unlocked after RESET.
    virtual void lockRunPages(bool locked) = 0;
    // STOP: START offers "RESUME", STOP disabled, the state lamp red; `deposit` when the layer was
    // depositing, so that the charts are titled with the stop.
    virtual void showStopped(int layer, bool deposit) = 0;
    // RESET's first step: all three run buttons disabled.
    virtual void disableRunButtons() = 0;
    // RESET's idle state of the process panel: run number emptied and editable, START reads
    // "START", the start layer 1 and enabled, the panel's times and captions blank.
    virtual void showIdle() = 0;
    // RESET's last step: the optical test reset.
    virtual void resetOpticalTest() = 0;
    // A step of RESET could not do its work (the server program, the priority).
    virtual void noteResetProblem(const std::string& line) = 0;
    // What the operator has to do now, shown without a dialog (the status bar) and kept in the
    // message log; an empty line takes the note away.
    virtual void showOperatorNote(const std::string& line) = 0;
    // Why the monitor stopped the layer itself, in full where it can be read whole (not a
    // status-bar line); an empty note takes it away (RESUME, RESET). No display: nothing shown.
    virtual void showStopNote(const std::string& note) { (void)note; }
};

// The controller's server program as RESET stops and restarts it.
struct RunServerControl
{
    // Asks the running program to quit.
    std::function<void()> quit;
    // True once the program asked to quit has ended; none: taken as ended at once.
    std::function<bool()> hasExited;
    // Starts it again; empty on success, else what went wrong.
    std::function<std::string()> launch;
    // What became of the last start; none: a start without a problem runs.
    std::function<ServerLaunchOutcome()> launchOutcome;
    // Raises the monitor's process priority to the Setup's choice; false when refused.
    std::function<bool()> raisePriority;
};

// START/RESUME, STOP and the stepped RESET of a coating run. The handlers prepare the monitor's
// state and logs and hand command blocks to the sequencer; the next-layer job ("NextLayer") starts
// the first layer. The window, the remote flags and the simulation call the same three entry
// points.
class RunControl
{
public:
    static constexpr const char* kStartRetryJob = "StartRetry";
    static constexpr const char* kResetJob = "ResetSteps";
    static constexpr int kResetSteps = 34;
    // The steps that stop and start the controller's server program.
    static constexpr int kServerQuitStep = 13;
    static constexpr int kServerLaunchStep = 20;
    // How long RESET waits for the old program's exit and for the new one to say it is ready.
    static constexpr std::chrono::seconds kServerExitWait{10};
    static constexpr std::chrono::seconds kServerStartWait{10};
    static constexpr std::size_t kRunNumberLength = 15;

    RunControl(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
               CommandSequencer& sequencer, DataLogging& logging, OpcClient& controller,
               RunServerControl server, RunControlDisplay& display, std::function<int()> runLayerCount);

    // START or RESUME. Throws FileIoError when a fresh run's logs cannot be created.
    void start();
    // STOP of the current layer.
    void stop();
    // STOP made by the monitor itself: the note says why and goes at RESUME.
    void stopWithNote(const std::string& note);
    // A STOP whose writes were lost, sent again once the link is back (the session's phase ticks).
    void sendLostStopAgain();
    // A STOP whose writes went through while the controller still deposits the layer
    // StopTakenCheck::kStopTakenWithin after it was not taken: it is noted and sent again, at most
    // StopTakenCheck::kSentAgainAtMost times, with the layer watched as depositing meanwhile; then
    // the operator is told (the session's phase ticks).
    void checkStopTaken();
    // The status decoding took a new controller state: a STOP sent again is taken as the layer's
    // stop once the controller reports the layer stopped.
    void stopSentAgainTaken();
    // RESET: the first call begins the sequence; calls while it runs are ignored (the sequence
    // steps only on its own job).
    void reset();

    // The jobs: the START retry while a data file is busy, and one RESET step.
    void retryStart();
    void stepReset();

    // A layer that asks for a crystal or monitor-chip change is uploaded with AUTO-Deposition "0":
    // the controller holds it in "Process Stopped" until the change is made, STOP and RESUME send
    // AUTO-Deposition "1". Once per such stop the operator is told what to do (STOP is enabled
    // while the controller waits), in the message file at once. The status decoding calls
    // changeWaitTaken() as it takes a new controller state, so the note comes before the operator
    // can press STOP (which would hold it back as the operator's own stop); the session's phase
    // ticks call watchChangeWait() for a stop taken while a command block still ran, which may
    // have been the state before the block's command.
    void changeWaitTaken();
    void watchChangeWait();
    static std::string changeWaitNote(int layer, bool crystal, bool chip);

    // The text START shows when the run number is blank.
    static const char* const kRunNumberMessage;

private:
    void noteChangeWait();
    void resetStep();
    // RESET holds before the server's start until the old program has ended, and after it until
    // the new one is ready or has failed; true while it holds.
    bool waitingForServer();
    void launchServer();
    void serverStartFailed(const std::string& reason);
    void idleReset();
    void fillManualTarget(const std::string& target);
    void armFirstLayer();
    // START refused before anything changed: the reason shown and kept in the message log.
    void refuseStart(const std::string& reason);
    void connectGroup0();
    std::chrono::milliseconds m_changeWaitSeen{-1};
    bool m_changeNoteShown = false;
    // The STOPs that went through, as far as checked; the check of the last one, how often it was
    // sent again, and whether a STOP sent again waits for the controller's stop.
    std::uint32_t m_stopsSeen = 0;
    StopTakenCheck m_stopCheck;
    int m_stopsAgain = 0;
    bool m_stopAwaited = false;

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    CommandSequencer& m_sequencer;
    DataLogging& m_logging;
    OpcClient& m_controller;
    RunServerControl m_server;
    RunControlDisplay& m_display;
    std::function<int()> m_runLayerCount;
    bool m_priorityRefusalLogged = false;
    std::chrono::milliseconds m_serverQuitAt{0};
    std::chrono::milliseconds m_serverLaunchedAt{0};
    bool m_serverLaunchPending = false;
    bool m_serverStartFailed = false;
    // After RESET: group 0 waits for the client's connection to come back.
    static constexpr int kGroup0Tries = 50;
    bool m_group0Pending = false;
    int m_group0Tries = 0;
};

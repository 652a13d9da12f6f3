#pragma once

#include "common/SourceSensorFile.h"
#include "link/OpcClient.h"
#include "monitor/model/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CommandPathIdle;
class MonitorClients;
class SourceSensorConfiguration;
class TimerScheduler;
struct MonitorState;

// Moves the machine's configuration between the computer and the controller, on the scheduler:
//  - the upload (job "ASWIV", 25 ms, then 100 ms for the stamping) writes the I/O assignment to
//    group 1 or the source/sensor/optical-monitor configuration to group 2, a fresh stamp to the
//    last item, and then stamps the source/sensor file the lists were built from, so that both
//    sides agree. It waits its turn in the command sequencer behind a running block and holds
//    SequencerBusy from its start to its end, so no block writes in between. An empty or
//    incomplete list is not sent: onMessage says which;
//  - the read-back (job "SRIV", 25 ms) asks the controller for group 1 items 0-64 or group 2 items
//    0-49, one a tick, without waiting: the answers come through the client's events into the
//    lists' controller column. It ends when every item is answered, at one overall time-out, or
//    when cancelled, and reports its progress as it goes;
//  - the list reload (job "TIL1IL2", started by the status decoding when the controller's stamps
//    change, and after the upload stamped the file) marks the lists as held by the controller when
//    its stamps equal the file's.
//
// The file is stamped only when every write of the upload reached a connected group: an upload
// that met a disconnected group or a dropped link leaves the file as it was (so the stamps differ
// and the configuration counts as not uploaded) and says why through onMessage, as does a missing
// or unreadable file.
// Whether the controller holds the machine's configuration: the link is up and both of the
// controller's stamps equal the file's (the rule of common/ConfigurationHeld.h). The run's
// ControllerConfigured flag follows it (the monitor session sets it), and with it the
// process groups connect.
bool controllerHoldsConfiguration(const MonitorState& state);

class ControllerConfigTransfer
{
public:
    static constexpr const char* kUploadJob = "ASWIV";
    static constexpr const char* kReadBackJob = "SRIV";

    ControllerConfigTransfer(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                             MonitorClients& clients, SourceSensorConfiguration& configuration,
                             CommandPathIdle& sequencer);
    ~ControllerConfigTransfer();
    ControllerConfigTransfer(const ControllerConfigTransfer&) = delete;
    ControllerConfigTransfer& operator=(const ControllerConfigTransfer&) = delete;

    // The Upload and Read buttons, and the read-back's Cancel.
    void Write_IOClick();
    void Write_SSClick();
    void Read_IOClick();
    void Read_SSClick();
    void CancelReadBack();

    // One tick of each job.
    void ASWIVTimer();
    void SRIVTimer();
    void TIL1IL2Timer();

    // -1 while no upload runs.
    std::int32_t UploadConfigStep() const { return m_uploadStep; }
    // An upload runs or waits for the sequencer; a second one is not taken meanwhile.
    bool uploadActive() const;
    // Why list 1 (I/O) or 2 (configuration) cannot be sent as it stands; empty when it can.
    std::optional<std::string> listGap(int group) const;
    const std::string& UploadConfigStamp() const { return m_stamp; }

    // Where the read-back stands: the list read (1 I/O, 2 configuration; 0 before the first),
    // its rows, how many are answered and how many could not be asked (group not connected).
    enum class ReadBackEnd
    {
        Running,
        Complete,
        TimedOut,
        Cancelled,
    };
    struct ReadBackProgress
    {
        int list = 0;
        int rows = 0;
        int answered = 0;
        int notAsked = 0;
        ReadBackEnd end = ReadBackEnd::Complete;
        bool running() const { return end == ReadBackEnd::Running; }
    };
    const ReadBackProgress& readBackProgress() const { return m_readBack; }
    // How long a whole read-back may take before it ends with the items answered so far.
    static constexpr std::chrono::milliseconds kReadBackTimeout{10000};
    void setReadBackTimeout(std::chrono::milliseconds timeout) { m_readBackTimeout = timeout; }

    // A failure of an upload or a stamping, in words for the operator.
    std::function<void(const std::string&)> onMessage;
    // List rows changed: 1 for the I/O list, 2 for the configuration list; row -1 for all.
    std::function<void(int list, int row)> onRowChanged;
    // The read-back started, moved on or ended.
    std::function<void()> onReadBackProgress;

private:
    void requestUpload(int group);
    void write(int group, int index, const std::string& text);
    void beginUpload(int group);
    void finishUpload(int group, SourceSensorStamp kind);
    void endUpload();
    void startReadBack(int list, int rows);
    void endReadBack(ReadBackEnd end);
    void readBackReply(int group, int index, const ItemReading& reading);
    void readBackChanged();
    void tell(const std::string& text);
    void rowChanged(int list, int row);

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    MonitorClients& m_clients;
    SourceSensorConfiguration& m_config;
    CommandPathIdle& m_sequencer;
    std::int32_t m_uploadStep = -1;
    bool m_uploadWaiting = false;
    // The sequencer may outlive the transfer with its request still queued.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    ReadBackProgress m_readBack;
    int m_readBackNext = 0;           // the next row to ask for
    std::vector<bool> m_readBackDone; // rows answered or not asked
    std::chrono::milliseconds m_readBackDeadline{0};
    std::chrono::milliseconds m_readBackTimeout = kReadBackTimeout;
    std::string m_stamp;
    // Every write of the running upload reached a connected group.
    bool m_complete = true;
};

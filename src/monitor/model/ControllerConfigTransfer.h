#pragma once

#include "common/SourceSensorFile.h"

#include <cstdint>
#include <functional>
#include <string>

class Clock;
class MonitorClients;
class SourceSensorConfiguration;
class TimerScheduler;
struct MonitorState;

// Moves the machine's configuration between the computer and the controller, on the scheduler:
//  - the upload (job "ASWIV", 25 ms, then 100 ms for the stamping) writes the I/O assignment to
//    group 1 or the source/sensor/optical-monitor configuration to group 2, a fresh stamp to the
//    last item, and then stamps the source/sensor file the lists were built from, so that both
//    sides agree;
//  - the read-back (job "SRIV", 25 ms) reads group 1 items 0-64 or group 2 items 0-49 from the
//    controller into the lists' controller column;
//  - the list reload (job "TIL1IL2", started by the status decoding when the controller's stamps
//    change) marks the lists as held by the controller when its stamps equal the file's.
//
// The file is stamped only when every write of the upload reached a connected group: an upload
// that met a disconnected group or a dropped link leaves the file as it was (so the stamps differ
// and the configuration counts as not uploaded) and says why through onMessage, as does a missing
// or unreadable file.
class ControllerConfigTransfer
{
public:
    static constexpr const char* kUploadJob = "ASWIV";
    static constexpr const char* kReadBackJob = "SRIV";
    static constexpr const char* kReloadJob = "TIL1IL2";

    ControllerConfigTransfer(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                             MonitorClients& clients, SourceSensorConfiguration& configuration);

    // The Upload and Read buttons.
    void Write_IOClick();
    void Write_SSClick();
    void Read_IOClick();
    void Read_SSClick();

    // One tick of each job.
    void ASWIVTimer();
    void SRIVTimer();
    void TIL1IL2Timer();

    // -1 while no upload runs.
    std::int32_t UploadConfigStep() const { return m_uploadStep; }
    std::int32_t ReadBackStep() const { return m_readBackStep; }
    const std::string& UploadConfigStamp() const { return m_stamp; }

    // A failure of an upload or a stamping, in words for the operator.
    std::function<void(const std::string&)> onMessage;
    // List rows changed: 1 for the I/O list, 2 for the configuration list; row -1 for all.
    std::function<void(int list, int row)> onRowChanged;

private:
    void write(int group, int index, const std::string& text);
    void beginUpload(int group);
    void finishUpload(int group, SourceSensorStamp kind);
    void endUpload();
    void readRow(int group, int row);
    void tell(const std::string& text);
    void rowChanged(int list, int row);

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    MonitorClients& m_clients;
    SourceSensorConfiguration& m_config;
    std::int32_t m_uploadStep = -1;
    std::int32_t m_readBackStep = -1;
    std::string m_stamp;
    // Every write of the running upload reached a connected group.
    bool m_complete = true;
};

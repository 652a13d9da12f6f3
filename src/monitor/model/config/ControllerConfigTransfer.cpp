/*
 * Runs the upload, the read-back and the list reload as timer jobs that do a small piece of work
 * per tick, so no call waits for the controller. The upload is a step counter: each tick raises it
 * by one and the ranges of step numbers decide whether to write an item, write the stamp, stamp
 * the file or finish. The read-back sends its requests from the timer, while answers arrive
 * through a client callback; both sides share one progress record and one done flag per row. The
 * reload compares stamps and fills the controller column without asking the controller.
 */
#include "monitor/model/config/ControllerConfigTransfer.h"

#include "monitor/model/JobNames.h"
#include "common/ConfigurationHeld.h"
#include "common/Errors.h"
#include "monitor/model/Clock.h"
#include "monitor/model/logs/FileBusyGuard.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/link/CommandPathIdle.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/MonitorTimeText.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Upload steps: group 1 from step 0 to 92, group 2 from 93 to 179.
constexpr std::int32_t kIOFirstWrite = 21;
// The stamp step follows the 64 item writes of steps 21 to 84 directly, so moving the first write
// means moving this too.
constexpr std::int32_t kIOStamp = 85;
constexpr std::int32_t kIOSlow = 86;
constexpr std::int32_t kIOFile = 87;
constexpr std::int32_t kIOEnd = 92;
constexpr std::int32_t kConfigBegin = 93;
// Must stay above kIOEnd: both uploads share one counter, and the ranges tell them apart.
constexpr std::int32_t kConfigFirstWrite = 114;
// Steps 114 to 162 write items 0 to 48, and step 163 writes the stamp as item 49.
constexpr std::int32_t kConfigStamp = 163;
constexpr std::int32_t kConfigReadMachine = 172;
constexpr std::int32_t kConfigSlow = 173;
constexpr std::int32_t kConfigFile = 174;
constexpr std::int32_t kConfigEnd = 179;

// The read-back's rows: group 1 items 0-64, group 2 items 0-49.
constexpr int kReadIORows = 65;
constexpr int kReadConfigRows = 50;

const char* uploadName(int group)
{
    return group == 1 ? "I/O assignment" : "Source/Sensor/OM configuration";
}

} // namespace

bool controllerHoldsConfiguration(const MonitorState& s)
{
    return configurationHeld(s.LinkUp, s.CtrlLastIOAssignment, s.FileLastIOAssignment,
                             s.CtrlLastSourceSensorConfig, s.FileLastSourceSensorConfig)
        .both();
}

// Registers the three jobs and the single reply handler. The lambdas capture this object by
// pointer, which is one reason it can be neither copied nor assigned.
ControllerConfigTransfer::ControllerConfigTransfer(MonitorState& state, TimerScheduler& scheduler,
                                                   const Clock& clock, MonitorClients& clients,
                                                   SourceSensorConfiguration& configuration,
                                                   CommandPathIdle& sequencer)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_clients(clients), m_config(configuration),
      m_sequencer(sequencer)
{
    m_scheduler.addJob(kUploadJob, 25ms, [this] { ASWIVTimer(); });
    m_scheduler.addJob(kReadBackJob, 25ms, [this] { SRIVTimer(); });
    m_scheduler.addJob(job::kReloadLists, 10ms, [this] { TIL1IL2Timer(); });
    m_clients.onDeviceRead(
        [this](int group, int index, const ItemReading& reading) { readBackReply(group, index, reading); });
}

ControllerConfigTransfer::~ControllerConfigTransfer()
{
    // The handler holds a pointer to this object, so it is taken out before the object goes; a
    // later reply would otherwise call into freed memory.
    m_clients.onDeviceRead(nullptr);
}

void ControllerConfigTransfer::tell(const std::string& text)
{
    if (onMessage)
        onMessage(text);
}

void ControllerConfigTransfer::rowChanged(int list, int row)
{
    if (onRowChanged)
        onRowChanged(list, row);
}

// --- upload ---------------------------------------------------------------------------------------

void ControllerConfigTransfer::Write_IOClick()
{
    requestUpload(1);
}

void ControllerConfigTransfer::Write_SSClick()
{
    requestUpload(2);
}

bool ControllerConfigTransfer::uploadActive() const
{
    // Covers both phases: queued behind a running block, and stepping on the timer. Testing the
    // job alone would let a second request in while the first still waits.
    return m_uploadWaiting || m_scheduler.isEnabled(kUploadJob);
}

// The checks run from the general to the particular: no file loaded, no values at all, then for
// group 1 the one item that must have a value. Only the first reason found is returned.
std::optional<std::string> ControllerConfigTransfer::listGap(int group) const
{
    const std::string nothingSent = " Nothing was uploaded to the VCX-20 controller.";
    const std::string list = std::string("The ") + uploadName(group) + " list";
    if (m_config.builtFile.empty())
        return list + " is empty: no machine's source/sensor configuration is loaded." + nothingSent;
    // The last item is the stamp, which the upload makes afresh. Single items may be empty by
    // design (an unassigned output, a timer whose text has no seconds); a list with no value at
    // all was never built.
    const auto emptyBeforeStamp = [](const auto& items) {
        // Excluding the last item matters because an old stamp there would make an otherwise empty
        // list look filled.
        return std::all_of(items.begin(), items.end() - 1, [](const std::string& v) { return v.empty(); });
    };
    if (group == 1) {
        const auto& items = m_config.IOAssignmentItems;
        if (emptyBeforeStamp(items))
            return list + " is empty." + nothingSent;
        // The plant's name is never empty.
        if (items[63].empty())
            return list + " is incomplete: item 63 (the plant's name) has no value." + nothingSent;
        return std::nullopt;
    }
    if (emptyBeforeStamp(m_state.MachineConfigItems))
        return list + " is empty." + nothingSent;
    return std::nullopt;
}

void ControllerConfigTransfer::requestUpload(int group)
{
    if (uploadActive())
        return;
    // Checked before queuing, so a list that cannot be sent neither waits for the sequencer nor
    // holds it.
    if (const std::optional<std::string> gap = listGap(group)) {
        tell(*gap);
        return;
    }
    // Set before the call to whenIdle, since the callback clears it. If the callback ran at once
    // and the flag were set afterwards, it would stay true and block every later upload.
    m_uploadWaiting = true;
    std::weak_ptr<bool> alive = m_alive;
    m_sequencer.whenIdle([this, alive, group] {
        // Tested before any member is touched, because the captured pointer may no longer be valid
        // when the queued request runs.
        if (alive.expired())
            return;
        m_uploadWaiting = false;
        // Held from here to the upload's end: a block asked for meanwhile waits behind it.
        setSequencerBusy(m_state, true);
        // One below the first step, as the tick raises the counter before using it: -1 leads to
        // step 0, and 92 leads to step 93.
        m_uploadStep = group == 1 ? -1 : kConfigBegin - 1;
        m_scheduler.start(kUploadJob, 25ms);
    });
}

void ControllerConfigTransfer::write(int group, int index, const std::string& text)
{
    // One failed check marks the whole upload incomplete, and no later write sets it back. The
    // steps still run on to the end, where finishUpload reports the failure once instead of once
    // per item.
    if (!m_state.LinkUp || !m_clients.isGroupConnected(group)) {
        m_complete = false;
        return;
    }
    m_clients.WriteGroupItem(group, index, text);
}

void ControllerConfigTransfer::beginUpload(int group)
{
    setSequencerBusy(m_state, true);
    // Starts the record of completeness afresh, so a failure in an earlier upload does not count
    // against this one.
    m_complete = m_state.LinkUp && m_clients.isGroupConnected(group);
}

// Decides whether the file may carry the new stamp. Each early return leaves the file's stamp in
// the state unchanged, and none of them ends the job: the timer goes on to the end step, which
// releases the sequencer on failure as on success.
void ControllerConfigTransfer::finishUpload(int group, SourceSensorStamp kind)
{
    const fs::path& file = m_config.builtFile;
    const std::string fileName = file.filename().string();
    // The link is tested again here because a drop after the last write would not show in
    // m_complete.
    if (!m_complete || !m_state.LinkUp || !m_clients.isGroupConnected(group)) {
        tell(std::string("The ") + uploadName(group) +
             " was not uploaded completely: the connection to the VCX-20 controller was lost during the "
             "upload. The Deposition Monitor Source/Sensor file ' " +
             fileName + " ' was not stamped. Please upload the " + uploadName(group) + " again.");
        return;
    }
    if (file.empty() || !fs::exists(file)) {
        tell("The Deposition Monitor Source/Sensor file ' " + fileName +
             " ' does not exist. The upload was not stamped.");
        return;
    }
    std::optional<std::string> stored;
    {
        // The inner braces end the guard's life as soon as the file is stamped, before any message
        // goes to the operator.
        FileBusyGuard busy(m_state);
        stored = stampSourceSensorFile(file, kind, m_stamp);
    }
    if (!stored) {
        tell("The Deposition Monitor Source/Sensor file ' " + fileName + " ' " +
             "that the Stratavue program attempts to open " +
             "is not compatible with required format. Operation canceled.");
        return;
    }
    // The state takes the text that the stamping returned, and only for the half that was
    // uploaded; the other half keeps its own stamp.
    if (kind == SourceSensorStamp::IOAssignment)
        m_state.FileLastIOAssignment = *stored;
    else
        m_state.FileLastSourceSensorConfig = *stored;
    // The controller reported its new stamp before the file held it; the lists follow now.
    m_scheduler.start(job::kReloadLists);
}

// Frees the sequencer, resets the step and stops the job. The step must be reset: after an I/O
// upload it stands at 92, and one more tick would start the group 2 steps.
void ControllerConfigTransfer::endUpload()
{
    setSequencerBusy(m_state, false);
    m_uploadStep = -1;
    m_scheduler.setEnabled(kUploadJob, false);
}

// One tick of the upload. Steps without a branch do nothing and serve as pauses, such as 1 to 20
// before the first I/O write and 164 to 171 after the configuration stamp.
void ControllerConfigTransfer::ASWIVTimer()
{
    const std::int32_t step = ++m_uploadStep;
    if (step == 0) {
        beginUpload(1);
    } else if (step >= kIOFirstWrite && step < kIOStamp) {
        // Turns the step into the item number: step 21 writes item 0, and step 84 writes item 63.
        const auto k = std::size_t(step - kIOFirstWrite);
        write(1, int(k), m_config.IOAssignmentItems[k]);
    } else if (step == kIOStamp) {
        // Made once and kept, so that the controller here and the file in finishUpload receive the
        // same text.
        m_stamp = m_config.stampText();
        write(1, 64, m_stamp);
    } else if (step == kIOSlow) {
        // From here each step takes 100 ms, so the file is stamped about 100 ms later. The next
        // upload returns to 25 ms, because requestUpload passes that period when it starts the
        // job.
        m_scheduler.setPeriod(kUploadJob, 100ms);
    } else if (step == kIOFile) {
        finishUpload(1, SourceSensorStamp::IOAssignment);
    } else if (step == kIOEnd) {
        endUpload();
    } else if (step == kConfigBegin) {
        beginUpload(2);
    } else if (step >= kConfigFirstWrite && step < kConfigStamp) {
        const auto k = std::size_t(step - kConfigFirstWrite);
        write(2, int(k), m_state.MachineConfigItems[k]);
    } else if (step == kConfigStamp) {
        m_stamp = m_config.stampText();
        write(2, 49, m_stamp);
    } else if (step == kConfigReadMachine) {
        // Item 50 lies past the stamp and is not part of the list. It is written nine ticks after
        // the stamp, about 225 ms at 25 ms a tick.
        write(2, 50, "1");
    } else if (step == kConfigSlow) {
        m_scheduler.setPeriod(kUploadJob, 100ms);
    } else if (step == kConfigFile) {
        finishUpload(2, SourceSensorStamp::SourceSensorConfig);
    } else if (step >= kConfigEnd) {
        endUpload();
    }
}

// --- read-back ------------------------------------------------------------------------------------

void ControllerConfigTransfer::Read_IOClick()
{
    startReadBack(1, kReadIORows);
}

void ControllerConfigTransfer::Read_SSClick()
{
    startReadBack(2, kReadConfigRows);
}

void ControllerConfigTransfer::CancelReadBack()
{
    // Does nothing once the read-back has ended, so a Complete or TimedOut result is not
    // overwritten by a late click.
    if (m_readBack.running())
        endReadBack(ReadBackEnd::Cancelled);
}

void ControllerConfigTransfer::readBackChanged()
{
    if (onReadBackProgress)
        onReadBackProgress();
}

// Replaces whatever read-back was running: counts, done flags and deadline start again. Answers
// still due for the other list are then dropped by the group check in readBackReply.
void ControllerConfigTransfer::startReadBack(int list, int rows)
{
    m_readBack = ReadBackProgress{list, rows, 0, 0, ReadBackEnd::Running};
    m_readBackNext = 0;
    m_readBackDone.assign(std::size_t(rows), false);
    // One deadline covers the whole list. Asking for 65 rows at 25 ms takes about 1.6 s, so with
    // the default 10 s most of the time is left for the answers.
    m_readBackDeadline = m_clock.now() + m_readBackTimeout;
    m_scheduler.start(kReadBackJob, 25ms);
    readBackChanged();
}

// Setting the end state first makes running() false, so answers that come later are dropped. The
// counts are kept, and listeners can still read how far it got.
void ControllerConfigTransfer::endReadBack(ReadBackEnd end)
{
    m_readBack.end = end;
    m_scheduler.setEnabled(kReadBackJob, false);
    readBackChanged();
}

// One row asked a tick; a row whose group is not connected is passed over. The read-back ends when
// every row is answered or passed over, or at its time-out with the rows answered so far.
void ControllerConfigTransfer::SRIVTimer()
{
    if (!m_readBack.running()) {
        m_scheduler.setEnabled(kReadBackJob, false);
        return;
    }
    if (m_readBackNext < m_readBack.rows) {
        // Advanced before the request is sent, so each row is asked for once. After the last row
        // the ticks only watch for the end.
        const int row = m_readBackNext++;
        // The done flag is tested again because the reply handler may have run inside the request.
        // Counting the row twice would carry the sum past the row count, and the equality test
        // below would miss the end.
        if (!m_clients.requestDeviceRead(m_readBack.list, row) && m_readBack.running() &&
            !m_readBackDone[std::size_t(row)]) {
            m_readBackDone[std::size_t(row)] = true;
            ++m_readBack.notAsked;
            readBackChanged();
        }
    }
    if (!m_readBack.running())
        return; // an answer that came at once ended it
    // Complete means that every row is accounted for, not that every row was answered: with the
    // group disconnected throughout, all rows end up in notAsked and the result is still Complete.
    if (m_readBack.answered + m_readBack.notAsked == m_readBack.rows)
        endReadBack(ReadBackEnd::Complete);
    else if (m_clock.now() >= m_readBackDeadline)
        endReadBack(ReadBackEnd::TimedOut);
}

// Takes one answer into the row's controller column. Each row is counted once, as answered here or
// as not asked in the timer, which is what makes the sum a valid test for the end.
void ControllerConfigTransfer::readBackReply(int group, int index, const ItemReading& reading)
{
    if (!m_readBack.running() || group != m_readBack.list || index < 0 || index >= m_readBack.rows ||
        m_readBackDone[std::size_t(index)])
        return; // a late answer, or one to another read
    m_readBackDone[std::size_t(index)] = true;
    ++m_readBack.answered;
    std::vector<ConfigListRow>& list = group == 1 ? m_config.ioList : m_config.configList;
    ConfigListRow& r = list[std::size_t(index)];
    r.controllerValue = reading.value;
    r.timestamp = timeOfDayText(m_clock.dateTime());
    rowChanged(group, index);
    // The last answer ends the read-back at once instead of at the next tick. endReadBack reports
    // progress itself, so either branch notifies once.
    if (m_readBack.answered + m_readBack.notAsked == m_readBack.rows)
        endReadBack(ReadBackEnd::Complete);
    else
        readBackChanged();
}

// --- list reload ----------------------------------------------------------------------------------

void ControllerConfigTransfer::TIL1IL2Timer()
{
    // Switched off first, so that each start gives one pass whichever return is taken below.
    m_scheduler.setEnabled(job::kReloadLists, false);
    const fs::path& file = m_config.builtFile;
    if (file.empty())
        return;
    if (!fs::exists(file)) {
        tell("The Deposition Monitor Source/Sensor file ' " + file.filename().string() +
             " ' does not exist.");
        return;
    }
    std::vector<TSourceSensorRecord> records;
    try {
        // Declared inside the try block so that it is destroyed before the handler runs and shows
        // its message.
        FileBusyGuard busy(m_state);
        records = readSourceSensorFile(file);
    } catch (const StratavueError&) {
        tell("The Deposition Monitor Source/Sensor file ' " + file.filename().string() + " ' " +
             "that the Stratavue program attempts to open " +
             "is not compatible with required format. Operation canceled.");
        return;
    }
    const std::string now = timeOfDayText(m_clock.dateTime());
    // Equal stamps mean the controller got this very list, so its column is filled from the
    // computer's own values without a read. The last row is the stamp itself and takes the text
    // found in the file.
    const auto take = [&](std::vector<ConfigListRow>& list, const std::string& stamp, int which) {
        for (ConfigListRow& row : list) {
            row.controllerValue = row.stratavueValue;
            row.timestamp = now;
        }
        list.back().controllerValue = stamp;
        rowChanged(which, -1);
    };
    const std::string& ioStamp = records[kIOAssignmentStampRecord - 1].RelayFunction;
    // Two empty stamps would also be equal, so an empty one is ruled out first; otherwise a list
    // never uploaded would show as held. When the stamps differ, the list and the state stay as
    // they were.
    if (!ioStamp.empty() && ioStamp == m_state.CtrlLastIOAssignment) {
        m_state.FileLastIOAssignment = ioStamp;
        take(m_config.ioList, ioStamp, 1);
    }
    const std::string& configStamp = records[kSourceSensorConfigStampRecord - 1].RelayFunction;
    // Judged apart from the I/O stamp, so one list can be marked as held while the other is not.
    if (!configStamp.empty() && configStamp == m_state.CtrlLastSourceSensorConfig) {
        m_state.FileLastSourceSensorConfig = configStamp;
        take(m_config.configList, configStamp, 2);
    }
}

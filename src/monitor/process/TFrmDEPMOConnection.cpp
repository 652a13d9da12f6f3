// The monitor's side of the controller connection: the Connect and Disconnect buttons, the server
// start countdown, the companion server's buttons and the link diagnostics.
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/model/JobNames.h"
#include "monitor/model/MonitorSession.h"

#include "monitor/model/link/HostCheck.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/runtime/MonitorWindowLinks.h"
#include "monitor/runtime/ProcessList.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/LedIndicator.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include <QLabel>
#include <QPushButton>

// Both buttons end in the same call and nothing says which one was pressed, so m_connection has to
// decide between connecting and disconnecting from its own state.
void TFrmDEPMO::ConnectButtonClick()
{
    ConnectionClick();
}

void TFrmDEPMO::DisconnectButtonClick()
{
    ConnectionClick();
}

void TFrmDEPMO::ConnectionClick()
{
    m_connection->ConnectionClick();
    // Runs after the connection has handled the click, so the logs are redrawn with whatever that
    // click added.
    refreshConnectionLogs();
}

bool TFrmDEPMO::askUserAccess(const std::string& line1, const std::string& line2)
{
    TFrmDMpswd dialog(this);
    dialog.JvgLabel1->setText(QString::fromStdString(line1));
    dialog.JvgLabel2->setText(QString::fromStdString(line2));
    runModalCentred(dialog);
    // The answer is the shared access flag, read once the modal dialog has closed; the dialog's
    // own result is not used.
    return hardwareAccess().DMUserAccess;
}

void TFrmDEPMO::ActServerClick()
{
    OpcClient& companion = m_jobs->clients().companion();
    // A companion client that is already active is disconnected first, so the same button also
    // serves to reconnect. The mirror job is started only after the connect call.
    if (companion.isActive())
        companion.disconnectFromServer();
    companion.connectToServer();
    m_scheduler.start(job::kCompanionMirror);
}

void TFrmDEPMO::SDServerClick()
{
    m_jobs->clients().companion().disconnectFromServer();
    // The mirror job is disabled, not removed, and the scheduler is asked first whether it knows
    // the job. ActServerClick starts it again.
    if (m_scheduler.hasJob(job::kCompanionMirror))
        m_scheduler.setEnabled(job::kCompanionMirror, false);
}

void TFrmDEPMO::PC_ServerClick()
{
    OpcClient& companion = m_jobs->clients().companion();
    // Writes "1" to the first item of group 2. The client is tested before its group, and if
    // either is not connected the click does nothing.
    if (companion.isConnected() && companion.group(2).isConnected())
        companion.group(2).writeItem(0, "1");
}

void TFrmDEPMO::CheckCompanionServerProcess()
{
    // While the companion process runs, ActServer is offered only if the client is inactive.
    // Without the process, ActServer is on and SDServer off.
    if (isProcessNamed(svlink::kCompanionProcessName)) {
        ActServer->setEnabled(!m_jobs->clients().companion().isActive());
        // Reads back the state set on ActServer one line above, so the order matters. With the
        // companion active and the controller link down, SDServer is enabled; with the link up,
        // both buttons are disabled.
        SDServer->setEnabled(!m_state.LinkUp && !ActServer->isEnabled());
    } else {
        ActServer->setEnabled(true);
        SDServer->setEnabled(false);
    }
}

// Samples the chosen condition once and shows it on that row's lamp. The lamp does not follow
// later changes; it needs another press of Test.
void TFrmDEPMO::TestBClick(LinkDiagnostic row)
{
    bool lit = false;
    switch (row) {
    case LinkDiagnostic::LinkWatchdog:
        lit = m_scheduler.isEnabled(StatusDecoder::kWatchdogJob);
        break;
    case LinkDiagnostic::SequencerBusy:
        lit = m_state.SequencerBusy;
        break;
    case LinkDiagnostic::LinkUp:
        lit = m_state.LinkUp;
        break;
    case LinkDiagnostic::Group0Connected:
        lit = m_jobs->clients().isGroupConnected(0);
        break;
    case LinkDiagnostic::ClientConnected:
        lit = m_controller->isActive();
        break;
    case LinkDiagnostic::ControllerPing:
        // The only row that can be tested but not set: TrueBClick and FalseBClick have no case for
        // it and fall through to their default. The check is given 50 ms.
        lit = m_runtime.watchdogCheck().answers(svlink::kDefaultControllerAddress, std::chrono::milliseconds(50));
        break;
    default:
        return;
    }
    // Rows count from 1 and the lamps from 0, so row 1 lights LB[0]. The early return in the
    // default case keeps a row without a test from reaching this index.
    LB[std::size_t(row) - 1]->setOn(lit);
}

// Forces a condition on for diagnosis. The row's lamp is not touched here, so Test has to be
// pressed to see the effect.
void TFrmDEPMO::TrueBClick(LinkDiagnostic row)
{
    switch (row) {
    case LinkDiagnostic::LinkWatchdog:
        m_scheduler.setEnabled(StatusDecoder::kWatchdogJob, true);
        break;
    case LinkDiagnostic::SequencerBusy:
        // Busy and link-up are forced through the session instead of being written to m_state,
        // which TestBClick only reads.
        m_session.forceSequencerBusy(true);
        break;
    case LinkDiagnostic::LinkUp:
        m_session.forceLinkUp(true);
        break;
    case LinkDiagnostic::Group0Connected:
        m_jobs->clients().connectGroup(0);
        break;
    case LinkDiagnostic::ClientConnected:
        // Brings up the client alone; group 0 has its own row and is connected from there.
        m_controller->connectWithoutGroups();
        break;
    default:
        break;
    }
}

// The counterpart of TrueBClick, with the same rows and each action reversed.
void TFrmDEPMO::FalseBClick(LinkDiagnostic row)
{
    switch (row) {
    case LinkDiagnostic::LinkWatchdog:
        m_scheduler.setEnabled(StatusDecoder::kWatchdogJob, false);
        break;
    case LinkDiagnostic::SequencerBusy:
        m_session.forceSequencerBusy(false);
        break;
    case LinkDiagnostic::LinkUp:
        m_session.forceLinkUp(false);
        break;
    case LinkDiagnostic::Group0Connected:
        m_jobs->clients().disconnectGroup(0);
        break;
    case LinkDiagnostic::ClientConnected:
        m_controller->disconnectFromServer();
        break;
    default:
        break;
    }
}

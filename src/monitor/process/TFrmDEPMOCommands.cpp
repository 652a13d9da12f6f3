// The main window's monitor commands while the monitor is on top: crystal AUTO/MANUAL, the
// controller's simulation mode, the lock and unlock family, the Tools menu's refresh, and the
// summary's Save.
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/model/MonitorSession.h"

#include "common/DataFolders.h"
#include "monitor/config/IOAssignmentPage.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/config/MonitorLockTable.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/OpticalMonitorOptionsPanel.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/RtfWriter.h"
#include "ui/TFrmDMpswd.h"

#include "common/FileIo.h"
#include "common/Errors.h"

#include <QFileDialog>
#include <QLabel>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// A null item gives an empty string, so callers can compare captions without checking the pointer
// first.
std::string actionCaption(const QAction* item)
{
    return item != nullptr ? captionWithoutMark(item->text().toStdString()) : std::string();
}

// Both sides go through captionWithoutMark, so a difference that it strips from the menu text
// cannot break the match. The lock commands rely on this, because they read their state back from
// the caption.
bool captionIs(const QAction* item, const char* caption)
{
    return actionCaption(item) == captionWithoutMark(caption);
}

} // namespace

void TFrmDEPMO::Xtal_Auto_ManualClick()
{
    QAction* item = m_host.menus != nullptr ? m_host.menus->Xtal_Auto_Manual : nullptr;
    if (item == nullptr)
        return;
    // The menu caption is the state here: any text other than the MANUAL caption counts as AUTO.
    // From AUTO, a click sets the MANUAL caption and passes false to the panel, the manual source
    // control and the session; the next click restores AUTO and passes true to all three.
    const bool toManual = !captionIs(item, "Crystal Monitor - MANUAL Mode");
    item->setText(toManual ? QStringLiteral("Crystal Monitor - MANUAL Mode")
                           : QStringLiteral("Crystal Monitor - AUTO Mode"));
    Panel95->setEnabled(!toManual);
    m_manualSource->manualModeChanged(!toManual);
    // The watchdog passes the mode on to the controller's "Select Manual" flag.
    m_session.setSelectManual(!toManual);
}

void TFrmDEPMO::Run_ModeClick()
{
    // Since the caption is left alone here, a second click before the controller reports back
    // sends the same value again, not the opposite one.
    QAction* item = m_host.menus != nullptr ? m_host.menus->Run_Mode : nullptr;
    if (item == nullptr)
        return;
    // The caption changes when the controller reports the new mode.
    m_jobs->clients().WriteGroupItem(0, 42, captionIs(item, "VCX-20 Simulation Mode") ? "1" : "0");
    if (opticalOptions != nullptr)
        opticalOptions->resetSimulationOptions();
}

QAction* TFrmDEPMO::lockItem(int index) const
{
    // Null covers both a missing menu and an index outside the table, so callers must test the
    // result.
    if (m_host.menus == nullptr || index < 0 || index >= kMonitorLockCommandCount)
        return nullptr;
    return m_host.menus->lockItems()[std::size_t(index)];
}

void TFrmDEPMO::setPanelsUnlocked(int index, bool unlocked)
{
    // The index is not checked here; callers pass one already tested against
    // kMonitorLockCommandCount or taken from a loop over it.
    const MonitorLockCommand& command = monitorLockCommands()[std::size_t(index)];
    // Panels are found by object name and a name without a match is skipped silently, so renaming
    // a widget takes it out of its lock unless the table is changed too.
    for (const char* name : command.panels)
        if (auto* panel = findChild<QWidget*>(QString::fromLatin1(name)))
            panel->setEnabled(unlocked);
    if (command.headerLabel != nullptr)
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(command.headerLabel))) {
            // Changing a copy of the label's own palette keeps its other colours; only the text
            // turns red for unlocked or black for locked.
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, unlocked ? QColor(255, 0, 0) : QColor(0, 0, 0));
            label->setPalette(palette);
        }
    // This caption is also what lockCommandClick reads to choose between locking and unlocking, so
    // it must change together with the panels.
    if (QAction* item = lockItem(index))
        item->setText(QString::fromLatin1(unlocked ? command.lockCaption : command.unlockCaption));
}

void TFrmDEPMO::applyLockCommand(int index, bool unlock)
{
    const MonitorLockCommand& command = monitorLockCommands()[std::size_t(index)];
    for (int i = 0; i < kMonitorLockCommandCount; ++i) {
        const MonitorLockCommand& single = monitorLockCommands()[std::size_t(i)];
        // Only Single commands of the same group are applied; the UnlockAll and LockAll entries
        // own no step here and keep their captions.
        if (single.kind == MonitorLockCommand::Kind::Single && single.group == command.group)
            setPanelsUnlocked(i, unlock);
    }
}

void TFrmDEPMO::lockCommandClick(int index)
{
    if (index < 0 || index >= kMonitorLockCommandCount)
        return;
    const MonitorLockCommand& command = monitorLockCommands()[std::size_t(index)];
    QAction* item = lockItem(index);
    switch (command.kind) {
    case MonitorLockCommand::Kind::Single:
        // A missing menu item is treated as locked, so the click leads to the password prompt and
        // not to a silent lock.
        if (item == nullptr || captionIs(item, command.unlockCaption)) {
            askUserAccess(kAdminPromptLine, command.promptLine);
            // Access is read after the prompt returns; without it the panels and the caption stay
            // as they were. Locking, in the branch below, asks for nothing.
            if (hardwareAccess().DMAdminAccess)
                setPanelsUnlocked(index, true);
        } else {
            setPanelsUnlocked(index, false);
        }
        break;
    case MonitorLockCommand::Kind::UnlockAll:
        // Unlike the Single case, a caption that differs from the unlock text ends the command
        // before any prompt.
        if (item != nullptr && !captionIs(item, command.unlockCaption))
            return;
        askUserAccess(kAdminPromptLine, command.promptLine);
        if (hardwareAccess().DMAdminAccess)
            applyLockCommand(index, true);
        break;
    case MonitorLockCommand::Kind::LockAll:
        applyLockCommand(index, false);
        break;
    }
}

void TFrmDEPMO::DepMon_TabSheet4_TabSheet31(MainMenuItems& menus)
{
    const int page = PageControl1->currentIndex();
    // The exit handlers run only when the I/O assignment page is the one showing inside the
    // connections page.
    if (page == ConnectionsPage && PageControl7->currentWidget() == ioAssignmentPage) {
        ioAssignmentPage->F1B10Exit();
        ioAssignmentPage->F1B11Exit();
        ioAssignmentPage->F1B12Exit();
    }
    const bool linked = m_state.LinkLabelOn;
    const auto items = menus.lockItems();
    for (int i = 0; i < kMonitorLockCommandCount; ++i) {
        const bool sources =
            monitorLockCommands()[std::size_t(i)].group == MonitorLockCommand::Group::Sources;
        // Lock items show only while the link is off and their own page is open. With the link on,
        // shown is false on every page; with it off, a Sources command appears on SourcesPage_ and
        // a command of any other group on SensorsTimersPage_.
        const bool shown = !linked && page == (sources ? SourcesPage_ : SensorsTimersPage_);
        if (items[std::size_t(i)] != nullptr)
            items[std::size_t(i)]->setVisible(shown);
    }
    if (menus.Connection != nullptr) {
        // The label's text decides here, not LinkLabelOn: anything except "OFF" offers
        // disconnecting and blocks the serial settings.
        if (JvgLabel170->text() != QLatin1String("OFF")) {
            menus.Connection->setText(QStringLiteral("Disconnect from Server"));
            menus.Connection->setEnabled(true);
            if (menus.RS232_Main != nullptr)
                menus.RS232_Main->setEnabled(false);
        } else {
            menus.Connection->setText(QStringLiteral("Connect to Server"));
            // Connecting stays unavailable while the connect lock job is enabled in the scheduler.
            menus.Connection->setEnabled(!m_scheduler.isEnabled(MonitorConnection::kConnectLockJob));
            // With the link down the serial settings may be changed again.
            if (menus.RS232_Main != nullptr)
                menus.RS232_Main->setEnabled(true);
        }
    }
}

void TFrmDEPMO::ToolButton1Click()
{
    if (PageControl1->currentIndex() != SummaryPage)
        return;
    // Folder and file name are joined without adding a separator, so SummaryFolder has to end with
    // one.
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Deposition Monitor Summary As"),
        QString::fromStdString(dataFolders().SummaryFolder) + m_host.notesFileName,
        QStringLiteral("RTF Files (*.rtf)"));
    // Cancelling the dialog returns an empty path, and nothing is written.
    if (path.isEmpty())
        return;
    // The span below only views this string's bytes, so the string must stay alive and unchanged
    // until the write returns.
    const std::string rtf = writeRtf(*NotesEditor->document());
    try {
        writeFileAtomically(
            path.toStdString(),
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()));
    } catch (const StratavueError& e) {
        ::showError(QString::fromStdString(e.what()), this);
    }
}

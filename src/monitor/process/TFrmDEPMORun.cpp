// The monitor window's run control: the run number, START/RESUME, STOP and RESET with their jobs,
// the remote buttons, and the main window's Open and Close Run Sheet commands.
#include "monitor/process/TFrmDEPMO.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "monitor/model/manual/ManualTargetEntry.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/RemoteCommands.h"
#include "monitor/model/run/RunControl.h"
#include "monitor/process/ErrorAnalysisPage.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/ManualEntryPanel.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/RunButtonsView.h"
#include "monitor/process/TFrmOpenRS.h"
#include "monitor/runtime/ProcessPriority.h"
#include "monitor/runtime/ProcessList.h"
#include "monitor/runtime/SimulatorLauncher.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>

void TFrmDEPMO::buildRunControls(QWidget* bar)
{
    auto* layout = static_cast<QHBoxLayout*>(bar->layout());
    layout->addWidget(new QLabel(QStringLiteral("Run No."), bar));
    RunNo = new QLineEdit(bar);
    RunNo->setObjectName(QStringLiteral("RunNo"));
    RunNo->setMaxLength(int(RunControl::kRunNumberLength));
    RunNo->setMaximumWidth(120);
    // The run number the logs and commands read is the session's; the edit passes it on.
    m_session.setRunNumber(std::string());
    connect(RunNo, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_session.setRunNumber(text.toStdString()); });
    layout->addWidget(RunNo);
    NewTT = new QLabel(QStringLiteral(" "), bar);
    NewTT->setObjectName(QStringLiteral("NewTT"));
    NewTT->hide();

    Panel342 = new QWidget(bar);
    Panel342->setObjectName(QStringLiteral("Panel342"));
    auto* remote = new QHBoxLayout(Panel342);
    remote->setContentsMargins(0, 0, 0, 0);
    remote->addWidget(new QLabel(QStringLiteral("Remote:"), Panel342));
    JvXPB5Rem = new QPushButton(QStringLiteral("START"), Panel342);
    JvXPB5Rem->setObjectName(QStringLiteral("JvXPB5Rem"));
    JvXPB6Rem = new QPushButton(QStringLiteral("RESET"), Panel342);
    JvXPB6Rem->setObjectName(QStringLiteral("JvXPB6Rem"));
    JvXPB7Rem = new QPushButton(QStringLiteral("STOP"), Panel342);
    JvXPB7Rem->setObjectName(QStringLiteral("JvXPB7Rem"));
    for (QPushButton* button : {JvXPB5Rem, JvXPB6Rem, JvXPB7Rem})
        remote->addWidget(button);
    connect(JvXPB5Rem, &QPushButton::clicked, this, &TFrmDEPMO::JvXPB5RemClick);
    connect(JvXPB6Rem, &QPushButton::clicked, this, &TFrmDEPMO::JvXPB6RemClick);
    connect(JvXPB7Rem, &QPushButton::clicked, this, &TFrmDEPMO::JvXPB7RemClick);
    Panel342->hide();
    layout->addWidget(Panel342);
}

void TFrmDEPMO::setUpRunControl()
{
    JvXPB5->setObjectName(QStringLiteral("JvXPB5"));
    JvXPB6->setObjectName(QStringLiteral("JvXPB6"));
    JvXPB7->setObjectName(QStringLiteral("JvXPB7"));
    connect(JvXPB5, &QPushButton::clicked, this, &TFrmDEPMO::JvXPB5Click);
    connect(JvXPB6, &QPushButton::clicked, this, &TFrmDEPMO::JvXPB6Click);
    connect(JvXPB7, &QPushButton::clicked, this, &TFrmDEPMO::JvXPB7Click);
    Panel342->setVisible(m_state.CommMode != 0);
    m_runView = std::make_unique<RunButtonsView>(*this);
    // The companion server refuses a remote command's flag when this computer may only read: the
    // operator hears of it at once, after the socket's handler has returned.
    m_jobs->clients().remote().onWriteRefused = [this](int group, int index) {
        if (group != 1 || index < 0 || index > 2)
            return;
        QTimer::singleShot(0, this, [this, index] {
            ::showWarning(QString::fromStdString(remoteCommandRefusedText(RemoteCommand(index))), this);
        });
    };
}

std::string TFrmDEPMO::currentThickness() const
{
    // The crystal read-out: a resume continues the layer from the thickness it shows.
    const QLabel* thickness = m_loopView->label("Panel36");
    const QString text = thickness != nullptr ? thickness->text().trimmed() : QString();
    return text.isEmpty() ? std::string("0.000") : text.toStdString();
}

std::string TFrmDEPMO::manualTarget() const
{
    return m_state.ManualTarget;
}

bool TFrmDEPMO::commandPermitted(OperatorCommand command)
{
    return m_session.permitted(command);
}

void TFrmDEPMO::JvXPB5Click()
{
    // The session refuses START or RESUME where the run's phase does not allow it (a running
    // optical-monitor test is ended by its own RESET first), or holds RESUME while the controller
    // switches a sensor.
    try {
        if (!m_session.start())
            return;
    } catch (const StratavueError& e) {
        ::showError(QString::fromUtf8(e.what()), this);
    }
    showCommandRun(OperatorCommand::Start);
}

void TFrmDEPMO::showCommandRun(OperatorCommand command)
{
    showRunButtons();
    // A run in the controller's simulation mode fills the error analysis rows itself (the session
    // locked the page and emptied its rows).
    if (command == OperatorCommand::Start && m_state.ProcessRunning && m_state.Status.SimulationMode)
        errorAnalysisPage->refresh();
}

void TFrmDEPMO::showControllerStop()
{
    // The controller stopped the layer by itself (a failed sensor): START offers RESUME to carry
    // the layer on, as the run's verdict says.
    showRunButtons();
}

void TFrmDEPMO::JvXPB6Click()
{
    try {
        if (!m_session.reset())
            return;
    } catch (const StratavueError& e) {
        ::showError(QString::fromUtf8(e.what()), this);
    }
    showCommandRun(OperatorCommand::Reset);
}

void TFrmDEPMO::JvXPB7Click()
{
    m_session.stop();
    showCommandRun(OperatorCommand::Stop);
}

void TFrmDEPMO::sendFromRemote(RemoteCommand command)
{
    // A command that cannot go out says why at once; one sent holds the buttons until the
    // driving monitor's answer shows.
    const std::string block = sendRemoteCommand(m_state, m_jobs->clients().remote(), command);
    if (!block.empty()) {
        ::showWarning(QString::fromStdString(block), this);
        return;
    }
    m_session.itemListRefresh().remoteCommandSent();
    for (QPushButton* button : {JvXPB5Rem, JvXPB6Rem, JvXPB7Rem})
        button->setEnabled(false);
}

void TFrmDEPMO::JvXPB5RemClick()
{
    sendFromRemote(RemoteCommand::Start);
}

void TFrmDEPMO::JvXPB6RemClick()
{
    sendFromRemote(RemoteCommand::Reset);
}

void TFrmDEPMO::JvXPB7RemClick()
{
    sendFromRemote(RemoteCommand::Stop);
}

void TFrmDEPMO::OpenRunSheetFileClick()
{
    const DataFolders& folders = dataFolders();
    QString path;
    if (!Panel82->text().isEmpty()) {
        if (!m_picker)
            m_picker = std::make_unique<TFrmOpenRS>(folders, this);
        const QString name = m_picker->pick(Panel82->text());
        repaint();
        if (name.isEmpty())
            return;
        path = QString::fromStdString(
            (std::filesystem::path(folders.AppFilesFolder) / (name.toStdString() + ".rst")).string());
    } else if (chooseRunSheetFile) {
        path = chooseRunSheetFile();
    } else {
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Deposition Monitor Run Sheet"),
                                            QString::fromStdString(folders.AppFilesFolder),
                                            QStringLiteral("Stratavue DM Run Sheet files (*.rst)"));
    }
    if (path.isEmpty())
        return;
    m_session.setRunSheetOpening(true);
    OpenRunSheetInMonitor(path);
    m_session.setRunSheetOpening(false);
}

bool TFrmDEPMO::CloseRunSheetFileClick()
{
    // The controller goes on depositing while a run is in progress: closing would lose its state.
    const CommandVerdict verdict = m_session.allowed(OperatorCommand::Close);
    if (!verdict) {
        ::showWarning(QString::fromStdString(verdict.refusal), this);
        return false;
    }
    CloseRunSheetInMonitor();
    m_session.runSheetChanged();
    return true;
}

void TFrmDEPMO::OpenOMEAFClick()
{
    errorAnalysisPage->OpenOMEAFClick();
}

void TFrmDEPMO::SaveOMEAFClick()
{
    errorAnalysisPage->SaveOMEAFClick();
}

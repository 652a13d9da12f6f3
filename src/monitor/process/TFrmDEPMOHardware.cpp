// The monitor window's Hardware Control sub-page over the session's panel logic, and the command
// sequencer's displays.
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/HardwareControlPanel.h"
#include "monitor/process/TFrmDEPMO.h"

#include <QLabel>
#include <QLayout>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Builds the panel over m_manualControl, which must exist by then because it is dereferenced here.
// The process page must already have its layout, as the sheet is added to it without a test.
void TFrmDEPMO::setUpHardwareControl()
{
    QWidget* process = PageControl1->widget(ProcessPage);
    TabSheet11 = new QWidget(process);
    TabSheet11->setObjectName(QStringLiteral("TabSheet11"));
    auto* layout = new QVBoxLayout(TabSheet11);
    layout->setContentsMargins(0, 0, 0, 0);
    hardwarePanel = new HardwareControlPanel(*m_manualControl, TabSheet11);
    // The operator's own I/O names are read from the state once, at set-up.
    hardwarePanel->setUserNames(m_state.UserIONames);
    layout->addWidget(hardwarePanel);
    process->layout()->addWidget(TabSheet11);
}

void TFrmDEPMO::MapManualPanelInputs()
{
    // The session rebuilt the panel's map.
    hardwarePanel->refresh();
}

void TFrmDEPMO::refreshHardwarePanel()
{
    hardwarePanel->refresh();
}

void TFrmDEPMO::showRunState(const std::string& text)
{
    JvGHP3->setText(QString::fromStdString(text));
}

void TFrmDEPMO::showCommandFailure(const std::string& message)
{
    // The text is kept in a member as well as shown. Without a timeout it stays in the status bar
    // until another message, such as one from showControllerNote, replaces it.
    m_commandFailureText = QString::fromStdString(message);
    StatusBar1->showMessage(m_commandFailureText);
}

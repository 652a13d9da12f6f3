// The monitor window's manual source panel: Panel95 on the crystal monitor page, the run panel's
// selectors at the bottom of the window, and what the main window's menu timer reads and sets of them.
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/process/TwoPartBar.h"

#include "common/DataFolders.h"
#include "monitor/config/MaterialEditorPanel.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/model/JobNames.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/ManualSourcePanel.h"
#include "monitor/process/MonitorLoopView.h"
#include "ui/MainMenuItems.h"
#include "ui/MonitorMenuRules.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

void TFrmDEPMO::setUpManualPanel()
{
    // The manual panel belongs to the crystal monitor page; the selectors sit above the status bar.
    Panel95->setParent(nullptr);
    QWidget* crystal = PageControl1->widget(CrystalMonitorPage);
    auto* row = new QHBoxLayout;
    row->addWidget(Panel95);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(crystal->layout())->insertLayout(0, row);
    static_cast<QFrame*>(Panel95)->setFrameShape(QFrame::StyledPanel);
    RunSourcePanel = new TwoPartBar(this);
    RunSourcePanel->setObjectName(QStringLiteral("RunSourcePanel"));
    RunSourcePanel->setFrameShape(QFrame::StyledPanel);
    auto* windowLayout = static_cast<QVBoxLayout*>(layout());
    windowLayout->insertWidget(windowLayout->indexOf(StatusBar1), RunSourcePanel);

    manualPanel = new ManualSourcePanel(Panel95, RunSourcePanel, JvGHP3,
                                        [this](const std::string& name) { return m_loopView->label(name); });
    // The session's manual source control shows on the panel from here on.
    manualPanel->attach(m_manualSource);
    attachDisplays();
    // The monitoring loop shows the reported crucible in CrucFB: the requested one once the
    // crucible-in-position input (input 4) is lit.
    m_loopView->otherLabel = [this](const std::string& name) { return manualPanel->display(name); };
    m_manualSource->LeaveManualMode();

    auto previous = std::move(materialsPage->materialNameChanged);
    materialsPage->materialNameChanged = [this, previous] {
        if (previous)
            previous();
        m_manualSource->JvEdit25ValueChanged(materialsPage->JvEdit25->text().toStdString());
    };
    m_state.MonitorMaterial = materialsPage->JvEdit25->text().toStdString();

    // The materials page's machine and the monitor material's source are the session's choice:
    // the panel's Refresh reads them there.
    const auto machineChosen = [this] {
        m_manualSource->materialsPageMachineChosen(materialsPage->selectedMachine().trimmed().toStdString());
    };
    connect(materialsPage->FileListBox1, &QListWidget::currentRowChanged, this, machineChosen);
    machineChosen();
    QDoubleSpinBox* source = materialsPage->editor->field(MaterialField::Source);
    const auto sourceChanged = [this, source] {
        m_manualSource->monitorMaterialSourceChanged(static_cast<int>(std::lround(source->value())));
    };
    connect(source, &QDoubleSpinBox::valueChanged, this, sourceChanged);
    sourceChanged();
}

void TFrmDEPMO::blankManualDisplays()
{
    // The controller left manual mode: the panel's read-outs no longer tell its state.
    for (const char* name : {"Crucible", "CrucFB", "Sweep", "GasFlow", "PressP2", "SrcPower"})
        manualPanel->showText(name, " ");
    manualPanel->setColor("GasFlow", ManualPanelColor::InactiveCaption);
}

void TFrmDEPMO::followManualPanel(const MonitorPanels& p)
{
    const auto running = [this](const char* job) {
        return m_scheduler.hasJob(job) && m_scheduler.isEnabled(job);
    };
    ManualPanelReadings readings;
    readings.material = materialsPage->JvEdit25->text().toStdString();
    readings.materialDeletable = p.JvXPB4Enabled;
    readings.stepRunning = running(CommandSequencer::kStepJob) || running(job::kOpticalLayerSetup) ||
                           running(job::kNextLayer) || running(job::kLayerPanelRefresh);
    readings.manualLayerReady = manualPanel->isEnabled("XPB11");
    const ManualPanelShown shown = m_manualSource->followConfiguration(readings);
    if (shown.controlsVisible)
        manualPanel->setVisible("ManualM", *shown.controlsVisible);
    if (shown.refreshEnabled)
        manualPanel->setEnabled("XPB12", *shown.refreshEnabled);
    if (shown.powerEnabled)
        manualPanel->setEnabled("UD3", *shown.powerEnabled);
    if (shown.hint) {
        manualPanel->showText("ManualHint", *shown.hint);
        manualPanel->setVisible("ManualHint", !shown.hint->empty());
    }
    if (shown.manualLeft) {
        Panel95->setEnabled(false);
        if (m_host.menus != nullptr && m_host.menus->Xtal_Auto_Manual != nullptr)
            m_host.menus->Xtal_Auto_Manual->setText(QStringLiteral("Crystal Monitor - MANUAL Mode"));
    }
}

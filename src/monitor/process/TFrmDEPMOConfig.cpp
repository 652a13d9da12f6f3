// The monitor window's machine configuration: the machine's source/sensor file saved from and
// loaded into the hardware pages, and the controller configuration page's lists, uploads and
// read-backs.
#include "common/DataFolders.h"
#include "common/Errors.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/config/IOAssignmentPage.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/config/SensorsTimersPage.h"
#include "monitor/config/SourcesPage.h"
#include "monitor/model/config/ControllerConfigTransfer.h"
#include "common/RunPhase.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "monitor/process/MachineImagesPage.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>

namespace {

// The lime note under which each hardware page has its Save button: one save writes all three.
QPushButton* addSaveNote(QWidget* page, const QString& buttonName)
{
    auto* note = new QFrame(page);
    // Each page's note gets its own object name from the button's, for example Save_MC1Note around
    // Save_MC1, so the three copies can be told apart in the widget tree.
    note->setObjectName(buttonName + QStringLiteral("Note"));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(2, 2, 2, 2);
    auto* lines = new QLabel(QStringLiteral("SAVE\nI/O Assignment\nSources\nSensors & Timers"), note);
    lines->setStyleSheet(QStringLiteral("background: lime; padding: 2px;"));
    QFont font = lines->font();
    font.setBold(true);
    lines->setFont(font);
    auto* button = new QPushButton(QStringLiteral("Save"), note);
    button->setObjectName(buttonName);
    // Starts disabled. Later applyConfigurationState sets all three Save buttons from one flag,
    // and ResetMachineConfiguration disables them again.
    button->setEnabled(false);
    row->addWidget(lines);
    row->addWidget(button, 0, Qt::AlignVCenter);
    // On a grid page the note takes a new row below the existing ones, starting at column 0 and
    // right-aligned across all columns; the max keeps the column span at 1 or more. On a box page
    // it is appended at the end.
    if (auto* grid = qobject_cast<QGridLayout*>(page->layout()))
        grid->addWidget(note, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()), Qt::AlignRight);
    else if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
        box->addWidget(note, 0, Qt::AlignRight);
    return button;
}

} // namespace

// Takes addresses of the session's configuration and transfer objects, which stay owned by the
// session. The other methods here use m_sourceSensorConfig and m_configTransfer without a null
// test, so this has to run before any of them.
void TFrmDEPMO::setUpControllerConfiguration()
{
    m_sourceSensorConfig = &m_session.sourceSensorConfig();
    m_configTransfer = &m_session.configTransfer();
    m_configTransfer->onMessage = [this](const std::string& text) { showError(text); };
    // The transfer names the list and row it changed, and the page redraws from that, so nothing
    // here has to poll the transfer for progress.
    m_configTransfer->onRowChanged = [this](int list, int row) { controllerConfigPage->showRows(list, row); };
    controllerConfigPage->attach(*m_sourceSensorConfig, *m_configTransfer);
    // Evaluated each time the page calls it, so the answer follows the permission at that moment
    // rather than the one at set-up.
    controllerConfigPage->uploadAllowed = [this] { return commandPermitted(OperatorCommand::ConfigUpload); };

    // The materials page holds the machine selection, but these actions also touch the hardware
    // pages and the Save buttons. It therefore calls back into the window instead of working on
    // the configuration itself.
    materialsPage->resetMachineConfiguration = [this] { ResetMachineConfiguration(); };
    materialsPage->saveMachineConfiguration = [this] { SaveMachineConfiguration(); };
    materialsPage->buildIOAssignmentTable = [this](const std::vector<TSourceSensorRecord>& records) {
        BuildIOAssignmentTable(records);
    };
    // A newly chosen machine clears what the images page held for the previous one and makes the
    // Images tab visible.
    materialsPage->machineChosen = [this] {
        imagesPage->reset();
        PageControl1->setTabVisible(ImagesPage, true);
    };

    Save_MC1 = addSaveNote(ioAssignmentPage, QStringLiteral("Save_MC1"));
    Save_MC2 = addSaveNote(sourcesPage, QStringLiteral("Save_MC2"));
    Save_MC3 = addSaveNote(sensorsPage, QStringLiteral("Save_MC3"));
    // One slot serves all three buttons because the save writes a single file; which button was
    // pressed makes no difference.
    for (QPushButton* save : {Save_MC1, Save_MC2, Save_MC3})
        connect(save, &QPushButton::clicked, this, &TFrmDEPMO::Save_MC1Click);
}

// Copies the model out to the hardware pages. Reset, build and save each end up here, so anything
// typed on a page and not yet stored in the model is replaced; SaveMachineConfiguration reads the
// timer fields back first for that reason.
void TFrmDEPMO::showSourceSensorConfiguration()
{
    // The timer limits read the timer fields, so these come before the page's refresh.
    sensorsPage->setTimerTexts(m_sourceSensorConfig->timerTexts);
    sourcesPage->refresh();
    sensorsPage->refresh();
    ioAssignmentPage->refreshGrids();
    // Both controller lists are refreshed with -1, which is no row index, where the transfer's
    // callback passes the row it changed.
    controllerConfigPage->showRows(1, -1);
    controllerConfigPage->showRows(2, -1);
}

// Empties the model first and then redraws the pages from it. The Save buttons go off at once and
// stay off until applyConfigurationState next enables them.
void TFrmDEPMO::ResetMachineConfiguration()
{
    m_sourceSensorConfig->reset();
    showSourceSensorConfiguration();
    for (QPushButton* save : {Save_MC1, Save_MC2, Save_MC3})
        save->setEnabled(false);
    sensorsPage->timeoutTabs->setCurrentIndex(0);
    sensorsPage->idleTimeTabs->setCurrentIndex(0);
}

void TFrmDEPMO::BuildIOAssignmentTable(const std::vector<TSourceSensorRecord>& records)
{
    const std::string machine = materialsPage->selectedMachine().toStdString();
    // The file is named after the machine: a machine called M1 gives M1.ssf in DMMC_FilesFolder.
    // SaveMachineConfiguration forms the same path on its own, so a change of folder or extension
    // has to be made in both places.
    const std::filesystem::path file = std::filesystem::path(dataFolders().DMMC_FilesFolder) / (machine + ".ssf");
    m_sourceSensorConfig->build(records, file, Panel82->text().toStdString());
    showSourceSensorConfiguration();
}

void TFrmDEPMO::SaveMachineConfiguration()
{
    const QString machine = materialsPage->selectedMachine();
    // With no machine selected there is no file name to write to, so the call ends without a
    // message.
    if (machine.isEmpty())
        return;
    const std::filesystem::path file =
        std::filesystem::path(dataFolders().DMMC_FilesFolder) / (machine.toStdString() + ".ssf");
    // The timer texts live in page fields until now. They must reach the model before save, and
    // also before the refresh at the end, which would otherwise put the model's old texts back
    // over the operator's entries.
    m_sourceSensorConfig->timerTexts = sensorsPage->timerTexts();
    // Handed to save as a question to ask when needed. Only Yes gives true; No and Cancel both
    // count as a refusal.
    const auto overwrite = [this, &machine] {
        return showMessage(QStringLiteral("The Deposition Monitor Machine Configuration file ' ") + machine +
                               QStringLiteral(" ' already exists. Do you want to overwrite it ?"),
                           MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes,
                           this) == MessageAnswer::Yes;
    };
    try {
        // A false result ends the call with the pages left as they are. A StratavueError is shown
        // to the operator and the pages are still redrawn from the model afterwards; other
        // exception types pass through to the caller.
        if (!m_sourceSensorConfig->save(file, Panel82->text().toStdString(), overwrite))
            return;
    } catch (const StratavueError& e) {
        showError(e.what());
    }
    showSourceSensorConfiguration();
}

void TFrmDEPMO::Save_MC1Click()
{
    SaveMachineConfiguration();
}

// Only reads: it gathers the last-used names and the upload step into the snapshot.
// applyConfigurationState works in the other direction, from a decided state to the widgets.
void TFrmDEPMO::fillConfigurationSnapshot(MonitorSnapshot& s) const
{
    s.CtrlLastIOAssignment = m_state.CtrlLastIOAssignment;
    s.CtrlLastSourceSensorConfig = m_state.CtrlLastSourceSensorConfig;
    s.FileLastIOAssignment = m_state.FileLastIOAssignment;
    s.FileLastSourceSensorConfig = m_state.FileLastSourceSensorConfig;
    s.NoMachineLoaded = m_sourceSensorConfig->NoMachineLoaded;
    // An upload waiting for the sequencer counts as running: the Upload buttons stay disabled.
    s.UploadConfigStep =
        m_configTransfer->uploadActive() ? std::max(0, m_configTransfer->UploadConfigStep()) : -1;
}

void TFrmDEPMO::applyConfigurationState(const MonitorConfiguration& c)
{
    controllerConfigPage->JvLED5->setOn(c.JvLED5On);
    controllerConfigPage->JvLED6->setOn(c.JvLED6On);
    controllerConfigPage->Write_IO->setEnabled(c.Write_IOEnabled);
    controllerConfigPage->Write_SS->setEnabled(c.Write_SSEnabled);
    // One flag drives all three buttons, since each of them starts the same save.
    for (QPushButton* save : {Save_MC1, Save_MC2, Save_MC3})
        save->setEnabled(c.SaveMachineConfigEnabled);
}

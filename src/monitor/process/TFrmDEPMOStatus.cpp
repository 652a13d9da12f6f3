// The monitor window's live status views: the I/O Status LEDs, the most-recent-layer read-outs,
// the Hardware Control buttons' colours, the item lists of the Connections pages, the remote run
// panel, and the companion server's mirror with the remote commands.
#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/PlantFunctionIndicators.h"
#include "monitor/model/link/RemoteMirror.h"
#include "monitor/process/HardwareControlPanel.h"
#include "monitor/process/IOStatusPage.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/ManualSourcePanel.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/OpcItemListModel.h"
#include "monitor/process/RemoteRunPanel.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/LedIndicator.h"
#include "ui/MonitorMenuRules.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A run panel's caption by its window name: the state panel of the top bar, the layer's material
// of the process page, the loop's read-outs, or a panel another page of the window names so.
std::optional<std::string> runPanelCaption(TFrmDEPMO& window, const std::string& name)
{
    QLabel* label = nullptr;
    if (name == "JvGHP3")
        label = window.JvGHP3;
    else if (name == "JvGHP7")
        label = window.layerTrendView().JvGHP7;
    else
        label = window.loopView().label(name);
    if (label == nullptr)
        label = window.findChild<QLabel*>(QString::fromStdString(name));
    if (label == nullptr)
        return std::nullopt;
    return label->text().toStdString();
}

} // namespace

void TFrmDEPMO::setUpStatusViews()
{
    const bool remote = m_state.CommMode == 1;
    buildLastLayerPanels();
    m_ioIndicators = std::make_unique<IoIndicatorJobs>(m_state.Items, m_scheduler, *this);
    m_plantFunctions = std::make_unique<PlantFunctionIndicators>(
        m_state.Items, *m_ioIndicators, *m_manualControl, m_scheduler,
        [this] { return m_state.LayerParameterSet.Group3[19]; });
    m_plantFunctions->onColorsChanged = [this] { hardwarePanel->refresh(); };
    // The manual source panel's Power and Shutter buttons show the source's power and shutter
    // while they are enabled.
    m_plantFunctions->readSourceButtons = [this](ManualSourceButtons& buttons) {
        buttons.powerEnabled = manualPanel != nullptr && manualPanel->isEnabled("XPB11");
        buttons.shutterEnabled = manualPanel != nullptr && manualPanel->isEnabled("XPB15");
        buttons.manualPowerOn = m_manualSource != nullptr && m_manualSource->ManualPowerOn;
    };
    m_plantFunctions->showSourceButtons = [this](const ManualSourceButtons& buttons) {
        const auto colour = [](ManualButtonColor c) {
            return c == ManualButtonColor::Green ? ManualPanelColor::Green
                   : c == ManualButtonColor::Red ? ManualPanelColor::Red
                                                 : ManualPanelColor::Grey;
        };
        if (buttons.powerEnabled && buttons.powerColor)
            manualPanel->setColor("XPB11", colour(*buttons.powerColor));
        if (buttons.shutterEnabled && buttons.shutterColor)
            manualPanel->setColor("XPB15", colour(*buttons.shutterColor));
    };

    // The main item list over the refresh job's rows.
    m_itemListRefresh = std::make_unique<ItemListRefresh>(remote);
    auto* itemModel = static_cast<OpcItemListModel*>(ItemList->model());
    itemModel->setRowSource([this](int row) -> const ItemListRow* {
        return row < m_itemListRefresh->rowCount() ? &m_itemListRefresh->row(row) : nullptr;
    });
    m_scheduler.addJob(
        ItemListRefresh::kJob, remote ? 300ms : 100ms, [this] { Timer24Timer(); }, true);
    if (remote) {
        remoteRunPanel =
            new RemoteRunPanel({JvXPB5Rem, JvXPB6Rem, JvXPB7Rem}, PageControl1->widget(ProcessPage));
        static_cast<QVBoxLayout*>(PageControl1->widget(ProcessPage)->layout())->insertWidget(0, remoteRunPanel);
    }

    // The companion server's mirror and the remote commands, which run only what the local
    // buttons would run now.
    const auto buttons = [this] {
        MonitorSnapshot snapshot;
        fillMenuSnapshot(snapshot);
        snapshot.CommMode = m_state.CommMode;
        snapshot.ProcessRunning = m_state.ProcessRunning;
        snapshot.ItemTexts.assign(m_state.Items.ItemTexts.begin(), m_state.Items.ItemTexts.end());
        snapshot.CtrlLastIOAssignment = m_state.CtrlLastIOAssignment;
        snapshot.CtrlLastSourceSensorConfig = m_state.CtrlLastSourceSensorConfig;
        snapshot.FileLastIOAssignment = m_state.FileLastIOAssignment;
        snapshot.FileLastSourceSensorConfig = m_state.FileLastSourceSensorConfig;
        return monitorProcessButtons(snapshot);
    };
    RunControlCommands commands;
    commands.startAllowed = [buttons] { return buttons().JvXPB5Enabled; };
    commands.resetAllowed = [buttons] { return buttons().JvXPB6Enabled; };
    commands.stopAllowed = [buttons] { return buttons().JvXPB7Enabled; };
    // The buttons' own handlers, as a click would run them.
    commands.start = [this] { emit JvXPB5->clicked(false); };
    commands.reset = [this] { emit JvXPB6->clicked(false); };
    commands.stop = [this] { emit JvXPB7->clicked(false); };
    m_remoteMirror = std::make_unique<RemoteMirror>(
        m_state, m_scheduler, m_clock, m_jobs->clients().companion(),
        [this] {
            const RunButtonsState buttons{JvXPB5->text().toStdString(), JvXPB5->isEnabled(),
                                          JvXPB6->isEnabled(), JvXPB7->isEnabled()};
            return collectRunMirrorInputs(
                m_state, [this](const std::string& name) { return runPanelCaption(*this, name); }, buttons);
        },
        std::move(commands));
    auto* flagModel = static_cast<OpcItemListModel*>(ItemLists[6]->model());
    flagModel->setRowSource([this](int row) { return &m_remoteMirror->flagRow(row); });
    m_remoteMirror->onFlagRowChanged = [flagModel](int row) { flagModel->rowsChanged({row}); };
}

void TFrmDEPMO::buildLastLayerPanels()
{
    QWidget* page = PageControl1->widget(CrystalMonitorPage);
    auto* box = new QGroupBox(QStringLiteral("Most Recent Layer Data"), page);
    box->setObjectName(QStringLiteral("MRLD_Panel"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 2, 4, 4);
    const char* const headings[] = {"Layer Material", "Layer Number",        "State",
                                    "Layer Time",     "Thickness Target [kA]", "Thickness [kA]",
                                    "Rate [A/s]",     "Source Power [%]",      "Xtal Frequency [Hz]"};
    const char* const names[] = {"MRLD_LM", "MRLD_LN", "MRLD_S",  "MRLD_ST", "MRLD_TT",
                                 "MRLD_DT", "MRLD_DR", "MRLD_SP", "MRLD_XF"};
    for (int k = 0; k < kLastLayerPanelCount; ++k) {
        grid->addWidget(new QLabel(QString::fromLatin1(headings[k]), box), 0, k, Qt::AlignCenter);
        auto* panel = new QLabel(QStringLiteral(" "), box);
        panel->setObjectName(QString::fromLatin1(names[k]));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment(Qt::AlignCenter);
        panel->setMinimumWidth(90);
        grid->addWidget(panel, 1, k);
        MRLD[std::size_t(k)] = panel;
    }
    // The page's free height goes to its charts.
    static_cast<QVBoxLayout*>(page->layout())->addWidget(box);
}

void TFrmDEPMO::showIoLed(IoTable table, int n, bool on)
{
    const auto i = std::size_t(n - 1);
    switch (table) {
    case IoTable::Outputs:
        ioStatusPage->OLED[i]->setOn(on);
        break;
    case IoTable::Inputs:
        ioStatusPage->ILED[i]->setOn(on);
        break;
    case IoTable::Relays:
        ioStatusPage->RLED[i]->setOn(on);
        break;
    }
}

void TFrmDEPMO::showLastLayer(LastLayerPanel panel, const std::string& text)
{
    MRLD[std::size_t(panel)]->setText(QString::fromStdString(text));
}

void TFrmDEPMO::Timer24Timer()
{
    const bool linkUp = m_state.LinkLabelOn;
    const std::vector<int>& rows = m_itemListRefresh->tick(m_state.Items, linkUp);
    static_cast<OpcItemListModel*>(ItemList->model())->rowsChanged(rows);
    if (!m_itemListRefresh->remote())
        return;
    const RemoteRunStatus& status = m_itemListRefresh->remoteStatus();
    remoteRunPanel->showStatus(status);
    if (status.blank)
        for (QLabel* panel : MRLD)
            panel->setText(QStringLiteral(" "));
}

// The monitor window's live status views over the session's jobs: the I/O Status LEDs, the
// most-recent-layer read-outs, the item lists of the Connections pages, the remote run panel, and
// what the companion server's mirror reads and the remote commands press.
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/link/RemoteMirror.h"
#include "monitor/process/IOStatusPage.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/OpcItemListModel.h"
#include "monitor/process/RemoteRunPanel.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"
#include "ui/MonitorMenuRules.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

void TFrmDEPMO::setUpStatusViews()
{
    const bool remote = m_state.CommMode == 1;
    buildLastLayerPanels();

    // The main item list over the session's refresh rows.
    auto* itemModel = static_cast<OpcItemListModel*>(ItemList->model());
    itemModel->setRowSource([this](int row) -> const ItemListRow* {
        return row < m_itemListRefresh->rowCount() ? &m_itemListRefresh->row(row) : nullptr;
    });
    if (remote) {
        remoteRunPanel =
            new RemoteRunPanel({JvXPB5Rem, JvXPB6Rem, JvXPB7Rem}, PageControl1->widget(ProcessPage));
        static_cast<QVBoxLayout*>(PageControl1->widget(ProcessPage)->layout())->insertWidget(0, remoteRunPanel);
        // The panel's note on the remote commands takes its wrapped lines from the tables below,
        // so that the hardware panel stays in view.
        letSetupTablesGiveWay();
    }
    // The remote-command list over the session's mirror.
    auto* flagModel = static_cast<OpcItemListModel*>(ItemLists[6]->model());
    flagModel->setRowSource([this](int row) { return &m_remoteMirror->flagRow(row); });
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

void TFrmDEPMO::showItemRows(const std::vector<int>& rows)
{
    static_cast<OpcItemListModel*>(ItemList->model())->rowsChanged(rows);
}

void TFrmDEPMO::showRemoteStatus(const RemoteRunStatus& status)
{
    if (remoteRunPanel == nullptr)
        return;
    remoteRunPanel->showStatus(status);
    // The top bar's State shows the driving monitor's state, as its own run would.
    const QString state = QString::fromStdString(status.panels[4]);
    if (JvGHP3->text() != state)
        JvGHP3->setText(state);
    if (status.blank)
        for (QLabel* panel : MRLD)
            panel->setText(QStringLiteral(" "));
}

void TFrmDEPMO::showRemoteCommandRun(RemoteCommand command, const std::string& failure)
{
    if (!failure.empty())
        ::showError(QString::fromStdString(failure), this);
    showCommandRun(command == RemoteCommand::Start   ? OperatorCommand::Start
                   : command == RemoteCommand::Reset ? OperatorCommand::Reset
                                                     : OperatorCommand::Stop);
}

void TFrmDEPMO::showFlagRow(int row)
{
    static_cast<OpcItemListModel*>(ItemLists[6]->model())->rowsChanged({row});
}

// The monitor window's steps between two layers: the next-layer sequence, the layer's preparation
// with the process page's panels it fills, and the optical monitor's layer set-up that hands the
// prepared layer to the upload.
#include "monitor/process/TFrmDEPMO.h"

#include "common/DataFolders.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/ManualSourcePanel.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/OpcItemListModel.h"
#include "monitor/process/OpticalLayerView.h"
#include "plant/model/RunSheetBuilder.h"

#include <QTableView>
#include <QTabWidget>

void TFrmDEPMO::setUpLayerSequence()
{
    LayerPreparationView::Controls controls;
    controls.processPage = PageControl1->widget(ProcessPage);
    controls.measuredThickness = m_loopView->label("Panel36");
    for (int g = 3; g <= 6; ++g)
        controls.itemLists[std::size_t(g - 3)] =
            static_cast<OpcItemListModel*>(ItemLists[std::size_t(g - 1)]->model());
    // The operator's toggles and boxes (TFrmDEPMOOperator.cpp), made after this.
    controls.changesRearmed = [this] { showChangesRearmed(); };
    controls.showTerminationBoxes = [this](bool autoBox, bool cycles) {
        showTerminationBoxes(autoBox, cycles);
    };
    m_preparationView = std::make_unique<LayerPreparationView>(controls, m_state, m_clock);
}

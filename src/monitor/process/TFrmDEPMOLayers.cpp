// The monitor window's steps between two layers: the next-layer sequence, the layer's preparation
// with the process page's panels it fills, and the optical monitor's layer set-up that hands the
// prepared layer to the upload.
#include "monitor/process/TFrmDEPMO.h"

#include "common/DataFolders.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/model/LayerPreparation.h"
#include "monitor/model/NextLayerSequence.h"
#include "monitor/model/OpticalLayerSetup.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/OpcItemListModel.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/PlotPageCurves.h"
#include "plant/model/RunSheetBuilder.h"

#include <QTableView>
#include <QTabWidget>

void TFrmDEPMO::setUpLayerSequence()
{
    LayerPreparationView::Controls controls;
    controls.processPage = PageControl1->widget(ProcessPage);
    controls.materials = materialsPage->JvCheckLB1;
    controls.measuredThickness = m_loopView->label("Panel36");
    for (int g = 3; g <= 6; ++g)
        controls.itemLists[std::size_t(g - 3)] =
            static_cast<OpcItemListModel*>(ItemLists[std::size_t(g - 1)]->model());
    // The manual target the run buttons read is the one every step of the layer reads.
    controls.manualTarget = [this] { return m_layerTrendView->manualTargetCaption; };
    m_preparationView = std::make_unique<LayerPreparationView>(controls, m_state, m_clock);
    m_preparation = std::make_unique<LayerPreparation>(m_state, m_process, dataFolders(), *m_preparationView);
    m_nextLayer = std::make_unique<NextLayerSequence>(m_state, m_scheduler, m_clock, m_process,
                                                      *m_preparation, *m_sequencer, *m_layerTrendView);
    m_predictedCurves = std::make_unique<PlotPageCurves>(*plotPage);
    m_layerMaterials = std::make_unique<FolderMaterials>(dataFolders());
    m_opticalSetup =
        std::make_unique<OpticalLayerSetup>(m_state, m_scheduler, m_process, *m_predictedCurves,
                                            *m_layerMaterials, *m_sequencer, *m_opticalLayerView);
}

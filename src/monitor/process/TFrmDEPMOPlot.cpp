// The monitor window's setup-page selector and arrows, the clicks on the setup grids and the
// Plot page's label click.
#include "monitor/process/TFrmDEPMO.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/optical/MonitorPrediction.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/MonitorPlotPage.h"
#include "plant/model/LayerPointInfo.h"
#include "plant/model/RunSheetBuilder.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/LayerInformationWindow.h"
#include "ui/MessageHelper.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Follows the order in which buildProcessPage adds the tabs to PageControl2: Process is 0, Plot is
// 1.
constexpr int kPlotTab = 1;

} // namespace

// Panel77 must already exist: buildProcessPage creates it just before this call, and the row takes
// it between the two arrows. Both arrows start disabled until showSetupPage finds a neighbouring
// page.
void TFrmDEPMO::buildSetupNavigation(QWidget* parent, QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    JvSB2 = new QToolButton(parent);
    JvSB2->setObjectName(QStringLiteral("JvSB2"));
    JvSB2->setArrowType(Qt::LeftArrow);
    JvSB2->setToolTip(QStringLiteral("Previous Page"));
    JvSB3 = new QToolButton(parent);
    JvSB3->setObjectName(QStringLiteral("JvSB3"));
    JvSB3->setArrowType(Qt::RightArrow);
    JvSB3->setToolTip(QStringLiteral("Next Page"));
    row->addWidget(JvSB2);
    row->addWidget(Panel77, 1);
    row->addWidget(JvSB3);
    layout->addLayout(row);
    CB5 = new QComboBox(parent);
    CB5->setObjectName(QStringLiteral("CB5"));
    CB5->hide();
    // A QLabel has no clicked signal, so the press reaches Panel77Click through eventFilter.
    Panel77->installEventFilter(this);
    Panel77->setCursor(Qt::PointingHandCursor);
    connect(JvSB2, &QToolButton::clicked, this, &TFrmDEPMO::JvSB2Click);
    connect(JvSB3, &QToolButton::clicked, this, &TFrmDEPMO::JvSB3Click);
    // activated fires only on a user's choice, so the clear() and setCurrentIndex() calls in
    // Panel77Click do not change the page.
    connect(CB5, &QComboBox::activated, this, [this](int index) { CB5CloseUp(index); });
    JvSB2->setEnabled(false);
    JvSB3->setEnabled(false);
}

void TFrmDEPMO::connectGridClicks()
{
    // Model indexes count from 0 and the handlers from 1, so a press on cell (0, 0) arrives as row
    // 1, column 1. On the first grid F1Book1Click runs before the common handler.
    for (std::size_t i = 0; i < SetupViews.size(); ++i)
        connect(SetupViews[i], &QAbstractItemView::pressed, this, [this, i](const QModelIndex& index) {
            if (i == 0)
                F1Book1Click(index.row() + 1, index.column() + 1);
            setupGridMouseDown(static_cast<int>(i), index.row() + 1, index.column() + 1);
        });
}

int TFrmDEPMO::setupTopRow(int index) const
{
    // rowAt(0) gives -1 when no row lies at the top edge, as in an empty grid; row 1 is then
    // returned.
    const int row = SetupViews[static_cast<std::size_t>(index)]->rowAt(0);
    return row < 0 ? 1 : row + 1;
}

void TFrmDEPMO::showSetupPageAt(int index, int topRow)
{
    PageControl1->setCurrentIndex(ProcessPage);
    // setCurrentIndex emits nothing when the page is already in front, so the page rules are
    // applied by a direct call.
    PageControl1Change();
    showSetupPage(index);
    GridSheetView* view = SetupViews[static_cast<std::size_t>(index)];
    // showSetupPage scrolls to the top, so this scroll has to follow it. Row 12 becomes model row
    // 11; 0 or less becomes model row 0.
    view->scrollTo(view->model()->index(std::max(topRow, 1) - 1, 0), QAbstractItemView::PositionAtTop);
}

void TFrmDEPMO::Panel77Click()
{
    CB5->setGeometry(Panel77->geometry().left(), Panel77->geometry().top(), 166, Panel77->height());
    CB5->clear();
    if (JvEdit26->text().isEmpty())
        return;
    // Each item carries its page number, because list position and page can differ: if pages 0, 3
    // and 4 are listed, the second item has index 1 but page 3.
    for (int page : setupPagesInUse(m_process.runSheet))
        CB5->addItem(QString::fromLatin1(kRunSheetPageNames[static_cast<std::size_t>(page)]), page);
    CB5->setCurrentIndex(CB5->findText(Panel77->text()));
    // Kept for CB5CloseUp, so the chosen page opens at the same row.
    SetupPageTopRow = setupTopRow(shownSetupPage());
    CB5->show();
    CB5->raise();
    CB5->showPopup();
}

void TFrmDEPMO::CB5CloseUp(int index)
{
    CB5->hide();
    if (index < 0 || index >= CB5->count())
        return;
    showSetupPageAt(CB5->itemData(index).toInt(), SetupPageTopRow);
}

void TFrmDEPMO::JvSB2Click()
{
    const int current = shownSetupPage();
    // The top row is read from the old page before showSetupPageAt switches; with no page on that
    // side nothing happens.
    if (const std::optional<int> page = adjacentSetupPage(m_process.runSheet, current, false))
        showSetupPageAt(*page, setupTopRow(current));
}

void TFrmDEPMO::JvSB3Click()
{
    const int current = shownSetupPage();
    if (const std::optional<int> page = adjacentSetupPage(m_process.runSheet, current, true))
        showSetupPageAt(*page, setupTopRow(current));
}

void TFrmDEPMO::F1Book1Click(int row, int col)
{
    if (row < 1 || col < 1)
        return;
    if (col == BasicCol::RangeMarker) {
        if (const std::optional<LayerRange> range = clickRangeMark(m_process.runSheet, row)) {
            plotPage->setRange(range->first, range->last);
            F1Book1->refresh();
        }
    }
    ProcessGridRow = row;
    ProcessGridCol = col;
}

void TFrmDEPMO::setupGridMouseDown(int page, int row, int col)
{
    if (m_state.PredictionRunning || col != BasicCol::Material || !m_process.loaded)
        return;
    // The pages after OM Signal Analysis plot only for an optically monitored run.
    if (page >= 3 && m_process.runSheet.F1Book1.text(ParamRow::OpticalMon, BasicCol::ParameterValue) != "Yes")
        return;
    if (row < 1 || row > m_process.RunLayerCount)
        return;
    // The selection is stored before the plottable test, so a layer that cannot be plotted still
    // becomes the selected one.
    plotPage->SelectedLayer = row;
    F1Book1->setCurrentIndex(F1Book1->model()->index(row - 1, 0));
    ProcessGridRow = row;
    ProcessGridCol = BasicCol::Material;
    if (!layerPlottable(m_process.runSheet, row))
        return;
    PageControl2->setCurrentIndex(kPlotTab);
    plotPage->chart->zoomReset();
    // An existing curve is shown as it is; otherwise the layer is predicted first, with the
    // session's prediction curves as the sink.
    if (plotPage->layerHasCurve(row)) {
        plotPage->ShowLayerPredictedSignal(row);
    } else {
        try {
            FolderMaterials materials(dataFolders());
            MonitorPrediction prediction(m_process, materials, &m_state);
            prediction.sink = &m_session.predictionCurves();
            prediction.state.SelectedLayer = row;
            prediction.predictLayerSignal();
        } catch (const StratavueError& error) {
            ::showError(QString::fromStdString(error.what()), this);
            // Leaves before the layer labels move, so a failed prediction keeps their old
            // positions.
            return;
        }
        plotPage->ShowLayerPredictedSignal(row);
    }
    plotPage->LabelFirstLayer = plotPage->LabelLastLayer = row;
    plotPage->PredictFromGrid = true;
    plotPage->PlaceLayerLabels();
    plotPage->markGridPlacement();
}

void TFrmDEPMO::ShowLayerDetail(int row)
{
    if (row < 1 || row > m_process.RunLayerCount || !m_host.layerInformation)
        return;
    LayerInformationWindow* window = m_host.layerInformation();
    if (window == nullptr)
        return;
    const RunSheetModel& m = m_process.runSheet;
    FolderMaterials materials(dataFolders());
    const LayerPointInfo info = layerPointInfo(m, row, materials);
    const auto colour =
        static_cast<unsigned>(std::lround(std::max(0.0, m.F1Book1.number(row, BasicCol::LayerLineColor))));
    // The colour number holds red in its lowest byte, then green, then blue: 255 gives pure red
    // and 65280 (0xFF00) pure green. A negative cell value was raised to 0 above, which gives
    // black.
    window->showLayerDetail(info, plotPage->curve(row),
                            QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                                   static_cast<int>((colour >> 16) & 0xFF)),
                            JvEdit26->text(), m_state.ProcessRunning);
}

// The process page's source panels, the rate trends and the crystal chart as the operator sees them
// while a layer runs.
#include "monitor/process/LayerPanelsView.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/LayerPanelRefresh.h"
#include "monitor/model/run/MonitorLoop.h"
#include "monitor/model/run/RateTrends.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/process/IOStatusPage.h"
#include "ui/GridSheetView.h"
#include "ui/LedIndicator.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/model/link/IoIndicatorJobs.h"

#include "LayerWindowFixture.h"
#include "support/RunFlagsFixture.h"

#include <QChart>
#include <QChartView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>
#include <gtest/gtest.h>

namespace {

class LayerPanelsViewTest : public LayerWindowFixture
{
};

// Gives the first series of that name, or null when the chart has none or it is not a line series,
// so a caller must be sure of the name before using the result.
QLineSeries* lineNamed(QChartView* view, const QString& name)
{
    for (QAbstractSeries* s : view->chart()->series())
        if (s->name() == name)
            return qobject_cast<QLineSeries*>(s);
    return nullptr;
}

// Only the first axis of the orientation is returned, so a chart with two vertical axes shows just
// one of them here. With no such axis, value(0) yields null and so does the cast.
QValueAxis* axisOf(QChartView* view, Qt::Orientation orientation)
{
    return qobject_cast<QValueAxis*>(view->chart()->axes(orientation).value(0));
}

} // namespace

TEST_F(LayerPanelsViewTest, UploadedLayerLaysOutTheSourcePanelsAndTheRatesTrendOnTheCrystalPage)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& s = monitor->state();
    LayerPanelsView& panels = monitor->layerPanels();
    setRunFlags(s, [](RunFlags& f) { f.RunMode = "Auto"; });
    // Layers count from 1 and table rows from 0, so layer 3 is expected at row 2 in the selection
    // checks below.
    s.Layer.CurrentLayer = 3;
    s.LayerParameterSet.Group3[8] = "0";
    s.LayerParameterSet.Group3[13] = "2";
    s.LayerParameterSet.Group3[19] = "1";

    // The sequencer's end of an upload starts the refresh; its first tick lays out the panels.
    s.ScreenItemsTick = 0;
    // The job is started as a real upload would start it, but the tick is then called directly, so
    // the result does not depend on waiting for a timer.
    monitor->scheduler().start(job::kLayerPanelRefresh);
    monitor->layerPanelRefresh().RefreshLayerPanels();
    // isVisible() is true only while all the parents are shown too, so the process tab has to be
    // in front before the panel's labels are checked.
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    ASSERT_TRUE(panels.label("Source_X")->isVisible());
    EXPECT_EQ(panels.label("Source_X")->text(), QStringLiteral("Source 1"));
    EXPECT_EQ(panels.label("Source_Y")->text(), QStringLiteral("Source Y"));
    EXPECT_EQ(panels.label("Cruc_X")->text(), QStringLiteral("2"));
    EXPECT_FALSE(panels.selector("SX_Cruc")->isEnabled());
    EXPECT_EQ(panels.selector("IAD_Ptn")->value(), 1);
    // The process table marks the running layer's row.
    QItemSelectionModel* selection = monitor->F1Book1->selectionModel();
    EXPECT_EQ(selection->currentIndex().row(), 2);
    EXPECT_TRUE(selection->isSelected(selection->model()->index(2, 0)));
    // The row above must stay unmarked, which shows that the mark sits on the running layer alone
    // and not on a range of rows.
    EXPECT_FALSE(selection->isSelected(selection->model()->index(1, 0)));

    // The loop's live values reach the same panels, and its deposit ticks feed the crystal chart.
    s.LinkUp = true;
    setRunFlags(s, [](RunFlags& f) { f.ProcessRunning = true; });
    s.Status.DMStateText = "Deposit";
    // The deposit state is put both in the status and in the window's caption before the tick, so
    // the two agree when the loop runs.
    monitor->JvGHP3->setText(QStringLiteral("Deposit"));
    s.Status.RateMeasured = 2.5;
    s.Status.ThicknessMeasured = 0.4;
    // The timer is in milliseconds and the chart in minutes: 30000 / 60000 gives the point's x of
    // 0.5, while its y is the measured rate, 2.5.
    s.Status.DepositTimer = 30000;
    s.Status.SourceRateMeasured = {2.5, 0.0, 0.0};
    monitor->monitorLoop().MonitorTick();
    EXPECT_EQ(panels.label("Rate_X")->text(), QStringLiteral("2.5"));
    QLineSeries* rate = lineNamed(monitor->Charts[1], QStringLiteral("DMChart2Lines1"));
    ASSERT_NE(rate, nullptr);
    // One tick in deposit adds exactly one point. The count is asserted first because at(0) on an
    // empty line would read out of range.
    ASSERT_EQ(rate->count(), 1);
    EXPECT_DOUBLE_EQ(rate->at(0).x(), 0.5);
    EXPECT_DOUBLE_EQ(rate->at(0).y(), 2.5);
    EXPECT_DOUBLE_EQ(lineNamed(monitor->Charts[1], QStringLiteral("DMChart2Lines4"))->at(0).y(), 0.4);
    EXPECT_DOUBLE_EQ(axisOf(monitor->Charts[1], Qt::Horizontal)->max(), 2.5);
    // Past 135 s the time axis steps to 3.5 min.
    s.Status.DepositTimer = 150000;
    monitor->monitorLoop().MonitorTick();
    EXPECT_DOUBLE_EQ(axisOf(monitor->Charts[1], Qt::Horizontal)->max(), 3.5);

    // Three rate samples, then the operator opens the crystal page and sees the trend.
    for (int i = 0; i < 3; ++i)
        monitor->rateTrends().UpdateRateTrends();
    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    QChartView* chart6 = monitor->Charts[5];
    ASSERT_TRUE(chart6->isVisible());
    EXPECT_TRUE(chart6->isEnabled());
    EXPECT_EQ(chart6->chart()->title(), QStringLiteral("Source 1 Rate (\u00C5/sec)"));
    auto* trend = qobject_cast<QLineSeries*>(chart6->chart()->series().value(0));
    ASSERT_EQ(trend->count(), 3);
    // Times on the trend are negative and rise towards zero: of the three samples the first stands
    // at -1.5 and the last at -0.5.
    EXPECT_DOUBLE_EQ(trend->at(2).x(), -0.5);
    EXPECT_DOUBLE_EQ(trend->at(0).x(), -1.5);
    // The scale is centred on the rate of 2.5, from half of it (1.25) to one and a half times it
    // (3.75).
    EXPECT_DOUBLE_EQ(axisOf(chart6, Qt::Vertical)->max(), 3.75);
    EXPECT_DOUBLE_EQ(axisOf(chart6, Qt::Vertical)->min(), 1.25);
    EXPECT_DOUBLE_EQ(axisOf(monitor->Charts[6], Qt::Vertical)->max(), 10.0);
}

TEST_F(LayerPanelsViewTest, ManualRunOpensTheManualPanelTwoSecondsAfterTheUpload)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& s = monitor->state();
    LayerPanelsView& panels = monitor->layerPanels();
    setRunFlags(s, [](RunFlags& f) { f.RunMode = "Manual"; });
    s.LayerParameterSet.Group3[19] = "1";
    s.LayerParameterSet.Group3[57] = "20";
    s.Status.SourceActPos = {"3", "", ""};
    monitor->materialsPage->JvEdit25->setText(QStringLiteral("SiO2"));
    // The first argument counts sources from 0. The second is not the number of positions: 1 here
    // leads to the selector's maximum of 4 checked below.
    monitor->allocation().setPositions(0, 1); // source 1 has four crucible positions
    s.ScreenItemsTick = 0;
    monitor->scheduler().start(job::kLayerPanelRefresh);
    // Calling the tick kFinalTick times runs the whole refresh without two seconds of real
    // waiting. The last call also switches the job off, as the next check shows, since nothing in
    // this loop stops it.
    for (int i = 0; i < LayerPanelRefresh::kFinalTick; ++i)
        monitor->layerPanelRefresh().RefreshLayerPanels();
    EXPECT_FALSE(monitor->scheduler().isEnabled(job::kLayerPanelRefresh));
    EXPECT_EQ(panels.label("MaterialN")->text(), QStringLiteral("SiO2"));
    EXPECT_EQ(panels.label("GasFlow")->text(), QStringLiteral("OFF"));
    EXPECT_EQ(panels.label("Crucible")->text(), QStringLiteral("3"));
    EXPECT_EQ(panels.selector("UD1")->maximum(), 4);
    EXPECT_EQ(panels.selector("UD1")->value(), 3);
    // isEnabledTo() leaves Panel95's own state out of the answer, so this checks that the buttons,
    // and whatever lies between them and the panel, are not disabled.
    for (const char* name : {"XPB11", "XPB12", "XPB13", "XPB14", "XPB15"})
        EXPECT_TRUE(panels.button(name)->isEnabledTo(monitor->Panel95)) << name;
    // The loop shows the crucible's caption while the controller reports it in position.
    s.Items.store(IoIndicatorJobs::kFirstInputItem + 3, "True", 192, {});
    monitor->ioIndicators().inputTick();
    EXPECT_TRUE(monitor->ioStatusPage->ILED[3]->isOn());
    s.LinkUp = true;
    s.Status.ManualSelected = true;
    monitor->monitorLoop().MonitorTick();
    EXPECT_EQ(panels.label("Crucible_X")->text(), QStringLiteral("3"));
}

// The monitor window's operator controls: the process page's manual entries, the crystal page's
// curve choice, colours, zoom and crystal switches, and the optical-monitor page's switches,
// options and calibration. The rules live in the model's classes; this file places and wires them.
#include "monitor/process/TFrmDEPMO.h"

#include "common/NumberFormat.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/manual/ManualTargetEntry.h"
#include "monitor/model/optical/OMTestControl.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/optical/OpticalMonitorCalibration.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/model/optical/OpticalMonitorOptions.h"
#include "monitor/model/run/RunControl.h"
#include "monitor/process/ChartZoomFilter.h"
#include "monitor/process/CrystalMonitorControls.h"
#include "monitor/process/ErrorAnalysisPage.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/ManualEntryPanel.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/OpticalMonitorOptionsPanel.h"
#include "monitor/process/TwoPartBar.h"
#include "common/RunPhase.h"
#include "plant/model/RunSheetModel.h"
#include "ui/MainMenuItems.h"
#include "ui/MonitorMenuRules.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QValueAxis>

namespace {

// Each call inserts at index 0, so of several calls the last one ends up on top. A page whose
// layout is not a box layout is left unchanged.
void insertAtTop(QWidget* page, QWidget* widget, int stretch = 0)
{
    if (auto* layout = qobject_cast<QBoxLayout*>(page->layout()))
        layout->insertWidget(0, widget, stretch);
}

} // namespace

// What the continuous simulation presses and reads on this window.
class TFrmDEPMO::ContinuousHost final : public ContinuousSimulationHost
{
public:
    // Keeps only a reference to the window. The window owns this object through m_continuousHost,
    // so the reference stays valid for as long as the object is used.
    explicit ContinuousHost(TFrmDEPMO& window) : m_window(window) {}

    void setRunNumber(const std::string& text) override { m_window.RunNo->setText(QString::fromStdString(text)); }
    // Goes through click() so that the button's own handlers run as for an operator's press. Qt
    // ignores click() on a disabled button, so the window's enabling rules apply to the simulation
    // too.
    void pressReset() override { m_window.JvXPB6->click(); }
    void runModeClick() override
    {
        // The menus belong to the host window and may not be there; the request is then dropped.
        if (m_window.m_host.menus != nullptr && m_window.m_host.menus->Run_Mode != nullptr)
            m_window.m_host.menus->Run_Mode->trigger();
    }
    void selectSimulationNoise(int item) override
    {
        // QButtonGroup returns null for an id it does not hold, so an unknown noise item changes
        // nothing.
        if (QAbstractButton* b = m_window.opticalOptions->RadioG->button(item))
            b->click();
    }
    // setChecked, not click: a box that is already checked stays checked, where a click would
    // clear it.
    void checkRateDisturbance() override { m_window.opticalOptions->RateDisturb->setChecked(true); }
    void pressStart() override { m_window.JvXPB5->click(); }

private:
    TFrmDEPMO& m_window;
};

// Builds the operator's panels on three pages and ties them to the model. The loop, trend and
// optical layer views and the error analysis page must exist before it. The show methods further
// down test their panel for null because they can be called before this has run.
void TFrmDEPMO::setUpOperatorControls()
{
    // Process page: the manual entries above the setup pages.
    QWidget* process = PageControl1->widget(ProcessPage);
    manualEntryPanel = new ManualEntryPanel(*m_manualEntry, process);
    // The entries take the place of PageControl2 and push it down: if it was at index 2, the panel
    // gets 2 and it moves to 3. indexOf gives -1 when it is not directly in this layout; the max
    // turns that into 0, since a negative index would append the panel at the end.
    if (auto* layout = qobject_cast<QBoxLayout*>(process->layout()))
        layout->insertWidget(std::max(0, layout->indexOf(PageControl2)), manualEntryPanel);
    // The panel gets functions rather than values, so Stop and Confirm are judged by the state at
    // the time of asking.
    manualEntryPanel->stopEnabled = [this] { return m_session.allowed(OperatorCommand::Stop).allowed; };
    manualEntryPanel->confirmAllowed = [this] { return commandPermitted(OperatorCommand::ConfirmTarget); };
    manualEntryPanel->onTargetChanged = [this] { showManualTarget(); };
    connect(StartLayer, &QSpinBox::valueChanged, manualEntryPanel, &ManualEntryPanel::StartLayerChange);
    // The run starts from the layer the box shows.
    connect(StartLayer, &QSpinBox::valueChanged, this, [this](int layer) { m_state.StartLayer = layer; });

    // Crystal page: the crystal chart with its controls above the read-outs and trend charts.
    QWidget* crystal = PageControl1->widget(CrystalMonitorPage);
    // The charts are indexed from 0, so Charts[1] is the one called chart2 here and Chart2 in the
    // snapshot and menu state.
    QChartView* chart2 = Charts[1];
    // The chart leaves the process page's chart row for the crystal page.
    if (QLayout* layout = chart2->parentWidget() != nullptr ? chart2->parentWidget()->layout() : nullptr) {
        // The chart may sit in the page's layout or in a row nested in it, so it is taken out of
        // both; removing it from a layout that does not hold it has no effect. It keeps its old
        // parent widget until it is added to a layout on the crystal page.
        layout->removeWidget(chart2);
        for (QLayout* row : layout->findChildren<QLayout*>())
            row->removeWidget(chart2);
    }
    // The inputs are collected each time the controls ask for them, so they describe the layer
    // that is current then.
    crystalControls = new CrystalMonitorControls(
        chart2, *m_manualControl,
        [this] {
            CrystalChartInputs in;
            // Read once, so the rate and the thickness come from the same row of their two grids.
            const int layer = m_state.Layer.CurrentLayer;
            in.processRunning = m_state.ProcessRunning;
            in.layerRate = m_process.grid(MonitorGrid::F1Book4).number(layer, 4);
            in.layerThicknessNm = m_process.grid(MonitorGrid::F1Book6).number(layer, 3);
            double power = 0.0;
            // The parameter is text. If it does not parse, layerMaxPower keeps the default of
            // CrystalChartInputs and the half-read value is not used.
            if (parseNumber(m_state.LayerParameterSet.Group3[27], power))
                in.layerMaxPower = power;
            in.materialMaxPower = m_state.Layer.LastMaterialMaxPower;
            in.manualTarget = m_manualEntry->NewTT();
            return in;
        },
        crystal);
    crystalControls->switchAllowed = [this] { return commandPermitted(OperatorCommand::CrystalSwitch); };
    // The manual source panel over the curve controls, beside the crystal chart where the width holds
    // both (else above it); the three small trend charts in one row below.
    // Room for the chart's eleven rate labels, which it otherwise elides to "...".
    chart2->setMinimumHeight(300);
    auto* page = qobject_cast<QBoxLayout*>(crystal->layout());
    // Looks for the row in which setUpManualPanel placed Panel95. Items that are plain widgets
    // have no layout and are passed over; -1 remains if no row holds the panel.
    int manualRow = -1;
    for (int i = 0; page != nullptr && i < page->count(); ++i)
        if (auto* row = qobject_cast<QBoxLayout*>(page->itemAt(i)->layout()); row && row->indexOf(Panel95) >= 0)
            manualRow = i;
    auto* trends = new QHBoxLayout;
    // Moves Charts[5] to Charts[7] into one row. manualRow was found before this and is not
    // searched again, so these charts have to lie below that row; setUpManualPanel inserts it at
    // index 0.
    for (std::size_t i = 5; i < 8; ++i) {
        page->removeWidget(Charts[i]);
        trends->addWidget(Charts[i]);
    }
    if (manualRow >= 0) {
        // Deletes only the row layout and its items. Panel95 is a widget and survives, and it gets
        // its new parent when it is added to the column below.
        delete page->takeAt(manualRow);
        auto* controls = new QWidget(crystal);
        auto* column = new QVBoxLayout(controls);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(Panel95, 1);
        column->addWidget(crystalControls);
        auto* top = new TwoPartBar(crystal);
        top->setObjectName(QStringLiteral("CrystalTopRow"));
        top->setContentsMargins(0, 0, 0, 0);
        top->setInnerMargins({});
        top->setParts(controls, chart2, TwoPartBar::SecondStretches);
        // The new bar takes the old row's index and the trends the next one: with manualRow 0 they
        // land at 0 and 1. Stretches 2 and 1 give the bar two thirds of the spare height.
        page->insertWidget(manualRow, top, 2);
        page->insertLayout(manualRow + 1, trends, 1);
    } else {
        // Without a row for Panel95 the parts are stacked instead. Because each goes in at index
        // 0, they are inserted from the bottom up and end as controls, chart, trends.
        page->insertLayout(0, trends, 1);
        insertAtTop(crystal, chart2, 2);
        insertAtTop(crystal, crystalControls);
    }
    // Rate and rate deviation exclude each other, so the second is always the opposite of the
    // first; power and thickness are independent.
    const auto followChoice = [this] {
        const CrystalCurveChoice& c = crystalControls->choice();
        m_layerTrendView->rateAxis = c.rate;
        m_layerTrendView->rateDeviationAxis = !c.rate;
        m_layerTrendView->powerAxis = c.power;
        m_layerTrendView->thicknessAxis = c.thickness;
    };
    // clicked comes from a press or click(), not from setChecked, so code that checks a box
    // directly has to update the trend view itself.
    for (QCheckBox* box : crystalControls->Box)
        connect(box, &QCheckBox::clicked, this, followChoice);
    // Called once by hand so the trend view matches the boxes before the first click.
    followChoice();

    // Optical-monitor page: the switches above the charts, Options and Calibrate beside the Layer
    // and Chip tabs.
    QWidget* optical = PageControl1->widget(OpticalMonitorPage);
    // The panel is given the optical layer view's PageControl6 to place its own parts beside, so
    // that view has to be built first.
    opticalOptions = new OpticalMonitorOptionsPanel(*m_omOptions, *m_omCalibration, SpinE2,
                                                    m_opticalLayerView->PageControl6, optical);
    insertAtTop(optical, opticalOptions);
    opticalOptions->simulationShown = [this] { return m_state.Status.SimulationMode; };
    opticalOptions->focusAfterSwitch = m_opticalLayerView->panel("LTPDT");
    // The signal and Graph charts' zoom rules.
    new ChartZoomFilter(
        Charts[2],
        [](QChart* chart) {
            // A side without an axis gives null and is skipped. Each new range is worked out from
            // the axis's present limits, so repeated zooms build on one another.
            if (QValueAxis* a = chartAxis(chart, Qt::AlignLeft))
                applyAxisRange(a, OpticalMonitorOptions::signalZoomLeft(a->min(), a->max()));
            if (QValueAxis* a = chartAxis(chart, Qt::AlignBottom))
                applyAxisRange(a, OpticalMonitorOptions::signalZoomBottom(a->min(), a->max()));
        },
        [](QChart* chart) {
            // The second function undoes the zoom, with 10 divisions on the left axis and 5 on the
            // bottom one.
            if (QValueAxis* a = chartAxis(chart, Qt::AlignLeft))
                applyAxisRange(a, unzoomedAxis(a->min(), a->max(), 10));
            if (QValueAxis* a = chartAxis(chart, Qt::AlignBottom))
                applyAxisRange(a, unzoomedAxis(a->min(), a->max(), 5));
        });
    new ChartZoomFilter(
        Charts[3],
        [](QChart* chart) {
            // Unlike the signal chart, this one also has a top axis, so zooming handles three
            // sides, each with its own rule.
            if (QValueAxis* a = chartAxis(chart, Qt::AlignLeft))
                applyAxisRange(a, OpticalMonitorOptions::graphZoomLeft(a->min(), a->max()));
            if (QValueAxis* a = chartAxis(chart, Qt::AlignTop))
                applyAxisRange(a, OpticalMonitorOptions::graphZoomTop(a->min(), a->max()));
            if (QValueAxis* a = chartAxis(chart, Qt::AlignBottom))
                applyAxisRange(a, OpticalMonitorOptions::graphZoomBottom(a->min(), a->max()));
        },
        [](QChart* chart) {
            const std::pair<Qt::Alignment, int> sides[] = {
                {Qt::AlignLeft, 10}, {Qt::AlignTop, 5}, {Qt::AlignBottom, 5}};
            // The same reset runs for each side; only the number of divisions differs, 10 on the
            // left and 5 on the top and bottom.
            for (const auto& [side, divisions] : sides)
                if (QValueAxis* a = chartAxis(chart, side))
                    applyAxisRange(a, unzoomedAxis(a->min(), a->max(), divisions));
        });
    // Fills the label from the model now, since onTargetChanged reports only later changes.
    showManualTarget();

    // The optical-monitor test's noise choice is one choice on both pages; its RESUME sets the
    // crystal chart up for the resumed layer.
    opticalOptions->onNoiseChoice = [this](int item) { errorAnalysisPage->control().selectNoise(item); };
    // The way back for the noise choice: a choice on the optical page goes to the control, and
    // whenever the control's panel is shown its choice is copied to the optical page, so both
    // pages agree whichever one was used.
    errorAnalysisPage->onPanelShown = [this](const OMTestPanel& panel) {
        opticalOptions->showNoiseChoice(panel.noiseChoice);
    };
    m_continuousHost = std::make_unique<ContinuousHost>(*this);
    // The control receives a plain pointer while ownership stays with m_continuousHost, so the
    // host must live as long as the control may call it.
    errorAnalysisPage->control().setContinuousHost(m_continuousHost.get());
    opticalOptions->onContinuousSimulation = [this](bool checked) {
        errorAnalysisPage->control().CheckBox39Click(checked);
    };
    errorAnalysisPage->onResetCrystalChart = [this](int layer) {
        // The material is looked up in the run sheet when the reset is asked for, so edits made to
        // the sheet since set-up are taken into account.
        crystalControls->setUpLayerChart(layer, m_process.runSheet.F1Book6.text(layer, BasicCol::Material),
                                         Charts[2]);
    };
}

void TFrmDEPMO::showManualTarget()
{
    // The label is only a copy. The snapshot and the crystal chart's inputs take the target from
    // m_manualEntry, never from the label's text.
    const std::string& caption = m_manualEntry->NewTT();
    NewTT->setText(QString::fromStdString(caption));
}

void TFrmDEPMO::showChangesRearmed()
{
    // setUpLayerSequence hands this method to the layer preparation before the panel is made,
    // hence the test.
    if (manualEntryPanel != nullptr)
        manualEntryPanel->refresh();
}

void TFrmDEPMO::showTerminationBoxes(bool autoTermination, bool cycles)
{
    // Like showChangesRearmed, bound by the layer preparation before its panel exists; a call that
    // comes earlier is dropped.
    if (opticalOptions != nullptr)
        opticalOptions->showTerminationBoxes(autoTermination, cycles);
}

void TFrmDEPMO::clearManualTarget()
{
    if (manualEntryPanel != nullptr)
        manualEntryPanel->clearTarget();
}

void TFrmDEPMO::showSensorPosition(int sensor, const std::string& text, bool enabled)
{
    if (m_loopView == nullptr)
        return;
    // The labels are offset by 4: sensor 1 writes to Label5 and sensor 2 to Label6. A sensor
    // without such a label is ignored.
    if (QLabel* label = m_loopView->label("Label" + std::to_string(4 + sensor))) {
        label->setText(QString::fromStdString(text));
        label->setEnabled(enabled);
    }
}

void TFrmDEPMO::enableCrystalSwitch(int sensor, bool enabled)
{
    if (crystalControls != nullptr)
        crystalControls->enableSwitch(sensor, enabled);
}

void TFrmDEPMO::showControllerNote(const std::string& line)
{
    // Shares the status bar with showCommandFailure, so whichever comes last is the one the
    // operator sees.
    StatusBar1->showMessage(QString::fromStdString(line));
}

void TFrmDEPMO::showOmReference(const std::string& text)
{
    if (opticalOptions != nullptr)
        opticalOptions->showOmReference(QString::fromStdString(text));
}

void TFrmDEPMO::showOmSignal(const std::string& text)
{
    if (opticalOptions != nullptr)
        opticalOptions->showOmSignal(QString::fromStdString(text));
}

// The gauge's volts and the gas flow controllers' control volts on the crystal page's Run panel.
void TFrmDEPMO::showPressure(const std::string& text)
{
    if (m_loopView)
        m_loopView->showText("CP", text);
}

void TFrmDEPMO::showControlVoltage(int gas, const std::string& text)
{
    // Gas 1 goes to MFC1C and gas 2 to MFC2C. Other numbers are ignored; without the test they
    // would all land in MFC2C.
    if (m_loopView && (gas == 1 || gas == 2))
        m_loopView->showText(gas == 1 ? "MFC1C" : "MFC2C", text);
}

void TFrmDEPMO::fillOperatorSnapshot(MonitorSnapshot& s) const
{
    // Stands for the whole operator set-up: crystalControls, used below, is made in the same
    // method, so without the panel the snapshot keeps its defaults.
    if (manualEntryPanel == nullptr)
        return;
    s.SetTTEnabled = m_manualEntry->SetTTEnabled();
    s.NewTTCaption = m_manualEntry->NewTT();
    s.AutoTerminationOff = m_state.Layer.AutoTerminationOff;
    s.OMTestMode = m_state.OMTestMode;
    s.CurrentLayer = m_state.Layer.CurrentLayer;
    // The cell is taken from the current layer's row, so it changes with the layer and not only
    // with edits to the sheet.
    s.ProcessTableModeCell = m_process.runSheet.F1Book3.text(m_state.Layer.CurrentLayer, TermCol::Cutoff);
    s.Box4Checked = crystalControls->choice().thickness;
    // If the chart has no right axis, the snapshot's maximum keeps its default.
    if (QValueAxis* right = chartAxis(Charts[1]->chart(), Qt::AlignRight))
        s.Chart2RightAxisMaximum = right->max();
}

void TFrmDEPMO::applyOperatorMenuState(const MonitorMenuState& state)
{
    if (manualEntryPanel == nullptr)
        return;
    const MonitorPanels& p = state.panels;
    // The flag goes to the model as well as to the button, so the entry logic and what the
    // operator sees cannot disagree.
    m_manualEntry->setConfirmEnabled(state.process.ConfirmEnabled);
    manualEntryPanel->Confirm->setEnabled(state.process.ConfirmEnabled);
    manualEntryPanel->Res_Alarm->setEnabled(p.Res_AlarmEnabled);
    manualEntryPanel->PrS_CXtal->setEnabled(p.ChangeSourceButtonsEnabled);
    manualEntryPanel->PrS_COMC->setEnabled(p.ChangeSourceButtonsEnabled);
    opticalOptions->OM_Stop->setVisible(p.OM_StopVisible);
    // An optional value: when it is empty the button keeps its present enabled state, while its
    // visibility is set on each call.
    if (p.OM_StopEnabled)
        opticalOptions->OM_Stop->setEnabled(*p.OM_StopEnabled);
    // The axis is changed only when the state carries a range. Its maximum is what
    // fillOperatorSnapshot reads back, so the next snapshot reports the range applied here.
    if (p.Chart2RightAxis)
        if (QValueAxis* right = chartAxis(Charts[1]->chart(), Qt::AlignRight))
            applyAxisRange(right, {p.Chart2RightAxis->minimum, p.Chart2RightAxis->maximum,
                                   p.Chart2RightAxis->increment});
}

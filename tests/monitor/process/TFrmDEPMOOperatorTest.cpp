// The operator's controls of the monitor window driven by clicks and keys: the manual target with
// Confirm, the toggles and Reset Alarm on the process page; the curve choice, colours, zoom and
// crystal switches on the crystal page; Terminate, Cycles, the extrapolation factor and the
// calibration on the optical-monitor page.
#include "LayerWindowFixture.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/manual/ManualTargetEntry.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/optical/OMTestControl.h"
#include "monitor/process/CrystalMonitorControls.h"
#include "monitor/process/ErrorAnalysisPage.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/ManualEntryPanel.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/OpticalMonitorOptionsPanel.h"
#include "support/RunFlagsFixture.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>

namespace {

QValueAxis* axis(QChartView* view, Qt::Alignment side)
{
    for (QAbstractAxis* a : view->chart()->axes())
        if (a->alignment() == side)
            return qobject_cast<QValueAxis*>(a);
    return nullptr;
}

void click(QWidget* w)
{
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Replaces an edit's text as typed and finishes the entry with Enter.
void typeInto(QAbstractSpinBox* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

class TFrmDEPMOOperatorTest : public LayerWindowFixture
{
};

} // namespace

TEST_F(TFrmDEPMOOperatorTest, TheManualTargetIsTypedConfirmedAndDiscardedByAStartLayerChange)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    ManualEntryPanel* panel = monitor->manualEntryPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->SetTT->isEnabled());
    EXPECT_FALSE(panel->Confirm->isEnabled());
    EXPECT_EQ(monitor->manualTarget(), " ");

    // The menu timer offers the entry while START is enabled.
    panel->Enable_ME->setEnabled(true);
    click(panel->Enable_ME);
    ASSERT_TRUE(panel->SetTT->isEnabled());
    typeInto(panel->SetTT, QStringLiteral("1.5"));
    EXPECT_EQ(monitor->NewTT->text(), "1.500");
    ASSERT_TRUE(panel->Confirm->isEnabled());
    click(panel->Confirm);
    EXPECT_FALSE(panel->SetTT->isEnabled());
    EXPECT_FALSE(panel->Confirm->isEnabled());
    EXPECT_EQ(monitor->manualTarget(), "1.500");
    // The run reads it from the monitor's state.
    EXPECT_EQ(monitor->state().ManualTarget, "1.500");

    // 0 typed clears it; a new target is discarded by a change of the start layer.
    click(panel->Enable_ME);
    typeInto(panel->SetTT, QStringLiteral("0"));
    EXPECT_EQ(monitor->manualTarget(), " ");
    typeInto(panel->SetTT, QStringLiteral("2.25"));
    EXPECT_EQ(monitor->manualTarget(), "2.250");
    monitor->StartLayer->setEnabled(true);
    monitor->StartLayer->setFocus();
    QTest::keyClick(monitor->StartLayer, Qt::Key_Up);
    EXPECT_EQ(monitor->manualTarget(), " ");
    EXPECT_FALSE(panel->SetTT->isEnabled());

    // The toggles flip their captions and back.
    panel->PrS_CXtal->setEnabled(true);
    panel->PrS_COMC->setEnabled(true);
    EXPECT_EQ(panel->PrS_CXtal->text(), "Change Xtal");
    click(panel->PrS_CXtal);
    EXPECT_EQ(panel->PrS_CXtal->text(), "Do Not Change\nXtal");
    EXPECT_FALSE(monitor->manualEntry().crystalChangeArmed());
    // The next layer takes the choice and puts the caption back.
    monitor->manualEntry().rearmCrystalChange();
    monitor->preparationView().showChangesRearmed();
    EXPECT_EQ(panel->PrS_CXtal->text(), "Change Xtal");
    click(panel->PrS_CXtal);
    click(panel->PrS_CXtal);
    EXPECT_TRUE(monitor->manualEntry().crystalChangeArmed());
    click(panel->PrS_COMC);
    EXPECT_EQ(panel->PrS_COMC->text(), "Do Not Change\nOptical Monitor\nChip");

    // Reset Alarm does nothing while STOP may be given (the controller deposits a layer of the
    // run), and runs STOP's handler when STOP is refused.
    MonitorState& run = monitor->state();
    run.LinkUp = run.LinkLabelOn = true;
    run.Layer.StartLayerPending = false;
    run.RunStateText = run.Status.DMStateText = "Deposit";
    setRunFlags(run, [](RunFlags& f) {
        f.ProcessRunning = true;
        f.ProcessStopped = false;
    });
    ASSERT_TRUE(monitor->session().allowed(OperatorCommand::Stop));
    panel->Res_Alarm->setEnabled(true);
    click(panel->Res_Alarm);
    EXPECT_FALSE(monitor->state().ResetAlarmRequest);
    EXPECT_FALSE(monitor->state().ProcessStopped);
    run.RunStateText = "Process End";
    ASSERT_FALSE(monitor->session().allowed(OperatorCommand::Stop));
    click(panel->Res_Alarm);
    EXPECT_TRUE(monitor->state().ProcessStopped);
    EXPECT_TRUE(monitor->sequencer().active());
    // No run and no controller at the window's close.
    run.LinkUp = false;
    setRunFlags(run, [](RunFlags& f) { f.ProcessRunning = false; });
}

TEST_F(TFrmDEPMOOperatorTest, TheCrystalPageChoosesCurvesColoursAndSwitchesCrystals)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    CrystalMonitorControls* controls = monitor->crystalControls;
    ASSERT_NE(controls, nullptr);
    QChartView* chart2 = monitor->Charts[1];
    EXPECT_TRUE(chart2->isVisible());
    QValueAxis* left = axis(chart2, Qt::AlignLeft);
    QValueAxis* right = axis(chart2, Qt::AlignRight);
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(controls->Box[0]->isChecked());
    EXPECT_DOUBLE_EQ(left->max(), 10.0);

    // "Rate Dev" at rest: -5 to 5; "Rate" takes its place back.
    click(controls->Box[1]);
    EXPECT_FALSE(controls->Box[0]->isChecked());
    EXPECT_TRUE(controls->Box[1]->isChecked());
    EXPECT_DOUBLE_EQ(left->min(), -5.0);
    EXPECT_DOUBLE_EQ(left->max(), 5.0);
    EXPECT_EQ(left->titleText(), QString::fromUtf8(kRateDeviationTitle));
    click(controls->Box[0]);
    EXPECT_TRUE(controls->Box[0]->isChecked());
    EXPECT_FALSE(controls->Box[1]->isChecked());
    EXPECT_DOUBLE_EQ(left->min(), 0.0);

    // "Power" replaces "Thickness"; clearing it hides the right axis.
    click(controls->Box[2]);
    EXPECT_FALSE(controls->Box[3]->isChecked());
    EXPECT_TRUE(right->isVisible());
    EXPECT_DOUBLE_EQ(right->max(), 100.0);
    EXPECT_EQ(right->titleText(), "Power [%]");
    EXPECT_TRUE(monitor->layerTrendView().powerAxis);
    click(controls->Box[2]);
    EXPECT_FALSE(right->isVisible());
    EXPECT_FALSE(controls->Box[2]->isChecked() || controls->Box[3]->isChecked());

    // A colour for the rate curve: its sample and the left axis title.
    controls->chooseColor = [](const QColor&) { return std::optional<QColor>(QColor(10, 200, 30)); };
    click(controls->ColorButton[0]);
    EXPECT_EQ(controls->XtalChartColors()[0], QColor(10, 200, 30));
    EXPECT_EQ(controls->Sample[0]->palette().color(QPalette::WindowText), QColor(10, 200, 30));
    EXPECT_EQ(left->titleBrush().color(), QColor(10, 200, 30));

    // The optical-monitor test's resume titles both charts with the layer.
    controls->setUpLayerChart(2, "B", monitor->Charts[2]);
    const QString title = QStringLiteral("Layer 2      B").replace(QLatin1Char(' '), QChar(0x00A0));
    EXPECT_EQ(chart2->chart()->title(), title);
    EXPECT_EQ(monitor->Charts[2]->chart()->title(), title);

    // Crystal switches: crystal 2 under the 1 s lock-out, crystal 1 disabled for 5 s.
    for (int sensor = 1; sensor <= 4; ++sensor)
        monitor->enableCrystalSwitch(sensor, true);
    click(controls->Xtal_SW[1]);
    EXPECT_TRUE(monitor->manualControl().lockedOut());
    EXPECT_TRUE(monitor->sequencer().active());
    EXPECT_EQ(monitor->state().CommandStep, int(CommandBlock::CrystalSwitch2));
    click(controls->Xtal_SW[0]);
    EXPECT_FALSE(controls->Xtal_SW[0]->isEnabled());
    EXPECT_TRUE(monitor->manualControl().crystal1LockedOut());
    monitor->enableCrystalSwitch(1, true); // the status decoding's tick keeps it disabled
    EXPECT_FALSE(controls->Xtal_SW[0]->isEnabled());
}

TEST_F(TFrmDEPMOOperatorTest, TheOpticalPageSwitchesOptionsAndCalibration)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    clickTab(monitor->PageControl1, TFrmDEPMO::OpticalMonitorPage);
    OpticalMonitorOptionsPanel* options = monitor->opticalOptions;
    ASSERT_NE(options, nullptr);

    // Clearing "Cycles" asks; No keeps counting, Yes switches it off; checking again asks nothing.
    messages.queueAnswer(MessageAnswer::No);
    click(options->Skip_Cycles);
    EXPECT_TRUE(options->Skip_Cycles->isChecked());
    EXPECT_FALSE(monitor->state().Layer.SkipCycles);
    messages.queueAnswer(MessageAnswer::Yes);
    click(options->Skip_Cycles);
    EXPECT_FALSE(options->Skip_Cycles->isChecked());
    EXPECT_TRUE(monitor->state().Layer.SkipCycles);
    ASSERT_EQ(messages.texts().size(), 2u);
    EXPECT_EQ(messages.texts()[1].toStdString(), "Do you want to Disable Cycle Counting'?");
    click(options->Skip_Cycles);
    EXPECT_FALSE(monitor->state().Layer.SkipCycles);
    EXPECT_EQ(messages.texts().size(), 2u);

    // The layer preparation clears "Auto" without a question.
    monitor->state().Layer.AutoTermUncheckedByCode = true;
    monitor->preparationView().showTerminationBoxes(false, true);
    EXPECT_FALSE(options->Auto_Term->isChecked());
    EXPECT_TRUE(monitor->state().Layer.AutoTerminationOff);
    EXPECT_EQ(messages.texts().size(), 2u);

    // Terminate (shown by the menu timer while automatic termination is off) starts the end of layer.
    options->OM_Stop->setVisible(true);
    options->OM_Stop->setEnabled(true);
    click(options->OM_Stop);
    EXPECT_TRUE(monitor->scheduler().isEnabled(job::kLayerTermination));

    // The extrapolation factor and its time.
    EXPECT_EQ(options->PolyET->text(), "1000");
    monitor->SpinE2->setValue(6);
    EXPECT_EQ(options->PolyET->text(), "3000");

    // The Options tab's noise choice.
    monitor->opticalLayerView().PageControl6->setCurrentWidget(options->OptionsTab);
    click(options->RadioG->button(3));
    EXPECT_DOUBLE_EQ(monitor->state().OMSignalNoise, 0.03);
    // One choice with the error analysis page's.
    EXPECT_TRUE(monitor->errorAnalysisPage->OM_SN->button(3)->isChecked());
    monitor->errorAnalysisPage->control().selectNoise(7);
    EXPECT_TRUE(options->RadioG->button(7)->isChecked());
    EXPECT_DOUBLE_EQ(monitor->state().OMSignalNoise, 0.2);
    click(options->RateDisturb);
    // The continuous simulation's box switches its 30 s job.
    click(options->CheckBox39);
    EXPECT_TRUE(monitor->scheduler().isEnabled(OMTestControl::kContinuousJob));
    click(options->CheckBox39);
    EXPECT_FALSE(monitor->scheduler().isEnabled(OMTestControl::kContinuousJob));
    // The main window's simulation-mode command takes both back through their rules.
    form->Run_Mode->setEnabled(true);
    form->Run_Mode->trigger();
    EXPECT_TRUE(options->RadioG->button(0)->isChecked());
    EXPECT_TRUE(monitor->errorAnalysisPage->OM_SN->button(0)->isChecked());
    EXPECT_DOUBLE_EQ(monitor->state().OMSignalNoise, 0.0);
    EXPECT_FALSE(options->RateDisturb->isChecked());

    // Calibrate: 5 V on 50-100 reads 75 %; a maximum typed as 51 is pushed past the reference.
    monitor->opticalLayerView().PageControl6->setCurrentWidget(options->CalibrateTab);
    monitor->state().Status.OMRawSignal = 5.0;
    click(options->OM_Calib);
    EXPECT_EQ(options->OM_SignalP->text(), "75.00");
    EXPECT_EQ(options->OM_SRes->text(), "0.012");
    typeInto(options->OM_MaxS, QStringLiteral("51"));
    EXPECT_DOUBLE_EQ(options->OM_MaxS->value(), 92.1);
    EXPECT_DOUBLE_EQ(monitor->state().OMCalibMax, 92.1);
    typeInto(options->OM_SetS, QStringLiteral("99"));
    EXPECT_DOUBLE_EQ(options->OM_SetS->value(), 92.0);
}

TEST_F(TFrmDEPMOOperatorTest, ADragOnTheSignalChartZoomsNoNarrowerThanItsRule)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    clickTab(monitor->PageControl1, TFrmDEPMO::OpticalMonitorPage);
    QChartView* chart3 = monitor->Charts[2];
    ASSERT_TRUE(chart3->isVisible());
    QValueAxis* left = axis(chart3, Qt::AlignLeft);
    left->setRange(40.0, 50.0); // a layer's signal between 40 % and 50 %
    const QRectF plot = chart3->chart()->plotArea();
    // A flat drag, a few pixels high: far less than 1 % of signal.
    const QPoint from = chart3->mapFromScene(plot.center() + QPointF(-40, -1));
    const QPoint to = chart3->mapFromScene(plot.center() + QPointF(40, 1));
    QWidget* viewport = chart3->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), chart3->viewport()->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
    ASSERT_TRUE(chart3->chart()->isZoomed());
    EXPECT_NEAR(left->max() - left->min(), 1.0, 1e-9);
    EXPECT_EQ(left->tickCount(), 11);

    // A right click undoes the zoom.
    QTest::mouseClick(viewport, Qt::RightButton, {}, from);
    EXPECT_DOUBLE_EQ(left->min(), 40.0);
    EXPECT_DOUBLE_EQ(left->max(), 50.0);
    EXPECT_EQ(left->tickCount(), 11);
}

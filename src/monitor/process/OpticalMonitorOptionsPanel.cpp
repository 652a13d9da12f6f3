/*
 * Builds the switch row and two tabs of an optical monitor page and joins their controls to two
 * model objects. A control's signal runs a slot here, the slot hands the new state to m_options or
 * m_calibration, and where the model answers with a value, that answer is written back with
 * signals blocked so the slot does not run again. Calibration changes also travel the other way,
 * through onChanged into refreshCalibration. Both models are held by reference and have to outlive
 * the panel.
 */
#include "monitor/process/OpticalMonitorOptionsPanel.h"

#include "monitor/model/optical/OpticalMonitorCalibration.h"
#include "monitor/model/optical/OpticalMonitorOptions.h"
#include "ui/MessageHelper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel* valuePanel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(90);
    return label;
}

// The range is set before the value because setValue clamps to the range in force: with the spin
// box's default maximum of 99.99, a start value of 100 would be cut. The C locale keeps the
// decimal point the same on every system.
QDoubleSpinBox* percentEdit(QWidget* parent, const char* name, double minimum, double value)
{
    auto* edit = new QDoubleSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setLocale(QLocale::c());
    edit->setDecimals(2);
    edit->setRange(minimum, 100.0);
    edit->setSingleStep(0.1);
    edit->setValue(value);
    edit->setAlignment(Qt::AlignCenter);
    // The constraints act on the finished entry, not on each keystroke.
    edit->setKeyboardTracking(false);
    return edit;
}

// Writes a model value without emitting valueChanged. The callers include the slots of that very
// signal, which would otherwise be entered again from inside themselves. The edit still applies
// its own range and two decimals, so 120 is shown as 100.00.
void setValueQuietly(QDoubleSpinBox* edit, double value)
{
    const QSignalBlocker block(edit);
    edit->setValue(value);
}

} // namespace

OpticalMonitorOptionsPanel::OpticalMonitorOptionsPanel(OpticalMonitorOptions& options,
                                                       OpticalMonitorCalibration& calibration,
                                                       QSpinBox* extrapolation, QTabWidget* tabs,
                                                       QWidget* parent)
    : QFrame(parent), m_options(options), m_calibration(calibration), m_extrapolation(extrapolation)
{
    setObjectName(QStringLiteral("OpticalMonitorOptionsPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    OM_Stop = new QPushButton(QStringLiteral("Terminate"), this);
    OM_Stop->setObjectName(QStringLiteral("OM_Stop"));
    Skip_Cycles = new QCheckBox(QStringLiteral("Cycles"), this);
    Skip_Cycles->setObjectName(QStringLiteral("Skip_Cycles"));
    // Both boxes are checked before their signals are connected, so the starting state does not
    // run the rules or ask the operator anything.
    Skip_Cycles->setChecked(true);
    Auto_Term = new QCheckBox(QStringLiteral("Auto"), this);
    Auto_Term->setObjectName(QStringLiteral("Auto_Term"));
    Auto_Term->setChecked(true);
    layout->addWidget(OM_Stop);
    layout->addWidget(Skip_Cycles);
    layout->addWidget(Auto_Term);
    layout->addStretch(1);
    connect(OM_Stop, &QPushButton::clicked, this, &OpticalMonitorOptionsPanel::OM_StopClick);
    // Every change of the boxes, the operator's or the program's, runs its rule.
    connect(Skip_Cycles, &QCheckBox::toggled, this, &OpticalMonitorOptionsPanel::Skip_CyclesClick);
    connect(Auto_Term, &QCheckBox::toggled, this, &OpticalMonitorOptionsPanel::Auto_TermClick);

    // The tabs come before the calls below, which write to PolyET and to the calibration edits
    // created there.
    buildOptionsTab(tabs);
    buildCalibrateTab(tabs);
    if (m_extrapolation != nullptr)
        connect(m_extrapolation, &QSpinBox::valueChanged, this, &OpticalMonitorOptionsPanel::SpinE2Change);
    // No signal has fired yet, so this first call passes the starting factor to the model and
    // fills PolyET.
    SpinE2Change();
    m_calibration.onChanged = [this] { refreshCalibration(); };
    refreshCalibration();
}

void OpticalMonitorOptionsPanel::buildOptionsTab(QTabWidget* tabs)
{
    OptionsTab = new QWidget(tabs);
    OptionsTab->setObjectName(QStringLiteral("OptionsTab"));
    auto* layout = new QVBoxLayout(OptionsTab);
    auto* time = new QHBoxLayout;
    time->addWidget(new QLabel(QStringLiteral("Polynomial Extrapolation Time [msec]"), OptionsTab));
    PolyET = valuePanel(OptionsTab, "PolyET");
    time->addWidget(PolyET);
    time->addStretch(1);
    layout->addLayout(time);

    auto* group = new QGroupBox(QStringLiteral(" Simulation Mode  -  OM Signal Noise [%] "), OptionsTab);
    group->setObjectName(QStringLiteral("RadioG"));
    auto* grid = new QGridLayout(group);
    RadioG = new QButtonGroup(group);
    // The button id is the noise item's index, so checkedId() can go straight to the model. Six
    // buttons make a row: item 7 lands in row 1, column 1.
    for (int i = 0; i < OpticalMonitorOptions::kNoiseChoices; ++i) {
        auto* item = new QRadioButton(QString::fromStdString(OpticalMonitorOptions::noiseCaption(i)), group);
        item->setObjectName(QStringLiteral("RadioG%1").arg(i));
        RadioG->addButton(item, i);
        grid->addWidget(item, i / 6, i % 6);
    }
    // Item 0 is selected while idToggled is still unconnected, so building the tab does not report
    // a noise choice.
    RadioG->button(0)->setChecked(true);
    layout->addWidget(group);
    RateDisturb =
        new QCheckBox(QStringLiteral("   Simulation Mode  -  Deposition Rate Variation"), OptionsTab);
    RateDisturb->setObjectName(QStringLiteral("RateDisturb"));
    layout->addWidget(RateDisturb);
    CheckBox39 = new QCheckBox(QStringLiteral("   Enable Continuous Simulation"), OptionsTab);
    CheckBox39->setObjectName(QStringLiteral("CheckBox39"));
    layout->addWidget(CheckBox39);
    layout->addStretch(1);
    // Moving the selection emits idToggled twice, once for the button going off and once for the
    // one coming on. Acting on the checked one alone runs the rule once per change.
    connect(RadioG, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RadioGClick();
    });
    connect(RateDisturb, &QCheckBox::toggled, this, &OpticalMonitorOptionsPanel::RateDisturbClick);
    connect(CheckBox39, &QCheckBox::toggled, this, [this](bool checked) {
        if (onContinuousSimulation)
            onContinuousSimulation(checked);
    });
    tabs->addTab(OptionsTab, QStringLiteral("Options"));
}

void OpticalMonitorOptionsPanel::buildCalibrateTab(QTabWidget* tabs)
{
    CalibrateTab = new QWidget(tabs);
    CalibrateTab->setObjectName(QStringLiteral("CalibrateTab"));
    auto* grid = new QGridLayout(CalibrateTab);
    OM_RefS = valuePanel(CalibrateTab, "OM_RefS");
    // The reference starts at 0.01, so zero cannot be entered for it, while the maximum and
    // minimum may go down to 0. The three edits take their values from the calibration before they
    // are connected.
    OM_SetS = percentEdit(CalibrateTab, "OM_SetS", 0.01, m_calibration.reference());
    OM_MaxS = percentEdit(CalibrateTab, "OM_MaxS", 0.0, m_calibration.maximum());
    OM_MinS = percentEdit(CalibrateTab, "OM_MinS", 0.0, m_calibration.minimum());
    OM_SRes = valuePanel(CalibrateTab, "OM_SRes");
    OM_SignalP = valuePanel(CalibrateTab, "OM_SignalP");
    OM_Calib = new QPushButton(QStringLiteral("Calibrate"), CalibrateTab);
    OM_Calib->setObjectName(QStringLiteral("OM_Calib"));
    const std::pair<const char*, QWidget*> rows[] = {
        {"OM Signal [Volt]", OM_RefS},         {"Reference OM Signal [%]", OM_SetS},
        {"Maximum OM Signal [%]", OM_MaxS},    {"Minimum OM Signal [%]", OM_MinS},
        {"OM Signal Resolution [%]", OM_SRes}, {"Optical Monitor Signal [%]", OM_SignalP},
    };
    int row = 0;
    for (const auto& [label, control] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), CalibrateTab), row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    }
    // After the six rows the counter stands at 6, so the button goes into row 6 and the empty row
    // 7 takes up the spare height.
    grid->addWidget(OM_Calib, row, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row + 1, 1);
    connect(OM_MaxS, &QDoubleSpinBox::valueChanged, this, &OpticalMonitorOptionsPanel::OM_MaxSChange);
    connect(OM_MinS, &QDoubleSpinBox::valueChanged, this, &OpticalMonitorOptionsPanel::OM_MinSChange);
    connect(OM_SetS, &QDoubleSpinBox::valueChanged, this, &OpticalMonitorOptionsPanel::OM_SetSChange);
    connect(OM_Calib, &QPushButton::clicked, this, &OpticalMonitorOptionsPanel::OM_CalibClick);
    tabs->addTab(CalibrateTab, QStringLiteral("Calibrate"));
}

// Yes is the sole consent: No and Cancel both return false.
bool OpticalMonitorOptionsPanel::ask(const char* text)
{
    return showMessage(QString::fromLatin1(text), MessageIcon::Warning, MessageButtons::YesNoCancel,
                       MessageAnswer::Yes, this) == MessageAnswer::Yes;
}

// Puts the model's decision back into the box. Signals are blocked because this runs inside the
// box's own toggled slot, and a reversed tick would start the rule, and perhaps its question, a
// second time.
void OpticalMonitorOptionsPanel::setBox(QCheckBox* box, bool checked)
{
    if (box->isChecked() == checked)
        return;
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

// A focus target that is unset or on a hidden page is skipped, and the focus stays where it is.
void OpticalMonitorOptionsPanel::afterSwitch()
{
    if (focusAfterSwitch != nullptr && focusAfterSwitch->isVisible())
        focusAfterSwitch->setFocus();
}

void OpticalMonitorOptionsPanel::OM_StopClick()
{
    afterSwitch();
    m_options.OM_StopClick();
}

void OpticalMonitorOptionsPanel::Skip_CyclesClick()
{
    // The box has already flipped when this runs, so the model gets the new state. It can call
    // back to ask the operator, and what it returns is final: if the box was just cleared and the
    // model returns true, setBox ticks it again.
    setBox(Skip_Cycles, m_options.Skip_CyclesClick(Skip_Cycles->isChecked(), [this](const std::string&) {
        return ask(OpticalMonitorOptions::kCyclesQuestion);
    }));
    afterSwitch();
}

void OpticalMonitorOptionsPanel::Auto_TermClick()
{
    // Same exchange as for Cycles, with the question for "Auto" put by the callback.
    setBox(Auto_Term, m_options.Auto_TermClick(Auto_Term->isChecked(), [this](const std::string&) {
        return ask(OpticalMonitorOptions::kAutoQuestion);
    }));
    afterSwitch();
}

void OpticalMonitorOptionsPanel::showTerminationBoxes(bool autoTermination, bool cycles)
{
    // The programme's changes run the boxes' rules as the operator's do.
    Auto_Term->setChecked(autoTermination);
    // setChecked emits toggled on a real change alone, so a box that already has the wanted state
    // does not run its rule.
    Skip_Cycles->setChecked(cycles);
}

// Without a factor edit the model gets its default step count. The text is read after the model
// has the new factor, so the label does not lag one change behind.
void OpticalMonitorOptionsPanel::SpinE2Change()
{
    m_options.SpinE2Change(m_extrapolation != nullptr ? m_extrapolation->value()
                                                      : OpticalMonitorOptions::kDefaultExtrapolationSteps);
    PolyET->setText(QString::fromStdString(m_options.PolyET()));
}

// The model takes the choice before the callback is told, so a listener that looks at the model
// finds the new item there.
void OpticalMonitorOptionsPanel::RadioGClick()
{
    const int item = RadioG->checkedId();
    m_options.RadioGClick(item);
    if (onNoiseChoice)
        onNoiseChoice(item);
}

// Blocking the group silences idToggled, and with it RadioGClick and onNoiseChoice, so two lists
// that mirror each other do not call back and forth. The group still unchecks the old button. An
// item number without a button changes nothing.
void OpticalMonitorOptionsPanel::showNoiseChoice(int item)
{
    const QSignalBlocker quiet(RadioG);
    if (QAbstractButton* b = RadioG->button(item))
        b->setChecked(true);
}

// An empty simulationShown counts as "not shown"; the test in front also keeps the empty function
// from being called, which would throw.
void OpticalMonitorOptionsPanel::RateDisturbClick()
{
    m_options.RateDisturbClick(RateDisturb->isChecked(), simulationShown && simulationShown());
}

// Signals stay on here, so a control that really changes runs its rule: going from item 3 to 0
// ends in RadioGClick with item 0. Controls already at rest run nothing.
void OpticalMonitorOptionsPanel::resetSimulationOptions()
{
    RadioG->button(0)->setChecked(true);
    RateDisturb->setChecked(false);
}

// The model receives the entered maximum and returns the value to show, so an entry it does not
// accept as typed is replaced in the edit.
void OpticalMonitorOptionsPanel::OM_MaxSChange()
{
    setValueQuietly(OM_MaxS, m_calibration.OM_MaxSChange(OM_MaxS->value()));
}

void OpticalMonitorOptionsPanel::OM_MinSChange()
{
    setValueQuietly(OM_MinS, m_calibration.OM_MinSChange(OM_MinS->value()));
}

void OpticalMonitorOptionsPanel::OM_SetSChange()
{
    setValueQuietly(OM_SetS, m_calibration.OM_SetSChange(OM_SetS->value()));
}

// Nothing is read back here; changed values return to the edits through onChanged.
void OpticalMonitorOptionsPanel::OM_CalibClick()
{
    m_calibration.OM_CalibClick();
}

// The three edits are written quietly. Otherwise setting the reference would run OM_SetSChange and
// feed a value back to the model while the maximum and minimum edits still held old numbers.
void OpticalMonitorOptionsPanel::refreshCalibration()
{
    setValueQuietly(OM_SetS, m_calibration.reference());
    setValueQuietly(OM_MaxS, m_calibration.maximum());
    setValueQuietly(OM_MinS, m_calibration.minimum());
    OM_SRes->setText(QString::fromStdString(m_calibration.resolutionText()));
    OM_SignalP->setText(QString::fromStdString(m_calibration.signalText()));
}

void OpticalMonitorOptionsPanel::showOmReference(const QString& text)
{
    OM_RefS->setText(text);
}

// Shares its label with refreshCalibration, so whichever wrote last is what the operator sees.
void OpticalMonitorOptionsPanel::showOmSignal(const QString& text)
{
    OM_SignalP->setText(text);
}

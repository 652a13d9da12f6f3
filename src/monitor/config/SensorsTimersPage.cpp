/*
 * Shows and edits the four sensors' settings, the optical-monitor relay and sixteen mm:ss timer
 * fields. The sensor and relay state lives in the allocation: a click changes it through apply,
 * and refresh then copies the whole state back to the widgets. The timer texts live in their line
 * edits and are corrected on key release through eventFilter. The two sides limit each other,
 * since boundRelayTime caps a relay time by its timer and timerKeyReleased holds a timer to a
 * minimum taken from the relay time. m_refreshing stops the relay spin boxes from writing back
 * while refresh fills them.
 */
#include "monitor/config/SensorsTimersPage.h"

#include "common/Errors.h"
#include "monitor/config/ChannelLabels.h"
#include "monitor/config/ConfigPanels.h"
#include "monitor/model/config/MaterialEditorRules.h"
#include "monitor/model/config/SensorTimerRules.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "ui/MessageHelper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The numbers are endings of Qt object names: for the first sensor, head 13 becomes "RG13",
// feedback 7 "CheckBox7" and the first output 118 "JvgLabel118".
struct SensorNames
{
    const char* panel;
    const char* header;
    int head;
    // These four are check box numbers; the remaining numbers below belong to labels.
    int positionOutputs, feedback, shutter, actuatorTime;
    std::array<int, 3> outputs;
    std::array<int, 3> inputs;
    int dualShutter, shutterLabel, actuator;
    // "Position Outputs", "Position Feedback", "Position Inputs", "DH Shutter"/"Relay",
    // "Shutter"/"Relay", "Relay"/"[sec]"
    std::array<int, 9> captions;
};

// One row for each sensor, indexed like the allocation's sensors 0 to 3. The values are matched to
// the members by position, so moving a member of SensorNames means moving its column here. The
// numbers follow no even step (the shutters are 5, 6, 11, 12), so they cannot be computed from the
// index.
const SensorNames kNames[4] = {
    {"Panel24", "JvgLabel116", 13, 25, 7, 5, 29, {118, 119, 120}, {124, 125, 126}, 130, 99, 241,
     {117, 122, 123, 128, 129, 90, 91, 200, 199}},
    {"Panel26", "JvgLabel121", 14, 26, 8, 6, 30, {131, 132, 133}, {136, 137, 138}, 141, 108, 242,
     {127, 134, 135, 139, 140, 100, 105, 204, 201}},
    {"Panel28", "JvgLabel142", 15, 27, 9, 11, 31, {144, 145, 146}, {149, 150, 151}, 154, 114, 243,
     {143, 147, 148, 152, 153, 101, 106, 205, 202}},
    {"Panel30", "JvgLabel155", 16, 28, 10, 12, 32, {157, 158, 159}, {162, 163, 164}, 167, 115, 244,
     {156, 160, 161, 165, 166, 102, 107, 206, 203}},
};

// The two leading blanks belong to the text, because the field's mask has them too. In seconds the
// three defaults are 60, 90 and 120.
constexpr const char* kTimeoutDefault = "  01:00";
constexpr const char* kSensorIdleDefault = "  01:30";
constexpr const char* kChipIdleDefault = "  02:00";

QString jvgLabel(int number)
{
    return QStringLiteral("JvgLabel%1").arg(number);
}

QCheckBox* checkBox(QWidget* parent, int number)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(number));
    return box;
}

QDoubleSpinBox* relaySpin(QWidget* parent, int number)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QStringLiteral("JvSpinEdit%1").arg(number));
    // The upper end is only the starting value; boundRelayTime sets the maximum anew from the
    // timers.
    spin->setRange(0.1, kRelayTimeMaximum);
    spin->setSingleStep(0.1);
    spin->setDecimals(1);
    spin->setValue(SourceSensorAllocation::kDefaultRelayTime);
    spin->setStyleSheet(QStringLiteral("QDoubleSpinBox:enabled { background-color: lime; }"));
    // Stays disabled until refresh finds the relay time enabled in the allocation.
    spin->setEnabled(false);
    return spin;
}

// A timer field: two blanks, minutes, a colon and seconds.
QLineEdit* timerField(QWidget* parent, int number, const char* text)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("JvMEdit%1").arg(number));
    // A 9 stands for a digit, while the two blanks and the colon are fixed. displayText therefore
    // has seven characters, with blanks where digits are still missing.
    edit->setInputMask(QStringLiteral("  99:99"));
    edit->setText(QString::fromLatin1(text));
    edit->setContextMenuPolicy(Qt::NoContextMenu); // no clipboard commands
    edit->setMaximumWidth(70);
    return edit;
}

// A panel of captioned timer fields, one a row.
void addTimerRows(QFrame* panel, const QStringList& captions, QLineEdit* const* fields)
{
    // The array behind fields must hold at least as many pointers as there are captions. Adding a
    // field to the grid also makes it a child of the panel, although it was created with the page
    // as parent.
    auto* grid = new QGridLayout(panel);
    for (int i = 0; i < captions.size(); ++i) {
        grid->addWidget(new QLabel(captions[i], panel), i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    // The row after the last one takes the spare height: with six captions that is row 6, and the
    // fields stay together at the top.
    grid->setRowStretch(int(captions.size()), 1);
}

// The next field of a field's ENTER cycle, or nullptr.
template <std::size_t N>
QLineEdit* nextInCycle(const std::array<QLineEdit*, N>& cycle, QObject* field)
{
    // Compares addresses, so a field of another group is simply not found and the caller can try
    // the next cycle.
    const auto it = std::find(cycle.begin(), cycle.end(), field);
    if (it == cycle.end())
        return nullptr;
    // The last field leads back to the first: after the sixth source timeout comes the first one
    // again.
    return std::next(it) == cycle.end() ? cycle.front() : *std::next(it);
}

int secondsOf(const QLineEdit* field)
{
    // "  01:30" gives 90. A text that is not a valid time throws a StratavueError, which
    // boundRelayTime catches.
    return mmSsToSeconds(field->displayText().toStdString());
}

} // namespace

// The allocation is kept by reference and must outlive the page. The closing refresh needs the
// timer fields as well as the sensor controls, since boundRelayTime reads them.
SensorsTimersPage::SensorsTimersPage(SourceSensorAllocation& allocation, QWidget* parent)
    : QWidget(parent), m_allocation(allocation)
{
    setObjectName(QStringLiteral("Panel70"));
    setFocusPolicy(Qt::StrongFocus);
    // Two rows of equally wide columns: the four sensors, then the timers and the relay panel.
    auto* page = new QVBoxLayout(this);
    auto* sensorRow = new QGridLayout;
    auto* timerRow = new QGridLayout;
    page->addLayout(sensorRow);
    page->addLayout(timerRow);
    page->addStretch(1);
    // Both grids get four equal columns although the timer row fills just three, so the timer
    // blocks line up with the sensors above.
    for (int column = 0; column < 4; ++column) {
        sensorRow->setColumnStretch(column, 1);
        timerRow->setColumnStretch(column, 1);
    }
    for (int m = 0; m < 4; ++m) {
        const SensorNames& names = kNames[m];
        sensorRow->addWidget(
            addHeaderLabel(this, names.header, QStringLiteral("VCX-20 Sensor %1 Configuration").arg(m + 1)), 0, m);
        QFrame* panel = addEditorPanel(this, names.panel);
        sensorRow->addWidget(panel, 1, m);
        SensorControls& c = sensors[std::size_t(m)];
        auto* grid = new QGridLayout(panel);

        c.headBox = new QGroupBox(panel);
        c.headBox->setObjectName(QStringLiteral("RG%1").arg(names.head));
        auto* headLayout = new QVBoxLayout(c.headBox);
        headLayout->setContentsMargins(4, 2, 4, 2);
        c.head = new QButtonGroup(c.headBox);
        const char* const heads[] = {"Single Head", "Dual Head", "Multi-Crystal Head"};
        for (int i = 0; i < 3; ++i) {
            auto* button = new QRadioButton(QString::fromLatin1(heads[i]), c.headBox);
            button->setObjectName(c.headBox->objectName() + QStringLiteral("_%1").arg(i));
            // The ids 0, 1 and 2 are the head values themselves: setHead receives them and refresh
            // looks the button up by them.
            c.head->addButton(button, i);
            headLayout->addWidget(button);
        }
        grid->addWidget(c.headBox, 0, 0, 1, 5);

        const auto& cap = names.captions;
        c.outputsCaption = addCaption(panel, jvgLabel(cap[0]), QStringLiteral("Position Outputs"));
        c.positionOutputs = checkBox(panel, names.positionOutputs);
        grid->addWidget(c.outputsCaption, 1, 0);
        grid->addWidget(c.positionOutputs, 1, 1);
        for (std::size_t i = 0; i < 3; ++i) {
            c.outputs[i] = addChannelLabel(panel, jvgLabel(names.outputs[i]));
            grid->addWidget(c.outputs[i], 1, 2 + int(i));
        }
        c.feedbackCaption = addCaption(panel, jvgLabel(cap[1]), QStringLiteral("Position Feedback"));
        c.feedback = checkBox(panel, names.feedback);
        grid->addWidget(c.feedbackCaption, 2, 0);
        grid->addWidget(c.feedback, 2, 1);
        c.inputsCaption = addCaption(panel, jvgLabel(cap[2]), QStringLiteral("Position Inputs"));
        grid->addWidget(c.inputsCaption, 3, 0);
        for (std::size_t i = 0; i < 3; ++i) {
            c.inputs[i] = addChannelLabel(panel, jvgLabel(names.inputs[i]));
            grid->addWidget(c.inputs[i], 3, 2 + int(i));
        }
        c.dualShutterCaptions = {addCaption(panel, jvgLabel(cap[3]), QStringLiteral("DH Shutter")),
                                 addCaption(panel, jvgLabel(cap[4]), QStringLiteral("Relay"))};
        c.dualShutterLabel = addChannelLabel(panel, jvgLabel(names.dualShutter));
        grid->addWidget(c.dualShutterCaptions[0], 4, 0);
        grid->addWidget(c.dualShutterCaptions[1], 4, 1);
        grid->addWidget(c.dualShutterLabel, 4, 2);
        c.shutterCaptions = {addCaption(panel, jvgLabel(cap[5]), QStringLiteral("Shutter")),
                             addCaption(panel, jvgLabel(cap[6]), QStringLiteral("Relay"))};
        c.shutter = checkBox(panel, names.shutter);
        c.shutterLabel = addChannelLabel(panel, jvgLabel(names.shutterLabel));
        grid->addWidget(c.shutterCaptions[0], 5, 0);
        grid->addWidget(c.shutterCaptions[1], 5, 1);
        grid->addWidget(c.shutter, 5, 2);
        grid->addWidget(c.shutterLabel, 5, 3);
        c.actuatorCaptions = {addCaption(panel, jvgLabel(cap[7]), QStringLiteral("Relay")),
                              addCaption(panel, jvgLabel(cap[8]), QStringLiteral("[sec]"))};
        c.actuatorTime = checkBox(panel, names.actuatorTime);
        c.relayTime = relaySpin(panel, m + 1);
        c.actuatorLabel = addChannelLabel(panel, jvgLabel(names.actuator));
        grid->addWidget(c.actuatorCaptions[0], 6, 0);
        grid->addWidget(c.actuatorCaptions[1], 6, 1);
        grid->addWidget(c.actuatorTime, 6, 2);
        grid->addWidget(c.relayTime, 6, 3);
        grid->addWidget(c.actuatorLabel, 6, 4);

        // idClicked and clicked are sent for the user's clicks and not for setChecked, so refresh
        // can set these buttons and boxes without starting another change. The index m is captured
        // by value, because the handler runs long after the loop.
        connect(c.head, &QButtonGroup::idClicked, this,
                [this, m](int id) { apply([&] { m_allocation.setHead(m, id); }); });
        connect(c.positionOutputs, &QCheckBox::clicked, this,
                [this, m](bool on) { apply([&] { m_allocation.setSensorPositionOutputs(m, on); }); });
        connect(c.feedback, &QCheckBox::clicked, this,
                [this, m](bool on) { apply([&] { m_allocation.setSensorFeedback(m, on); }); });
        connect(c.shutter, &QCheckBox::clicked, this,
                [this, m](bool on) { apply([&] { m_allocation.setSensorShutter(m, on); }); });
        connect(c.actuatorTime, &QCheckBox::clicked, this,
                [this, m](bool on) { apply([&] { m_allocation.setSensorActuatorTime(m, on); }); });
        // Unlike clicked, valueChanged is also sent for setValue, so changes made by refresh have
        // to be filtered out here.
        connect(c.relayTime, &QDoubleSpinBox::valueChanged, this, [this, m](double seconds) {
            if (m_refreshing)
                return;
            // The time is stored as entered first; boundRelayTime may then lower it and store it
            // again.
            m_allocation.setSensorRelayTime(m, seconds);
            boundRelayTime(m);
        });
    }

    // Timers.
    for (std::size_t i = 0; i < 6; ++i)
        sourceTimeouts[i] = timerField(this, i < 4 ? int(8 + i) : int(22 + i - 4), kTimeoutDefault);
    // The object numbers run on from sensor to sensor: index 2 gets JvMEdit14 for its timeout and
    // JvMEdit18 for its idle time.
    for (std::size_t i = 0; i < 4; ++i) {
        sensorTimeouts[i] = timerField(this, int(12 + i), kTimeoutDefault);
        sensorIdleTimes[i] = timerField(this, int(16 + i), kSensorIdleDefault);
    }
    chipIdleTimes = {timerField(this, 20, kChipIdleDefault), timerField(this, 21, kChipIdleDefault)};
    // A generic lambda, because the arrays have different lengths and so different types. A timer
    // field left out here would be neither corrected nor moved on from by ENTER.
    auto installAll = [this](auto& fields) {
        for (QLineEdit* field : fields)
            field->installEventFilter(this);
    };
    installAll(sourceTimeouts);
    installAll(sensorTimeouts);
    installAll(sensorIdleTimes);
    installAll(chipIdleTimes);

    const QStringList sourceCaptions{"Source 1", "Source 2", "Source 3", "Source 4", "Source 5", "Source 6"};
    const QStringList sensorCaptions{"Sensor 1", "Sensor 2", "Sensor 3", "Sensor 4"};
    timeoutTabs = new QTabWidget(this);
    QFrame* panel71 = addEditorPanel(timeoutTabs, QStringLiteral("Panel71"));
    QFrame* panel72 = addEditorPanel(timeoutTabs, QStringLiteral("Panel72"));
    addTimerRows(panel71, sourceCaptions, sourceTimeouts.data());
    addTimerRows(panel72, sensorCaptions, sensorTimeouts.data());
    timeoutTabs->addTab(panel71, QStringLiteral("Sources"));
    timeoutTabs->addTab(panel72, QStringLiteral("Sensors"));
    idleTimeTabs = new QTabWidget(this);
    QFrame* panel74 = addEditorPanel(idleTimeTabs, QStringLiteral("Panel74"));
    QFrame* panel75 = addEditorPanel(idleTimeTabs, QStringLiteral("Panel75"));
    addTimerRows(panel74, sensorCaptions, sensorIdleTimes.data());
    // Index 0 is the reflection chip and index 1 the transmission chip; timerFieldsInFileOrder
    // relies on the same order.
    addTimerRows(panel75, {"Reflection Chip", "Transmission Chip"}, chipIdleTimes.data());
    idleTimeTabs->addTab(panel74, QStringLiteral("Sensors"));
    idleTimeTabs->addTab(panel75, QStringLiteral("OM Chips"));
    timerRow->addWidget(
        addHeaderLabel(this, "JvgLabel5", QStringLiteral("Position Feedback Timeout / Delay Time  [mm:ss]")), 0, 0);
    timerRow->addWidget(timeoutTabs, 1, 0);
    timerRow->addWidget(addHeaderLabel(this, "JvgLabel6", QStringLiteral("Switch Over Idle Time  [mm:ss]")), 0, 1);
    timerRow->addWidget(idleTimeTabs, 1, 1);

    // The optical-monitor relay.
    timerRow->addWidget(addHeaderLabel(this, "JvgLabel245", QStringLiteral("OM Relay")), 0, 2);
    QFrame* omPanel = addEditorPanel(this, QStringLiteral("Panel228"));
    timerRow->addWidget(omPanel, 1, 2);
    auto* omGrid = new QGridLayout(omPanel);
    CheckBox37 = checkBox(omPanel, 37);
    CheckBox37->setText(QStringLiteral("Actuator"));
    JvgLabel246 = addCaption(omPanel, QStringLiteral("JvgLabel246"), QStringLiteral("Relay"));
    JvgLabel247 = addChannelLabel(omPanel, QStringLiteral("JvgLabel247"));
    JvgLabel248 = addCaption(omPanel, QStringLiteral("JvgLabel248"), QStringLiteral("[sec]"));
    CheckBox38 = checkBox(omPanel, 38);
    // The number 5 is for the object name; as a relay index for boundRelayTime this one is 4.
    JvSpinEdit5 = relaySpin(omPanel, 5);
    omGrid->addWidget(CheckBox37, 0, 0, 1, 2);
    omGrid->addWidget(JvgLabel246, 0, 2);
    omGrid->addWidget(JvgLabel247, 0, 3);
    omGrid->addWidget(CheckBox38, 1, 0);
    omGrid->addWidget(JvSpinEdit5, 1, 1, 1, 2);
    omGrid->addWidget(JvgLabel248, 1, 3);
    omGrid->setRowStretch(2, 1);
    // The optical monitor follows the sensors' pattern: clicks go through apply, the spin box
    // checks m_refreshing itself.
    connect(CheckBox37, &QCheckBox::clicked, this,
            [this](bool on) { apply([&] { m_allocation.setOmActuator(on); }); });
    connect(CheckBox38, &QCheckBox::clicked, this,
            [this](bool on) { apply([&] { m_allocation.setOmActuatorTime(on); }); });
    connect(JvSpinEdit5, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        if (m_refreshing)
            return;
        m_allocation.setOmRelayTime(seconds);
        // Index 4, the one after sensors 0 to 3, stands for the optical-monitor relay.
        boundRelayTime(4);
    });
    refresh();
}

void SensorsTimersPage::apply(const std::function<void()>& change)
{
    // The allocation has a single warning handler. It is borrowed for this one change, so that a
    // warning appears over this page, and the former handler is put back afterwards.
    auto previous = m_allocation.onWarning;
    m_allocation.onWarning = [this](const std::string& text) { showWarning(QString::fromStdString(text), this); };
    change();
    m_allocation.onWarning = previous;
    // A change can affect more than the control that was clicked, so everything is shown again. A
    // click that the allocation did not accept is undone on screen in the same way.
    refresh();
}

void SensorsTimersPage::showEvent(QShowEvent* event)
{
    // The allocation is shared and may have been changed while the page was hidden.
    refresh();
    QWidget::showEvent(event);
}

void SensorsTimersPage::refresh()
{
    m_refreshing = true;
    // Collects the relays whose shown time differs from the allocation's: 0 to 3 for the sensors,
    // 4 for the optical monitor.
    std::vector<int> changedTimes;
    for (int m = 0; m < 4; ++m) {
        const SourceSensorAllocation::Sensor& s = m_allocation.sensor(m);
        SensorControls& c = sensors[std::size_t(m)];
        // The head must be one of the ids 0 to 2, as the group has no button for another value.
        c.head->button(s.head)->setChecked(true);
        c.positionOutputs->setChecked(s.positionOutputs.checked);
        c.positionOutputs->setEnabled(s.positionOutputs.enabled);
        c.feedback->setChecked(s.feedback.checked);
        c.feedback->setEnabled(s.feedback.enabled);
        c.shutter->setChecked(s.shutter.checked);
        c.shutter->setEnabled(s.shutter.enabled);
        c.actuatorTime->setChecked(s.actuatorTime.checked);
        c.actuatorTime->setEnabled(s.actuatorTime.enabled);
        // Unchanged times are passed over, so an ordinary refresh does not run the limit rule.
        // setValue keeps to the spin box's present range, so the box may end up with less than the
        // allocation holds; boundRelayTime then writes the box's value back.
        if (c.relayTime->value() != s.relayTime) {
            c.relayTime->setValue(s.relayTime);
            changedTimes.push_back(m);
        }
        c.relayTime->setEnabled(s.relayTimeEnabled);
        c.outputsCaption->setEnabled(s.outputsCaption);
        c.feedbackCaption->setEnabled(s.feedbackCaption);
        c.inputsCaption->setEnabled(s.inputsCaption);
        for (QLabel* label : c.dualShutterCaptions)
            label->setEnabled(s.dualShutterCaption);
        for (QLabel* label : c.shutterCaptions)
            label->setEnabled(s.shutterCaption);
        for (QLabel* label : c.actuatorCaptions)
            label->setEnabled(s.actuatorCaption);
        for (std::size_t i = 0; i < 3; ++i) {
            showChannelLabel(c.outputs[i], s.outputs[i]);
            showChannelLabel(c.inputs[i], s.inputs[i]);
        }
        showChannelLabel(c.dualShutterLabel, s.dualShutterLabel);
        showChannelLabel(c.shutterLabel, s.shutterLabel);
        showChannelLabel(c.actuatorLabel, s.actuatorLabel);
    }
    const SourceSensorAllocation::OpticalMonitor& om = m_allocation.opticalMonitor();
    CheckBox37->setChecked(om.actuator.checked);
    showChannelLabel(JvgLabel247, om.label);
    JvgLabel246->setEnabled(om.captions);
    JvgLabel248->setEnabled(om.captions);
    CheckBox38->setChecked(om.actuatorTime.checked);
    CheckBox38->setEnabled(om.actuatorTime.enabled);
    if (JvSpinEdit5->value() != om.relayTime) {
        JvSpinEdit5->setValue(om.relayTime);
        changedTimes.push_back(4);
    }
    JvSpinEdit5->setEnabled(om.relayTimeEnabled);
    m_refreshing = false;
    // A relay time the allocation set back runs the limit rule like any change.
    for (int relay : changedTimes)
        boundRelayTime(relay);
}

// Accepts 0 to 3 for a sensor and 4 for the optical monitor. It sets the spin box's maximum from
// the timer that belongs to the relay and then stores the time that remains.
void SensorsTimersPage::boundRelayTime(int relay)
{
    QDoubleSpinBox* spin = relay < 4 ? sensors[std::size_t(relay)].relayTime : JvSpinEdit5;
    int bound = 0;
    try {
        // A sensor's relay is bounded by its own feedback timeout, the optical-monitor relay by
        // the shorter chip idle time: with 01:30 and 02:00 the bound is 90 seconds.
        bound = relay < 4 ? secondsOf(sensorTimeouts[std::size_t(relay)])
                          : std::min(secondsOf(chipIdleTimes[0]), secondsOf(chipIdleTimes[1]));
    } catch (const StratavueError&) {
        return; // the timer field is being typed; its key release makes it valid again
    }
    {
        // Lowering the limit clamps the time to it without rerunning this rule.
        const QSignalBlocker blocker(spin);
        // Rounding to tenths removes binary remainders before the limit is worked out: 1.2999999
        // times 10 rounds to 13 and gives 1.3.
        spin->setMaximum(relayTimeUpperLimit(std::round(spin->value() * 10.0) / 10.0, bound));
    }
    // Read back from the spin box, because setMaximum may have lowered the value and the blocked
    // signal told nobody.
    if (relay < 4)
        m_allocation.setSensorRelayTime(relay, spin->value());
    else
        m_allocation.setOmRelayTime(spin->value());
}

bool SensorsTimersPage::eventFilter(QObject* watched, QEvent* event)
{
    // By key release the line edit has already taken in the key, so displayText is the new text;
    // on key press it would still be the old one.
    if (event->type() == QEvent::KeyRelease)
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            timerKeyReleased(field, static_cast<QKeyEvent*>(event)->key());
    // The event is passed on and not consumed, so the field goes on handling its keys as usual.
    return QWidget::eventFilter(watched, event);
}

void SensorsTimersPage::timerKeyReleased(QLineEdit* field, int key)
{
    const std::string text = field->displayText().toStdString();
    std::string corrected;
    // Sensor idle times are only put into valid form. The other groups must also reach a minimum.
    if (std::find(sensorIdleTimes.begin(), sensorIdleTimes.end(), field) != sensorIdleTimes.end()) {
        corrected = normalizeMmSs(text);
    } else {
        // This minimum stays in force for the source timeouts, which have no relay time to allow
        // for.
        int minimum = kTimeoutMinimumSeconds;
        // The position found doubles as the sensor's index, so the minimum follows that sensor's
        // own relay time. Both chip idle times follow the single optical-monitor relay time.
        const auto sensor = std::find(sensorTimeouts.begin(), sensorTimeouts.end(), field);
        if (sensor != sensorTimeouts.end())
            minimum = timeoutMinimumSeconds(m_allocation.sensor(int(sensor - sensorTimeouts.begin())).relayTime);
        else if (std::find(chipIdleTimes.begin(), chipIdleTimes.end(), field) != chipIdleTimes.end())
            minimum = timeoutMinimumSeconds(m_allocation.opticalMonitor().relayTime);
        corrected = normalizeMmSsWithMinimum(text, minimum);
    }
    // Text that is already right is not set again. setText moves the cursor to the end, so after a
    // correction the cursor is put back and typing can go on at the same place.
    if (corrected != text) {
        const int cursor = field->cursorPosition();
        field->setText(QString::fromStdString(corrected));
        field->setCursorPosition(cursor);
    }
    // Qt reports the main ENTER key as Key_Return and the one on the keypad as Key_Enter; other
    // keys end here, after the correction.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    // A field belongs to one group, so at most one of the four searches finds it. The focus
    // therefore stays inside the group and on its tab.
    QLineEdit* next = nextInCycle(sourceTimeouts, field);
    if (next == nullptr)
        next = nextInCycle(sensorTimeouts, field);
    if (next == nullptr)
        next = nextInCycle(sensorIdleTimes, field);
    if (next == nullptr)
        next = nextInCycle(chipIdleTimes, field);
    if (next != nullptr)
        next->setFocus();
}

namespace {

// The timer fields in the file's order.
std::array<QLineEdit*, 16> timerFieldsInFileOrder(const SensorsTimersPage& page)
{
    const auto& src = page.sourceTimeouts;
    const auto& sen = page.sensorTimeouts;
    const auto& idle = page.sensorIdleTimes;
    const auto& chip = page.chipIdleTimes;
    // Sources 5 and 6 come last, at 14 and 15, and do not follow source 4; index 4 is the first
    // sensor timeout. timerTexts and setTimerTexts both use this order, so changing it would give
    // stored times to the wrong fields.
    return {src[0], src[1], src[2], src[3], sen[0],  sen[1],  sen[2], sen[3],
            idle[0], idle[1], idle[2], idle[3], chip[0], chip[1], src[4], src[5]};
}

} // namespace

// The texts keep the mask's two leading blanks, as in "  01:00".
std::array<std::string, 16> SensorsTimersPage::timerTexts() const
{
    std::array<std::string, 16> texts;
    const auto fields = timerFieldsInFileOrder(*this);
    for (std::size_t i = 0; i < fields.size(); ++i)
        texts[i] = fields[i]->displayText().toStdString();
    return texts;
}

// Expects the order that timerTexts returns. The minimum rules are not run here, since they depend
// on a key release; the texts pass through the input mask alone.
void SensorsTimersPage::setTimerTexts(const std::array<std::string, 16>& texts)
{
    const auto fields = timerFieldsInFileOrder(*this);
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText(QString::fromStdString(texts[i]));
}

/*
 * Builds the manual source controls and the run's source row, and gives a ManualSourceControl
 * access to them by name. Each named widget is entered in m_controls as it is created, and the
 * getters and setters look it up there. Operator input travels the other way: clicks, position
 * changes and arrow releases are forwarded to m_control and ignored while it is null. m_setting
 * marks changes made by the program, so that they are not reported back as operator input.
 */
#include "monitor/process/ManualSourcePanel.h"
#include "monitor/process/TwoPartBar.h"

#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// An up-down whose steps may be taken over: the power up-down counts and accelerates its steps
// itself and shows its position in tenths of a percent.
class PanelUpDown : public QSpinBox
{
public:
    explicit PanelUpDown(QWidget* parent) : QSpinBox(parent)
    {
        // Only the arrows change a position, as on the controller's own panel.
        lineEdit()->setReadOnly(true);
    }
    // When set, it replaces the box's own stepping, and the handler has to see to the new
    // position.
    std::function<void(int)> step;
    bool tenths = false;

    // Qt sends arrow clicks, arrow keys and the wheel through stepBy, so one override catches them
    // all.
    void stepBy(int steps) override
    {
        if (step)
            step(steps);
        else
            QSpinBox::stepBy(steps);
    }

protected:
    // Changes only the display: position 125 reads "12.5" while value() stays 125.
    QString textFromValue(int value) const override
    {
        return tenths ? QString::number(value / 10.0, 'f', 1) : QSpinBox::textFromValue(value);
    }
};

QColor colorOf(ManualPanelColor color)
{
    switch (color) {
    case ManualPanelColor::Red:
        return QColor(255, 0, 0);
    case ManualPanelColor::Green:
        return QColor(0, 255, 0);
    case ManualPanelColor::Black:
        return QColor(0, 0, 0);
    case ManualPanelColor::ButtonFace:
        return QColor(240, 240, 240);
    case ManualPanelColor::Grey:
        return QColor(192, 192, 192);
    case ManualPanelColor::InactiveCaption:
        return QColor(191, 205, 219);
    }
    // Reached only by a value outside the enumeration; the result is an invalid QColor.
    return {};
}

// A plain child widget paints its palette background only with auto-fill on. The role is a
// parameter because buttons take their face from QPalette::Button.
void setBackground(QWidget* widget, const QColor& color, QPalette::ColorRole role = QPalette::Window)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

QLabel* caption(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

} // namespace

// Fills two panels owned by the caller. Being a child of the manual panel, this object is deleted
// with it. `otherLabel` supplies labels that are not in m_controls.
ManualSourcePanel::ManualSourcePanel(QWidget* manualPanel, QWidget* runPanel, QLabel* stateLabel,
                                     std::function<QLabel*(const std::string&)> otherLabel)
    : QObject(manualPanel), m_manualPanel(manualPanel), m_stateLabel(stateLabel),
      m_otherLabel(std::move(otherLabel))
{
    buildManualPanel(manualPanel);
    buildRunPanel(runPanel);
}

// Creates a sunken read-out and registers it under `name`, the key later used by text, showText
// and setColor.
QLabel* ManualSourcePanel::addDisplay(const char* name, QWidget* parent, int width)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(width);
    m_controls[name] = label;
    return label;
}

// Creates an up-down from 1 to `maximum`. Value changes are reported through the signal, and the
// end of a change through the event filter installed here.
QSpinBox* ManualSourcePanel::addUpDown(const char* name, QWidget* parent, int maximum)
{
    auto* upDown = new PanelUpDown(parent);
    upDown->setObjectName(QString::fromLatin1(name));
    upDown->setRange(1, maximum);
    upDown->setAlignment(Qt::AlignCenter);
    upDown->setFixedWidth(56);
    upDown->installEventFilter(this);
    const std::string key = name;
    connect(upDown, &QSpinBox::valueChanged, this, [this, key](int value) {
        // Positions set through setPosition or setMaximum stop here; otherwise the control would
        // receive its own update as an operator's change.
        if (!m_setting && m_control != nullptr)
            m_control->positionChanging(key, value);
    });
    m_controls[name] = upDown;
    return upDown;
}

// Takes the handler as a member pointer and looks at m_control at click time, so the control may
// be attached after the panel is built.
QPushButton* ManualSourcePanel::addButton(const char* name, const char* text, QWidget* parent,
                                          void (ManualSourceControl::*click)())
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, [this, click] {
        if (m_control != nullptr)
            (m_control->*click)();
    });
    m_controls[name] = button;
    return button;
}

// Lays the manual controls out in a grid of four columns; the header and the hint span all four.
void ManualSourcePanel::buildManualPanel(QWidget* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);

    auto* header = new QFrame(panel);
    header->setObjectName(QStringLiteral("Mat_Manual"));
    header->setFrameShape(QFrame::StyledPanel);
    m_controls["Mat_Manual"] = header;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(28, 2, 4, 2);
    auto* headerLabel = caption("Material", header);
    headerLabel->setObjectName(QStringLiteral("JvgLabel189"));
    QFont bold = headerLabel->font();
    bold.setBold(true);
    headerLabel->setFont(bold);
    m_controls["JvgLabel189"] = headerLabel;
    headerLayout->addWidget(headerLabel);
    auto* material = new QLabel(QStringLiteral(" "), header);
    material->setObjectName(QStringLiteral("MaterialN"));
    material->setFont(bold);
    m_controls["MaterialN"] = material;
    headerLayout->addWidget(material, 1);
    grid->addWidget(header, 0, 0, 1, 4);

    grid->addWidget(addButton("XPB11", "Power", panel, &ManualSourceControl::XPB11Click), 1, 0);
    grid->addWidget(addButton("XPB15", "Shutter", panel, &ManualSourceControl::XPB15Click), 1, 1);
    grid->addWidget(addButton("XPB13", "Zero", panel, &ManualSourceControl::XPB13Click), 1, 2);
    grid->addWidget(addButton("XPB12", "Refresh", panel, &ManualSourceControl::XPB12Click), 1, 3);

    grid->addWidget(caption("   Crucible", panel), 2, 0);
    grid->addWidget(addUpDown("UD1", panel, 4), 2, 1);
    grid->addWidget(addDisplay("Crucible", panel), 2, 2);
    grid->addWidget(addDisplay("CrucFB", panel), 2, 3);

    grid->addWidget(caption("   Sweep Pattern", panel), 3, 0);
    grid->addWidget(addUpDown("UD2", panel, 64), 3, 1);
    grid->addWidget(addDisplay("Sweep", panel), 3, 2);

    grid->addWidget(caption("   Enable Gas Flow", panel), 4, 0);
    grid->addWidget(addButton("XPB14", "On/Off", panel, &ManualSourceControl::XPB14Click), 4, 1);
    grid->addWidget(addDisplay("GasFlow", panel), 4, 2);

    grid->addWidget(caption("  Chamber Pressure [Torr]", panel), 5, 0);
    grid->addWidget(addDisplay("PressP2", panel, 80), 5, 1, 1, 2);

    grid->addWidget(caption("Power [%]", panel), 6, 0);
    // The cast holds because addUpDown creates a PanelUpDown for every name.
    auto* power = static_cast<PanelUpDown*>(addUpDown("UD3", panel, 1001));
    // One position lies beyond each end of 0.0 to 100.0 percent: the limits display as -0.1 and
    // 100.1.
    power->setRange(-1, 1001);
    power->tenths = true;
    // The box does not move by itself here. The control gets the signed step count first and then
    // the click, and a new position has to come back through setPosition.
    power->step = [this](int steps) {
        if (m_control == nullptr)
            return;
        m_control->UD3Changing(steps);
        m_control->UD3Click();
    };
    grid->addWidget(power, 6, 1);
    grid->addWidget(addDisplay("SrcPower", panel), 6, 2);
    auto* ledPanel = new QFrame(panel);
    ledPanel->setObjectName(QStringLiteral("Panel34"));
    ledPanel->setFrameShape(QFrame::Panel);
    ledPanel->setFrameShadow(QFrame::Sunken);
    m_controls["Panel34"] = ledPanel;
    auto* ledLayout = new QHBoxLayout(ledPanel);
    ledLayout->setContentsMargins(4, 2, 4, 2);
    AVLL1 = new LedIndicator(ledPanel);
    AVLL1->setObjectName(QStringLiteral("AVLL1"));
    // Red is the LED's off state, so setColor only has to switch it on for green and off for
    // anything else.
    AVLL1->setOffColor(QColor(255, 0, 0));
    m_controls["AVLL1"] = AVLL1;
    ledLayout->addWidget(AVLL1);
    grid->addWidget(ledPanel, 6, 3, Qt::AlignLeft);

    // What the operator does next while the panel's controls wait for a manual layer.
    auto* hint = new QLabel(panel);
    hint->setObjectName(QStringLiteral("ManualHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #000080; font-weight: bold;"));
    // Starts hidden; it is shown and filled by name through setVisible and showText.
    hint->hide();
    m_controls["ManualHint"] = hint;
    grid->addWidget(hint, 7, 0, 1, 4);
}

// Builds the crucible and sweep controls of three sources and the IAD pattern, registering each
// under its name from the table.
void ManualSourcePanel::buildRunPanel(QWidget* panel)
{
    // Two parts, Sources X and Y, then Source Z and the IAD pattern: a two-part bar puts the second
    // below the first when the window is too narrow for one row.
    auto* first = new QWidget(panel);
    auto* second = new QWidget(panel);
    auto* row = new QHBoxLayout(first);
    row->setContentsMargins(0, 0, 0, 0);
    auto* manual = new QLabel(QStringLiteral("Manual"), panel);
    manual->setObjectName(QStringLiteral("ManualM"));
    manual->setFrameShape(QFrame::Panel);
    manual->setAlignment(Qt::AlignCenter);
    manual->setMinimumWidth(64);
    manual->hide();
    m_controls["ManualM"] = manual;
    row->addWidget(manual);
    const struct
    {
        const char* heading;
        const char *crucible, *crucibleDisplay, *sweep, *sweepDisplay;
    } sources[] = {{"Source X", "SX_Cruc", "Cruc_X", "SX_Sweep", "Sweep_X"},
                   {"Source Y", "SY_Cruc", "Cruc_Y", "SY_Sweep", "Sweep_Y"},
                   {"Source Z", "SZ_Cruc", "Cruc_Z", "SZ_Sweep", "Sweep_Z"}};
    for (const auto& s : sources) {
        // Comparing pointers is enough, because `s` refers to the array element itself. At the
        // third source `row` switches to the second part, so the IAD controls after the loop land
        // there too.
        if (s.heading == sources[2].heading) {
            row->addStretch(1);
            row = new QHBoxLayout(second);
            row->setContentsMargins(0, 0, 0, 0);
        }
        row->addSpacing(12);
        row->addWidget(caption(s.heading, panel));
        row->addWidget(caption("Crucible", panel));
        row->addWidget(addUpDown(s.crucible, panel, 64));
        row->addWidget(addDisplay(s.crucibleDisplay, panel, 36));
        row->addWidget(caption("Sweep", panel));
        row->addWidget(addUpDown(s.sweep, panel, 64));
        row->addWidget(addDisplay(s.sweepDisplay, panel, 36));
    }
    row->addSpacing(12);
    row->addWidget(caption("IAD Pattern", panel));
    row->addWidget(addUpDown("IAD_Ptn", panel, 64));
    row->addWidget(addDisplay("IADptn", panel, 36));
    row->addStretch(1);
    if (auto* bar = dynamic_cast<TwoPartBar*>(panel)) {
        bar->setParts(first, second);
    } else {
        // A panel of another type gets both parts side by side in one row.
        auto* both = new QHBoxLayout(panel);
        both->setContentsMargins(4, 2, 4, 2);
        both->addWidget(first, 1);
        both->addWidget(second);
    }
}

// Only observes: each event still goes on to the base class, so the spin box handles it as usual.
bool ManualSourcePanel::eventFilter(QObject* watched, QEvent* event)
{
    // The release of an up-down's arrow (or of an arrow key) ends the operator's change.
    const bool released =
        event->type() == QEvent::MouseButtonRelease ||
        (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat() &&
         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up ||
          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down));
    if (released && m_control != nullptr) {
        auto* widget = qobject_cast<QSpinBox*>(watched);
        // A release on a disabled box changed nothing, so it is not reported.
        if (widget != nullptr && widget->isEnabled()) {
            const std::string name = widget->objectName().toStdString();
            // Power has a handler of its own; the other up-downs share one and are told apart by
            // object name, which equals their key in m_controls.
            if (name == "UD3")
                m_control->UD3MouseUp();
            else
                m_control->positionMouseUp(name);
        }
    }
    return QObject::eventFilter(watched, event);
}

// Returns null for an unknown name. The callers test for it, so a wrong name reads as a default
// value or does nothing.
QWidget* ManualSourcePanel::control(const std::string& name) const
{
    const auto it = m_controls.find(name);
    return it == m_controls.end() ? nullptr : it->second;
}

// The cast also filters by type: asking for "XPB11", a button, gives null here.
QSpinBox* ManualSourcePanel::upDown(const std::string& name) const
{
    return qobject_cast<QSpinBox*>(control(name));
}

QPushButton* ManualSourcePanel::button(const std::string& name) const
{
    return qobject_cast<QPushButton*>(control(name));
}

QLabel* ManualSourcePanel::display(const std::string& name) const
{
    return qobject_cast<QLabel*>(control(name));
}

// The panel's own labels win over those of `otherLabel`, so a name used in both places resolves to
// this panel's.
QLabel* ManualSourcePanel::findLabel(const std::string& name) const
{
    if (QLabel* label = display(name))
        return label;
    return m_otherLabel ? m_otherLabel(name) : nullptr;
}

// Gives 0 for an unknown name. For the power up-down 0 is also a real position, since its range
// starts at -1.
int ManualSourcePanel::position(const std::string& name) const
{
    const QSpinBox* box = upDown(name);
    return box != nullptr ? box->value() : 0;
}

// valueChanged is emitted inside setValue, so the flag only needs to surround the call. A value
// outside the range is clamped by the spin box.
void ManualSourcePanel::setPosition(const std::string& name, int value)
{
    if (QSpinBox* box = upDown(name)) {
        m_setting = true;
        box->setValue(value);
        m_setting = false;
    }
}

// Needs the same guard, because a lower maximum can move the position: a box at 10 given a maximum
// of 4 goes to 4 and emits valueChanged.
void ManualSourcePanel::setMaximum(const std::string& name, int maximum)
{
    if (QSpinBox* box = upDown(name)) {
        m_setting = true;
        box->setMaximum(maximum);
        m_setting = false;
    }
}

// False for an unknown name, and also while a parent widget is disabled, since Qt passes that
// state down.
bool ManualSourcePanel::isEnabled(const std::string& name) const
{
    const QWidget* widget = control(name);
    return widget != nullptr && widget->isEnabled();
}

void ManualSourcePanel::setEnabled(const std::string& name, bool enabled)
{
    if (QWidget* widget = control(name))
        widget->setEnabled(enabled);
}

// An empty string can mean an unknown name as well as an empty label.
std::string ManualSourcePanel::text(const std::string& name) const
{
    const QLabel* label = findLabel(name);
    return label != nullptr ? label->text().toStdString() : std::string();
}

void ManualSourcePanel::showText(const std::string& name, const std::string& text)
{
    if (QLabel* label = findLabel(name))
        label->setText(QString::fromStdString(text));
}

// Applies a colour according to the kind of widget: the LED switches on or off, a button changes
// its face, and other widgets change background and text colour.
void ManualSourcePanel::setColor(const std::string& name, ManualPanelColor color)
{
    QWidget* widget = control(name);
    if (widget == nullptr)
        return;
    if (widget == AVLL1) {
        AVLL1->setOn(color == ManualPanelColor::Green);
        return;
    }
    if (qobject_cast<QPushButton*>(widget) != nullptr) {
        setBackground(widget, colorOf(color), QPalette::Button);
        return;
    }
    setBackground(widget, colorOf(color));
    // Texts on black read in white.
    QPalette palette = widget->palette();
    // The text colour is set in both cases, so a display leaving black gets its black text back.
    palette.setColor(QPalette::WindowText, color == ManualPanelColor::Black ? Qt::white : Qt::black);
    widget->setPalette(palette);
}

void ManualSourcePanel::setVisible(const std::string& name, bool visible)
{
    if (QWidget* widget = control(name))
        widget->setVisible(visible);
}


// The leading :: selects the message helper; without it the name would resolve to this method.
void ManualSourcePanel::showWarning(const std::string& text)
{
    ::showWarning(QString::fromStdString(text), m_manualPanel);
}

/*
 * Builds two tabs of push buttons and lamps and keeps them in step with a ManualHardwareControl.
 * The constructor builds both pages first, since that fills the two pointer tables indexed by enum
 * value, and then calls refresh(), which reads those tables for the whole range of values. State
 * flows from the control into the widgets through refresh(). Clicks flow the other way: a button's
 * lambda calls click(), which hands the button to the control and repaints nothing itself.
 */
#include "monitor/process/HardwareControlPanel.h"

#include "monitor/process/TwoPartBar.h"
#include "ui/LedIndicator.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Unpacks a colour stored as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Bits above the
// lower 24 are ignored.
QColor rgb(std::uint32_t c)
{
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

// Silver leaves the switch and shares the final return, so a value outside the enumeration also
// comes out silver.
std::uint32_t colorValue(ManualButtonColor c)
{
    switch (c) {
    case ManualButtonColor::Red:
        return kManualRed;
    case ManualButtonColor::Green:
        return kManualGreen;
    case ManualButtonColor::Silver:
        break;
    }
    return kManualSilver;
}

// Steps through the enumeration by number, so a loop over a run of buttons relies on their
// enumerators being consecutive and in display order. The result is not range-checked: the caller
// keeps first + offset inside the enumeration.
ManualButton buttonAt(ManualButton first, int offset)
{
    return static_cast<ManualButton>(static_cast<int>(first) + offset);
}

// The lamp counterpart of buttonAt(). Loops pass the same offset to both, so the lamps and buttons
// of a run must be declared in the same order, or a lamp would stand beside the wrong button.
ManualLed ledAt(ManualLed first, int offset)
{
    return static_cast<ManualLed>(static_cast<int>(first) + offset);
}

// The grid is installed on the box by its constructor, and gridOf() later fetches it from there,
// so callers need to keep just the box.
QGroupBox* group(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setHorizontalSpacing(6);
    return box;
}

// The cast is unchecked and holds because group() gives its boxes a QGridLayout. A box made in
// another way must not be passed here.
QGridLayout* gridOf(QGroupBox* box)
{
    return static_cast<QGridLayout*>(box->layout());
}

} // namespace

HardwareControlPanel::HardwareControlPanel(ManualHardwareControl& control, QWidget* parent)
    : QWidget(parent), m_control(control)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // Has to exist before the page builders run, because they use it as the parent of their pages.
    PageControl9 = new QTabWidget(this);
    PageControl9->setObjectName(QStringLiteral("PageControl9"));
    // Qt reads a single ampersand in a tab or group title as a shortcut mark, so it is doubled to
    // show as one.
    PageControl9->addTab(buildPowerPage(), QStringLiteral("Power Supplies && Vacuum"));
    PageControl9->addTab(buildShutterPage(), QStringLiteral("Shutters, MFCs, && Misc."));
    layout->addWidget(PageControl9);
    refresh();
}

QPushButton* HardwareControlPanel::makeButton(ManualButton b, QWidget* parent)
{
    const ManualButtonSpec& spec = manualButtonSpec(b);
    auto* button = new QPushButton(QString::fromLatin1(spec.caption), parent);
    button->setObjectName(QString::fromLatin1(spec.name));
    button->setMinimumWidth(96);
    // The enum value is captured by copy because the connection outlives this call. With the panel
    // as context object, the connection ends when the panel is destroyed.
    connect(button, &QPushButton::clicked, this, [this, b] { click(b); });
    // The slot is the enum value itself. Making the same button twice would leave the table
    // pointing at the later one.
    m_buttons[static_cast<std::size_t>(b)] = button;
    return button;
}

LedIndicator* HardwareControlPanel::makeLed(ManualLed l, QWidget* parent)
{
    auto* led = new LedIndicator(parent);
    led->setObjectName(QString::fromLatin1(manualLedName(l)));
    m_leds[static_cast<std::size_t>(l)] = led;
    return led;
}

void HardwareControlPanel::addSwitch(QGroupBox* box, ManualLed l, ManualButton b, int k)
{
    // Each switch takes two neighbouring cells: k = 0 fills columns 0 and 1 of row 0, k = 3 fills
    // columns 2 and 3 of row 1.
    gridOf(box)->addWidget(makeLed(l, box), k / 2, 2 * (k % 2));
    gridOf(box)->addWidget(makeButton(b, box), k / 2, 2 * (k % 2) + 1);
}

QWidget* HardwareControlPanel::buildPowerPage()
{
    auto* page = new QWidget(PageControl9);
    page->setObjectName(QStringLiteral("PowerSuppliesPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    // Each gun's four switches in two rows of two, so that the panel leaves the setup grids room.
    auto* guns = new QWidget(page);
    auto* gunRow = new QHBoxLayout(guns);
    gunRow->setContentsMargins(0, 0, 0, 0);
    for (int gun = 0; gun < 3; ++gun) {
        QGroupBox* box = group(QStringLiteral("E-Gun %1").arg(gun + 1), guns);
        // Four consecutive enumerators belong to each gun, so the third gun (gun = 2) uses offsets
        // 8 to 11 from the first gun's first switch.
        for (int k = 0; k < 4; ++k)
            addSwitch(box, ledAt(ManualLed::EG1PLed, 4 * gun + k), buttonAt(ManualButton::EG1PBtn, 4 * gun + k), k);
        gunRow->addWidget(box);
    }

    QGroupBox* system = group(QStringLiteral("System"), page);
    // Listed as pairs instead of being counted from a first enumerator. The ion gauge and IADP
    // switches have a second lamp and button on the shutter page, with enum values of their own,
    // so both places keep a table slot and are refreshed.
    const std::pair<ManualLed, ManualButton> systemRows[] = {
        {ManualLed::PumpDLed, ManualButton::PumpDBtn},
        {ManualLed::StandbyLed, ManualButton::StandbyBtn},
        {ManualLed::IonGLed1, ManualButton::IonGBtn1},
        {ManualLed::IADPLed1, ManualButton::IADPBtn1}};
    int k = 0;
    for (const auto& [led, button] : systemRows)
        addSwitch(system, led, button, k++);
    // The system switches beside the guns where the width holds both, else below them.
    auto* top = new TwoPartBar(page);
    top->setContentsMargins(0, 0, 0, 0);
    top->setInnerMargins({});
    top->setParts(guns, system);
    column->addWidget(top);

    auto* users = new QHBoxLayout;
    for (int n = 0; n < 6; ++n) {
        QGroupBox* box = group(QStringLiteral("User I/O %1").arg(n + 1), page);
        // One switch per box, so k stays 0 and the lamp and button take the first two cells.
        addSwitch(box, ledAt(ManualLed::User1Led, n), buttonAt(ManualButton::User1Btn, n), 0);
        users->addWidget(box);
    }
    users->addStretch(1);
    column->addLayout(users);
    column->addStretch(1);
    return page;
}

QWidget* HardwareControlPanel::buildShutterPage()
{
    auto* page = new QWidget(PageControl9);
    page->setObjectName(QStringLiteral("ShuttersPage"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(4);
    // Makes as many buttons as there are titles, taking consecutive enumerators from first: six
    // titles use first to first + 5. Adding a title therefore also claims the next enumerator.
    const auto shutterRow = [&](int row, const QStringList& titles, ManualButton first) {
        auto* line = new QHBoxLayout;
        for (int n = 0; n < titles.size(); ++n) {
            QGroupBox* box = group(titles[n], page);
            gridOf(box)->addWidget(makeButton(buttonAt(first, n), box), 0, 0);
            line->addWidget(box);
        }
        line->addStretch(1);
        grid->addLayout(line, row, 0);
    };
    shutterRow(0,
               {QStringLiteral("Source 1"), QStringLiteral("Source 2"), QStringLiteral("Source 3"),
                QStringLiteral("Source 4"), QStringLiteral("Source 5"), QStringLiteral("Source 6")},
               ManualButton::Src1SBtn);
    // The two titles for sensor pairs come last, so their enumerators must directly follow those
    // of the four single sensors.
    shutterRow(1,
               {QStringLiteral("Sensor 1"), QStringLiteral("Sensor 2"), QStringLiteral("Sensor 3"),
                QStringLiteral("Sensor 4"), QStringLiteral("Sen. 1&&2"), QStringLiteral("Sen. 3&&4")},
               ManualButton::Xtal1SBtn);

    auto* misc = new QHBoxLayout;
    for (int n = 0; n < 2; ++n) {
        QGroupBox* box = group(QStringLiteral("MFC %1").arg(n + 1), page);
        gridOf(box)->addWidget(makeButton(buttonAt(ManualButton::MFC1Btn, n), box), 0, 0);
        misc->addWidget(box);
    }
    QGroupBox* gauges = group(QStringLiteral("Ion Gauge, IAD"), page);
    addSwitch(gauges, ManualLed::IonGLed2, ManualButton::IonGBtn2, 0);
    addSwitch(gauges, ManualLed::IADPLed2, ManualButton::IADPBtn2, 1);
    misc->addWidget(gauges);
    QGroupBox* optical = group(QStringLiteral("Optical Monitor"), page);
    gridOf(optical)->addWidget(makeButton(ManualButton::OMCCBtn, optical), 0, 0);
    misc->addWidget(optical);
    misc->addStretch(1);
    grid->addLayout(misc, 2, 0);
    // Row 3 holds nothing and takes the spare height, which keeps rows 0 to 2 together at the top.
    grid->setRowStretch(3, 1);
    return page;
}

// Needs the buttons to exist already. refresh() does not touch captions, so a name set here stays
// through later refreshes.
void HardwareControlPanel::setUserNames(const std::array<std::string, 6>& names)
{
    for (int n = 0; n < 6; ++n)
        if (!names[std::size_t(n)].empty())
            button(buttonAt(ManualButton::User1Btn, n))
                ->setText(QString::fromStdString(names[std::size_t(n)]));
}

// Walks the full range of both enumerations and uses the table entries without a null check. A new
// button or lamp must therefore be placed on one of the pages before this runs.
void HardwareControlPanel::refresh()
{
    const ManualPanelMap& map = m_control.map();
    for (int i = 0; i < kManualButtonCount; ++i) {
        const auto b = static_cast<ManualButton>(i);
        QPushButton* w = button(b);
        w->setEnabled(map.isUsable(b));
        // Buttons of other kinds keep the standard look and have just their enabled state updated.
        if (manualButtonSpec(b).kind != ManualButtonKind::Toggle)
            continue;
        const ManualButtonColor color = m_control.color(b);
        const QString text =
            color == ManualButtonColor::Red ? QStringLiteral("white") : QStringLiteral("black");
        // The whole style sheet is replaced on each refresh. The disabled rule stands last so that
        // its grey text overrides the white or black chosen above.
        w->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid #404040;"
                           " border-radius: 3px; padding: 4px 10px; font-weight: bold; }"
                           " QPushButton:pressed { border: 2px inset #404040; }"
                           " QPushButton:disabled { color: #6e6e6e; font-weight: normal; }")
                .arg(rgb(colorValue(color)).name(), text));
    }
    for (int i = 0; i < kManualLedCount; ++i) {
        const auto l = static_cast<ManualLed>(i);
        // The colour of an unlit lamp comes from the map, whether it is lit from the control.
        led(l)->setOffColor(rgb(map.offColor(l)));
        led(l)->setOn(m_control.ledOn(l));
    }
}

void HardwareControlPanel::click(ManualButton b)
{
    m_control.click(b);
}

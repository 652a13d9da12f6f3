#pragma once

#include "monitor/model/manual/ManualHardwareControl.h"

#include <QWidget>

#include <array>
#include <string>

class LedIndicator;
class QGroupBox;
class QPushButton;
class QTabWidget;

// The Hardware Control sub-page of the Process page: the plant's power supplies, vacuum, shutters,
// gas flow controllers and the optical monitor's chip change switched by hand. It shows the
// manual hardware control's map and colours and passes its clicks on.
class HardwareControlPanel : public QWidget
{
    Q_OBJECT
public:
    HardwareControlPanel(ManualHardwareControl& control, QWidget* parent = nullptr);

    // Shows the control's state: which buttons can be used, the toggle buttons' colours, the
    // lamps' off colours and states.
    void refresh();
    // The user outputs' names from the settings file on User1Btn .. User6Btn (empty names keep
    // "User n").
    void setUserNames(const std::array<std::string, 6>& names);

    QPushButton* button(ManualButton b) const { return m_buttons[static_cast<std::size_t>(b)]; }
    LedIndicator* led(ManualLed l) const { return m_leds[static_cast<std::size_t>(l)]; }

    QTabWidget* PageControl9 = nullptr;

private:
    QWidget* buildPowerPage();
    QWidget* buildShutterPage();
    QPushButton* makeButton(ManualButton b, QWidget* parent);
    LedIndicator* makeLed(ManualLed l, QWidget* parent);
    // The box's k-th switch, its lamp and its button, two switches a row.
    void addSwitch(QGroupBox* box, ManualLed l, ManualButton b, int k);
    void click(ManualButton b);

    ManualHardwareControl& m_control;
    std::array<QPushButton*, kManualButtonCount> m_buttons{};
    std::array<LedIndicator*, kManualLedCount> m_leds{};
};

#pragma once

#include "monitor/model/manual/ManualSourceControl.h"

#include <QObject>

#include <functional>
#include <map>
#include <string>

class LedIndicator;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

// The manual source panel's controls (built into Panel95 of the crystal monitor page) and the run
// panel's crucible, sweep and IAD selectors (a bar at the bottom of the monitor window). It shows
// what ManualSourceControl decides and hands it the operator's presses: a button click, an
// up-down's step (its "Changing") and the release of an up-down (its "MouseUp").
class ManualSourcePanel final : public QObject, public ManualPanelDisplay
{
    Q_OBJECT
public:
    // `manualPanel` is Panel95; `stateLabel` the top bar's State panel; `otherLabel` finds the
    // read-outs of other parts the panel writes (the crystal page's thickness Panel36).
    ManualSourcePanel(QWidget* manualPanel, QWidget* runPanel, QLabel* stateLabel,
                      std::function<QLabel*(const std::string&)> otherLabel);

    // Connects the controls to the panel's logic; until then presses do nothing.
    void attach(ManualSourceControl* control) { m_control = control; }

    // A control by its window name; nullptr for a name the panel does not have.
    QWidget* control(const std::string& name) const;
    QSpinBox* upDown(const std::string& name) const;
    QPushButton* button(const std::string& name) const;
    QLabel* display(const std::string& name) const;
    LedIndicator* AVLL1 = nullptr;

    // What a control shows now (for the window's own menus and tests).
    int position(const std::string& control) const;
    bool isEnabled(const std::string& control) const;
    std::string text(const std::string& control) const;

    // --- ManualPanelDisplay ---
    void setPosition(const std::string& control, int position) override;
    void setMaximum(const std::string& control, int maximum) override;
    void setEnabled(const std::string& control, bool enabled) override;
    void showText(const std::string& control, const std::string& text) override;
    void setColor(const std::string& control, ManualPanelColor color) override;
    void setVisible(const std::string& control, bool visible) override;
    void showWarning(const std::string& text) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildManualPanel(QWidget* panel);
    void buildRunPanel(QWidget* panel);
    QLabel* addDisplay(const char* name, QWidget* parent, int width = 56);
    QSpinBox* addUpDown(const char* name, QWidget* parent, int maximum);
    QPushButton* addButton(const char* name, const char* caption, QWidget* parent,
                           void (ManualSourceControl::*click)());
    QLabel* findLabel(const std::string& name) const;

    QWidget* m_manualPanel;
    QLabel* m_stateLabel;
    std::function<QLabel*(const std::string&)> m_otherLabel;
    ManualSourceControl* m_control = nullptr;
    std::map<std::string, QWidget*> m_controls;
    // The program sets a position: the up-down's change is not the operator's.
    bool m_setting = false;
};

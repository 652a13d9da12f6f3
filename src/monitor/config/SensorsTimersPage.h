#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class SourceSensorAllocation;

// The "Sensors && Timers" page: the four crystal sensors' panels, the position feedback timeouts,
// the switch-over idle times and the optical-monitor relay, each under its header label. The
// sensors' and the relay's choices claim or give back controller channels through the allocation;
// the timer texts are kept valid as they are typed; the lock commands enable the panels.
class SensorsTimersPage : public QWidget
{
    Q_OBJECT
public:
    explicit SensorsTimersPage(SourceSensorAllocation& allocation, QWidget* parent = nullptr);

    // Shows the allocation's state: checks, items, relay times, channel labels and what is enabled.
    void refresh();

    // The sixteen timer texts in the source/sensor file's order: source 1-4 timeouts, sensor 1-4
    // timeouts, sensor 1-4 idle times, the two chips' idle times, source 5 and 6 timeouts.
    std::array<std::string, 16> timerTexts() const;
    void setTimerTexts(const std::array<std::string, 16>& texts);

    struct SensorControls
    {
        QGroupBox* headBox;       // RG13 .. RG16
        QButtonGroup* head;       // ids 0..2: "Single Head", "Dual Head", "Multi-Crystal Head"
        QCheckBox* positionOutputs;
        QCheckBox* feedback;
        QCheckBox* shutter;
        QCheckBox* actuatorTime;
        QDoubleSpinBox* relayTime; // JvSpinEdit1 .. JvSpinEdit4
        QLabel* outputsCaption;
        QLabel* feedbackCaption;
        QLabel* inputsCaption;
        std::array<QLabel*, 2> dualShutterCaptions; // "DH Shutter", "Relay"
        std::array<QLabel*, 2> shutterCaptions;     // "Shutter", "Relay"
        std::array<QLabel*, 2> actuatorCaptions;    // "Relay", "[sec]"
        std::array<QLabel*, 3> outputs;
        std::array<QLabel*, 3> inputs;
        QLabel* dualShutterLabel;
        QLabel* shutterLabel;
        QLabel* actuatorLabel;
    };
    std::array<SensorControls, 4> sensors{};

    // The optical-monitor relay panel.
    QCheckBox* CheckBox37;
    QCheckBox* CheckBox38;
    QDoubleSpinBox* JvSpinEdit5;
    QLabel* JvgLabel246; // "Relay"
    QLabel* JvgLabel247; // its channel
    QLabel* JvgLabel248; // "[sec]"

    // Timer fields "  mm:ss": position feedback timeouts of sources 1-6 and sensors 1-4, switch-over
    // idle times of sensors 1-4 and of the reflection and transmission chips.
    std::array<QLineEdit*, 6> sourceTimeouts{};  // JvMEdit8 .. JvMEdit11, JvMEdit22, JvMEdit23
    std::array<QLineEdit*, 4> sensorTimeouts{};  // JvMEdit12 .. JvMEdit15
    std::array<QLineEdit*, 4> sensorIdleTimes{}; // JvMEdit16 .. JvMEdit19
    std::array<QLineEdit*, 2> chipIdleTimes{};   // JvMEdit20, JvMEdit21
    QTabWidget* timeoutTabs;                     // "Sources", "Sensors"
    QTabWidget* idleTimeTabs;                    // "Sensors", "OM Chips"

protected:
    // Loaders change the allocation without the page; it shows their result when it is shown.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const std::function<void()>& change);
    void timerKeyReleased(QLineEdit* field, int key);
    // Keeps a timed relay's time within its timeout (sensors 0-3) or the chips' idle time (4).
    void boundRelayTime(int relay);

    SourceSensorAllocation& m_allocation;
    bool m_refreshing = false;
};

#pragma once

#include <QWidget>

// The "Sensors && Timers" page: the four crystal sensors' panels, the position feedback timers,
// the switch-over idle time and the optical-monitor relay, each under its header label. The sensor
// set-up fills the panels; the lock commands enable them.
class SensorsTimersPage : public QWidget
{
    Q_OBJECT
public:
    explicit SensorsTimersPage(QWidget* parent = nullptr);
};

#pragma once

#include <QObject>

#include <functional>

class QTimer;

// A form timer with the semantics the windows were written for: a timer is enabled or disabled;
// enabling an enabled timer changes nothing (a QTimer::start() would restart the interval), while
// a changed interval restarts a running timer. Each tick calls the handler, a plain method of the
// window, which tests call directly instead of waiting:
//
//   Timer1 = new FormTimer(250, [this] { Timer1Timer(); }, this);   // disabled until enabled
//   Timer1->setEnabled(true);
//   Timer1->fire();    // runs the handler once, as a tick would
//
// An interval of 0 keeps the timer from ticking even while enabled.
class FormTimer : public QObject
{
    Q_OBJECT
public:
    FormTimer(int intervalMs, std::function<void()> handler, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int interval() const { return m_intervalMs; }
    void setInterval(int intervalMs);
    // True while the underlying timer is counting towards the next tick.
    bool isRunning() const;
    // Milliseconds to the next tick, -1 when not running.
    int remainingTimeMs() const;
    // Runs the handler once (what a tick does).
    void fire();

private:
    void update();

    QTimer* m_timer;
    std::function<void()> m_handler;
    int m_intervalMs;
    bool m_enabled = false;
};

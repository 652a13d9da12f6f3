/*
 * Wraps a QTimer so that its running state follows from two stored values, enabled and interval.
 * The setters ignore an unchanged value and otherwise call update(), which starts the timer afresh
 * or leaves it stopped.
 */
#include "ui/FormTimer.h"

#include <QTimer>

FormTimer::FormTimer(int intervalMs, std::function<void()> handler, QObject* parent)
    : QObject(parent), m_timer(new QTimer(this)), m_handler(std::move(handler)), m_intervalMs(intervalMs)
{
    connect(m_timer, &QTimer::timeout, this, &FormTimer::fire);
}

void FormTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void FormTimer::setInterval(int intervalMs)
{
    if (intervalMs == m_intervalMs)
        return;
    m_intervalMs = intervalMs;
    update();
}

bool FormTimer::isRunning() const
{
    return m_timer->isActive();
}

int FormTimer::remainingTimeMs() const
{
    return m_timer->remainingTime();
}

void FormTimer::fire()
{
    if (m_handler)
        m_handler();
}

void FormTimer::update()
{
    // Stopping first covers both a disabled timer and an interval of 0 or less.
    m_timer->stop();
    if (m_enabled && m_intervalMs > 0)
        m_timer->start(m_intervalMs);
}

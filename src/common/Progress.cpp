/*
 * Stores each reported step before calling the listener synchronously, so the listener sees the
 * same data value() returns.
 */
#include "common/Progress.h"

#include <utility>

void Progress::report(int step, int total, std::string text)
{
    m_value.step = step;
    m_value.total = total;
    m_value.text = std::move(text);
    poll();
}

void Progress::poll()
{
    if (m_listener)
        m_listener(m_value);
}

void Progress::reset()
{
    m_value = {};
    m_cancel.store(false, std::memory_order_relaxed);
}

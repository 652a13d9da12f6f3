/*
 * Measures how far the controller's deposit clock runs on after a STOP. stopWritten() keeps the
 * timer item's version, and depositedPastStop() counts from the first report with a different
 * version, so a cached older value starts nothing.
 */
#include "monitor/model/run/StopTakenCheck.h"

#include "common/NumberFormat.h"
#include "link/ControllerItems.h"
#include "monitor/model/ItemCache.h"

void StopTakenCheck::stopWritten(const ItemCache& items)
{
    m_watching = true;
    m_timerVersionAtStop = items.ItemVersion[StatusItem::kDepositTimer];
    m_firstDepositMs.reset();
    m_lastDepositMs.reset();
    m_depositedSince = std::chrono::milliseconds(0);
}

bool StopTakenCheck::depositedPastStop(const ItemCache& items)
{
    if (!m_watching)
        return false;
    long long timerMs = 0;
    const bool fresh = items.ItemVersion[StatusItem::kDepositTimer] != m_timerVersionAtStop;
    if (items.text(StatusItem::kDmState) != "Deposit" ||
        !parseWholeNumber(items.text(StatusItem::kDepositTimer), timerMs)) {
        m_firstDepositMs.reset();
        m_lastDepositMs.reset();
        m_depositedSince = std::chrono::milliseconds(0);
        return false;
    }
    // Only a deposit reported after the writes counts; a clock that went back counts anew.
    if (!fresh)
        return false;
    if (!m_firstDepositMs || (m_lastDepositMs && timerMs < *m_lastDepositMs))
        m_firstDepositMs = timerMs;
    m_lastDepositMs = timerMs;
    m_depositedSince = std::chrono::milliseconds(timerMs - *m_firstDepositMs);
    // With a first report of 10000 ms, one of 14000 ms gives 4000 and true; a clock falling to 500
    // restarts the count at 0.
    return m_depositedSince >= kStopTakenWithin;
}

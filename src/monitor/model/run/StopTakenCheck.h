#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class ItemCache;

// Whether the controller took a STOP whose writes went through. A controller that takes it leaves
// "Deposit" on the process step that takes the write. One that still reports a deposit
// kStopTakenWithin of its own deposit clock after its first deposit report since the writes has not
// taken it: it dropped the command, or came back from a state it saved before it. A controller
// that reports another state and then deposits again (a restart from an older state) is judged
// from its first deposit report after that, and so is one whose deposit clock starts anew.
class StopTakenCheck
{
public:
    // The simulated controller stops on the process step that takes the write (200 ms of the clock
    // at the test harness's scale); a report that crossed the write on its way is older than the
    // write by the link's delay only. Four seconds of the controller's clock leave room for both
    // many times over, and are short beside a layer.
    static constexpr std::chrono::milliseconds kStopTakenWithin{4000};
    // A STOP not taken is sent again at most this often before the operator is told.
    static constexpr int kSentAgainAtMost = 2;

    // The STOP's writes went through: the reports that come after them are judged.
    void stopWritten(const ItemCache& items);
    void forget() { m_watching = false; }
    bool watching() const { return m_watching; }
    // One look at the controller's latest report: true once it has deposited kStopTakenWithin of
    // its own clock since its first deposit report after the writes.
    bool depositedPastStop(const ItemCache& items);
    // How long the controller has deposited since that report, by its own clock.
    std::chrono::milliseconds depositedSince() const { return m_depositedSince; }

private:
    bool m_watching = false;
    std::uint32_t m_timerVersionAtStop = 0;
    std::optional<long long> m_firstDepositMs;
    std::optional<long long> m_lastDepositMs;
    std::chrono::milliseconds m_depositedSince{0};
};

#include "monitor/model/link/ItemListRefresh.h"

#include "common/NumberFormat.h"
#include "monitor/model/ItemCache.h"

#include <limits>

namespace {

// The number pattern of a row; null for a row shown as text.
const char* rowPattern(int row)
{
    switch (row) {
    case 11:
        return "0.0";
    case 12:
        return "0.000";
    case 14:
        return "0.0000000";
    case 23:
        return "0.00";
    case 35:
    case 36:
    case 52:
    case 53:
        return "0.000";
    case 37:
    case 38:
        return "0.0";
    default:
        return row >= 15 && row <= 22 ? "0.0" : nullptr;
    }
}

constexpr std::uint32_t kNeverShown = std::numeric_limits<std::uint32_t>::max();

} // namespace

void splitRunSheetText(const std::string& text, std::string& runSheet, std::string& runNumber)
{
    static const std::string marker = "  Run# ";
    const auto at = text.find(marker);
    if (at == std::string::npos) {
        runSheet = text;
        runNumber.clear();
        return;
    }
    runSheet = text.substr(0, at);
    runNumber = text.substr(at + marker.size(), 16);
}

std::string ItemListRefresh::formatValue(int row, const std::string& value)
{
    const char* pattern = rowPattern(row);
    if (pattern == nullptr)
        return value;
    // An item without a data change yet reads as 0; a text that is no number is shown as it is.
    double number = 0.0;
    if (!value.empty() && !parseNumber(value, number))
        return value;
    return formatNumber(number, pattern);
}

ItemListRefresh::ItemListRefresh(bool remote)
    : m_remote(remote), m_rows(std::size_t(remote ? kRemoteRows : kLocalRows)),
      m_shownVersion(m_rows.size(), kNeverShown)
{
    m_changed.reserve(m_rows.size());
}

void ItemListRefresh::remoteCommandSent()
{
    RemoteCmdTick = 0;
    RemoteCmdSent = true;
    m_status.buttonsEnabled = {false, false, false};
}

void ItemListRefresh::refreshRow(const ItemCache& items, int index)
{
    const auto i = std::size_t(index);
    if (m_shownVersion[i] == items.ItemVersion[i])
        return;
    m_shownVersion[i] = items.ItemVersion[i];
    ItemListRow& r = m_rows[i];
    r.value = formatValue(index, items.ItemValues[i]);
    r.quality = items.ItemQualities[i];
    r.time = items.ItemTimes[i];
    m_changed.push_back(index);
}

const std::vector<int>& ItemListRefresh::tick(const ItemCache& items, bool linkUp)
{
    m_changed.clear();
    if (!linkUp) {
        markRowsNotCurrent();
        if (m_remote) {
            m_status = RemoteRunStatus{};
            m_status.remoteTime = " ";
            m_status.commandBlock = m_commandBlock;
        }
        return m_changed;
    }
    for (int i = 0; i < kLocalRows; ++i)
        refreshRow(items, i);
    if (!m_remote)
        return m_changed;
    for (int i = kLocalRows; i < kRemoteRows; ++i)
        refreshRow(items, i);
    fillRemoteStatus();
    if (RemoteCmdSent) {
        if (++RemoteCmdTick >= kRemoteHoldTicks) {
            RemoteCmdTick = 0;
            RemoteCmdSent = false;
        }
    } else {
        for (int k = 0; k < 3; ++k)
            m_status.buttonsEnabled[std::size_t(k)] = m_rows[std::size_t(28 + k)].value == "True";
    }
    // A command that cannot be sent is not offered.
    m_status.commandBlock = m_commandBlock;
    if (!m_commandBlock.empty())
        m_status.buttonsEnabled = {false, false, false};
    return m_changed;
}

void ItemListRefresh::markRowsNotCurrent()
{
    // With the link down the values shown are the last ones the server sent, not its present
    // ones: their quality says so until the link is back and each row is shown anew.
    static const std::string lastKnown = "Bad last known";
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_shownVersion[i] == kNeverShown)
            continue;
        m_shownVersion[i] = kNeverShown;
        m_rows[i].quality = lastKnown;
        m_changed.push_back(int(i));
    }
}

void ItemListRefresh::fillRemoteStatus()
{
    RemoteRunStatus& s = m_status;
    s.blank = false;
    splitRunSheetText(m_rows[2].value, s.runSheet, s.runNumber);
    s.plantName = m_rows[1].value;
    // "dd.mm.yyyy hh:mm:ss": the time of day after the date.
    const std::string& stamp = m_rows[6].value;
    if (!stamp.empty()) {
        const auto blank = stamp.find(' ');
        s.remoteTime = blank == std::string::npos ? stamp : stamp.substr(blank + 1);
    }
    for (int k = 0; k < 7; ++k)
        s.panels[std::size_t(k)] = m_rows[std::size_t(117 + k)].value;
    if (!m_rows[124].value.empty())
        s.startCaption = m_rows[124].value;
    s.pressure = m_rows[125].value;
    s.gas1 = m_rows[126].value;
    s.gas2 = m_rows[127].value;
}

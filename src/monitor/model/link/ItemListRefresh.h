#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ItemCache;

// The value, quality and time-stamp columns of one item-list row.
struct ItemListRow
{
    std::string value;
    std::string quality;
    std::string time;
};

// What a remote monitor shows of the driving monitor's run, from the mirrored items.
struct RemoteRunStatus
{
    std::string runSheet = " ";   // JvEd26
    std::string runNumber = " ";  // RunNo2
    std::string plantName = " ";  // JvEd28
    std::string remoteTime;       // RemTime; kept while the mirrored date is empty
    // Process time, layer number, source, layer material, state, state time, layer time
    // (JvGHP1Rem, JvGHP2Rem, JvGHP6Rem, JvGHP7Rem, JvGHP3Rem, JvGHP4Rem, JvGHP5Rem).
    std::array<std::string, 7> panels{" ", " ", " ", " ", " ", " ", " "};
    std::string startCaption = "START";
    std::string pressure = " ", gas1 = " ", gas2 = " ";
    // The remote START, RESET and STOP buttons.
    std::array<bool, 3> buttonsEnabled{};
    // Why this monitor cannot send remote commands now (the buttons are then disabled), or empty.
    std::string commandBlock;
    // The link is down: the most-recent-layer read-outs show blanks too.
    bool blank = true;
};

// Where the refresh shows its rows and, in remote mode, the driving monitor's run.
class ItemListDisplay
{
public:
    virtual ~ItemListDisplay() = default;
    virtual void showItemRows(const std::vector<int>& rows) = 0;
    virtual void showRemoteStatus(const RemoteRunStatus& status) = 0;
};

// The run sheet and the run number of the controller's "Last Process Run Sheet" text, split at
// "  Run# " (the 16 characters after it). A text without it is all run sheet, with no run number.
void splitRunSheetText(const std::string& text, std::string& runSheet, std::string& runNumber);

// The item list view's refresh job (every 100 ms, 300 ms in remote mode): the value, quality and
// time-stamp columns of the data source's group 0 from the item cache, with a number format per
// row, and in remote mode the run-status panels and the remote buttons. A refresh renews only the
// rows whose item had a data change since the last one; it leaves the changed flags alone.
class ItemListRefresh
{
public:
    static constexpr const char* kJob = "ItemListRefresh";
    static constexpr int kLocalRows = 117;
    static constexpr int kRemoteRows = 128;
    // Refresh ticks the remote buttons stay as they are after a press.
    static constexpr int kRemoteHoldTicks = 8;

    explicit ItemListRefresh(bool remote);

    // One tick; `linkUp` is the connection indicator. Returns the rows renewed, in order. The
    // first tick with the link down marks every row shown as "Bad last known".
    const std::vector<int>& tick(const ItemCache& items, bool linkUp);

    // A row's value text as the list shows it.
    static std::string formatValue(int row, const std::string& value);

    int rowCount() const { return int(m_rows.size()); }
    const ItemListRow& row(int index) const { return m_rows[std::size_t(index)]; }
    const RemoteRunStatus& remoteStatus() const { return m_status; }
    bool remote() const { return m_remote; }

    // A remote button was pressed: the buttons keep their state for the next eight ticks.
    void remoteCommandSent();
    // Why remote commands cannot be sent now (empty: they can); the next tick disables the
    // buttons and shows the reason while it is set.
    void setCommandBlock(std::string reason) { m_commandBlock = std::move(reason); }
    bool RemoteCmdSent = false;
    int RemoteCmdTick = 0;

private:
    void refreshRow(const ItemCache& items, int index);
    void markRowsNotCurrent();
    void fillRemoteStatus();

    bool m_remote;
    std::vector<ItemListRow> m_rows;
    std::vector<std::uint32_t> m_shownVersion;
    std::vector<int> m_changed;
    RemoteRunStatus m_status;
    std::string m_commandBlock;
};

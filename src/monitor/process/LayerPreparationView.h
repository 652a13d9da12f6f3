#pragma once

#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/run/LayerPreparation.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class Clock;
class OpcItemListModel;
class QLabel;
class QListWidget;
class QWidget;
struct MonitorState;

// The monitor window's side of a layer's preparation: what it reads of the window (the machine's
// material list, the manual target) and what it shows of the prepared layer (the layer number and
// source panels of the process page, the measured-thickness read-out and the prepared values in
// the item lists of groups 3 to 6).
class LayerPreparationView final : public LayerPreparationPanel
{
public:
    struct Controls
    {
        QWidget* processPage = nullptr;               // gets the layer number and source panels
        QLabel* measuredThickness = nullptr;          // Panel36
        std::array<OpcItemListModel*, 4> itemLists{}; // groups 3 to 6
        // The process page's change toggles show their state again, and the optical-monitor
        // page's termination boxes (empty: only kept here).
        std::function<void()> changesRearmed;
        std::function<void(bool autoTermination, bool cycles)> showTerminationBoxes;
    };
    LayerPreparationView(const Controls& controls, const MonitorState& state, const Clock& clock);
    // The item lists stop reading the rows this view keeps.
    ~LayerPreparationView() override;

    void showChangesRearmed() override;
    void showItems(int group, int first, int last) override;
    void clearItems(int group, int first, int last) override;
    void showLayerPanels(const std::string& layer, const std::string& source) override;
    void showMeasuredThickness(const std::string& text) override;
    void showTerminationBoxes(bool autoTermination, bool cycles) override;

    // The process panel blank again: " " in the layer number and source panels.
    void clearLayerPanels();
    // A row of a group's item list (group 3 to 6); null outside the list.
    const ItemListRow* itemRow(int group, int item) const;

    QLabel* JvGHP2 = nullptr; // layer number
    QLabel* JvGHP6 = nullptr; // source
    // The termination boxes as the preparation left them (Auto, Cycles).
    bool autoTermination = true;
    bool cyclesTermination = true;

private:
    std::vector<ItemListRow>* rows(int group);

    Controls m_controls;
    const MonitorState& m_state;
    const Clock& m_clock;
    std::array<std::vector<ItemListRow>, 4> m_rows;
};

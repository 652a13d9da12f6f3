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
        QListWidget* materials = nullptr;             // JvCheckLB1, the machine's materials in order
        QLabel* measuredThickness = nullptr;          // Panel36
        std::array<OpcItemListModel*, 4> itemLists{}; // groups 3 to 6
        std::function<int()> iadPattern;              // the run panel's IAD pattern
        std::function<std::string(int)> sweepPattern; // the sweep pattern chosen for a source (1..6)
        // The process page's change toggles (empty: armed) and the optical-monitor page's
        // termination boxes (empty: only kept here).
        std::function<bool()> chipChangeArmed, crystalChangeArmed;
        std::function<void()> rearmChipChange, rearmCrystalChange;
        std::function<void(bool autoTermination, bool cycles)> showTerminationBoxes;
    };
    LayerPreparationView(const Controls& controls, const MonitorState& state, const Clock& clock);
    // The item lists stop reading the rows this view keeps.
    ~LayerPreparationView() override;

    std::vector<std::string> materialList() const override;
    // The change toggles as the process page shows them.
    bool chipChangeArmed() const override;
    void rearmChipChange() override;
    bool crystalChangeArmed() const override;
    void rearmCrystalChange() override;
    // The manual panel's choices; 1 where the window gives none.
    int iadPattern() const override { return m_controls.iadPattern ? m_controls.iadPattern() : 1; }
    std::string sweepPattern(int source) const override
    {
        return m_controls.sweepPattern ? m_controls.sweepPattern(source) : "1";
    }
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

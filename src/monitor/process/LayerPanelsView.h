#pragma once

#include "monitor/model/run/LayerPanelRefresh.h"
#include "monitor/model/run/RateTrends.h"

#include <array>
#include <functional>
#include <map>
#include <string>

class ManualSourcePanel;
class MonitorLoopView;
class QChartView;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

// The process page's source panels (X, Y, Z with their heading, rate, power and crucible read-outs)
// and the crystal page's rate trend charts; the manual source panel's controls and the run bar's
// crucible, sweep and IAD selectors are the manual panel's, reached by the same names. The
// layer-panel refresh and the rate trends write them; the monitoring loop's live values go to the
// same panels through the loop view.
class LayerPanelsView final : public LayerPanelDisplay, public RateTrendDisplay
{
public:
    // Builds the source panels on `processPage`; the rate charts are Chart6..Chart8. The value
    // panels the loop also writes are handed to `loopView`.
    LayerPanelsView(QWidget* processPage, ManualSourcePanel& manual, std::array<QChartView*, 3> rateCharts,
                    MonitorLoopView& loopView);

    void showText(const std::string& control, const std::string& text) override;
    void showHeading(const std::string& control, const std::string& text, bool active) override;
    void updateSelector(const std::string& control, const Selector& change) override;
    void setEnabled(const std::string& control, bool enabled) override;
    void showGasFlow(const std::string& text, bool off) override;
    void showRateChartTitle(int chart, const std::string& title) override;
    void showRateTrend(int chart, const Points& points, const Axis& axis) override;
    void showCurrentLayer(int row) override;

    // A panel, selector or button by its window name; nullptr for a name the view does not have.
    QLabel* label(const std::string& name) const;
    QSpinBox* selector(const std::string& name) const;
    QPushButton* button(const std::string& name) const;

    // Selects and shows a row of the process table.
    std::function<void(int)> markProcessRow;

private:
    std::map<std::string, QLabel*> m_labels;
    ManualSourcePanel& m_manual;
    std::array<QChartView*, 3> m_charts;
};

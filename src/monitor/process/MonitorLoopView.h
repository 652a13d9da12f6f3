#pragma once

#include "monitor/model/run/MonitorLoopDisplay.h"

#include <array>
#include <functional>
#include <map>
#include <string>

class LedIndicator;
class QChartView;
class QLineSeries;
class QValueAxis;
class QLabel;
class QProgressBar;
class QWidget;

// The monitor window's side of the monitoring loop: the run clocks, the crystal read-outs and the
// plant values it writes every tick, built as a panel on the crystal-monitor page, plus the state
// panel of the top bar. Controls the loop names that the window does not have are skipped.
class MonitorLoopView final : public MonitorLoopDisplay
{
public:
    // Builds the read-outs on `crystalPage`; `stateLabel` is the top bar's state panel (JvGHP3).
    MonitorLoopView(QWidget* crystalPage, QLabel* stateLabel);


    void showClock(std::chrono::system_clock::time_point now) override;
    void showText(const std::string& control, const std::string& text) override;
    void showRunPanelsLive() override;
    void showProgress(int position) override;
    void resetSlopeBar() override
    {
        if (slopeBarReset)
            slopeBarReset();
    }
    void showCrystal(int k, bool lit, const std::string& frequency, const std::string& life,
                     bool enabled) override;
    void addCrystalChartPoints(double minutes, const std::array<double, 4>& values) override;
    void setCrystalChartAxis(const TimeAxisScale& axis) override;
    void showErrorAnalysisRow(int row) override
    {
        if (errorAnalysisRowChanged)
            errorAnalysisRowChanged(row);
    }
    // Repaints a row of the error-analysis grid, which lives on another page.
    std::function<void(int row)> errorAnalysisRowChanged;

    // A read-out by its window name; nullptr for a name the panel does not have.
    QLabel* label(const std::string& name) const;
    // Read-outs of other panels the loop writes (the manual panel's CrucFB and PressP2); may be empty.
    std::function<QLabel*(const std::string&)> otherLabel;

    // Empties the optical monitor's slope bar, which lives on another page.
    std::function<void()> slopeBarReset;

    // A read-out built elsewhere (the process page's source panels) that the loop writes too.
    void adoptLabel(const std::string& name, QLabel* label) { m_labels[name] = label; }
    // The process page's crystal chart (Chart2) the deposit ticks feed: lines DMChart2Lines1..4.
    void setCrystalChart(QChartView* chart);

    QProgressBar* JvXPPB1 = nullptr;
    std::array<LedIndicator*, 4> JvLED{};

private:
    // A read-out of this view, else one of the other panels the loop writes.
    QLabel* anyLabel(const std::string& name) const;
    std::map<std::string, QLabel*> m_labels;
    QLabel* m_state;
    std::array<QLineSeries*, 4> m_chartLines{};
    QValueAxis* m_chartTime = nullptr;
    // Minutes per unit of the chart's time axis (60 once it counts hours).
    double m_minutesPerUnit = 1.0;
};

#pragma once

#include "monitor/model/OpticalLayerSetup.h"

#include <map>
#include <string>

class QChartView;
class QLabel;
class QProgressBar;
class QTabWidget;
class QWidget;

// The optical-monitor page's side of a layer's set-up: the read-outs beside the charts (start
// signal, wavelength, cycles, turning points and the turning-point bar), the Layer and Chip tabs
// (PageControl6) and the signal, Graph and Curve Fit charts (Chart3, Chart4, Chart5) of the
// monitor window.
class OpticalLayerView final : public OpticalSetupDisplay
{
public:
    // Builds the read-outs and the tabs on the optical-monitor page under the charts.
    OpticalLayerView(QWidget* opticalPage, QTabWidget* pageControl1, QChartView* chart3, QChartView* chart4,
                     QChartView* chart5);

    std::string manualTarget() const override { return manualTargetCaption; }
    void clearOpticalSeries() override;
    void showPanels(const std::map<std::string, std::string>& texts) override;
    void resetTurningPointBar() override;
    void showReferenceChart(const ReferenceChart& chart) override;
    void showPlainCharts() override;
    void resetCurveFitAxes() override;
    void showRunState(const std::string& text) override;

    // The label of a panel by its name (SignalS, Panel170, ...); nullptr for an unknown name.
    QLabel* panel(const std::string& name) const;

    // The manual thickness target's caption (NewTT), " " when none is set.
    std::string manualTargetCaption = " ";
    QTabWidget* PageControl6 = nullptr; // "Layer" and "Chip"
    QProgressBar* FDPB = nullptr;
    QLabel* stateLabel = nullptr; // where the run state goes when the window has no other

private:
    std::map<std::string, QLabel*> m_panels;
    QTabWidget* m_pages;
    QChartView* m_chart3;
    QChartView* m_chart4;
    QChartView* m_chart5;
};

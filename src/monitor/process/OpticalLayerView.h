#pragma once

#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/optical/OpticalPageFeed.h"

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
class OpticalLayerView final : public OpticalSetupDisplay, public OpticalPageDisplay
{
public:
    // Builds the read-outs and the tabs on the optical-monitor page under the charts.
    OpticalLayerView(QWidget* opticalPage, QTabWidget* pageControl1, QChartView* chart3, QChartView* chart4,
                     QChartView* chart5);

    void clearOpticalSeries() override;
    void showPanels(const std::map<std::string, std::string>& texts) override;
    void resetTurningPointBar() override;
    void showReferenceChart(const ReferenceChart& chart) override;
    void showPlainCharts() override;
    void resetCurveFitAxes() override;
    void showRunState(const std::string& text) override;

    // The label of a panel by its name (SignalS, Panel170, ...); nullptr for an unknown name.
    QLabel* panel(const std::string& name) const;

    // A tick of the stability fit or of the layer evaluation: the signal, Graph and Curve Fit
    // charts and the read-outs.
    void show(const OpticalPageUpdate& update) override;
    // No fit is ready: the R2 bar at its start, the R2 and slope texts blank.
    void resetFitDisplay();
    // The signal chart's signal axis as shown.

    QTabWidget* PageControl6 = nullptr; // "Layer" and "Chip"
    QProgressBar* FDPB = nullptr;       // slope bar, 0 to 1000
    QProgressBar* Fit_R2 = nullptr;     // the short fit's R2, 900 to 1000
    QLabel* stateLabel = nullptr; // where the run state goes when the window has no other

private:
    std::map<std::string, QLabel*> m_panels;
    QWidget* m_page;
    QTabWidget* m_pages;
    QChartView* m_chart3;
    QChartView* m_chart4;
    QChartView* m_chart5;
};

#pragma once

#include "monitor/model/run/NextLayerSequence.h"

#include <QStringList>

#include <functional>
#include <map>
#include <string>

class QChartView;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The process page's side of the steps between layers: the crystal trend chart (Chart2) and the
// signal chart (Chart3) with their titles and axes, the layer's material, the run buttons and the
// message of a layer that cannot be prepared.
class LayerTrendView final : public NextLayerDisplay
{
public:
    struct Controls
    {
        QWidget* processPage = nullptr;
        QChartView* chart2 = nullptr;
        QChartView* chart3 = nullptr;
        QLabel* startSignal = nullptr;       // SignalS of the optical-monitor page
        QWidget* messageParent = nullptr;
        std::function<void()> omTestEnded; // the error analysis page's end of the test
        std::function<void()> showRunButtons; // the run buttons drawn from the run's verdict
    };
    // Builds the layer's material panel on the process page.
    explicit LayerTrendView(const Controls& controls);

    void clearCrystalTrend() override;
    void showStartSignal(const std::string& caption) override;
    void showLayerMaterial(const std::string& material) override;
    void showLayerTitle(const std::string& title) override;
    void scaleCrystalTrend(double rate, double thicknessTarget) override;
    void scalePowerAxis(double top) override;
    void showProcessEndTitle(const std::string& title, bool onOpticalChart) override;
    void showRunEnded() override;
    void showOMTestEnded() override;
    void showLayerRefused(const std::string& message) override;

    // The trend's axis choices: rate or rate deviation on the left, power or thickness on the right.
    bool rateAxis = true;
    bool rateDeviationAxis = false;
    bool powerAxis = false;
    bool thicknessAxis = true;

    QLabel* JvGHP7 = nullptr; // layer material

private:
    // A chart's title in its lines, wrapped to the chart's width; again when the chart is resized.
    void showTitle(QChartView* view, const QStringList& lines);
    void fitTitle(QChartView* view);

    Controls m_controls;
    std::string m_layerTitle;
    struct ShownTitle
    {
        QStringList lines;
        QString shown; // as set on the chart
    };
    std::map<QChartView*, ShownTitle> m_titles;
};

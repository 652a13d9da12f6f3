#pragma once

#include "monitor/model/charts/CrystalChartRules.h"

#include <QColor>
#include <QFrame>

#include <array>
#include <functional>
#include <optional>
#include <string>

class ManualHardwareControl;
class QChartView;
class QCheckBox;
class QLabel;
class QPushButton;

// What the crystal chart's scaling reads of the run: whether a process runs, the layer's rate
// (A/s), its crystal thickness (nm), its maximum power (%), the monitor material's maximum power
// (%) and the manual target's caption (" " for none).
struct CrystalChartInputs
{
    bool processRunning = false;
    double layerRate = 0.0;
    double layerThicknessNm = 0.0;
    double layerMaxPower = 0.0;
    double materialMaxPower = 0.0;
    std::string manualTarget = " ";
};

// The crystal-monitor page's own controls over the crystal chart (Chart2): the curve choice with
// its axis scaling, the curve colours, the chart's zoom rule and the layer set-up used when the
// optical-monitor test resumes; and the four crystal switch buttons with their lock-outs.
class CrystalMonitorControls : public QFrame
{
public:
    CrystalMonitorControls(QChartView* chart2, ManualHardwareControl& manual,
                           std::function<CrystalChartInputs()> inputs, QWidget* parent);

    // The curve choice: the left axis, the right axis with power or thickness.
    void Box1Click();
    void Box3Click();
    void Box4Click();
    // Colour buttons: 0 rate, 1 rate deviation, 2 power, 3 thickness.
    void colorClick(int curve);
    void Chart2Zoom();
    void Chart2UndoZoom();
    // The chart for layer n when the optical-monitor test resumes: curves emptied, axes in six steps,
    // both titles naming the layer and its material (`opticalChart` gets the same title).
    void setUpLayerChart(int layer, const std::string& material, QChartView* opticalChart);
    // Crystal switch buttons 1 to 4.
    void XtalSWClick(int crystal);
    // The status decoding's enabling of a switch (sensor 1 to 4); crystal 1 stays disabled during
    // its own lock-out.
    void enableSwitch(int crystal, bool enabled);

    const CrystalCurveChoice& choice() const { return m_choice; }
    const std::array<QColor, 4>& XtalChartColors() const { return m_colors; }
    // The colour dialog; tests answer in its place. Empty: cancelled.
    std::function<std::optional<QColor>(const QColor& current)> chooseColor;
    // Whether the run's phase allows a crystal switch now (it shows the refusal when not); may be
    // empty.
    std::function<bool()> switchAllowed;

    std::array<QCheckBox*, 4> Box{};           // Box1 .. Box4
    std::array<QPushButton*, 4> ColorButton{}; // Rate_XPB, RateDev_XPB, Power_XPB, Thick_XPB
    std::array<QLabel*, 4> Sample{};           // Panel83 .. Panel86
    std::array<QPushButton*, 4> Xtal_SW{};     // Xtal1_SW .. Xtal4_SW

private:
    void showChoice();
    void applyLeft(const CrystalAxis& axis);
    void applyRight(const std::optional<CrystalAxis>& axis);
    void setCurveColor(int curve, const QColor& color);

    QChartView* m_chart;
    ManualHardwareControl& m_manual;
    std::function<CrystalChartInputs()> m_inputs;
    CrystalCurveChoice m_choice;
    std::array<QColor, 4> m_colors;
    std::array<bool, 4> m_switchEnabled{};
};

#pragma once

#include <QSize>

#include <functional>
#include <memory>

class MaterialLookup;
class QChart;

// What the run sheet's two charts take from the plot layout: left and right margin (percent of the
// chart's width) and the decimals of the signal and thickness axis labels.
struct RunSheetChartLayout
{
    int leftMargin = 1;
    int rightMargin = 6;
    int leftAxisDecimals = 2;
    int bottomAxisDecimals = 1;
};

// What the program hands a run-sheet window when it creates one. The window calls the functions
// afresh at each use, so changed settings take effect at the next redraw; one left empty keeps the
// window's own default.
struct RunSheetWindowHost
{
    QSize windowSize{1016, 681};
    // Where the window looks up materials and substrates; the program's data folders when empty.
    std::function<std::unique_ptr<MaterialLookup>()> materials;
    // The Plot (wide false) and Wide Plot chart's layout values; RunSheetChartLayout{} when empty.
    std::function<RunSheetChartLayout(bool wide)> chartLayout;
    // Paints a chart (also the Layer Information chart) with the chart look; a white panel when empty.
    std::function<void(QChart*)> chartLook;
    // The picture size of the Plot or Wide Plot chart in summaries and prints; 540 x 330 when empty.
    std::function<QSize(bool wide)> pictureSize;
    // The settings' minimum layer thickness in quarter waves for the pre-save test; 0.4 when empty.
    std::function<double()> minimumQuarterWaves;
};

// Lets the host's charts follow the program's plot layout store (loaded from the settings file on
// first use): the run sheet's margins and axis formats, the chart look and the picture sizes.
void usePlotLayoutStore(RunSheetWindowHost& host);

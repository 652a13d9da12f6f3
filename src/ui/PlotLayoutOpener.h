#pragma once

#include <vector>

class GridSheet;
class QChart;

// A window that opens the plot layout dialog: it lends the dialog its style sheet and snapshot
// values, receives the edited chart look and style rows on OK, and re-activates.
class PlotLayoutOpener
{
public:
    enum class Kind
    {
        Plot,            // title, title font, traces and legends
        MaterialManager, // title and title font
        Other,           // the chart look only
    };
    virtual ~PlotLayoutOpener() = default;

    virtual Kind layoutKind() const = 0;
    // The style sheet and its value column; nullptr for Other.
    virtual GridSheet* layoutStyleSheet() = 0;
    virtual int layoutStyleColumn() const { return 1; }
    // The snapshot's side count (1 or 2) and polarization code (0 mean, 1 S, 2 P, 3 S and P, 4 all).
    virtual int layoutSideCount() const { return 1; }
    virtual int layoutPolarizationCode() const { return 0; }
    // The charts that take the chart look on OK.
    virtual std::vector<QChart*> layoutCharts() = 0;
    // Called after OK handed the look and the rows back: the window redraws.
    virtual void layoutAccepted() = 0;
};

// The plot layout dialog as windows of other folders open it: modal, the opener's values in, the
// edited look and rows handed back on OK. The main window gives the registry the program's dialog.
class PlotLayoutDialog
{
public:
    virtual ~PlotLayoutDialog() = default;
    virtual void editLayout(PlotLayoutOpener& opener) = 0;
};

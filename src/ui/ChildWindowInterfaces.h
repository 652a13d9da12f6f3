#pragma once

#include "ui/MainMenuItems.h"
#include "ui/MdiChild.h"
#include "ui/MonitorMenuRules.h"

#include "common/TargetFunction.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <string>
#include <vector>

class GridSheet;
class QAction;
class SerialPort;
class QChart;

// What the main window and the child registry need of particular child windows. Each window class
// derives from MdiChild and from the interface of its kind; the registry finds the interface with
// dynamic_cast, so a window without it is simply not asked.

// The library entries an open design or plot window uses, as the material manager's in-use check
// reads them: the layer materials of each side in row order and the three media.
struct LibraryEntryUse
{
    QString caption;
    std::vector<std::string> firstSideLayers;
    std::vector<std::string> secondSideLayers;
    std::string inputMedium, substrate, outputMedium;
};

// Design window (TFrmDES): its links to the windows that belong to it, and the few services the
// main window calls.
class DesignWindowInterface
{
public:
    virtual ~DesignWindowInterface() = default;

    // The kinds a design links to, in the order of the link fields Edit2 .. Edit8.
    static constexpr std::array<ChildKind, 7> LinkedKinds = {
        ChildKind::Plot,          ChildKind::Optimization,    ChildKind::DepositionMonitor,
        ChildKind::RunSheet,      ChildKind::MaterialManager, ChildKind::Report,
        ChildKind::MachineManager};

    // Positions of the linked plot, optimization, deposition monitor, run sheet, material manager,
    // report and machine manager windows (the design's hidden edits); -1 when there is none. The
    // registry keeps them current.
    int Edit2 = -1;
    int Edit3 = -1;
    int Edit4 = -1;
    int Edit5 = -1;
    int Edit6 = -1;
    int Edit7 = -1;
    int Edit8 = -1;

    // The registry set the plot link Edit2 to -1 (the linked plot window closed).
    virtual void Edit2Change() {}

    // The link field of a linked kind; throws std::invalid_argument for ChildKind::Design.
    int& link(ChildKind kind);
    int link(ChildKind kind) const { return const_cast<DesignWindowInterface*>(this)->link(kind); }

    // True while the window shows its summary (its Summary/Design toggle ToolButton26 reads "Design").
    virtual bool isShowingSummary() const = 0;
    // The Summary/Design toggle's click: with the summary shown it returns to the design pages.
    virtual void ToolButton26Click() = 0;
    // The design name kept in the hidden design sheet (row "Design Name").
    virtual QString designName() const = 0;
    // Shows a text as the simple text of the window's status bar (the design file's path).
    virtual void setStatusBarText(const QString& text) = 0;

    // The Plot and Plot Over commands (the main window's Performance menu runs them on the topmost
    // design).
    virtual void ToolButton34Click() = 0;
    virtual void ToolButton36Click() = 0;

    // The fixed axis ranges of the design's data sheet, for a plot window that leaves automatic
    // scaling: left unit 0 percent, 1 decibels; bottom unit 0 wavelength, 1 frequency.
    struct AxisRanges
    {
        int leftUnit = 0;
        double magnitudeMin = 0.0, magnitudeMax = 0.0;
        double attenuationMin = 0.0, attenuationMax = 0.0;
        int bottomUnit = 0;
        double lambdaMin = 0.0, lambdaMax = 0.0;       // nm
        double frequencyMin = 0.0, frequencyMax = 0.0; // THz
    };
    virtual AxisRanges axisRanges() const = 0;

    // --- read and called by the main window's menu timer and commands ---------------------------
    // Rows of the design data sheet F1Book3 (column 1) that the main window reads.
    static constexpr int PlotOverCountRow = 20;  // "POC"
    static constexpr int FirstSideCountRow = 75; // "Counter[1]"
    static constexpr int SummaryShownRow = 78;   // "Edit_Report": 1 while the summary is shown
    enum class DesignPage
    {
        DesignData,
        FirstSide,
        SecondSide,
        Other
    };
    // The caption of Panel8: the first-side layer count as decimal text.
    virtual QString firstSideLayerCountCaption() const = 0;
    // The first-side layer grid (column 2 material, 3 index, 6 physical thickness), or none.
    virtual const GridSheet* firstSideLayerGrid() const { return nullptr; }
    // A cell of column 1 of F1Book3 as a number, 0 when it holds none.
    virtual double designSheetNumber(int row) const = 0;
    // The page of PageControl1 on show.
    virtual DesignPage activeDesignPage() const = 0;
    // ToolButton28, ToolButton30, ToolButton32, ToolButton34 (Plot), ToolButton36 (Plot Over) and
    // ToolButton38 (Optimize) by number; nullptr for any other number.
    virtual QAction* designToolButton(int number) const = 0;
    // False for a tool button whose command has nothing to do yet; it is then never enabled.
    virtual bool designToolButtonHasCommand(int number) const { return designToolButton(number) != nullptr; }
    // Enable or disable the summary's rich-text tool buttons.
    virtual void DES_Tool_Buttons_Are_True() = 0;
    virtual void DES_Tool_Buttons_Are_False() = 0;
    // Completes the layer-grid cell being edited and refreshes the parameter edits from F1Book3.
    virtual void PreserveDesignData_MainMenu1() = 0;
    // The caption of Panel29: the optimization method, "Simplex" or "BFGS".
    virtual QString optimizationMethod() const = 0;
    virtual void setOptimizationMethod(const QString& method) = 0;
    // Writes the optimize flag ("Yes" or "No") into column 8 of the first-side layer grid F1Book1,
    // rows 1 to lastRow, and shows the grid again.
    virtual void setFirstSideOptimizeFlags(int lastRow, const QString& flag) = 0;

    // The materials of both layer grids (column 2, rows 1 to the grid's last used row) and the
    // texts of the three media boxes, with the window's caption.
    virtual LibraryEntryUse libraryEntryUse() const { return {}; }

    // --- the linked optimization window -------------------------------------------------------
    // What an optimization window takes from its design when it opens or becomes active.
    struct OptimizationInputs
    {
        double lambdaMin = 0.0, lambdaMax = 0.0;       // plot range [nm]
        double magnitudeMin = 0.0, magnitudeMax = 0.0; // [%]
        double aoiDeg = 0.0;
        double designWavelengthNm = 0.0;
        bool transmittance = false; // the quantity box shows "Transmittance"
        std::vector<TargetFunction> targets;
    };
    virtual OptimizationInputs optimizationInputs() const { return {}; }
    // Before a run: organizes the layer grids, switches to physical thickness and publishes the
    // layers, media, design wavelength and angle into the design state.
    virtual void prepareOptimizationRun() {}
    // "Yes" after a run: the thicknesses of the variable first-side rows (in row order) into the
    // physical column, both sides converted, Plot Over disabled, the targets into the data sheet.
    virtual void retainOptimizedThicknesses(const std::vector<double>& /*variableThicknessNm*/,
                                            const std::vector<TargetFunction>& /*targets*/)
    {
    }
    // Set by the linked optimization window. Its say in closing: the message to show while it
    // runs or awaits the decision on the new thicknesses (the close is then refused), empty
    // otherwise.
    std::function<QString()> optimizationCloseBlocker;
    // Closes the linked optimization window when the design closes.
    std::function<void()> closeLinkedOptimization;
};

// Plot window (TFrmPLOT): what the main window's menu timer and Edit menu read of it, and what its
// design asks of it.
class PlotWindowInterface
{
public:
    virtual ~PlotWindowInterface() = default;
    // True while the window shows its summary or an opened plot summary (Open_PL not "False").
    virtual bool isShowingSummary() const = 0;
    // The chart that Copy Design Plot copies.
    virtual QChart* chart() const = 0;
    // Clears the read-out choices of the plot's pop-up menu (after a polarization change).
    virtual void clearReadoutChoices() = 0;
    // The Analysis menu's commands (the main window runs them on the topmost plot window).
    // Copy Tabular Spectral Data: the curves as a tab-separated table on the clipboard.
    virtual void copyTabularData() {}
    // The main window's Print Preview and Print: the window's summary page.
    virtual void printPreviewSummary() {}
    virtual void printSummary() {}
    virtual void LayerThicknessVariation_Click() {}
    virtual void DesignParameterAnalysis_Click() {}
    // True while the layer thickness variation band is shown.
    virtual bool showsVariationBand() const { return false; }
    // The linked design plotted again: the variation ends where it stands (band hidden, no reset).
    virtual void endThicknessVariation() {}
    // The materials of the hidden parameter sheet F1Book3: first-side layers (column 2, rows 1 to
    // the count in (14,1)), second-side layers (column 7, rows 1 to (15,1)) and the media (27..29,1).
    virtual LibraryEntryUse libraryEntryUse() const { return {}; }
};

// A window whose chart the Edit menu copies: the optimization window (Copy Optimization Plot) and
// the run-sheet window (Copy Run Sheet Plot: the chart of the plot page on show). nullptr when no
// chart is to be copied.
class ChartCopySource
{
public:
    virtual ~ChartCopySource() = default;
    virtual QChart* chartToCopy() const = 0;
};

// The menu-state rules a window kind brings itself (report, optimization, machine manager, run
// sheet, material manager): each tick calls them while that window is on top, after the rules
// shared by every kind.
class MainMenuRules
{
public:
    virtual ~MainMenuRules() = default;
    virtual void applyMainMenuRules(MainMenuItems& menus) = 0;
};

// Machine configuration manager (TFrmMAC).
class MachineManagerInterface
{
public:
    virtual ~MachineManagerInterface() = default;
    // Ends the cell editing of the grids F1Book2 and F1Book3.
    virtual void endGridEditing() = 0;
    // Print Preview and Print of the configuration's summary (the main window's Print Preview and
    // Print run them while the manager is on top).
    virtual void ToolButton2Click() {}
    virtual void ToolButton3Click() {}
};

// Material and substrate manager (TFrmMASU).
class MaterialManagerInterface
{
public:
    virtual ~MaterialManagerInterface() = default;
    // Caption of the measured-curve page: the name of the measured-curve file shown there.
    virtual void setMeasuredCurveCaption(const QString& name) = 0;
    // Imports an n,k text file into the working table (File > Import > n & k data - TXT files).
    virtual void Button4Click() {}
};

// Deposition monitor (TFrmDEPMO): what the main window's Deposition Monitor command does to
// prepare a new monitor, and where an opened summary goes while the monitor is on top.
class DepositionMonitorInterface
{
public:
    virtual ~DepositionMonitorInterface() = default;

    // Hides the tabs of pages 1, 3 and 4 of PageControl2.
    virtual void hideStartupTabs() = 0;
    // The entries of the machine list FileListBox1, in order.
    virtual QStringList machineList() const = 0;
    // The default monitor machine shown in Panel82 at creation (empty when none).
    virtual QString defaultMachine() const = 0;
    // Selects machine-list entry `index` and loads it (FileListBox1Change), disables the machine
    // list, writes the loaded configuration's optical-monitor entry into F1Book1 cell (10, 11) and
    // returns the cell's text as read back ("No" for a machine without an optical monitor).
    virtual QString loadMachine(int index) = 0;
    // Hides the "Optical Monitor" tab, captions Panel77 "Crystal Sensor Setup", hides every set-up
    // grid but F1Book5 and gives F1Book5 the focus.
    virtual void showCrystalSensorSetupOnly() = 0;
    // Index of the first ticked entry of the material list JvCheckLB1, -1 when none is ticked.
    virtual int firstTickedMaterial() const = 0;
    // Selects material-list entry `index` and opens that monitor material (JvXPB2Click).
    virtual void openMaterial(int index) = 0;
    // Clears the machine selection, empties the material list, enables the machine list and
    // resets Panel82 (raised bevel of width 1, empty caption, button-face colour).
    virtual void clearMachineSelection() = 0;
    // Gives F1Book1 the focus when it is visible and enabled.
    virtual void focusSetupGrid() = 0;
    // Loads an RTF file into the monitor's notes editor (NotesEditor).
    virtual void openNotesFile(const QString& path) = 0;

    // --- read and called by the main window's menu timer and commands ---------------------------
    // Fills the monitor's runtime state and the states of its controls; the main window adds the
    // shell's values (CommMode, ProcessRunning, ...).
    virtual void fillMenuSnapshot(MonitorSnapshot& snapshot) const = 0;
    // Applies a tick's result to the monitor's own controls (the main menu's items are the main
    // window's work).
    virtual void applyMenuState(const MonitorMenuState& state) = 0;
    // The refresh when File, Tools or Help opens: the I/O assignment pick lists, the lock items
    // of the Tools menu and the caption of Connection.
    virtual void DepMon_TabSheet4_TabSheet31(MainMenuItems& menus) = 0;
    // The serial port to the controller that the main window's serial-port settings command edits.
    virtual SerialPort* serialPort() { return nullptr; }

    // --- the main window's monitor commands of the Tools menu -------------------------------------
    // Connect to Server / Disconnect from Server.
    virtual void ConnectionClick() {}
    // Crystal monitor AUTO/MANUAL and the controller's simulation/production mode.
    virtual void Xtal_Auto_ManualClick() {}
    virtual void Run_ModeClick() {}
    // One of the seventeen lock and unlock items, by its position in MainMenuItems::lockItems().
    virtual void lockCommandClick(int /*index*/) {}
};

#pragma once

#include "ui/MdiChild.h"

#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QMdiArea;

class DepositionMonitorInterface;
class PlotLayoutDialog;
class RunSheetSaveSource;
class RunSheetSaver;

// The main window's register of its child windows: how many of each kind are open, which child
// stands where, and which windows belong to which design.
//
// A child's position is its place in the MDI area's z-order: 0 is the topmost (active) child, 1
// the one below it, and so on (QMdiArea's StackingOrder, reversed; the area activates by stacking
// order, so closing the top child brings up the one below it). Every child keeps its own position
// in MdiChild::Edit1 and every design window keeps the positions of its linked windows in
// DesignWindowInterface::Edit2 .. Edit8 (-1 for none); the operations below renumber them at
// each creation, activation and close, matching old positions to new ones.
//
// One registry exists per main window; child windows reach it through ChildRegistry::current().
// Windows are constructed by factories that the main window registers per kind, so window
// folders need not know each other:
//
//   registry.setFactory(ChildKind::Plot, [] { return new TFrmPLOT; });
//   registry.openLinkedWindow(*this, ChildKind::Plot);   // a design's Plot: raise or create
//   registry.bringToFront(Edit2);                        // show a linked window
class ChildRegistry : public QObject
{
    Q_OBJECT
public:
    // At most this many children are open at once; further ones are refused with a message.
    static constexpr int MaxChildren = 101;

    using ChildFactory = std::function<MdiChild*()>;

    // Takes over the area's activation order and installs itself as the current registry.
    explicit ChildRegistry(QMdiArea* area, QObject* parent = nullptr);
    ~ChildRegistry() override;

    // The registry of the running main window, nullptr when there is none.
    static ChildRegistry* current();

    QMdiArea* mdiArea() const { return m_area; }
    void setFactory(ChildKind kind, ChildFactory factory);
    bool hasFactory(ChildKind kind) const;
    // Switches the main window to or from its full-screen frame (run before a monitor opens).
    void setFullScreenToggle(std::function<void()> toggle) { m_fullScreenToggle = std::move(toggle); }
    // The main window's Save As for a design that closes with unsaved changes: true only when the
    // design was written. Without one a closing design cannot be saved.
    void setDesignSaver(std::function<bool(MdiChild& design)> saver) { m_designSaver = std::move(saver); }
    bool saveClosingDesign(MdiChild& design) const { return m_designSaver && m_designSaver(design); }
    // The main window's Save As for a run sheet saved on its user's behalf (nullptr: none). Without
    // one such a run sheet cannot be saved and saveRunSheetAs() returns false.
    void setRunSheetSaver(RunSheetSaver* saver) { m_runSheetSaver = saver; }
    RunSheetSaver* runSheetSaver() const { return m_runSheetSaver; }
    bool saveRunSheetAs(RunSheetSaveSource& runSheet) const;
    // Enables or disables the main window's menus "&File", "&Edit", "&Window", "Tools" and "&Help"
    // (the optimization window while it runs and awaits its decision).
    void setMainMenusSwitch(std::function<void(bool enabled)> enable) { m_mainMenusSwitch = std::move(enable); }
    void setMainMenusEnabled(bool enabled) const
    {
        if (m_mainMenusSwitch)
            m_mainMenusSwitch(enabled);
    }
    // The plot layout dialog that windows of other folders open (Edit Plot Layout); nullptr while
    // the main window has given none, and those windows then offer no layout editing.
    void setPlotLayoutDialog(PlotLayoutDialog* dialog) { m_plotLayoutDialog = dialog; }
    PlotLayoutDialog* plotLayoutDialog() const { return m_plotLayoutDialog; }

    // --- the children ------------------------------------------------------------------------
    // The open children by position (index 0 topmost); closed children are no longer listed.
    std::vector<MdiChild*> children() const;
    // The child at a position, nullptr beyond the last.
    MdiChild* MDIChildren(int position) const;
    int childCount() const;
    MdiChild* topChild() const { return MDIChildren(0); }
    // The first child of a kind in position order, nullptr when none is open.
    MdiChild* findKind(ChildKind kind) const;

    // --- state (owned by the main window's unit) -----------------------------------------------
    int DesignCount = 0;
    int PlotCount = 0;
    int OptCount = 0;
    int DepMoCount = 0;
    int RunShCount = 0;
    int MaSuCount = 0;
    int ReportCount = 0;
    int MacCount = 0;
    int& counter(ChildKind kind);
    int count(ChildKind kind) const { return const_cast<ChildRegistry*>(this)->counter(kind); }

    // The sum of the eight counters, recomputed by ChildrenCount().
    int ChildrenTotal = 0;
    void ChildrenCount();

    // Per kind: the creating flag (PlotCreating, ...: set only while CreateChildren runs for a
    // new child of that kind) and the main-menu flag (PlotFromMainMenu, ...: the child was opened
    // from the main menu rather than by a design window). Indexed by kindIndex().
    std::array<bool, ChildKindCount> CreatingFlag{};
    std::array<bool, ChildKindCount> FromMainMenuFlag{};
    // Position of an existing window about to be brought to the front (LinkedPlotIndex,
    // LinkedMaSuIndex, ...), indexed by kindIndex().
    std::array<int, ChildKindCount> LinkedIndex{};

    // True while a child window is being constructed; ActiveForm() then does nothing.
    bool CreatingChild = false;
    // Position of the child that is closing, set by that child when asked whether it may close.
    int ClosingChildIndex = 0;
    // The main window's hidden Edit2: the position Button1Click() brings to the front.
    int Edit2 = 0;

    // Captions handed to a window being created (read by its constructor).
    QString PendingChildCaption;
    QString PendingReportCaption;
    // 1 when the report or run sheet being created is a new document named by a caption, 0 when
    // it is opened from a file.
    int NewReportFlag = 0;
    int NewRunSheetFlag = 0;
    // Import filter of the file a new report window loads: 1 RTF, 2 plain ANSI text.
    int ReportOpenFormat = 1;
    int NewDesignCounter = 0;
    int NewReportCounter = 0;
    // Position, as text, of the design window the design writer works on.
    QString TargetDesignIndex = QStringLiteral("0");

    // --- renumbering -------------------------------------------------------------------------
    // After a new design window (position 0) was registered.
    void CreateDesign();
    // After a new child of another kind (position 0) was registered; its kind is the one whose
    // creating flag is set. Opened by a design, that design must be at position 1.
    void CreateChildren();
    // After a child was activated (does nothing while CreatingChild is set).
    void ActiveForm();
    // While the topmost child closes (it is still listed and counted).
    void CloseForm();
    // While the child at position ClosingChildIndex > 0 closes.
    void CloseFormMinimized();

    // --- commands ------------------------------------------------------------------------------
    // Brings the child at position Edit2 to the front; a design that comes on top showing its
    // summary returns to its design pages; a minimized active child is restored.
    void Button1Click();
    // Edit2 := position, then Button1Click().
    void bringToFront(int position);

    // Creates a design window captioned `caption`. Returns nullptr when refused.
    MdiChild* CreateMDI_Design(const QString& caption);
    // File > New > Design: "Design1", "Design2", ...
    MdiChild* NewDesignClick();
    // File > New > Report: "Report1", "Report2", ...
    MdiChild* NewReportClick();
    // A report window: new (NewReportFlag 1, caption = argument) or opened from a file
    // (NewReportFlag 0, caption = file name without folder and extension).
    MdiChild* CreateMDI_Report(const QString& nameOrPath);
    // A run-sheet window: new (NewRunSheetFlag 1, caption = argument) or opened from a file
    // (caption = file name without folder and ".rst"). Only one run sheet may be open.
    MdiChild* CreateMDI_RunSheet(const QString& nameOrPath);
    // Only one run sheet may be open: when one is, shows why the run sheet `fileName` (empty for
    // a new run sheet) cannot be opened and returns true. The new-run-sheet command asks this
    // before it reads any file.
    bool refuseSecondRunSheet(const QString& fileName);

    // A design window's button for a linked window (Plot, Optimize, ...): brings the linked
    // window to the front, or creates it as the design's own (the design is brought up first when
    // another child covers it, so the new window is linked to it).
    MdiChild* openLinkedWindow(MdiChild& design, ChildKind kind);
    // Main-menu command for the material or machine manager: raises the existing one, or creates it.
    MdiChild* openSingleInstance(ChildKind kind);
    // Main-menu Deposition Monitor: only when no child is open; switches to full screen, creates
    // and prepares the monitor. The caller probes the monitor's database table first.
    MdiChild* openDepositionMonitor();

    // Disable or enable every child below the topmost one, except the deposition monitor, around
    // a long computation of the topmost child.
    void Disable_ALL_MDIChildren();
    void Enable_ALL_MDIChildren();
    // When the topmost child is the machine manager, ends the cell editing of its grids.
    void Machine_Config_F1Book2_F1Book3();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MdiChild;

    void onSubWindowActivated(QMdiSubWindow* subWindow);
    // Names the frame the user is to see in front: the one activated, brought up or created last.
    void setFrontFrame(QMdiSubWindow* frame) { m_frontFrame = frame; }
    // As the main window is activated again (after a dialog or a message box), puts the keyboard
    // focus into the front frame before the window restores its focus: the widget it remembers may
    // lie in a window behind (or be gone, and then the first widget of the window's focus chain
    // would be taken), and the frame holding the focus comes to the front.
    void keepFocusInFrontFrame();
    void childClosing(MdiChild& child);
    void setOthersEnabled(bool enabled);
    // Constructs and shows a child of `kind` under CreatingChild; `prepare` runs on it before
    // CreatingChild is cleared. nullptr (with a message) when no more children fit or the kind
    // has no window.
    MdiChild* construct(ChildKind kind, const std::function<void(MdiChild&)>& prepare = {});
    // construct(), counter + 1, CreateChildren() with the kind's flags.
    MdiChild* createAndRegister(ChildKind kind, bool fromMainMenu,
                                const std::function<void(MdiChild&)>& prepare = {});
    MdiChild* raiseExisting(ChildKind kind);
    static void prepareMonitor(DepositionMonitorInterface& monitor);

    QMdiArea* m_area;
    std::array<ChildFactory, ChildKindCount> m_factories;
    std::function<void()> m_fullScreenToggle;
    std::function<bool(MdiChild&)> m_designSaver;
    RunSheetSaver* m_runSheetSaver = nullptr;
    std::function<void(bool)> m_mainMenusSwitch;
    PlotLayoutDialog* m_plotLayoutDialog = nullptr;
    QPointer<MdiChild> m_activeChild;
    QPointer<QMdiSubWindow> m_frontFrame;
};

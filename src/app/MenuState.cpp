// The main window's menu-state timer: four times a second it derives from the window on top which
// menus and items are visible and enabled, and which tool buttons of that window are enabled.

#include "app/ChildCommandTable.h"
#include "app/MainGlobals.h"
#include "app/TMainForm.h"
#include "ui/ChildRegistry.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MdiChild.h"
#include "ui/MonitorMenuRules.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>

namespace {

void setItemsVisible(std::initializer_list<QAction*> items, bool visible)
{
    for (QAction* item : items)
        item->setVisible(visible);
}

// Goes through menuAction because a QMenu is itself a popup widget: setVisible on the menu would
// open or close the popup instead of showing or hiding its entry.
void setMenusVisible(std::initializer_list<QMenu*> menus, bool visible)
{
    for (QMenu* menu : menus)
        menu->menuAction()->setVisible(visible);
}

} // namespace

void TMainForm::MM1_Report_Items_Visible_True()
{
    for (QMenu* menu : richTextMenus()) {
        menu->menuAction()->setVisible(true);
        menu->menuAction()->setEnabled(!menu->actions().isEmpty()); // a menu with no commands yet
    }
}

void TMainForm::MM1_Report_Items_Visible_False()
{
    for (QMenu* menu : richTextMenus())
        menu->menuAction()->setVisible(false);
}

void TMainForm::showMenu(QMenu* menu, bool visible)
{
    menu->menuAction()->setVisible(visible);
}

// Enables an item only if the table also has a handler for it: for the kind of the window on top,
// or for any kind when no window is open. A rule that asks for true therefore cannot enable a
// command that would do nothing.
void TMainForm::setCommandEnabled(QAction* item, bool enabled)
{
    const MdiChild* top = m_registry->topChild();
    const bool handled = top != nullptr ? m_commands->serves(item, top->kind()) : m_commands->isWired(item);
    item->setEnabled(enabled && handled);
}

// RIP can be enabled only while there is a window to show. Passing nullptr disables the item and
// makes RIPClick return at once.
void TMainForm::setIndexProfileWindow(QWidget* window)
{
    m_indexProfileWindow = window;
    RIP->setEnabled(window != nullptr);
}

void TMainForm::closeIndexProfile()
{
    // The profile window's close handler clears IndexProfileShown; without a window there is
    // nothing that could be shown.
    if (m_indexProfileWindow != nullptr)
        m_indexProfileWindow->close();
    else
        mainGlobals().IndexProfileShown = false;
}

void TMainForm::ensureBorderIcons()
{
    // A normal frame has the system menu and both border icons; only a customised one lacks them.
    const Qt::WindowFlags icons = Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
    const Qt::WindowFlags flags = windowFlags();
    if (flags.testFlag(Qt::CustomizeWindowHint) && (flags & icons) != icons) {
        // setWindowFlags hides a visible window, so its visibility is noted beforehand and the
        // window is shown again afterwards.
        const bool wasVisible = isVisible();
        setWindowFlags(flags | icons);
        if (wasVisible)
            show();
    }
}

// Applies the rules in layers: first those that depend on whether any child is open, then monitor
// or not, then those of the kind on top. Later layers may override earlier ones, so their order
// matters.
void TMainForm::Timer1Timer()
{
    MainGlobals& g = mainGlobals();
    ChildRegistry& registry = *m_registry;
    const int count = registry.childCount();

    // A child closed: the one now on top runs its deactivation once.
    if (count < LastChildCount && count > 0)
        registry.topChild()->FormDeactivate();
    // Stored after the comparison above, so a drop in the count is noticed at one tick only. If
    // two children close between two ticks, FormDeactivate still runs once.
    LastChildCount = count;
    ShowAllItem->setEnabled(count > 0);

    // Looked up after the deactivation above, and used for all the rules that follow.
    MdiChild* top = registry.topChild();
    if (count > 0) {
        statusBar()->hide();
        if (registry.DepMoCount == 0)
            DepositionMonitor1->setVisible(false);
    } else {
        // With no child open there is nothing to save, print or copy, so the items that belong to
        // a window disappear and the status bar comes back.
        ensureBorderIcons();
        statusBar()->show();
        setItemsVisible({FileManager1, DepositionMonitor1}, true);
        setMenusVisible({Edit_D, Analysis_P, Window1}, false);
        MM1_Report_Items_Visible_False();
        setItemsVisible({Export1, Save, SaveAs, SaveReportAs, MA_R_Spectrum, OpenRunSheetFile,
                         CloseRunSheetFile, PageSetup, PrintPreview, Print1, Xtal_Auto_Manual, DES_Spectrum,
                         DEScsvF, MASU_Data, MASU_Data_CSV, OpenOMEAF, SaveOMEAF},
                        false);
    }

    const bool monitorIsOnTop = top != nullptr && top->kind() == ChildKind::DepositionMonitor;
    if (monitorIsOnTop) {
        setItemsVisible({DefaultDES, DefaultMAC, Upload, MRO_Files}, false);
        setMenusVisible({Window1, mm1Reopen}, false);
        setItemsVisible({Connection, Xtal_Auto_Manual, Run_Mode, RS232_Main}, true);
    } else {
        setItemsVisible({DefaultDES, DefaultMAC, Upload, MRO_Files}, true);
        // The default design can be chosen only while no design window is open, and only if the
        // command has a handler.
        setCommandEnabled(DefaultDES, registry.DesignCount < 1);
        setItemsVisible({Connection, Open_DLF, Run_Mode, Xtal_Auto_Manual, RS232_Main}, false);
        if (count > 0)
            showMenu(Window1, true);
        for (QAction* item : lockItems())
            item->setVisible(false);
        // Called only while the frame has no border, so a window with its normal frame is not
        // toggled at each tick.
        if (!hasBorder())
            ToggleFullScreen();
    }

    if (top != nullptr && top->kind() == ChildKind::Design) {
        // Returns early because the lines below hide Performance, Optimization, RIP and DEScsvF
        // and close the index profile, all of which belong to a design on top.
        designOnTop(*top);
        return;
    }

    setMenusVisible({Performance, Optimization}, false);
    setItemsVisible({RIP, DEScsvF}, false);
    if (g.IndexProfileShown)
        closeIndexProfile();

    // The analysis commands act on a plot window alone: with any other window on top they could
    // do nothing, so the menu goes.
    if (top == nullptr || top->kind() != ChildKind::Plot)
        showMenu(Analysis_P, false);
    if (top == nullptr)
        return;
    switch (top->kind()) {
    case ChildKind::Plot:
        plotOnTop(*top);
        break;
    case ChildKind::DepositionMonitor:
        monitorOnTop(*top);
        break;
    case ChildKind::MaterialManager:
    case ChildKind::Report:
    case ChildKind::Optimization:
    case ChildKind::MachineManager:
    case ChildKind::RunSheet:
        if (auto* rules = dynamic_cast<MainMenuRules*>(top))
            rules->applyMainMenuRules(*this);
        break;
    case ChildKind::Design:
        break;
    }
}

void TMainForm::designOnTop(MdiChild& child)
{
    auto* design = dynamic_cast<DesignWindowInterface*>(&child);
    if (design == nullptr)
        return;
    setItemsVisible({PageSetup, PrintPreview, Print1, FileManager1, DEScsvF}, true);
    showMenu(Analysis_P, false);
    setItemsVisible({Export1, DES_Spectrum, MASU_Data, MASU_Data_CSV}, false);
    for (QAction* item : {CopyDesPlot_, CopyOptPlot_, CopyRSPlot_, Copy_TSD})
        item->setEnabled(false);

    // The count arrives as caption text. " 12 " gives 12, while an empty or non-numeric caption
    // clears isNumber and counts as no layers, which hides RIP and closes an open profile.
    bool isNumber = false;
    const int firstSideLayers = design->firstSideLayerCountCaption().trimmed().toInt(&isNumber);
    if (!isNumber || firstSideLayers < 1) {
        RIP->setVisible(false);
        if (mainGlobals().IndexProfileShown)
            closeIndexProfile();
    } else {
        RIP->setVisible(true);
    }

    // The summary and the design data exclude each other in the menus: with the summary shown,
    // Save Report As and the rich-text menus replace Save, Save As, Edit, Performance and
    // Optimization.
    const bool summaryShown = design->designSheetNumber(DesignWindowInterface::SummaryShownRow) != 0.0;
    setItemsVisible({Save, SaveAs}, !summaryShown);
    setMenusVisible({Edit_D, Performance, Optimization}, !summaryShown);
    SaveReportAs->setVisible(summaryShown);
    summaryShown ? MM1_Report_Items_Visible_True() : MM1_Report_Items_Visible_False();

    // Skips a number that has no button, and keeps a button without a command disabled even when
    // the rules ask for it to be enabled.
    const auto setToolButton = [design](int number, bool enabled) {
        if (QAction* button = design->designToolButton(number))
            button->setEnabled(enabled && design->designToolButtonHasCommand(number));
    };
    // Copies the state button 36 has at this point, before the lines below set it, so a change
    // made there reaches the PlotOver item at the next tick.
    const QAction* plotOverButton = design->designToolButton(36);
    PlotOver->setEnabled(plotOverButton != nullptr && plotOverButton->isEnabled());

    if (summaryShown) {
        design->DES_Tool_Buttons_Are_True();
        for (int number : {28, 30, 32, 34, 36, 38})
            setToolButton(number, false);
    } else {
        design->DES_Tool_Buttons_Are_False();
        for (int number : {28, 30, 32, 34, 38})
            setToolButton(number, true);
        // Button 36 is left out of the loop above because it also needs a plot-over count other
        // than zero.
        setToolButton(36, design->designSheetNumber(DesignWindowInterface::PlotOverCountRow) != 0.0);
    }

    // Copying follows the side that the page shows, and the data page counts as first side. Lock
    // and Unlock appear on the first-side page alone, since their handler writes first-side flags.
    // On any other page the two copy items keep their state.
    switch (design->activeDesignPage()) {
    case DesignWindowInterface::DesignPage::DesignData:
        setCommandEnabled(CopyDesFS_, true);
        CopyDesSS_->setEnabled(false);
        setItemsVisible({LockAll, UnlockAll}, false);
        break;
    case DesignWindowInterface::DesignPage::FirstSide:
        setItemsVisible({LockAll, UnlockAll}, true);
        setCommandEnabled(CopyDesFS_, true);
        CopyDesSS_->setEnabled(false);
        break;
    case DesignWindowInterface::DesignPage::SecondSide:
        setItemsVisible({LockAll, UnlockAll}, false);
        CopyDesFS_->setEnabled(false);
        setCommandEnabled(CopyDesSS_, true);
        break;
    case DesignWindowInterface::DesignPage::Other:
        setItemsVisible({LockAll, UnlockAll}, false);
        break;
    }
}

void TMainForm::plotOnTop(MdiChild& child)
{
    auto* plot = dynamic_cast<PlotWindowInterface*>(&child);
    setItemsVisible({Save, SaveAs, SaveReportAs, MASU_Data, MASU_Data_CSV}, false);
    MM1_Report_Items_Visible_False();
    setItemsVisible({Export1, PageSetup, PrintPreview, Print1, FileManager1}, true);
    showMenu(Edit_D, true);
    for (QAction* item : {CopyDesFS_, CopyDesSS_, CopyOptPlot_, CopyRSPlot_})
        item->setEnabled(false);
    // The check comes after the general rules, so a plot window without this interface still gets
    // the menus set above.
    if (plot == nullptr)
        return;
    // The plot window's rich-text tool buttons, its analysis, thickness-variation and sampling-rate
    // controls join these rules with those controls.
    if (plot->isShowingSummary()) {
        // A shown summary leaves no chart to analyse or copy, so the analysis menu, the spectrum
        // import and both copy commands go together.
        showMenu(Analysis_P, false);
        CopyDesPlot_->setEnabled(false);
        Copy_TSD->setEnabled(false);
        DES_Spectrum->setVisible(false);
    } else {
        showMenu(Analysis_P, true);
        DES_Spectrum->setVisible(true);
        setCommandEnabled(CopyDesPlot_, true);
        setCommandEnabled(Copy_TSD, true);
    }
    // The variation band, Reset, the mode buttons and the variation item's caption.
    if (auto* rules = dynamic_cast<MainMenuRules*>(&child))
        rules->applyMainMenuRules(*this);
}

void TMainForm::monitorOnTop(MdiChild& child)
{
    setItemsVisible(
        {PageSetup, PrintPreview, Print1, Save, SaveAs, SaveReportAs, Export1, FileManager1, OpenDES}, false);
    setMenusVisible({Edit_D, Analysis_P}, false);
    MM1_Report_Items_Visible_False();

    auto* monitor = dynamic_cast<DepositionMonitorInterface*>(&child);
    if (monitor == nullptr)
        return;
    MonitorState& g = m_monitorState;
    MonitorSnapshot snapshot;
    // The window fills in its part first; the fields assigned below then come from the main
    // window's MonitorState and replace anything the window put there.
    monitor->fillMenuSnapshot(snapshot);
    snapshot.ProcessRunning = g.ProcessRunning;
    snapshot.PredictionRunning = g.PredictionRunning;
    snapshot.CommMode = g.CommMode;
    snapshot.MonitorRunSheetOpening = g.MonitorRunSheetOpening;
    snapshot.StartLayerPending = g.Layer.StartLayerPending;
    snapshot.WaitingForOpcServer = g.WaitingForOpcServer;

    // The rules are evaluated once and the result is used twice, here for the main menus and
    // through applyMenuState for the window's own controls, so both follow the same snapshot.
    const MonitorMenuState state = evaluateMonitorMenus(snapshot, g.SimulationResetTicks);
    const MonitorPanels& p = state.panels;
    for (QMenu* menu : {File1, Tools1, Help1})
        menu->menuAction()->setEnabled(p.MainMenusEnabled);
    Run_Mode->setEnabled(p.Run_ModeEnabled);
    // The caption is optional; when the rules give none, the item keeps its present text.
    if (p.Run_ModeCaption)
        Run_Mode->setText(QString::fromStdString(*p.Run_ModeCaption));
    Xtal_Auto_Manual->setEnabled(p.Xtal_Auto_ManualEnabled);
    Open_DLF->setVisible(p.Open_DLFVisible);
    setItemsVisible({OpenOMEAF, SaveOMEAF}, p.OMErrorAnalysisMenusVisible);

    monitor->applyMenuState(state);
}

void TMainForm::ShowAllItemClick()
{
    // Each show brings the child at position i to the top, so the list is read afresh each time.
    for (int i = 0; i < m_registry->childCount(); ++i) {
        MdiChild* child = m_registry->MDIChildren(i);
        // A child without a subwindow frame has nothing to show and is passed over.
        if (child == nullptr || child->subWindow() == nullptr)
            continue;
        QMdiSubWindow* frame = child->subWindow();
        frame->show();
        m_mdiArea->setActiveSubWindow(frame);
        // Restores a minimised frame only, so a maximised one keeps its state.
        if (QMdiSubWindow* active = m_mdiArea->activeSubWindow(); active != nullptr && active->isMinimized())
            active->showNormal();
    }
    update();
}

/*
 * Connects the form's menu actions to the deposition monitor window and tells the registry how to
 * set up the host such a window runs on. A triggered action goes to the command table's dispatch,
 * and the handler stored there casts the child window it receives before acting on it. The
 * handlers hold the form, the table and the registry by reference, so these must outlive the
 * actions.
 */
#include "app/MonitorCommands.h"

#include "app/ChildCommandTable.h"
#include "app/MainGlobals.h"
#include "app/TMainForm.h"
#include "monitor/model/Clock.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/process/TFrmOpenLOG.h"
#include "monitor/runtime/MonitorRuntime.h"
#include "plant/TFrmLayer.h"
#include "ui/ChildRegistry.h"

#include <memory>

namespace {

// The stored handler casts the child to the monitor interface, so a null child or one without that
// interface is passed over silently. The command is copied into the handler and may therefore be a
// temporary lambda.
template <typename Command> void addMonitorCommand(ChildCommandTable& table, QAction* item, Command command)
{
    table.add(item, ChildKind::DepositionMonitor, [command](MdiChild* child) {
        if (auto* monitor = dynamic_cast<DepositionMonitorInterface*>(child))
            command(*monitor);
    });
    // The item is also the context object, so the connection ends when the item is destroyed.
    QObject::connect(item, &QAction::triggered, item, [&table, item] { table.dispatch(item); });
}

} // namespace

void registerMonitorCommands(TMainForm& form, ChildCommandTable& table)
{
    // The monitor's clock runs for the whole program; each monitor window schedules on it.
    static const WallClock clock;
    ChildRegistry& registry = form.registry();
    // The host is built inside the lambda, so each call picks up the window size and pending
    // caption of that moment, not those at registration.
    registerDepositionMonitor(registry, [&form, &registry] {
        const MainGlobals& g = mainGlobals();
        MonitorWindowHost host;
        host.state = &form.monitorState();
        // A pointer is handed out here, which is why the clock is static: an ordinary local would
        // be gone once registration returned.
        host.clock = &clock;
        host.menus = &form;
        host.windowSize = QSize(g.DepMoWindowWidth, g.DepMoWindowHeight);
        host.notesFileName = registry.PendingChildCaption;
        host.layerInformation = []() -> LayerInformationWindow* { return &FrmLayer(); };
        host.openRuntime = [&form](const Clock& c, const MonitorLinkSetup& link) -> MonitorRuntime& {
            return form.openMonitorRuntime(c, link);
        };
        return host;
    });

    addMonitorCommand(table, form.Connection, [](DepositionMonitorInterface& m) { m.ConnectionClick(); });
    addMonitorCommand(table, form.Xtal_Auto_Manual,
                      [](DepositionMonitorInterface& m) { m.Xtal_Auto_ManualClick(); });
    addMonitorCommand(table, form.Run_Mode, [](DepositionMonitorInterface& m) { m.Run_ModeClick(); });
    // An item's position in this list is the number passed to lockCommandClick, so the third item
    // calls it with 2. Reordering the list changes which lock each item works.
    const auto items = form.lockItems();
    for (int i = 0; i < int(items.size()); ++i)
        addMonitorCommand(table, items[std::size_t(i)],
                          [i](DepositionMonitorInterface& m) { m.lockCommandClick(i); });
    table.addRow(form.RS232_Main);

    // The production log browser, whatever window is on top; it hands a run to the monitor when
    // the monitor is on top.
    table.addCommand(form.Open_DLF, [&form, &registry](MdiChild*) {
        const MainGlobals& g = mainGlobals();
        LogBrowserHost host;
        host.state = &form.monitorState();
        // This gives null when another kind of window is on top, whereas openMonitor below asks
        // the registry for a monitor by kind.
        host.topMonitor = [&registry] { return dynamic_cast<TFrmDEPMO*>(registry.topChild()); };
        host.openMonitor = [&registry] {
            return dynamic_cast<TFrmDEPMO*>(registry.findKind(ChildKind::DepositionMonitor));
        };
        host.oddRowColor = g.GridOddRowColor;
        host.evenRowColor = g.GridEvenRowColor;
        host.accentColor = g.GridAccentColor;
        showLogBrowser(std::move(host), &form);
    });
    form.Open_DLF->setEnabled(true);
    // Open Run Sheet acts on the monitor on top; Close Run Sheet restores the menu items in any
    // case, and neither closes nor forgets a run in progress.
    table.add(form.OpenRunSheetFile, ChildKind::DepositionMonitor, [](MdiChild* child) {
        if (auto* monitor = dynamic_cast<TFrmDEPMO*>(child))
            monitor->OpenRunSheetFileClick();
    });
    QAction* open = form.OpenRunSheetFile;
    QObject::connect(open, &QAction::triggered, open, [&table, open] { table.dispatch(open); });
    QAction* close = form.CloseRunSheetFile;
    // Added without a window kind, since the handler also has work to do when the child is not a
    // monitor.
    table.addCommand(close, [&form](MdiChild* child) {
        if (auto* monitor = dynamic_cast<TFrmDEPMO*>(child)) {
            monitor->CloseRunSheetFileClick();
            return;
        }
        // With no monitor on top, a running process leaves both items as they are; otherwise Close
        // is hidden and Open shown again.
        if (form.monitorState().ProcessRunning)
            return;
        form.CloseRunSheetFile->setVisible(false);
        form.OpenRunSheetFile->setVisible(true);
    });
    QObject::connect(close, &QAction::triggered, close, [&table, close] { table.dispatch(close); });
    // The error analysis file acts on the monitor on top only.
    for (QAction* item : {form.OpenOMEAF, form.SaveOMEAF}) {
        const bool open = item == form.OpenOMEAF;
        table.add(item, ChildKind::DepositionMonitor, [open](MdiChild* child) {
            if (auto* monitor = dynamic_cast<TFrmDEPMO*>(child))
                open ? monitor->OpenOMEAFClick() : monitor->SaveOMEAFClick();
        });
        QObject::connect(item, &QAction::triggered, item, [&table, item] { table.dispatch(item); });
    }
}

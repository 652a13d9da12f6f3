/*
 * Registers the settings commands and shows the one long-lived Setup window. Registration creates
 * that window as a child of the main form, and the click handler finds it again by type, so
 * registration has to come first.
 */
#include "app/SettingsCommands.h"

#include "app/ChildCommandTable.h"
#include "app/TFrmDefMac.h"
#include "app/TFrmMRO.h"
#include "app/TFrmSetup.h"
#include "app/TMainForm.h"
#include "ui/ChildRegistry.h"
#include "ui/ModalDialog.h"

void SetupClick(TMainForm& form)
{
    auto* setup = form.findChild<TFrmSetup*>();
    if (setup == nullptr)
        return;
    const MdiChild* top = form.registry().topChild();
    // With no child window open this is true as well, since only a deposition monitor on top makes
    // it false.
    setup->SetupPagesShown = top == nullptr || top->kind() != ChildKind::DepositionMonitor;
    runModalCentred(*setup);
}

void registerSettingsCommands(TMainForm& form, ChildCommandTable& table)
{
    new TFrmSetup(form.monitorState(), &form); // kept for the whole run, reloaded at every showing
    table.addCommand(form.Setup, [&form](MdiChild*) { SetupClick(form); });
    table.addCommand(form.DefaultDES, [&form](MdiChild*) { DefaultDESClick(&form); });
    table.addCommand(form.DefaultMAC, [&form](MdiChild*) { DefaultMACClick(&form); });
    table.addCommand(form.MRO_Files, [&form](MdiChild*) { MRO_FilesClick(form.recentFiles(), &form); });
}

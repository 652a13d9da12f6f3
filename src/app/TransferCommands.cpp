/*
 * Binds two menu items to handlers that find their dialog among the main window's direct children
 * at each call, so no dialog pointer is stored here.
 */
#include "app/TransferCommands.h"

#include "app/ChildCommandTable.h"
#include "app/TFrmDownload.h"
#include "app/TFrmUpload.h"
#include "app/TMainForm.h"
#include "ui/ChildRegistry.h"

namespace {

template <typename Dialog> Dialog& keptDialog(TMainForm& form)
{
    auto* dialog = form.findChild<Dialog*>(QString(), Qt::FindDirectChildrenOnly);
    return dialog != nullptr ? *dialog : *new Dialog(&form);
}

} // namespace

void registerTransferCommands(TMainForm& form, ChildCommandTable& table)
{
    table.addCommand(form.Upload, [&form](MdiChild*) { keptDialog<TFrmUpload>(form).showFromMenu(); });
    table.addCommand(form.Download, [&form](MdiChild*) {
        TFrmDownload& dialog = keptDialog<TFrmDownload>(form);
        // Set before showing, so the dialog can already ask; each call looks up the topmost child
        // afresh and gives false when there is none.
        dialog.monitorOnTop = [&form] {
            const MdiChild* top = form.registry().topChild();
            return top != nullptr && top->kind() == ChildKind::DepositionMonitor;
        };
        dialog.showFromMenu();
    });
}

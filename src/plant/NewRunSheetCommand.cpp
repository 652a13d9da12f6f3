/*
 * Carries out the new-run-sheet command: asks for design and machine, builds the model, shows it
 * in a child window and returns it. A build that fails reports its message and either asks again
 * or gives up. After a success the windows are tiled so that the new run sheet stays in view.
 */
#include "plant/NewRunSheetCommand.h"

#include "common/DataFolders.h"
#include "plant/model/RunSheetBuilder.h"
#include "plant/TFrmRS_Dlg.h"
#include "ui/ChildRegistry.h"
#include "ui/MdiChild.h"
#include "ui/MdiFrames.h"
#include "ui/MessageHelper.h"

#include <QMdiArea>
#include <QMdiSubWindow>

std::optional<RunSheetModel> RunSheet_NewClick(ChildRegistry& registry, QWidget* parent,
                                               const std::function<void(TFrmRS_Dlg&)>& showDialog)
{
    TFrmRS_Dlg& dialog = TFrmRS_Dlg::instance();
    // Repeats only when the build asks for the dialog again; every other path returns.
    for (;;) {
        // A given showDialog takes the place of the modal exec and has to leave its choices in the
        // dialog's fields, which are read next.
        if (showDialog)
            showDialog(dialog);
        else
            dialog.exec();
        if (dialog.NewRunSheetCancelled)
            return std::nullopt;
        registry.NewRunSheetFlag = 1;
        // Only one run sheet may be open: refused before any file is read.
        if (registry.refuseSecondRunSheet({}))
            return std::nullopt;

        const DataFolders& folders = dataFolders();
        FolderMaterials materials(folders);
        NewRunSheetResult result =
            buildNewRunSheet(dialog.NewRunSheetDesign.toStdString(), dialog.NewRunSheetMachine.toStdString(),
                             folders, materials);
        if (result.outcome != NewRunSheetOutcome::Built) {
            showRunSheetMessage(result.kind, result.message, parent);
            if (result.outcome == NewRunSheetOutcome::DialogAgain)
                continue;
            return std::nullopt;
        }

        // Without a registered window factory the model is still built and returned, just not
        // shown.
        if (registry.hasFactory(ChildKind::RunSheet)) {
            MdiChild* window = registry.CreateMDI_RunSheet(dialog.NewRunSheetDesign);
            // The window gets the model before it is moved out to the caller below.
            if (auto* receiver = dynamic_cast<RunSheetModelReceiver*>(window))
                receiver->showBuiltRunSheet(result.model);
            if (window != nullptr)
                tileWithRunSheetInView(registry, *window);
        }
        // A member of a local object is not moved implicitly on return, hence the explicit move.
        return std::move(result.model);
    }
}

void tileWithRunSheetInView(ChildRegistry& registry, MdiChild& runSheet)
{
    QMdiArea* area = registry.mdiArea();
    if (area == nullptr)
        return;
    // The monitor shows maximized (the run sheet may have taken that state over on opening) and
    // cannot be made small: the tile leaves no room beside it, and the run sheet's tile would lie
    // past the visible area.
    bool afterAMaximizedWindow = false;
    // Read before tiling, which can change the windows' states.
    for (const QMdiSubWindow* other : area->subWindowList())
        afterAMaximizedWindow |= other->isMaximized();
    tileFrames(*area);
    QMdiSubWindow* frame = runSheet.subWindow();
    // Without a maximized window the tile's own place is kept.
    if (frame != nullptr && afterAMaximizedWindow)
        fitFrameInArea(*area, *frame);
}

void showRunSheetMessage(RunSheetMessageKind kind, const std::string& message, QWidget* parent)
{
    const QString text = QString::fromStdString(message);
    switch (kind) {
    case RunSheetMessageKind::Information:
        showInformation(text, parent);
        break;
    case RunSheetMessageKind::Warning:
        showWarning(text, parent);
        break;
    case RunSheetMessageKind::Error:
        showError(text, parent);
        break;
    }
}

/*
 * Connects design windows to the rest of the program. Registration stores lambdas that hold the
 * registry by reference, so the registry must outlive their use. The picker command creates no
 * design window itself: it turns the chosen name into a path and leaves the opening to the
 * dispatcher.
 */
#include "app/DesignCommands.h"

#include "app/OpenDispatch.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "design/TFrmDES.h"
#include "design/TFrmOpenDES.h"
#include "ui/ChildRegistry.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

#include <QLineEdit>

void registerDesignWindows(ChildRegistry& registry, OpenDispatch& dispatch)
{
    // The caption is read when the factory runs, so it must be set before a window is requested.
    registry.setFactory(ChildKind::Design, [&registry] { return new TFrmDES(registry.PendingChildCaption); });
    dispatch.registerReader(DocumentKind::Design, [&registry](const QString& path) {
        const auto createWindow = [&registry](const QString& name) {
            return dynamic_cast<TFrmDES*>(registry.CreateMDI_Design(name));
        };
        return Open_Stratavue_Design(path.toStdString(), createWindow) != nullptr;
    });
}

void OpenDESClick(OpenDispatch& dispatch, QWidget* parent)
{
    QString machine;
    try {
        // Settings are read on every click; if that fails, the error is shown and no picker opens.
        const SettingsFile settings = readSettingsFile(settingsFilePath());
        machine = QString::fromStdString(settings.text(SettingsSlot::DesignDefaultMachine));
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), parent);
        return;
    }
    TFrmOpenDES picker(machine, parent);
    picker.setWindowTitle(QStringLiteral("Open Design... Please Wait..."));
    picker.MainPanel->hide(); // shown again once the lists are filled
    runModalCentred(picker);
    const QString name = picker.JvEdit1->text();
    if (!picker.OpenDesignResult || name.isEmpty())
        return;
    // Folder data/ and name AR1 give data/AR1.svu; no separator is added here, so the folder must
    // end with one.
    dispatch.openChosenFile(QString::fromStdString(dataFolders().AppFilesFolder) + name + ".svu");
}

/*
 * Connects a menu action to a handler that edits the serial port of the deposition monitor window.
 * The handler resolves the child window to its port, has an open connection closed with the user's
 * consent, and only then runs the modal settings dialog on that same port object.
 */
#include "app/SerialPortCommand.h"

#include "app/ChildCommandTable.h"
#include "app/TMainForm.h"
#include "common/SettingsFile.h"
#include "monitor/config/TFrmRS232.h"
#include "monitor/model/link/SerialPort.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

void registerSerialPortCommand(TMainForm& form, ChildCommandTable& table)
{
    table.add(form.RS232_Main, ChildKind::DepositionMonitor,
              [&form](MdiChild* child) { RS232_MainClick(form, child); });
}

void RS232_MainClick(TMainForm& form, MdiChild* child)
{
    // The cast gives null for a null child or one without this interface, and the command then
    // ends without a message.
    auto* monitor = dynamic_cast<DepositionMonitorInterface*>(child);
    SerialPort* port = monitor != nullptr ? monitor->serialPort() : nullptr;
    if (port == nullptr)
        return;
    if (port->isOpen()) {
        const MessageAnswer answer = showCaptionedMessage(
            QStringLiteral("Confirm"),
            QStringLiteral("Could not change settings while a connection is active.\r\nClose the connection "
                           "and continue ?"),
            MessageIcon::Question, MessageButtons::OkCancel, MessageAnswer::Ok, &form);
        if (answer != MessageAnswer::Ok)
            return;
        port->close();
    }
    TFrmRS232 dialog(&form, *port, settingsFilePath());
    runModal(dialog);
}

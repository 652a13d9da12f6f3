/*
 * Drives the serial port configuration command through a real main window, with a fake port in
 * place of hardware. The fixture opens a stub monitor as the top child, then clicks Tools and the
 * menu item as a user would. Message boxes and modal dialogs do not wait for a person: answers are
 * queued in the responder and a ModalRunnerScope lambda plays the dialog, so both have to be in
 * place before the click. The tests then compare the port's state, the recorded messages and the
 * saved settings file.
 */
#include "app/TMainForm.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/config/TFrmRS232.h"
#include "ui/ChildRegistry.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

#include "support/FakeSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/QuietMenuInterfaces.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Exposes its FakeSerialPort through serialPort(), so what the command does to the port can be
// read back from the port member.
class SerialMonitor : public MdiChild, public QuietMonitor
{
public:
    SerialMonitor() : MdiChild(ChildKind::DepositionMonitor) {}
    SerialPort* serialPort() override { return &port; }

    FakeSerialPort port;
};

class SerialPortCommandTest : public testing::Test
{
protected:
    // form is built from environment(), which reads folder.root(), so folder has to stay declared
    // before form.
    SerialPortCommandTest() : form(environment())
    {
        form.Timer1->setEnabled(false);
        form.show();
        // The factory must be registered before openDepositionMonitor(), otherwise the cast on the
        // next line would not find a SerialMonitor.
        form.registry().setFactory(ChildKind::DepositionMonitor, [] { return new SerialMonitor; });
        monitor = dynamic_cast<SerialMonitor*>(form.registry().openDepositionMonitor());
        form.registry().DepMoCount = 1;
        monitor->port.current.portName = "/dev/ttyS0";
        monitor->port.current.baudRate = 9600;
        form.Timer1Timer(); // the menu state of a monitor on top
    }
    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // Tools > VCX-20 Serial Port Configuration, clicked where the menus draw them.
    void clickSerialPortConfiguration()
    {
        QMenuBar* bar = form.menuBar();
        // The click goes to the centre of the rectangle the menu bar reports for Tools, so the
        // window has to be shown first, which the constructor does.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form.Tools1->menuAction()).center());
        ASSERT_TRUE(form.Tools1->isVisible());
        ASSERT_TRUE(form.RS232_Main->isVisible());
        ASSERT_TRUE(form.RS232_Main->isEnabled());
        QTest::mouseClick(form.Tools1, Qt::LeftButton, {},
                          form.Tools1->actionGeometry(form.RS232_Main).center());
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
    SerialMonitor* monitor = nullptr;
};

TEST_F(SerialPortCommandTest, AnOpenPortIsClosedAfterConfirmationAndTheDialogSavesTheSettings)
{
    EXPECT_EQ(form.RS232_Main->text(), "VCX-20 Serial Port Configuration");
    monitor->port.open();
    QString firstPage;
    ModalRunnerScope runner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TFrmRS232&>(d);
        dialog.show();
        firstPage = dialog.PageControl1->tabText(dialog.PageControl1->currentIndex());
        QLineEdit* port = dialog.PortComboBox->lineEdit();
        QTest::mouseClick(port, Qt::LeftButton);
        // Control+A selects the old port name, so the typed text replaces it instead of being
        // added to it.
        QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(port, "/dev/ttyUSB1");
        QTest::mouseClick(dialog.OkButtons[0], Qt::LeftButton);
        return dialog.result();
    });
    messages.queueAnswer(MessageAnswer::Ok);
    clickSerialPortConfiguration();

    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Confirm");
    EXPECT_EQ(
        messages.messages()[0].text,
        "Could not change settings while a connection is active.\r\nClose the connection and continue ?");
    EXPECT_EQ(messages.messages()[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(firstPage, "Base Settings");
    EXPECT_FALSE(monitor->port.isOpen());
    EXPECT_EQ(monitor->port.current.portName, "/dev/ttyUSB1");
    EXPECT_EQ(readSettingsFile(settingsFilePath()).text(SettingsSlot::SerialPortName), "/dev/ttyUSB1");
}

TEST_F(SerialPortCommandTest, CancelledConfirmationLeavesThePortOpenAndShowsNoDialog)
{
    monitor->port.open();
    int dialogs = 0;
    // The comma expression counts the call and returns 0, which is QDialog::Rejected. The dialog
    // is therefore dismissed at once and changes no setting.
    ModalRunnerScope runner([&](QDialog&) { return ++dialogs, 0; });
    messages.queueAnswer(MessageAnswer::Cancel);
    clickSerialPortConfiguration();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(monitor->port.isOpen());

    // A closed port goes straight to the dialog.
    monitor->port.close();
    messages.clear();
    clickSerialPortConfiguration();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(messages.messages().empty());
}

} // namespace

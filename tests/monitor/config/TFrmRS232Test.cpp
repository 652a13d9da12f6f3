/*
 * Checks the serial port dialog from three sides: what its fields show, what reaches the port, and
 * which bytes of the settings file change. Most tests use a fake port and a settings file filled
 * with recognizable values, so that a refused or cancelled dialog can be shown to leave both
 * untouched. OK validates first, then applies the settings to the port and stores them in the
 * file. The last test uses the real port class, first on a missing device and then on a
 * pseudo-terminal pair.
 */
#include "monitor/config/TFrmRS232.h"

#include "common/FileIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/runtime/QtSerialPort.h"
#include "ui/MessageHelper.h"

#include "support/FakeSerialPort.h"
#include "support/PtyPair.h"
#include "support/TempFolder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Reads the raw bytes, without the settings class, so that a comparison catches a change in any
// field. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A settings file whose every record carries something, so a stray write shows.
struct SettingsFixture
{
    // The folder comes first because path is built from it.
    TempFolder folder{"rs232"};
    std::filesystem::path path = folder.path() / "Stvuinf.svx";
    std::vector<std::uint8_t> original;

    SettingsFixture()
    {
        SettingsFile file(std::vector<std::uint8_t>(SettingsFile::kMinRecords * SettingsFile::kRecordSize));
        // Each slot gets its own text, number and flag; slot 5, for example, holds "slot 5", 15
        // and true.
        for (std::size_t slot = 0; slot < file.recordCount(); ++slot) {
            file.setText(slot, "slot " + std::to_string(slot));
            file.setInteger(slot, static_cast<std::int32_t>(slot) * 3);
            file.setFlag(slot, slot % 2 == 1);
        }
        // Set after the loop, which would otherwise overwrite them. They match the port and baud
        // rate the Dialog fixture gives its fake port.
        file.setText(SettingsSlot::SerialPortName, "/dev/ttyS0");
        file.setText(SettingsSlot::SerialBaudRate, "9600");
        writeSettingsFile(path, file);
        // Taken from the disk after writing, so later comparisons are between two files as stored.
        original = fileBytes(path);
    }
};

// An open dialog over a fake port and its own settings file. The form is declared last, so it is
// destroyed before the port it was given.
struct Dialog
{
    FakeSerialPort port;
    SettingsFixture settings;
    std::unique_ptr<TFrmRS232> form;

    Dialog()
    {
        // Set before the form is built, because the form fills its fields from the port's current
        // settings.
        port.current.portName = "/dev/ttyS0";
        port.current.baudRate = 9600;
        form = std::make_unique<TFrmRS232>(nullptr, port, settings.path);
        form->show();
    }
    // Clicks the tab as a user would. A failed check ends this helper, not the test that called
    // it.
    void showPage(int index)
    {
        QTabBar* bar = form->PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(form->PageControl1->currentIndex(), index);
    }
    // Empties the field with its own Delete key press, since typing an empty text sends no keys
    // and would leave the old text in place.
    static void type(QComboBox* box, const QString& text)
    {
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(box->lineEdit(), text);
    }
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

TEST(TFrmRS232, OpensOnBaseSettingsFilledFromThePort)
{
    // The values differ from the usual defaults, so a field the dialog failed to fill would show.
    // The settings path names a file that does not exist, which must not prevent opening.
    FakeSerialPort port;
    port.current.portName = "/dev/ttyUSB3";
    port.current.baudRate = 19200;
    port.current.parity = SerialParity::Mark;
    port.current.stopBits = SerialStopBits::Two;
    port.current.hardwareFlow = SerialHardwareFlow::RtsOn;
    port.current.dtrOnOpen = false;
    TempFolder folder("rs232");
    TFrmRS232 form(nullptr, port, folder.path() / "none.svx");
    EXPECT_EQ(form.windowTitle(), "VCX-20 Serial Port Configuration");
    EXPECT_EQ(form.PageControl1->count(), 4);
    EXPECT_EQ(form.PageControl1->tabText(form.PageControl1->currentIndex()), "Base Settings");
    EXPECT_EQ(form.PortComboBox->currentText(), "/dev/ttyUSB3");
    EXPECT_TRUE(form.PortComboBox->isEditable());
    EXPECT_EQ(form.BaudRateComboBox->currentText(), "19200");
    EXPECT_EQ(form.DataBitsComboBox->currentText(), "8");
    EXPECT_EQ(form.ParityComboBox->currentText(), "Mark");
    EXPECT_EQ(form.StopBitsComboBox->currentText(), "2");
    EXPECT_EQ(form.HwFlowComboBox->currentText(), "None but RTS on");
    EXPECT_EQ(form.SwFlowComboBox->currentText(), "None");
    EXPECT_EQ(form.DTRControlComboBox->currentText(), "Keep off");
    EXPECT_EQ(form.DevCheckComboBox->currentText(), "Yes");
    EXPECT_EQ(form.BaudRateComboBox->count(), 18);
}

TEST(TFrmRS232, RefusesAnEmptyPortAndBaudRatesOutOfRange)
{
    struct Case
    {
        QString port, baud, message;
    };
    // A name of blanks counts as empty. The numbers lie on both sides of the accepted range, 110
    // to 921600: 100 is too low and 921601 is one too high. Text that is no number and an empty
    // field get the same message.
    const Case cases[] = {
        {"   ", "9600", "Please, enter a valid port name."},
        {"/dev/ttyS1", "100", "Please, enter a valid baud rate."},
        {"/dev/ttyS1", "abc", "Please, enter a valid baud rate."},
        {"/dev/ttyS1", "921601", "Please, enter a valid baud rate."},
        {"/dev/ttyS1", "", "Please, enter a valid baud rate."},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so that a rejected entry cannot affect the next one.
        Dialog d;
        RecordingMessageResponder messages;
        Dialog::type(d.form->PortComboBox, c.port);
        Dialog::type(d.form->BaudRateComboBox, c.baud);
        Dialog::click(d.form->OkButtons[0]);
        ASSERT_EQ(messages.messages().size(), 1u) << c.baud.toStdString();
        EXPECT_EQ(messages.messages()[0].text, c.message);
        EXPECT_EQ(messages.messages()[0].caption, "Error");
        EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
        EXPECT_TRUE(d.form->isVisible()) << "the dialog stays open";
        // A refusal must come before anything is applied: neither the port nor the file has
        // changed.
        EXPECT_EQ(d.port.current.portName, "/dev/ttyS0");
        EXPECT_EQ(fileBytes(d.settings.path), d.settings.original);
    }
    // Both ends of the range are accepted themselves.
    for (const QString baud : {"110", "921600"}) {
        Dialog d;
        RecordingMessageResponder messages;
        Dialog::type(d.form->BaudRateComboBox, baud);
        Dialog::click(d.form->OkButtons[0]);
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(d.form->result(), QDialog::Accepted);
        EXPECT_EQ(d.port.current.baudRate, baud.toInt());
    }
}

TEST(TFrmRS232, OkAppliesThePortTrimmedAndStoresWhatWasTypedInItsSlotsOnly)
{
    Dialog d;
    RecordingMessageResponder messages;
    // The blanks are typed on purpose: the port gets the trimmed name, while the file keeps the
    // text as typed.
    Dialog::type(d.form->PortComboBox, "  /dev/pts/7 ");
    Dialog::type(d.form->BaudRateComboBox, "19200");
    // The keys move the choice by one entry from what the port's settings selected: Up goes from 8
    // data bits to 7, Down goes from no parity to Odd.
    QTest::keyClick(d.form->DataBitsComboBox, Qt::Key_Up);   // 7
    QTest::keyClick(d.form->ParityComboBox, Qt::Key_Down);   // Odd
    QTest::keyClick(d.form->StopBitsComboBox, Qt::Key_Down); // 1.5
    d.showPage(1);
    QTest::keyClick(d.form->HwFlowComboBox, Qt::Key_Up);       // None but RTS on
    QTest::keyClick(d.form->SwFlowComboBox, Qt::Key_Down);     // XON/XOFF
    QTest::keyClick(d.form->DTRControlComboBox, Qt::Key_Down); // Keep off
    d.showPage(2);
    QTest::keyClick(d.form->DevCheckComboBox, Qt::Key_Down); // No
    // Goes back a page before confirming, so the choices made on the page left behind must be
    // stored as well.
    d.showPage(1);
    Dialog::click(d.form->OkButtons[1]);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(d.form->result(), QDialog::Accepted);
    EXPECT_FALSE(d.form->isVisible());

    const SerialSettings& s = d.port.current;
    EXPECT_EQ(s.portName, "/dev/pts/7");
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.dataBits, SerialDataBits::Seven);
    EXPECT_EQ(s.parity, SerialParity::Odd);
    EXPECT_EQ(s.stopBits, SerialStopBits::OneAndHalf);
    EXPECT_EQ(s.hardwareFlow, SerialHardwareFlow::RtsOn);
    EXPECT_EQ(s.softwareFlow, SerialSoftwareFlow::XonXoff);
    EXPECT_FALSE(s.dtrOnOpen);
    EXPECT_FALSE(s.checkLineStatus);

    const SettingsFile written = readSettingsFile(d.settings.path);
    EXPECT_EQ(written.text(SettingsSlot::SerialPortName), "  /dev/pts/7 ");
    EXPECT_EQ(written.text(SettingsSlot::SerialBaudRate), "19200");
    // The file stores positions in the lists, not values: 7 data bits is entry 2, and the other
    // six choices are each entry 1. They lie in consecutive slots starting at the data bits slot.
    const std::int32_t indexes[] = {2, 1, 1, 1, 1, 1, 1};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(written.integer(SettingsSlot::SerialDataBits + i), indexes[i]) << "slot " << 83 + i;

    // Byte by byte: only those fields differ from the file before.
    SettingsFile expected(d.settings.original);
    // Applies the same store to the original bytes. A write to another slot or a lost record would
    // make the two differ.
    storeSerialSettings(expected, "  /dev/pts/7 ", "19200", s);
    EXPECT_EQ(fileBytes(d.settings.path), expected.bytes());
    // The file holds the port name with its blanks, so this equals the applied settings only if
    // reading trims the name again.
    SerialSettings readBack = serialSettingsFromFile(written, s);
    readBack.openCountsAsLineSignals = s.openCountsAsLineSignals; // not the dialog's setting
    EXPECT_EQ(readBack, s) << "the monitor's next start reads the same settings";
}

TEST(TFrmRS232, CancelChangesNothing)
{
    // Pages 0 to 2 each have their own Cancel button. The edits are made on the first page before
    // switching, so the button must discard changes from other pages too.
    for (int page = 0; page < 3; ++page) {
        Dialog d;
        const SerialSettings before = d.port.current;
        Dialog::type(d.form->PortComboBox, "/dev/ttyS5");
        QTest::keyClick(d.form->ParityComboBox, Qt::Key_Down);
        d.showPage(page);
        Dialog::click(d.form->CancelButtons[page]);
        EXPECT_EQ(d.form->result(), QDialog::Rejected);
        EXPECT_EQ(d.port.current, before);
        EXPECT_EQ(fileBytes(d.settings.path), d.settings.original);
    }
}

TEST(TFrmRS232, PortTestReopensThePortAndShowsTheOutcome)
{
    // The real port class, since the outcome of opening a device is what is tested here.
    QtSerialPort port;
    SerialSettings s;
    s.portName = "/dev/stratavue-no-such-port";
    s.baudRate = 9600;
    port.setSettings(s);
    TempFolder folder("rs232");
    {
        // The inner block ends the first form before the port gets new settings and a second form.
        TFrmRS232 form(nullptr, port, folder.path() / "none.svx");
        form.show();
        QTabBar* bar = form.PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        QTest::mouseClick(form.TestButton, Qt::LeftButton);
        // The open fails, yet the panels below still show the settings used: baud rate, data bits,
        // parity letter and stop bits.
        EXPECT_EQ(form.StatusPanel->text(), "Not connected");
        EXPECT_EQ(form.FrameSettingsPanel->text(), "9600,8,N,1");
        EXPECT_EQ(form.FlowSettingsPanel->text(), "Hw:RTS/CTS - Sw:None");
    }

    // Comes after the missing-device half, which needs no pseudo-terminal and so runs on every
    // machine.
    if (!hasSocat())
        GTEST_SKIP() << "socat is not installed (scripts/setup installs it); the test needs a pty pair";
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    s.portName = pty.second().toStdString();
    s.baudRate = 19200;
    s.parity = SerialParity::Even;
    s.stopBits = SerialStopBits::Two;
    s.hardwareFlow = SerialHardwareFlow::RtsOn;
    s.softwareFlow = SerialSoftwareFlow::XonXoff;
    // Set before the form is built, so that the form starts from these settings.
    port.setSettings(s);
    TFrmRS232 form(nullptr, port, folder.path() / "none.svx");
    form.show();
    // Choices not confirmed with OK are not used by the test.
    QTest::keyClick(form.ParityComboBox, Qt::Key_Down);
    QTabBar* bar = form.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    QTest::mouseClick(form.TestButton, Qt::LeftButton);
    EXPECT_EQ(form.StatusPanel->text(), "Connected to \"" + pty.second() + "\"");
    // The letter is still E for Even although the parity box was moved on: the test reopens the
    // port with its own settings, not with the form's choices.
    EXPECT_EQ(form.FrameSettingsPanel->text(), "19200,8,E,2");
    EXPECT_EQ(form.FlowSettingsPanel->text(), "Hw:RTS on - Sw:XON/XOFF");
    EXPECT_TRUE(port.isOpen());
}

} // namespace

/*
 * Dialog that edits the settings of a serial port and tries the port out. The boxes are filled
 * from the port when the dialog is built, and nothing goes back until OK, which checks the two
 * typed fields, hands the settings to the port, writes them to the settings file and closes the
 * dialog. Cancel closes it without touching either. The test page works on the port itself, so it
 * uses the settings the port already has and not choices still waiting for OK.
 */
#include "monitor/config/TFrmRS232.h"

#include "common/Errors.h"
#include "common/SettingsFile.h"
#include "ui/MessageHelper.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A box that is not editable can yield just one of its listed entries, so its index can be cast
// straight to an enum. The editable ones are read as text and have to be checked.
QComboBox* choiceBox(QWidget* parent, const QStringList& choices, bool editable = false)
{
    auto* box = new QComboBox(parent);
    box->addItems(choices);
    box->setEditable(editable);
    return box;
}

// Sunken, centred label used as a read-out; it stays empty until the test writes to it.
QLabel* panel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(24);
    return label;
}

// Lists the ports present at the time of the call, by system location, which on Unix is the device
// path. The dialog calls it once while it is built, so a port plugged in later is missing from the
// list but can still be typed.
QStringList systemPorts()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace

// Creates the boxes first, since settingsPage places them and fillFromPort writes to them. The
// port is held by reference and has to outlive the dialog.
TFrmRS232::TFrmRS232(QWidget* owner, SerialPort& port, std::filesystem::path settingsPath)
    : QDialog(owner), m_port(port), m_settingsPath(std::move(settingsPath))
{
    setWindowTitle(QStringLiteral("VCX-20 Serial Port Configuration"));

    PortComboBox = choiceBox(this, systemPorts(), true);
    BaudRateComboBox =
        choiceBox(this,
                  {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
                   "57600", "115200", "128000", "230400", "256000", "460800", "921600"},
                  true);
    // In this box and the ones for parity, stop bits and flow control, the position of an entry is
    // the numeric value of its enum. The entries must keep the order of the enumerators: "8" is
    // index 3 and is stored as SerialDataBits value 3. Inserting or sorting entries would change
    // what is stored.
    DataBitsComboBox = choiceBox(this, {"5", "6", "7", "8"});
    ParityComboBox = choiceBox(this, {"None", "Odd", "Even", "Mark", "Space"});
    StopBitsComboBox = choiceBox(this, {"1", "1.5", "2"});
    HwFlowComboBox = choiceBox(this, {"None", "None but RTS on", "RTS/CTS"});
    SwFlowComboBox = choiceBox(this, {"None", "XON/XOFF"});
    DTRControlComboBox = choiceBox(this, {"Standard", "Keep off"});
    DevCheckComboBox = choiceBox(this, {"Yes", "No"});

    PageControl1 = new QTabWidget(this);
    PageControl1->addTab(settingsPage(0, {{"Port:", PortComboBox},
                                          {"Baud rate:", BaudRateComboBox},
                                          {"Data bits:", DataBitsComboBox},
                                          {"Parity:", ParityComboBox},
                                          {"Stop bits:", StopBitsComboBox}}),
                         QStringLiteral("Base Settings"));
    PageControl1->addTab(settingsPage(1, {{"Hardware flow:", HwFlowComboBox},
                                          {"Software flow:", SwFlowComboBox},
                                          {"DTR control:", DTRControlComboBox}}),
                         QStringLiteral("Flow Control"));
    PageControl1->addTab(settingsPage(2, {{"Check line status:", DevCheckComboBox}}),
                         QStringLiteral("Device Control"));

    // The test page has its own layout without OK and Cancel, as it holds no settings to confirm.
    auto* testPage = new QWidget(PageControl1);
    auto* testLayout = new QVBoxLayout(testPage);
    TestButton = new QPushButton(QStringLiteral("Test"), testPage);
    StatusPanel = panel(testPage);
    FrameSettingsPanel = panel(testPage);
    FlowSettingsPanel = panel(testPage);
    testLayout->addWidget(TestButton, 0, Qt::AlignLeft);
    testLayout->addWidget(StatusPanel);
    testLayout->addWidget(FrameSettingsPanel);
    testLayout->addWidget(FlowSettingsPanel);
    testLayout->addStretch();
    PageControl1->addTab(testPage, QStringLiteral("Port Test"));
    connect(TestButton, &QPushButton::clicked, this, &TFrmRS232::TestButtonClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    resize(460, 300);

    fillFromPort();
    PageControl1->setCurrentIndex(0);
}

// Builds a page with a form of labelled boxes and its own OK and Cancel buttons, kept in slot
// index of the two button arrays. Pages need different indexes, or the later one would replace the
// stored pointers of the earlier one.
QWidget* TFrmRS232::settingsPage(int index, const std::vector<std::pair<QString, QComboBox*>>& rows)
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    for (const auto& [label, box] : rows)
        form->addRow(label, box);
    // The boxes were created as children of the dialog; adding the form to the page's layout makes
    // them children of the page, so they show and hide with its tab.
    layout->addLayout(form);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButtons[index] = new QPushButton(QStringLiteral("OK"), page);
    CancelButtons[index] = new QPushButton(QStringLiteral("Cancel"), page);
    buttons->addWidget(OkButtons[index]);
    buttons->addWidget(CancelButtons[index]);
    layout->addLayout(buttons);
    // The OK buttons share one slot, which reads the boxes of the three settings pages. Pressing
    // OK on one page therefore also takes over changes made on the others.
    connect(OkButtons[index], &QPushButton::clicked, this, &TFrmRS232::OkButtonClick);
    connect(CancelButtons[index], &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

void TFrmRS232::fillFromPort()
{
    const SerialSettings& s = m_port.settings();
    // Set as text and not by index, so a port that is not in the system list, or a baud rate
    // outside the offered ones, still appears as it is set.
    PortComboBox->setEditText(QString::fromStdString(s.portName));
    BaudRateComboBox->setEditText(QString::number(s.baudRate));
    DataBitsComboBox->setCurrentIndex(static_cast<int>(s.dataBits));
    ParityComboBox->setCurrentIndex(static_cast<int>(s.parity));
    StopBitsComboBox->setCurrentIndex(static_cast<int>(s.stopBits));
    HwFlowComboBox->setCurrentIndex(static_cast<int>(s.hardwareFlow));
    SwFlowComboBox->setCurrentIndex(static_cast<int>(s.softwareFlow));
    // The yes/no settings have true as the first entry: index 0 is "Standard" here and "Yes" for
    // the line status check. OkButtonClick turns this back by comparing the index with 0.
    DTRControlComboBox->setCurrentIndex(s.dtrOnOpen ? 0 : 1);
    DevCheckComboBox->setCurrentIndex(s.checkLineStatus ? 0 : 1);
}

// Checks the typed fields before changing anything, so an invalid entry leaves both the port and
// the file as they were and the dialog open.
void TFrmRS232::OkButtonClick()
{
    const QString portText = PortComboBox->currentText();
    // Blanks around the name are dropped before the check, so a text of spaces counts as empty.
    // The untrimmed text is kept as well, because storeSerialSettings receives it as typed.
    const QString portName = portText.trimmed();
    if (portName.isEmpty()) {
        showCaptionedMessage(QStringLiteral("Error"), QStringLiteral("Please, enter a valid port name."),
                             MessageIcon::Error, MessageButtons::Ok, MessageAnswer::Ok, this);
        return;
    }
    const QString baudText = BaudRateComboBox->currentText();
    // An empty result means the text was not accepted as a baud rate; the value is taken out
    // further down, after this check has passed.
    const std::optional<int> baud = serialBaudFromText(baudText.toStdString());
    if (!baud) {
        showCaptionedMessage(QStringLiteral("Error"), QStringLiteral("Please, enter a valid baud rate."),
                             MessageIcon::Error, MessageButtons::Ok, MessageAnswer::Ok, this);
        return;
    }

    // Starts from a copy of the port's present settings, so a field that is not assigned below
    // keeps its value.
    SerialSettings s = m_port.settings();
    s.portName = portName.toStdString();
    s.baudRate = *baud;
    s.dataBits = static_cast<SerialDataBits>(DataBitsComboBox->currentIndex());
    s.parity = static_cast<SerialParity>(ParityComboBox->currentIndex());
    s.stopBits = static_cast<SerialStopBits>(StopBitsComboBox->currentIndex());
    s.hardwareFlow = static_cast<SerialHardwareFlow>(HwFlowComboBox->currentIndex());
    s.softwareFlow = static_cast<SerialSoftwareFlow>(SwFlowComboBox->currentIndex());
    s.dtrOnOpen = DTRControlComboBox->currentIndex() == 0;
    s.checkLineStatus = DevCheckComboBox->currentIndex() == 0;
    // The port receives the trimmed name and the parsed baud rate.
    m_port.setSettings(s);

    try {
        changeSettingsFile(m_settingsPath, [&](SettingsFile& file) {
            storeSerialSettings(file, portText.toStdString(), baudText.toStdString(), s);
        });
    } catch (const StratavueError& e) {
        // After a failed write the dialog stays open with the entries still in place, so OK can be
        // pressed again. The dialog is accepted just when the file was written.
        showError(QString::fromStdString(e.what()), this);
        return;
    }
    accept();
}

// Reopens the port and shows the outcome along with the frame and flow settings used. After a
// successful test this method leaves the port open.
void TFrmRS232::TestButtonClick()
{
    // Closing first makes open() start afresh, so the result tells whether the port can be opened
    // now and not that it was open before.
    m_port.close();
    const bool opened = m_port.open();
    const SerialSettings& s = m_port.settings();
    StatusPanel->setText(opened
                             ? QStringLiteral("Connected to \"%1\"").arg(QString::fromStdString(s.portName))
                             : QStringLiteral("Not connected"));
    // The two setting texts are shown whether or not the port opened, so a failed test still tells
    // which settings were tried.
    FrameSettingsPanel->setText(QString::fromStdString(serialFrameText(s)));
    FlowSettingsPanel->setText(QString::fromStdString(serialFlowText(s)));
}

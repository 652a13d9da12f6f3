#pragma once

#include "monitor/model/link/SerialPort.h"

#include <QDialog>

#include <filesystem>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

// "VCX-20 Serial Port Configuration": edits the monitor's serial port settings, applies them to the
// port on OK and stores them in the settings file for the monitor's next start. The Port Test page
// reopens the port with the settings it has and shows the outcome.
class TFrmRS232 : public QDialog
{
    Q_OBJECT

public:
    TFrmRS232(QWidget* owner, SerialPort& port, std::filesystem::path settingsPath);

    QTabWidget* PageControl1 = nullptr;
    QComboBox* PortComboBox = nullptr;
    QComboBox* BaudRateComboBox = nullptr;
    QComboBox* DataBitsComboBox = nullptr;
    QComboBox* ParityComboBox = nullptr;
    QComboBox* StopBitsComboBox = nullptr;
    QComboBox* HwFlowComboBox = nullptr;
    QComboBox* SwFlowComboBox = nullptr;
    QComboBox* DTRControlComboBox = nullptr;
    QComboBox* DevCheckComboBox = nullptr;
    QPushButton* TestButton = nullptr;
    QLabel* StatusPanel = nullptr;
    QLabel* FrameSettingsPanel = nullptr;
    QLabel* FlowSettingsPanel = nullptr;
    // The OK and Cancel buttons of the three settings pages, in page order.
    QPushButton* OkButtons[3] = {};
    QPushButton* CancelButtons[3] = {};

    void OkButtonClick();
    void TestButtonClick();

private:
    QWidget* settingsPage(int index, const std::vector<std::pair<QString, QComboBox*>>& rows);
    void fillFromPort();

    SerialPort& m_port;
    std::filesystem::path m_settingsPath;
};

#pragma once

#include <QWidget>

#include <array>
#include <functional>

class ControllerConfigTransfer;
class LedIndicator;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class SourceSensorConfiguration;

// The controller configuration page of the "Connections" pages: the "  I/O" and
// "Sources/Sensors/OM" lists with the computer's and the controller's value of each item of groups
// 1 and 2, their hidden Read buttons, and the "Upload to VCX-20 Controller" panel with an Upload
// button and a stamp indicator for each list.
class ControllerConfigPage : public QWidget
{
    Q_OBJECT
public:
    explicit ControllerConfigPage(QWidget* parent = nullptr);

    // The set-up whose lists the page shows and the transfer its buttons start.
    void attach(SourceSensorConfiguration& configuration, ControllerConfigTransfer& transfer);

    // Shows list 1 (I/O) or 2 (configuration) from the set-up: one row, or every row for -1.
    void showRows(int list, int row);
    // The active list's column widths.
    void PageControl8Change();
    // A click on either list's header: with service access the flag is used up and both Read
    // buttons appear; otherwise both are hidden.
    void HeaderClick();
    // The read-back's progress beside the Read button of the list it reads, with its Cancel
    // button while it runs; both Read buttons wait for its end.
    void showReadBackProgress();

    // Whether the run's phase allows a configuration upload now (it shows the refusal when not);
    // may be empty.
    std::function<bool()> uploadAllowed;

    QTabWidget* PageControl8;
    QTableWidget* ItemList1;
    QTableWidget* ItemList2;
    QPushButton* JvGradientHeaderPanel14;
    QPushButton* JvGradientHeaderPanel15;
    QPushButton* Read_IO;
    QPushButton* Read_SS;
    QLabel* ReadProgress_IO;
    QLabel* ReadProgress_SS;
    QPushButton* CancelRead_IO;
    QPushButton* CancelRead_SS;
    QPushButton* Write_IO;
    QPushButton* Write_SS;
    LedIndicator* JvLED5; // the controller holds the file's I/O assignment
    LedIndicator* JvLED6; // the controller holds the file's source/sensor configuration

private:
    SourceSensorConfiguration* m_config = nullptr;
    ControllerConfigTransfer* m_transfer = nullptr;
};

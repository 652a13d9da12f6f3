#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The default machine configuration dialog: the machine configuration (a file of the machine
// folder) that designs (DefaultMachineMode 1, settings slot 9) or the deposition monitor (mode 2,
// slot 8) use by default, or " Any Machine Configuration" (an empty slot). The caller sets the
// caption ("Design" or "Deposition Monitor"). A settings file that fails its check keeps OK
// disabled, so nothing is written.
class TFrmDefMac : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDefMac(QWidget* parent = nullptr);

    void FormActivate();
    void FileListBox2Change();
    void JvCheckBox1Click();
    void BitBtn1Click(); // OK

    QLabel* HeaderPanel;
    QListWidget* FileListBox2;
    QLineEdit* JvEdit2;
    QCheckBox* JvCheckBox1;
    QLabel* NoMachineNote; // shown while the machine folder holds no configuration
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setAnyMachine(bool any);
};

// The menu commands: DefaultDES shows the dialog for designs; DefaultMAC asks for a hardware
// account first and shows it for the deposition monitor only when access was granted.
void DefaultDESClick(QWidget* parent);
void DefaultMACClick(QWidget* parent);

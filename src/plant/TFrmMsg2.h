#pragma once

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;

// The answers the machine manager's dialogs hand over (one set for the run).
struct MachineDialogState
{
    // The save prompt's answer: -1 from its showing until a button is pressed (and after closing
    // it otherwise), 1 YES, 0 NO. The manager puts it back to 1 after NO or -1.
    int MachineSaveAnswer = 1;
    // The configuration the delete dialog shows and deletes, and its position in the dialog's list.
    QString MachineToDelete;
    int MachineToDeleteIndex = -1;
};
MachineDialogState& machineDialogState();

// The save prompt of the machine manager: lists the run sheets built on the configuration about
// to be overwritten and asks whether to save it anyway. Created on first use and kept.
class TFrmMsg2 : public QDialog
{
    Q_OBJECT
public:
    static TFrmMsg2& instance();

    // Runs in place of the modal loop when set (tests press a button or close the dialog).
    static inline std::function<void(TFrmMsg2&)> modalHook;

    // Caption "Warning - name", the run sheets listed, shown modally when the list is not empty;
    // the answer is machineDialogState().MachineSaveAnswer (unchanged when not shown).
    void warnRunSheets(const QString& name, const QStringList& runSheets);

    void FormActivate();
    void JvXPButton1Click(); // YES
    void JvXPButton2Click(); // NO

    QListWidget* ListBox1 = nullptr;
    QPushButton* JvXPButton1 = nullptr;
    QPushButton* JvXPButton2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit TFrmMsg2(QWidget* parent = nullptr);
};

#pragma once

#include "plant/MachineDelete.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "File Manager - Delete Machine Configuration": shows what deleting machineDialogState()
// .MachineToDelete takes with it and, on Yes, deletes it. Created on first use and kept.
class TFrmMsg4 : public QDialog
{
    Q_OBJECT
public:
    static TFrmMsg4& instance();

    // Runs in place of the modal loop when set (tests press a button).
    static inline std::function<void(TFrmMsg4&)> modalHook;
    // Moves the image folder to the trash (QFile::moveToTrash unless replaced).
    static inline MoveToTrash moveToTrash;

    // Fills the dialog and shows it modally, centred on the desktop.
    void showForDeletion();

    void FormActivate(); // fills the lists for MachineToDelete
    void JvXPB3mClick(); // Yes: delete
    void JvXPB4mClick(); // No
    void JvXPB5mClick(); // Exit

    const MachineDeleteListing& listing() const { return m_listing; }

    QListWidget *ListBox1m = nullptr, *LB3 = nullptr, *LB4 = nullptr, *ListBox2m = nullptr;
    QLabel *LB1mF = nullptr, *LB3F = nullptr, *LB4F = nullptr, *LB2mF = nullptr;
    QLabel *Panel4m = nullptr, *Panel5m = nullptr, *Panel6m = nullptr;
    QLineEdit* JvEdit1m = nullptr;
    QPushButton *JvXPB3m = nullptr, *JvXPB4m = nullptr, *JvXPB5m = nullptr;

private:
    explicit TFrmMsg4(QWidget* parent = nullptr);
    void selectMachineToDelete();

    MachineDeleteListing m_listing;
};

#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The design picker: lists the designs that use only the materials of the default design machine
// (shown in Panel3) and returns the chosen name.
class TFrmOpenDES : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmOpenDES(const QString& machineName, QWidget* parent = nullptr);

    // Clears the choice and lists the designs of the machine.
    void FormActivate();
    void ListClick();
    void JvXPB1Click(); // Open
    void JvXPB3Click(); // Close

    bool DesignPickerAccepted = false;
    QLabel* Panel3 = nullptr;
    QLineEdit* JvEdit1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* JvXPB1 = nullptr;
    QPushButton* JvXPB3 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

// The design picker: for the machine configuration named in Panel3 (the design default machine)
// it shows the machine's materials (LB3), those of them the deposition monitor has a material file
// for (LB4), and the designs that use only the machine's materials (ListBox2m). Open or a double
// click leaves it with OpenDesignResult set and the chosen name in JvEdit1. A machine that is
// missing or cannot be read gives one message naming it, empty lists and a disabled Open.
class TFrmOpenDES : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmOpenDES(const QString& machineName, QWidget* parent = nullptr);

    // Clears the choice and fills the lists for the machine.
    void FormActivate();
    void ListBox2mClick();
    void ListBox2mDblClick();
    void JvXPB1Click(); // Open
    void JvXPB3Click(); // Close
    void LB3Click();
    void LB4Click();

    bool OpenDesignResult = false;
    QWidget* MainPanel = nullptr;
    QLabel* JvgLabel11 = nullptr; // "Open Design"
    QLabel* Panel2 = nullptr;     // "Machine Configuration"
    QLabel* Panel3 = nullptr;     // the machine's name
    QListWidget* LB3 = nullptr;
    QListWidget* LB4 = nullptr;
    QListWidget* ListBox2m = nullptr;
    QLineEdit* JvEdit1 = nullptr;
    QPushButton* JvXPB1 = nullptr;
    QPushButton* JvXPB3 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

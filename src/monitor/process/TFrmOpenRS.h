#pragma once

#include <QDialog>

#include <string>

struct DataFolders;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

// "Open Run Sheet - Deposition Monitor": the run sheets made for the monitor's machine, beside the
// machine's materials and those of them that have monitor-material files. The lists are rebuilt
// every time the picker is shown.
class TFrmOpenRS : public QDialog
{
public:
    TFrmOpenRS(const DataFolders& folders, QWidget* parent = nullptr);

    // Shows the picker modally for `machine`; the chosen run sheet's name (without ".rst") when it
    // was left with Open and a name, else empty.
    QString pick(const QString& machine);

    // Rebuilds the lists for the machine in Panel3.
    void FormActivate();
    void ListBox2mClick(QListWidgetItem* item);
    void JvXPB1Click();
    void JvXPB3Click();

    static constexpr const char* kNoRunSheetChosenText =
        "No run sheet of the list is chosen. Click a run sheet in the list, or type the first letters "
        "of its name there, then click Open.";

    bool RunSheetPickerAnswer = false;

    QLabel* Panel2 = nullptr;  // "Machine Configuration"
    QLabel* Panel3 = nullptr;  // the machine's name
    QWidget* Panel1 = nullptr; // holds the lists and buttons
    QListWidget* ListBox2m = nullptr;
    QLineEdit* JvEdit1 = nullptr;  // the chosen name
    QListWidget* LB3 = nullptr;    // machine materials
    QListWidget* LB4 = nullptr;    // monitor materials
    QPushButton* JvXPB1 = nullptr; // Open
    QPushButton* JvXPB3 = nullptr; // Close

private:
    const DataFolders& m_folders;
};

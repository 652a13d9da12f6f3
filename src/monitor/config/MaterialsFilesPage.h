#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// The "Materials && Files" page: the machine list of the machine configuration folder, the
// selected machine's material list (ticked where a monitor material file exists), the material
// name, the New/Open/Save/Delete commands and the library of material constants. The material
// editor and its commands come with the monitor materials; here the page lists what is there.
class MaterialsFilesPage : public QWidget
{
    Q_OBJECT
public:
    explicit MaterialsFilesPage(QWidget* parent = nullptr);

    // Lists the machine configuration folder's files (names without a dot).
    void listMachines(const QString& machineFolder);
    QStringList machineNames() const;
    // Selects a machine, disables the machine list and lists its source materials, each ticked
    // when the monitor material folder holds a file of that name. Returns the machine's
    // optical-monitor entry ("Yes"/"No"; empty when the file cannot be read).
    QString selectMachine(int index, const QString& machineFolder, const QString& materialFolder);
    int firstTickedMaterial() const;
    void selectMaterial(int index);
    void clearMachineSelection();
    // Shows the material constants table (the shipped DepMoCon library); empty when it is missing.
    void showMaterialConstants();

    QWidget* Panel2;
    QListWidget* FileListBox1;
    QListWidget* JvCheckLB1;
    QLineEdit* JvEdit25;
    QPushButton* JvXPB1; // New
    QPushButton* JvXPB2; // Open
    QPushButton* JvXPB3; // Save
    QPushButton* JvXPB4; // Delete
    QTableWidget* DBGrid1;
};

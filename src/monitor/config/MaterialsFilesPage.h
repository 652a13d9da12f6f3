#pragma once

#include "common/SourceSensorFile.h"
#include "monitor/model/config/MaterialLibrary.h"
#include "ui/PictureLoader.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

struct DataFolders;
struct MonitorPanels;
struct MonitorSnapshot;
struct MonitorState;
class FormTimer;
class MaterialConstantsGrid;
class MaterialEditorPanel;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// The "Materials && Files" page: the machine list of the machine configuration folder, the
// selected machine's material list (ticked where a monitor material file exists), the material
// editor with its notes, the New/Open/Save/Delete commands of the material library and the library
// of material constants. The commands' logic is MaterialLibrary; the page shows what it decides.
class MaterialsFilesPage : public QWidget
{
    Q_OBJECT
public:
    MaterialsFilesPage(const DataFolders& folders, MonitorState& state, MaterialLibraryQuestions& questions,
                       QWidget* parent = nullptr);
    ~MaterialsFilesPage() override;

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

    // The machine list's change: lists the chosen machine's materials, empties the name, sets the
    // file stamps to "yyy"/"zzz" and resets the machine configuration.
    void FileListBox1Change();
    void JvXPB1Click(); // New
    void JvXPB2Click(); // Open
    void JvXPB3Click(); // Save
    void JvXPB4Click(); // Delete
    void Save_Mat_NotesClick();
    // The hidden button's command: the constants table dropped, created empty and shown.
    void Button2Click();
    // The 50 ms retry of a save that met a busy file.
    void SaveDMMTimer();
    // New-material state, then the machine's source/sensor file read again.
    void ReloadSourceSensorFile();

    // The main window's menu timer: what the page shows, and the buttons it enables.
    void fillMenuSnapshot(MonitorSnapshot& snapshot) const;
    void applyMenuState(const MonitorPanels& panels);

    MaterialLibrary& library() { return m_library; }
    QString selectedMachine() const;
    std::vector<std::string> checkedMaterials() const;

    // What the page needs of the rest of the monitor; each may stay empty.
    std::function<void()> resetMachineConfiguration; // the I/O tables and hardware pages to defaults
    std::function<void()> saveMachineConfiguration;  // writes the machine's .ssf from the I/O tables
    std::function<void(const std::vector<TSourceSensorRecord>&)> buildIOAssignmentTable;
    std::function<void()> clearMachineCaption; // the last material of the machine was deleted
    // The machine and name of the run sheet loaded in the monitor (empty when none).
    std::function<std::pair<std::string, std::string>()> loadedRunSheet;
    std::function<void()> materialNameChanged; // the name field changed
    // A machine was chosen: the Images page shows no picture and is offered.
    std::function<void()> machineChosen;

    // The preview of the chosen machine's first picture: its frame inside a 262 x 311 box. The
    // picture is read and decoded off the window's thread and shown when it is ready.
    void showMachinePreview(const QString& machine);
    bool previewLoading() const { return m_previewLoader->loading(); }

    QWidget* Panel2;   // the material editor's panel
    QLabel* JvgLabel3; // "Material  n"
    QLabel* JvgLabel1; // the material name as the page title
    MaterialEditorPanel* editor;
    QPushButton* Save_Mat_Notes;
    QListWidget* FileListBox1;
    QListWidget* JvCheckLB1;
    QLineEdit* JvEdit25;
    QPushButton* JvXPB1; // New
    QPushButton* JvXPB2; // Open
    QPushButton* JvXPB3; // Save
    QPushButton* JvXPB4; // Delete
    MaterialConstantsGrid* constants;
    QTableWidget* DBGrid1;
    FormTimer* SaveDMM;
    QFrame* Pict_Frame;
    QLabel* Image3;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs a user's command; an input/output failure is shown and ends it.
    void runCommand(const std::function<void()>& command);
    void takeGasFullScales();
    void listMaterials(int machineRow);
    void showNewMaterial();
    void loadEditor(const std::vector<TDMMaterialRecord>& records, const CoDepositionRows& rows,
                    bool coDepositedByOther);
    void setSourceSilently(double source);
    void sourceFieldChanged();
    void showSaveResult(const SaveResult& result, bool retried);
    void showTitle(int materialRow, const QString& name);

    const DataFolders& m_folders;
    MonitorState& m_state;
    MaterialLibrary m_library;
    bool m_filling = false; // the program sets the editor; the Source change check stays quiet
    bool m_listing = false; // the program selects a machine
    PictureLoader* m_previewLoader = nullptr;
};

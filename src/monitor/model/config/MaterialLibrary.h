#pragma once

#include "common/MonitorMaterialFile.h"
#include "common/SourceSensorFile.h"
#include "monitor/model/config/MaterialEditorRules.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct DataFolders;
struct MonitorState;

// The New, Open, Save, Delete and notes commands of the monitor material library. Every question
// is asked before anything is changed; the window answers them through MaterialLibraryQuestions.

enum class LibraryAnswer
{
    Yes,
    No,
    Cancel
};
enum class LibraryMessage
{
    Information,
    Warning,
    Error
};

class MaterialLibraryQuestions
{
public:
    virtual ~MaterialLibraryQuestions() = default;
    // A Yes/No/Cancel warning.
    virtual LibraryAnswer ask(const std::string& text) = 0;
    // A message with OK.
    virtual void tell(LibraryMessage kind, const std::string& text) = 0;
    // The run-sheet dialog (saving or deleting): 1 YES, 0 NO, -1 closed without an answer.
    virtual int confirmRunSheets(bool deleting, const std::string& material,
                                 const std::vector<std::string>& runSheets) = 0;
    // The co-deposition dialog in its question form: 1 YES, 0 NO, -1 closed.
    virtual int confirmDependentReset(bool deleting, const std::string& material,
                                      const std::vector<std::string>& dependents) = 0;
    // The co-deposition dialog in its notice form (a Source change after Open).
    virtual void noticeDependents(const std::string& material,
                                  const std::vector<std::string>& dependents) = 0;
};

// What the editor holds when Save builds the records.
struct MaterialEditorValues
{
    std::array<double, 36> values{};     // records 1 to 36; flags 1.0 or 0.0, record 34 1.0 for mbar
    std::array<std::string, 7> times;    // records 1 to 7, "  mm:ss"
    std::array<std::string, 4> roles;    // co-deposition roles of sensors 1 to 4
    std::array<std::string, 4> toolings; // co-deposition toolings of sensors 1 to 4
    bool coDeposition = false;           // at least two source labels are filled
};
// The 37 records Save writes: times cut to 7, texts to 20 characters; without a co-deposition the
// roles are empty and the toolings "100.0".
std::vector<TDMMaterialRecord> buildMaterialRecords(const MaterialEditorValues& editor);
// The roles of the co-deposition rows as Save stores them.
std::array<std::string, 4> coDepositionRolesOf(const CoDepositionRows& rows, const std::string& material);

inline constexpr const char* kCannotFindDirectory = "Cannot find directory";

// What Open found: the records and notes to show and the co-deposition tab to rebuild.
struct OpenedMaterial
{
    std::vector<TDMMaterialRecord> records;
    std::vector<std::string> notes;
    bool coDepositedByOther = false; // hide the Co-Deposition tab
    bool definesCoDeposition = false;
    CoDepositionRows rows;
    bool sourceSensorFileAccepted = false;                // false: the page resets the machine configuration
    std::vector<TSourceSensorRecord> sourceSensorRecords; // the accepted .ssf, for the I/O tables
};

// What reloading the machine's source/sensor file for a new material found.
enum class SourceSensorReload
{
    Accepted, // the records build the I/O tables
    Refused,  // failed its check (told); the tables stay as they were
    Missing   // the machine configuration goes back to its defaults
};

struct SaveRequest
{
    std::string name;
    std::string machine;
    MaterialEditorValues editor;
    std::vector<std::string> notes;
    std::vector<std::string> checkedMaterials;
};

enum class SaveOutcome
{
    Written,
    Deferred, // waits for DMFileBusy; retrySave writes it
    Cancelled,
    Failed
};

struct SaveResult
{
    SaveOutcome outcome = SaveOutcome::Cancelled;
    bool sourceRestored = false; // NO to the reset: the material keeps its opened source
    std::vector<std::string> dependentsReset;
    bool sourceSensorFileMissing = false; // written while the link is down and no .ssf exists
    std::string name;                     // what was written, as confirmed
    std::string machine;
};

struct DeleteRequest
{
    std::string material;
    std::string machine;
    std::vector<std::string> checkedMaterials;
    std::string runSheetMachine; // the machine of the run sheet loaded in the monitor, empty when none
    std::string runSheetName;
    bool serverConnected = false;
};

struct DeleteResult
{
    bool deleted = false;
    bool machineReset = false; // the last material went: the .ssf is gone, stamps reset
    std::vector<std::string> dependentsReset;
};

class MaterialLibrary
{
public:
    MaterialLibrary(const DataFolders& folders, MonitorState& state, MaterialLibraryQuestions& questions);

    // New: the records and notes of a new material.
    std::vector<TDMMaterialRecord> newMaterial(std::vector<std::string>& notes);
    // The machine's source/sensor file read again for a new material; the Source change check is
    // armed unless the file is refused. `records` gets the accepted file's records.
    SourceSensorReload reloadSourceSensorFile(const std::string& machine,
                                              std::vector<TSourceSensorRecord>& records);
    // Open: nothing when the material file fails its check (the error is told).
    std::optional<OpenedMaterial> open(const std::string& name, const std::string& machine,
                                       const std::vector<std::string>& checkedMaterials);
    SaveResult save(const SaveRequest& request);
    // The 50 ms retry of a deferred save: writes what was confirmed once the file is free.
    SaveResult retrySave();
    bool savePending() const { return m_pending.has_value(); }
    DeleteResult remove(const DeleteRequest& request);
    // Save Material Notes: false when the overwrite was declined.
    bool saveNotes(const std::string& name, const std::vector<std::string>& notes);
    // The Source field changed to `source` by the user.
    void sourceChanged(const std::string& material, const std::vector<std::string>& checkedMaterials);

    // 0, 10 while a confirmed save waits for the file, 20 while a first save waits.
    int saveRetryState() const { return m_saveRetryState; }
    bool sourceChangeCheckArmed = false;
    double loadedSourceNumber = 0.0;

private:
    struct PendingSave
    {
        SaveRequest request;
        std::vector<TDMMaterialRecord> records;
        std::vector<std::string> resets;
        bool sourceRestored = false;
    };
    SaveResult write(PendingSave pending);

    const DataFolders& m_folders;
    MonitorState& m_state;
    MaterialLibraryQuestions& m_questions;
    std::optional<PendingSave> m_pending;
    int m_saveRetryState = 0;
};

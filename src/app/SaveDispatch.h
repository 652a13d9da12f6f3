#pragma once

#include "common/MeasuredCurveFile.h"
#include "common/RunSheetFile.h"
#include "common/DesignRecord.h"
#include "ui/SaveTargets.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Save, Save As and Export of the main window. The dispatcher decides by the kind of the window on
// top which document is written and writes it; the windows are reached through small interfaces
// (DesignSaveTarget below, the others in ui/SaveTargets.h), so the dispatch runs and is tested
// without them.

enum class SaveDialogKind
{
    Design,
    MeasuredCurve,
    RunSheet
};

// Title, default suffix and filter of the save dialog of each kind.
struct SaveDialogSpec
{
    std::string_view title;
    std::string_view defaultSuffix;
    std::string_view filter;
};
SaveDialogSpec saveDialogSpec(SaveDialogKind kind);

// A design window as Save and Save As need it.
class DesignSaveTarget
{
public:
    virtual ~DesignSaveTarget() = default;
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& name) = 0;
    virtual void refresh() = 0;
    // "Organize Data": sorts and renumbers the layers.
    virtual void organizeData() = 0;
    // Writes the name into the design data sheet ("Design Name").
    virtual void setDesignName(const std::string& name) = 0;
    // The records of the design file with their tallies, as many as the design needs (at least 25).
    virtual DesignRecords designRecords() = 0;
    // True while the window is being closed (its save question holds an answer).
    virtual bool isBeingClosed() const = 0;
    // True for a new design that has no file of its own yet.
    virtual bool isUntitled() const = 0;
    // Takes the records read back from the file as the design's saved state.
    virtual void showSavedRecords(const DesignRecords& records) = 0;
};

// The answer to "replace the file of that name?".
enum class ReplaceAnswer
{
    Replace,
    ChooseOtherName,
    Cancel
};

// What the main window offers the dispatch.
class SaveHost
{
public:
    virtual ~SaveHost() = default;
    // The window at a child position (0 = topmost) in the role the branch needs, or null when the
    // window there is of another kind or there is none.
    virtual DesignSaveTarget* designWindowAt(int position) = 0;
    virtual ReportSaveTarget* reportOnTop() = 0;
    virtual MeasuredCurveSaveSource* materialManagerOnTop() = 0;
    virtual RunSheetSaveSource* runSheetOnTop() = 0;
    virtual PlotExportTarget* plotOnTop() = 0;
    // Shows the save dialog of that kind; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> askSaveFileName(SaveDialogKind kind,
                                                                 const std::filesystem::path& folder,
                                                                 const std::string& proposedName) = 0;
    // Shows the warning that run sheets reference the design; returns 1 for YES, 0 for NO.
    virtual int askSaveDesignUsedByRunSheets(const std::string& designName,
                                             const std::vector<std::string>& runSheetNames) = 0;
    // Asks whether a new run sheet may replace the run sheet file of the same name.
    virtual ReplaceAnswer askReplaceRunSheet(const std::string& name) = 0;
    // The date and time of day as the computer shows them.
    virtual std::string dateText() const = 0;
    virtual std::string timeText() const = 0;
};

// Names (without extension, sorted) of the run sheets in folder whose design name is designName.
// Each run sheet read is left writable; files that cannot be read are passed over.
std::vector<std::string> runSheetsUsingDesign(const std::filesystem::path& folder,
                                              const std::string& designName);

// The name Save As proposes for a measured curve: the page caption without ".csv" or ".msd"
// (exactly these, lower case), otherwise empty.
std::string proposedMeasuredCurveName(const std::string& pageCaption);

// A file name without its last four characters (the extension the dialogs add).
std::string withoutLastFour(const std::string& fileName);

class SaveDispatch
{
public:
    SaveDispatch(SaveHost& host, std::filesystem::path appFilesFolder, std::filesystem::path exportFolder);

    // File > Save: every branch whose window is on top (design, report, material manager, run sheet).
    // A new design whose file name is taken by an older file goes through Save As instead, and a
    // new run sheet asks before it replaces one, so that no file is replaced without a question.
    void SaveClick();
    // File > Save As: the design window at TargetDesignIndex, the material manager or the run sheet
    // on top. Returns true when a file was written. A Save As for a design window being closed
    // (SaveFromDesignClose) saves only that design.
    bool SaveAsClick();
    // File > Export: the report or plot window on top.
    void Export1Click();
    // Save As of a given run-sheet window (the window asks while it closes); true when written.
    // The pre-save test is left out while the window has it waived.
    bool saveRunSheetAs(RunSheetSaveSource& runSheet);

    // Asks before a design is saved that run sheets were built from; leaves the answer in Msg1Result.
    void WarnRunSheetsUsingDesign(const std::string& designName);

    double MinLayerQuarterWaves = 0.4;
    std::string TargetDesignIndex = "0";
    bool SaveFromDesignClose = false;
    int Msg1Result = 1;

    // The records last assembled or read back.
    DesignRecords DesignOutRecords;
    DesignRecords DesignRecords_;
    std::vector<TSpectralDataRecord> SpectralDataOutRecords;
    std::vector<TRunSheetRecord> RunSheetOutRecords;

private:
    bool warningDeclined(DesignSaveTarget& design, const std::string& designName);
    void writeDesign(DesignSaveTarget& design, const std::filesystem::path& path);
    void saveDesign(DesignSaveTarget& design);
    bool saveDesignAs(DesignSaveTarget& design);
    void saveMeasuredCurve(MeasuredCurveSaveSource& page);
    bool saveMeasuredCurveAs(MeasuredCurveSaveSource& page);
    bool runSheetTestPasses(RunSheetSaveSource& runSheet);
    void writeRunSheet(RunSheetSaveSource& runSheet, const std::filesystem::path& path,
                       const std::string& name);
    void saveRunSheet(RunSheetSaveSource& runSheet);

    SaveHost& m_host;
    std::filesystem::path m_appFilesFolder;
    std::filesystem::path m_exportFolder;
};

#pragma once

#include "app/SaveDispatch.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MdiChild;
class QAction;
class QWidget;
class TFrmDES;
class TMainForm;

// The design window as Save and Save As see it.
class DesignWindowSaveTarget : public DesignSaveTarget
{
public:
    explicit DesignWindowSaveTarget(TFrmDES& window) : m_window(window) {}

    std::string caption() const override;
    void setCaption(const std::string& name) override;
    void refresh() override;
    void organizeData() override;
    void setDesignName(const std::string& name) override;
    DesignRecords designRecords() override;
    bool isBeingClosed() const override;
    bool isUntitled() const override;
    void showSavedRecords(const DesignRecords& records) override;

private:
    TFrmDES& m_window;
};

// The main window's side of the dispatch: the children come from the child registry, file names
// from the save dialogs, the run-sheet warning goes through the message helper.
class MainSaveHost : public SaveHost
{
public:
    explicit MainSaveHost(QWidget* dialogParent) : m_dialogParent(dialogParent) {}

    using SaveFileChooser = std::function<std::optional<std::filesystem::path>(
        SaveDialogKind kind, const std::filesystem::path& folder, const std::string& proposedName)>;
    // Replaces the save dialogs (tests answer them this way); an empty chooser restores them.
    static void setSaveFileChooser(SaveFileChooser chooser);

    // While set, the design window Save As works on, whatever its position (a closing design).
    TFrmDES* closingDesign = nullptr;

    DesignSaveTarget* designWindowAt(int position) override;
    ReportSaveTarget* reportOnTop() override;
    MeasuredCurveSaveSource* materialManagerOnTop() override;
    RunSheetSaveSource* runSheetOnTop() override;
    PlotExportTarget* plotOnTop() override;
    std::optional<std::filesystem::path> askSaveFileName(SaveDialogKind kind,
                                                         const std::filesystem::path& folder,
                                                         const std::string& proposedName) override;
    int askSaveDesignUsedByRunSheets(const std::string& designName,
                                     const std::vector<std::string>& runSheetNames) override;
    ReplaceAnswer askReplaceRunSheet(const std::string& name) override;
    std::string dateText() const override;
    std::string timeText() const override;

private:
    QWidget* m_dialogParent;
    std::unique_ptr<DesignWindowSaveTarget> m_design;
};

// The text of the warning that run sheets were built from the design about to be saved; its title
// bar names the design ("Warning - " + name).
QString runSheetWarningText(const std::vector<std::string>& runSheetNames);

// Whether File > Save and File > Save As have something to write with this child on top (a design,
// report, material manager or run sheet for Save; the same but a report for Save As).
bool hasSaveTarget(MdiChild* top);
bool hasSaveAsTarget(MdiChild* top);
// Whether File > Export has something to export with this child on top (a report or a plot).
bool hasExportTarget(MdiChild* top);

// File > Save, Save As and Export of the main window: one dispatch, kept while the window lives.
// Errors of a command are shown with the message helper; the old files stay as they were.
class SaveCommands : public QObject, public RunSheetSaver
{
public:
    // Connects the main window's Save, SaveAs and Export1 actions and installs the Save As hooks of
    // the design and run-sheet windows (used when a changed document is closed). Save and Save As
    // follow the window on top: updated when another child comes on top and when File opens.
    explicit SaveCommands(TMainForm& mainForm);
    // The same for any window that holds the three actions.
    SaveCommands(QWidget& owner, QAction* save, QAction* saveAs, QAction* export1);
    ~SaveCommands() override;

    void SaveClick();
    bool SaveAsClick();
    void Export1Click();
    // Enables Save and Save As by the child on top of the current child registry.
    void updateActions();
    // Save As of a design window that is being closed; true when the design was written.
    bool saveClosingDesign(TFrmDES& design);
    // Save As of a run-sheet window that is being closed; true when the run sheet was written.
    bool saveClosingRunSheet(RunSheetSaveSource& runSheet);
    bool saveRunSheetAs(RunSheetSaveSource& runSheet) override { return saveClosingRunSheet(runSheet); }

    MainSaveHost& host() { return m_host; }
    SaveDispatch& dispatch();

private:
    // Runs a command with the main window's shared values; shows an error instead of throwing.
    bool run(const std::function<bool(SaveDispatch&)>& command);

    MainSaveHost m_host;
    std::unique_ptr<SaveDispatch> m_dispatch;
    QPointer<QAction> m_save;
    QPointer<QAction> m_saveAs;
    QPointer<QAction> m_export;
};

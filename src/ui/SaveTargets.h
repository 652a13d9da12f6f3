#pragma once

#include <QString>

#include "common/MeasuredCurveFile.h"
#include "common/RunSheetFile.h"
#include "common/RunSheetTestResult.h"

#include <filesystem>
#include <functional>
#include <string>

// The roles a child window takes in the main window's Save, Save As and Export. A window class
// derives from the interface of its role besides MdiChild; the main window finds it with
// dynamic_cast on the child on top, so a window without it is simply not saved.

// A report window: its own rich-text Save and Export.
class ReportSaveTarget
{
public:
    virtual ~ReportSaveTarget() = default;
    virtual void saveReport() = 0;
    virtual void exportReport() = 0;
    // The file the report was opened from or last saved to; empty for a new report.
    virtual QString reportFile() const { return {}; }
};

class ChildRegistry;
class MdiChild;
// The report window showing the file (opened from it or saved to it), or none.
MdiChild* reportWindowShowing(const ChildRegistry& registry, const QString& path);

// A plot window as Export needs it.
class PlotExportTarget
{
public:
    virtual ~PlotExportTarget() = default;
    virtual std::string caption() const = 0;
    // True while the chart is shown rather than the summary.
    virtual bool showsChart() const = 0;
    // Puts the plot picture into the summary, centred.
    virtual void insertPlotIntoSummary() = 0;
    // Runs the rich-text export of the summary with that dialog title, folder and proposed name.
    virtual void exportSummary(const std::string& title, const std::filesystem::path& folder,
                               const std::string& fileName) = 0;
    virtual void refresh() = 0;
};

// The measured-curve page of the material manager.
class MeasuredCurveSaveSource
{
public:
    virtual ~MeasuredCurveSaveSource() = default;
    virtual std::string pageCaption() const = 0;
    virtual void setPageCaption(const std::string& caption) = 0;
    // The curve, turning points and measurement conditions; the file name is set by the save.
    virtual MeasuredCurve measuredCurve() const = 0;
};

// A run-sheet window as Save and Save As need it.
class RunSheetSaveSource
{
public:
    virtual ~RunSheetSaveSource() = default;

    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& name) = 0;
    // "Optical Mon" of the basic setup reads "Yes".
    virtual bool usesOpticalMonitor() const = 0;
    // Runs the optical-monitor test over all layers while its progress is shown.
    virtual RunSheetTestResult runPreSaveTest() = 0;
    // Shows why the test refused the run sheet.
    virtual void showTestRefusal(const std::string& message) = 0;
    // The run sheet's content from its grids and controls (name, date and time are set by the save).
    virtual RunSheetData runSheetData() const = 0;
    // Keeps what was saved, so that the window can tell later changes.
    virtual void keepSavedValues(const RunSheetData& saved) = 0;
    // Compares the pages with what was last saved and, when they differ, asks whether to save:
    // 0 nothing changed, otherwise the answer 6 Yes, 7 No or 2 Cancel.
    virtual int checkFileChanges() { return 0; }

    // Set while another window has the run sheet saved on its behalf without the pre-save test
    // (the monitor closing the window before it loads a run sheet).
    bool PreSaveTestWaived = false;
    // The file of the window's name is its own: the window was opened from it or has written it.
    // A new run sheet's Save asks before it replaces a file of the same name.
    bool HasOwnFile = false;
};

// The main window's Save As for a run sheet saved on its user's behalf: the user chose to save it
// while closing it, or the monitor closes it before it loads another. The child registry holds it.
class RunSheetSaver
{
public:
    virtual ~RunSheetSaver() = default;
    // True when the run sheet was written.
    virtual bool saveRunSheetAs(RunSheetSaveSource& runSheet) = 0;
};

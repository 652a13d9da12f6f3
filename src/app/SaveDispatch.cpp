/*
 * Decides which document a Save, Save As or Export command applies to and carries it out through
 * the host and the window interfaces. Each command asks the host for every role in turn, and a
 * null answer skips that branch. A design save first looks for run sheets built from that design
 * and lets the user decline; a run-sheet save may first have to pass a test. Records are assembled
 * from the window, written, and only then are captions and saved state updated, so an exception
 * from the write leaves those as they were. Msg1Result must be 1 between commands, because a
 * design save goes ahead only on that value.
 */
#include "app/SaveDispatch.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "design/DesignFile.h"
#include "plant/model/PreSaveTest.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kExportPlotTitle = "Export Plot As";

// Record 1's design name of a run sheet, or nullopt when the file holds no whole record.
std::optional<std::string> runSheetDesignName(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> first(kRunSheetRecordSize);
    // A file shorter than one record makes read() fail, so it is passed over instead of being
    // decoded from partly filled bytes.
    if (!in.read(reinterpret_cast<char*>(first.data()), static_cast<std::streamsize>(first.size())))
        return std::nullopt;
    return decodeRunSheetRecord(first).HeaderText;
}

void clearReadOnly(const fs::path& path)
{
    std::error_code ec;
    if (fs::exists(path, ec) && isReadOnly(path))
        setReadOnly(path, false);
}

} // namespace

SaveDialogSpec saveDialogSpec(SaveDialogKind kind)
{
    switch (kind) {
    case SaveDialogKind::Design:
        return {"Save Design As", "svu", "Stratavue Design files (*.svu)|*.svu"};
    case SaveDialogKind::MeasuredCurve:
        return {"Save Material Spectral Data As", "msd",
                "Stratavue Material Spectral Data files (*.msd)|*.msd"};
    case SaveDialogKind::RunSheet:
        return {"Save Run Sheet As", "rst", "Stratavue Run Sheet files (*.rst)|*.rst"};
    }
    // Reached only by a value outside the enumeration; the three views are then empty.
    return {};
}

std::vector<std::string> runSheetsUsingDesign(const fs::path& folder, const std::string& designName)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // the names found so far are returned. An error from is_regular_file() only skips that entry,
    // as increment() sets the code anew.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != ".rst" || isSaveTemporaryName(path.filename().string()) ||
            !it->is_regular_file(ec))
            continue;
        clearReadOnly(path);
        const std::optional<std::string> design = runSheetDesignName(path);
        if (design && *design == designName)
            names.push_back(path.stem().string());
    }
    // Directory order is unspecified; sorting gives the warning a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string proposedMeasuredCurveName(const std::string& pageCaption)
{
    // Both extensions are four characters long: "Glass.csv" gives "Glass", while "Page 1" gives an
    // empty name and the dialog proposes none.
    if (pageCaption.ends_with(".csv") || pageCaption.ends_with(".msd"))
        return pageCaption.substr(0, pageCaption.size() - 4);
    return {};
}

std::string withoutLastFour(const std::string& fileName)
{
    // "Stack.svu" has nine characters, so the first five remain: "Stack". The size check matters
    // because the length is unsigned: for "abc", 3 - 4 would wrap to a huge count and return the
    // whole name instead of an empty one.
    return fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0);
}

// The host is kept by reference and must outlive the dispatch; SaveCommands ensures this by
// declaring its host before the dispatch.
SaveDispatch::SaveDispatch(SaveHost& host, fs::path appFilesFolder, fs::path exportFolder)
    : m_host(host), m_appFilesFolder(std::move(appFilesFolder)), m_exportFolder(std::move(exportFolder))
{
}

void SaveDispatch::WarnRunSheetsUsingDesign(const std::string& designName)
{
    // Without matching run sheets no question is asked and Msg1Result keeps its value, which
    // warningDeclined() then reads as consent because it rests at 1.
    const std::vector<std::string> names = runSheetsUsingDesign(m_appFilesFolder, designName);
    if (names.empty())
        return;
    // -1 stands while the question is open and is replaced by the host's 1 or 0.
    Msg1Result = -1;
    Msg1Result = m_host.askSaveDesignUsedByRunSheets(designName, names);
}

bool SaveDispatch::warningDeclined(DesignSaveTarget& design, const std::string& designName)
{
    WarnRunSheetsUsingDesign(designName);
    if (Msg1Result == 1)
        return false;
    // Back to the resting value. If the 0 stayed, the next save of a design without run sheets
    // would ask nothing, find the 0 and be dropped.
    Msg1Result = 1;
    design.refresh();
    return true;
}

void SaveDispatch::writeDesign(DesignSaveTarget& design, const fs::path& path)
{
    // The records come from the window's present state, so the design name must be in the data
    // sheet before this call.
    DesignOutRecords = design.designRecords();
    writeDesignFile(path, DesignOutRecords);
}

void SaveDispatch::saveDesign(DesignSaveTarget& design)
{
    const std::string name = design.caption();
    const fs::path path = m_appFilesFolder / (name + ".svu");
    // New designs are numbered from 1 at every start, so their name may be an older design's file.
    std::error_code ec;
    // An untitled design never overwrites a file here; the name has to be chosen in the dialog.
    // Once past this check, Save writes to the path without asking about the file itself.
    if (design.isUntitled() && fs::exists(path, ec)) {
        TargetDesignIndex = "0";
        saveDesignAs(design);
        return;
    }
    // Asked before the sheet is touched, so a declined save changes neither the design name nor
    // the layers.
    if (warningDeclined(design, name))
        return;
    design.refresh();
    design.setDesignName(name);
    design.organizeData();
    TargetDesignIndex = "0";
    writeDesign(design, path);
    // The window takes its saved state from what is now in the file, not from the records
    // assembled in memory.
    DesignRecords_ = readDesignRecords(path);
    design.showSavedRecords(DesignRecords_);
}

bool SaveDispatch::saveDesignAs(DesignSaveTarget& design)
{
    // Runs before the dialog, so the layers are organized even when the dialog is then cancelled.
    design.organizeData();
    const std::optional<fs::path> chosen =
        m_host.askSaveFileName(SaveDialogKind::Design, m_appFilesFolder, design.caption());
    if (!chosen)
        return false;
    // The warning goes by the new name, not the present caption: choosing "Stack.svu" looks for
    // run sheets whose design is "Stack", and always in the application's files folder, whichever
    // folder was chosen.
    const std::string name = withoutLastFour(chosen->filename().string());
    if (warningDeclined(design, name))
        return false;
    design.refresh();
    design.setDesignName(name);
    writeDesign(design, *chosen);
    // The caption follows only after the write, so a window does not take the name of a file that
    // could not be written.
    design.setCaption(name);
    design.refresh();
    // A closing window needs no saved state any more, so the file is not read back for it.
    if (!design.isBeingClosed()) {
        DesignRecords_ = readDesignRecords(*chosen);
        design.showSavedRecords(DesignRecords_);
    }
    return true;
}

void SaveDispatch::saveMeasuredCurve(MeasuredCurveSaveSource& page)
{
    // The page is always written as .msd: the caption "Glass.csv" gives "Glass.msd", which is also
    // stored in the curve and becomes the caption.
    const std::string fileName = withoutLastFour(page.pageCaption()) + ".msd";
    MeasuredCurve curve = page.measuredCurve();
    curve.fileName = fileName;
    SpectralDataOutRecords = writeMeasuredCurveFile(m_appFilesFolder / fileName, curve);
    page.setPageCaption(fileName);
}

bool SaveDispatch::saveMeasuredCurveAs(MeasuredCurveSaveSource& page)
{
    const std::optional<fs::path> chosen = m_host.askSaveFileName(
        SaveDialogKind::MeasuredCurve, m_appFilesFolder, proposedMeasuredCurveName(page.pageCaption()));
    if (!chosen)
        return false;
    MeasuredCurve curve = page.measuredCurve();
    // Unlike designs and run sheets, a measured curve keeps the extension in its stored name and
    // caption.
    curve.fileName = chosen->filename().string();
    SpectralDataOutRecords = writeMeasuredCurveFile(*chosen, curve);
    page.setPageCaption(curve.fileName);
    return true;
}

bool SaveDispatch::runSheetTestPasses(RunSheetSaveSource& runSheet)
{
    // The test applies only to run sheets that use the optical monitor, and a waiver skips it.
    if (!runSheet.usesOpticalMonitor() || runSheet.PreSaveTestWaived)
        return true;
    switch (runSheet.runPreSaveTest()) {
    case RunSheetTestResult::Passed:
        return true;
    case RunSheetTestResult::Failed:
        runSheet.showTestRefusal(runSheetTestRefusalText(MinLayerQuarterWaves));
        return false;
    // A cancelled test refuses the save as a failed one does, but without a message.
    case RunSheetTestResult::Cancelled:
        break;
    }
    return false;
}

void SaveDispatch::writeRunSheet(RunSheetSaveSource& runSheet, const fs::path& path, const std::string& name)
{
    RunSheetData data = runSheet.runSheetData();
    data.runSheetName = name;
    data.saveDate = m_host.dateText();
    data.saveTime = m_host.timeText();
    RunSheetOutRecords = writeRunSheetFile(path, data);
    // The window receives the very data that was written, including the new name, date and time.
    // HasOwnFile is set only after the write, and from then on Save replaces the file without
    // asking.
    runSheet.keepSavedValues(data);
    runSheet.HasOwnFile = true;
}

void SaveDispatch::saveRunSheet(RunSheetSaveSource& runSheet)
{
    const std::string name = runSheet.caption();
    const fs::path path = m_appFilesFolder / (name + ".rst");
    std::error_code ec;
    // Only a run sheet without its own file can collide with a foreign one.
    if (!runSheet.HasOwnFile && fs::exists(path, ec)) {
        switch (m_host.askReplaceRunSheet(name)) {
        case ReplaceAnswer::Replace:
            break;
        case ReplaceAnswer::ChooseOtherName:
            // Returns right after this call because saveRunSheetAs() runs the pre-save test
            // itself; going on would run it twice and write a second file.
            saveRunSheetAs(runSheet);
            return;
        case ReplaceAnswer::Cancel:
            return;
        }
    }
    if (!runSheetTestPasses(runSheet))
        return;
    writeRunSheet(runSheet, path, name);
}

bool SaveDispatch::saveRunSheetAs(RunSheetSaveSource& runSheet)
{
    // Tested before the dialog, so no name is asked for a run sheet that may not be saved.
    if (!runSheetTestPasses(runSheet))
        return false;
    const std::optional<fs::path> chosen =
        m_host.askSaveFileName(SaveDialogKind::RunSheet, m_appFilesFolder, runSheet.caption());
    if (!chosen)
        return false;
    const std::string name = withoutLastFour(chosen->filename().string());
    writeRunSheet(runSheet, *chosen, name);
    runSheet.setCaption(name);
    return true;
}

void SaveDispatch::SaveClick()
{
    // The branches are independent checks, not alternatives; a window without the role yields null
    // and is skipped.
    if (DesignSaveTarget* design = m_host.designWindowAt(0))
        saveDesign(*design);
    if (ReportSaveTarget* report = m_host.reportOnTop())
        report->saveReport();
    if (MeasuredCurveSaveSource* page = m_host.materialManagerOnTop())
        saveMeasuredCurve(*page);
    if (RunSheetSaveSource* runSheet = m_host.runSheetOnTop())
        saveRunSheet(*runSheet);
}

bool SaveDispatch::SaveAsClick()
{
    // The flag is taken and cleared at once, so no cancel or exception further down can carry it
    // into the next Save As from the menu.
    const bool fromDesignClose = SaveFromDesignClose;
    SaveFromDesignClose = false;
    if (!fromDesignClose)
        TargetDesignIndex = "0";
    int position = 0;
    try {
        // stoi throws on empty, non-numeric or oversized text; -1 then means no design, while "2"
        // selects the child at position 2.
        position = std::stoi(TargetDesignIndex);
    } catch (const std::exception&) {
        position = -1;
    }
    bool written = false;
    if (DesignSaveTarget* design = position >= 0 ? m_host.designWindowAt(position) : nullptr)
        written = saveDesignAs(*design);
    // A closing design ends here, so the material manager or run sheet that may be on top is not
    // saved along with it.
    if (fromDesignClose)
        return written;
    // The call stands to the left of || on purpose: with the operands swapped, an earlier true
    // would skip the save altogether.
    if (MeasuredCurveSaveSource* page = m_host.materialManagerOnTop())
        written = saveMeasuredCurveAs(*page) || written;
    if (RunSheetSaveSource* runSheet = m_host.runSheetOnTop())
        written = saveRunSheetAs(*runSheet) || written;
    return written;
}

void SaveDispatch::Export1Click()
{
    if (ReportSaveTarget* report = m_host.reportOnTop())
        report->exportReport();
    if (PlotExportTarget* plot = m_host.plotOnTop()) {
        // A chart on show has to go into the summary first, since it is the summary that is
        // exported.
        if (plot->showsChart())
            plot->insertPlotIntoSummary();
        plot->exportSummary(kExportPlotTitle, m_exportFolder, plot->caption());
        plot->refresh();
    }
}

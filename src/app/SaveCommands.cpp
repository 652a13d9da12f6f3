/*
 * Connects the main window's Save, Save As and Export commands, and the saving of design and
 * run-sheet windows that are closing, to one SaveDispatch. Each command goes through run(), which
 * copies shared values from the main globals and the current child registry into the dispatch,
 * calls it, and then copies the results back or shows the error. The dispatch calls back into
 * MainSaveHost, which finds the target window by casting a registry child to the role asked for
 * and puts the questions to the user. A closing design bypasses that lookup through closingDesign,
 * which must be set before the command and cleared after it.
 */
#include "app/SaveCommands.h"

#include "app/MainGlobals.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/Errors.h"
#include "design/DesignFile.h"
#include "design/TFrmDES.h"
#include "ui/ChildRegistry.h"
#include "ui/MessageHelper.h"
#include "ui/OverwriteQuestion.h"

#include <QAction>
#include <QDate>
#include <QFileDialog>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QRegularExpression>
#include <QTime>

namespace fs = std::filesystem;

namespace {

MainSaveHost::SaveFileChooser& saveFileChooser()
{
    // One chooser shared by all hosts, built on the first call; while it is empty,
    // askSaveFileName() shows the real dialog.
    static MainSaveHost::SaveFileChooser chooser;
    return chooser;
}

MdiChild* topChild()
{
    ChildRegistry* registry = ChildRegistry::current();
    return registry != nullptr ? registry->topChild() : nullptr;
}

template <typename Role> Role* topChildAs()
{
    // The role is looked up at run time, so no window class has to be named here. A null child, or
    // one without the role, gives null, which the dispatch takes as nothing to do for that branch.
    return dynamic_cast<Role*>(topChild());
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Design window

std::string DesignWindowSaveTarget::caption() const
{
    // The window title doubles as the design's name: Save builds the file name from it, so a title
    // "Stack" is written to "Stack.svu".
    return m_window.windowTitle().toStdString();
}

void DesignWindowSaveTarget::setCaption(const std::string& name)
{
    // Read before the title changes, because the linked windows are recognized by the old name.
    const QString previous = m_window.windowTitle();
    m_window.setWindowTitle(qt(name));
    // The design's plot and optimization windows carry its name: they follow the new one.
    ChildRegistry* registry = ChildRegistry::current();
    if (registry == nullptr)
        return;
    for (const ChildKind kind : {ChildKind::Plot, ChildKind::Optimization}) {
        // A negative position means that no window of this kind is linked. Only a window still
        // carrying the old name is renamed: when "A" becomes "B", a linked plot titled "A" becomes
        // "B", while one titled "A2" keeps its title.
        const int position = m_window.link(kind);
        MdiChild* linked = position >= 0 ? registry->MDIChildren(position) : nullptr;
        if (linked != nullptr && linked != &m_window && linked->windowTitle() == previous)
            linked->setWindowTitle(qt(name));
    }
}

void DesignWindowSaveTarget::refresh()
{
    // update() only schedules a repaint, so the window is redrawn once control is back in the
    // event loop.
    m_window.update();
}

void DesignWindowSaveTarget::organizeData()
{
    m_window.OrganizeDataClick();
}

void DesignWindowSaveTarget::setDesignName(const std::string& name)
{
    m_window.F1Book3.setTextValue(DesignRows::DesignName, name);
}

DesignRecords DesignWindowSaveTarget::designRecords()
{
    return m_window.WriteDES_Variable();
}

bool DesignWindowSaveTarget::isBeingClosed() const
{
    // Any text other than exactly "100" counts as closing; Save As then skips reading the file
    // back into the window.
    return m_window.F1Book3.textValue(DesignRows::Response) != "100";
}

bool DesignWindowSaveTarget::isUntitled() const
{
    return m_window.isUntitled();
}

void DesignWindowSaveTarget::showSavedRecords(const DesignRecords& records)
{
    m_window.showSavedRecords(records);
    dumpTargetsToDataSheet(records, m_window.F1Book3);
}

// ---------------------------------------------------------------------------------------------
// Main window host

void MainSaveHost::setSaveFileChooser(SaveFileChooser chooser)
{
    saveFileChooser() = std::move(chooser);
}

DesignSaveTarget* MainSaveHost::designWindowAt(int position)
{
    // A closing design wins over the position; otherwise the child at that position counts only if
    // it is a design window.
    TFrmDES* window = closingDesign;
    if (window == nullptr) {
        ChildRegistry* registry = ChildRegistry::current();
        window = registry != nullptr ? dynamic_cast<TFrmDES*>(registry->MDIChildren(position)) : nullptr;
    }
    if (window == nullptr)
        return nullptr;
    // The adapter belongs to the host and is replaced by the next successful call, so a caller
    // must not keep the pointer beyond the current command.
    m_design = std::make_unique<DesignWindowSaveTarget>(*window);
    return m_design.get();
}

ReportSaveTarget* MainSaveHost::reportOnTop()
{
    return topChildAs<ReportSaveTarget>();
}

MeasuredCurveSaveSource* MainSaveHost::materialManagerOnTop()
{
    return topChildAs<MeasuredCurveSaveSource>();
}

RunSheetSaveSource* MainSaveHost::runSheetOnTop()
{
    return topChildAs<RunSheetSaveSource>();
}

PlotExportTarget* MainSaveHost::plotOnTop()
{
    return topChildAs<PlotExportTarget>();
}

std::optional<fs::path> MainSaveHost::askSaveFileName(SaveDialogKind kind, const fs::path& folder,
                                                      const std::string& proposedName)
{
    // An installed chooser answers in place of the dialog, and its nullopt counts as a cancel just
    // the same.
    if (saveFileChooser())
        return saveFileChooser()(kind, folder, proposedName);
    const SaveDialogSpec spec = saveDialogSpec(kind);
    // Qt takes the pattern from the parentheses, so only the part before the bar is passed on:
    // "Stratavue Design files (*.svu)|*.svu" becomes "Stratavue Design files (*.svu)".
    const std::string_view filter = spec.filter.substr(0, spec.filter.find('|'));
    QFileDialog dialog(m_dialogParent, qt(std::string(spec.title)), qt((folder / proposedName).string()),
                       qt(std::string(filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt adds this suffix when the typed name has none. Designs and run sheets rely on it, as
    // their names are made by cutting four characters off the chosen file name.
    dialog.setDefaultSuffix(qt(std::string(spec.defaultSuffix)));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return fs::path(dialog.selectedFiles().constFirst().toStdString());
}

QString runSheetWarningText(const std::vector<std::string>& runSheetNames)
{
    QString text = QStringLiteral("The following Run Sheet file(s) reference the Design\n"
                                  "file you want to save. Keep in mind that Design\n"
                                  "changes will often affect the Run Sheet performance\n"
                                  "and will require to recreate the Run Sheet file(s).\n\n");
    // Each name gets its own line, and the newline that starts the closing question leaves a blank
    // line after the last one.
    for (const std::string& name : runSheetNames)
        text += qt(name) + QLatin1Char('\n');
    return text + QStringLiteral("\nDo you still want to save the Design file?");
}

int MainSaveHost::askSaveDesignUsedByRunSheets(const std::string& designName,
                                               const std::vector<std::string>& runSheetNames)
{
    const MessageAnswer answer = showCaptionedMessage(
        QStringLiteral("Warning - ") + qt(designName), runSheetWarningText(runSheetNames),
        MessageIcon::Warning, MessageButtons::YesNo, MessageAnswer::No, m_dialogParent);
    // The dispatch goes on with the save only on 1, so every answer but Yes stops it.
    return answer == MessageAnswer::Yes ? 1 : 0;
}

ReplaceAnswer MainSaveHost::askReplaceRunSheet(const std::string& name)
{
    const MessageAnswer answer = askOverwrite(QStringLiteral("Run Sheet"), qt(name), m_dialogParent);
    // No leads to Save As under another name; anything other than Yes or No becomes Cancel, which
    // leaves the existing file alone.
    return answer == MessageAnswer::Yes  ? ReplaceAnswer::Replace
           : answer == MessageAnswer::No ? ReplaceAnswer::ChooseOtherName
                                         : ReplaceAnswer::Cancel;
}

std::string MainSaveHost::dateText() const
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

std::string MainSaveHost::timeText() const
{
    // The long time format without the time zone.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removes each run of "t" with the blanks before it, so "HH:mm:ss t" becomes "HH:mm:ss". The
    // trim below covers a format that begins with the zone, where a leading blank would remain.
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return QLocale::system().toString(QTime::currentTime(), format.trimmed()).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Commands

bool hasSaveTarget(MdiChild* top)
{
    return dynamic_cast<ReportSaveTarget*>(top) != nullptr || hasSaveAsTarget(top);
}

bool hasSaveAsTarget(MdiChild* top)
{
    // These roles must match the branches of SaveDispatch::SaveAsClick(), or the menu would offer
    // a command that does nothing. A null child fails every cast and so has no target.
    return dynamic_cast<TFrmDES*>(top) != nullptr || dynamic_cast<MeasuredCurveSaveSource*>(top) != nullptr ||
           dynamic_cast<RunSheetSaveSource*>(top) != nullptr;
}

bool hasExportTarget(MdiChild* top)
{
    return dynamic_cast<ReportSaveTarget*>(top) != nullptr || dynamic_cast<PlotExportTarget*>(top) != nullptr;
}

SaveCommands::SaveCommands(TMainForm& mainForm)
    : SaveCommands(mainForm, mainForm.Save, mainForm.SaveAs, mainForm.Export1)
{
    // Both signals are needed: activation covers a change of window, and opening the menu catches
    // changes that came without one. The direct call below sets the state before either signal has
    // arrived.
    connect(mainForm.mdiArea(), &QMdiArea::subWindowActivated, this, &SaveCommands::updateActions);
    connect(mainForm.File1, &QMenu::aboutToShow, this, &SaveCommands::updateActions);
    updateActions();
}

SaveCommands::SaveCommands(QWidget& owner, QAction* save, QAction* saveAs, QAction* export1)
    : QObject(&owner), m_host(&owner), m_save(save), m_saveAs(saveAs), m_export(export1)
{
    connect(save, &QAction::triggered, this, [this] { SaveClick(); });
    connect(saveAs, &QAction::triggered, this, [this] { SaveAsClick(); });
    connect(export1, &QAction::triggered, this, [this] { Export1Click(); });
    // The hooks go to the registry that is current now; without one, only the three actions work.
    // A child that is not a design window is reported as not saved.
    if (ChildRegistry* registry = ChildRegistry::current()) {
        registry->setDesignSaver([this](MdiChild& child) {
            auto* design = dynamic_cast<TFrmDES*>(&child);
            return design != nullptr && saveClosingDesign(*design);
        });
        registry->setRunSheetSaver(this);
    }
}

SaveCommands::~SaveCommands()
{
    // The design hook captures this object and must not outlive it. The run-sheet saver is removed
    // only if it is still this object, so one installed since then stays in place.
    if (ChildRegistry* registry = ChildRegistry::current()) {
        registry->setDesignSaver({});
        if (registry->runSheetSaver() == this)
            registry->setRunSheetSaver(nullptr);
    }
}

SaveDispatch& SaveCommands::dispatch()
{
    // Built at the first command and then kept, so the folders are those dataFolders() held at
    // that moment; a later change there does not reach the dispatch.
    if (!m_dispatch) {
        const DataFolders& folders = dataFolders();
        m_dispatch = std::make_unique<SaveDispatch>(m_host, fs::path(folders.AppFilesFolder),
                                                    fs::path(folders.ExportFolder));
    }
    return *m_dispatch;
}

bool SaveCommands::run(const std::function<bool(SaveDispatch&)>& command)
{
    SaveDispatch& save = dispatch();
    MainGlobals& globals = mainGlobals();
    ChildRegistry* registry = ChildRegistry::current();
    // The registry's index overwrites the dispatch's own before each command, so a command that
    // needs another index has to set it inside its function, as saveClosingDesign() does.
    if (registry != nullptr)
        save.TargetDesignIndex = registry->TargetDesignIndex.toStdString();
    save.MinLayerQuarterWaves = globals.MinLayerQuarterWaves;
    // Hands the values the command left behind back to the globals and the registry; it runs after
    // success and after a handled error alike.
    const auto publish = [&] {
        globals.Msg1Result = save.Msg1Result;
        if (registry != nullptr)
            registry->TargetDesignIndex = qt(save.TargetDesignIndex);
    };
    // Puts the dispatch back to its resting state before publishing: no closing design pending,
    // and 1 as the warning's answer. A leftover 0 or -1 would make the next design save look
    // declined.
    const auto failed = [&](const QString& message) {
        save.SaveFromDesignClose = false;
        save.Msg1Result = 1;
        publish();
        showError(message);
    };
    try {
        const bool result = command(save);
        publish();
        return result;
    } catch (const StratavueError& e) {
        failed(QString::fromUtf8(e.what()));
    } catch (const fs::filesystem_error& e) {
        // A file-system query that failed (a name too long, a folder that cannot be searched): the
        // save did not happen; the program and the other windows go on.
        failed(
            QStringLiteral("Cannot write the file %1 (%2).")
                .arg(QString::fromStdString(e.path1().string()), QString::fromStdString(e.code().message())));
    }
    return false;
}

void SaveCommands::updateActions()
{
    ChildRegistry* registry = ChildRegistry::current();
    MdiChild* top = registry != nullptr ? registry->topChild() : nullptr;
    // The actions are held by QPointer, which turns null when an action is deleted, hence the
    // check before each use.
    if (m_save)
        m_save->setEnabled(hasSaveTarget(top));
    if (m_saveAs)
        m_saveAs->setEnabled(hasSaveAsTarget(top));
    if (m_export)
        m_export->setEnabled(hasExportTarget(top));
}

void SaveCommands::SaveClick()
{
    run([](SaveDispatch& save) {
        save.SaveClick();
        return true;
    });
}

bool SaveCommands::SaveAsClick()
{
    return run([](SaveDispatch& save) { return save.SaveAsClick(); });
}

void SaveCommands::Export1Click()
{
    run([](SaveDispatch& save) {
        save.Export1Click();
        return true;
    });
}

bool SaveCommands::saveClosingDesign(TFrmDES& design)
{
    // Must be cleared again below: designWindowAt() prefers this window to any position, so a
    // leftover pointer would send the next File > Save to it, even after it is gone.
    m_host.closingDesign = &design;
    const bool written = run([&design](SaveDispatch& save) {
        // The index must parse to 0 or more, or SaveAsClick() looks for no design at all. The flag
        // keeps SaveAsClick() from resetting the index to "0" and from going on to the other
        // windows on top.
        save.TargetDesignIndex = std::to_string(design.Edit1);
        save.SaveFromDesignClose = true;
        return save.SaveAsClick();
    });
    m_host.closingDesign = nullptr;
    return written;
}

bool SaveCommands::saveClosingRunSheet(RunSheetSaveSource& runSheet)
{
    // Works on the run sheet passed in, not on the child on top, since the closing window need not
    // be the topmost one.
    return run([&runSheet](SaveDispatch& save) { return save.saveRunSheetAs(runSheet); });
}

/*
 * Takes a path from a dialog, the recent-files list or the command line, works out its kind from
 * the extension and passes it to the code that opens that kind. The dispatch step leaves the path
 * or the report format in shared fields before it calls a reader or creates a report window.
 * Readers must be registered before a file of their kind arrives. Summaries take their own route,
 * because they may go into an open monitor instead of a new window.
 */
#include "app/OpenDispatch.h"

#include "app/RecentFiles.h"
#include "common/Errors.h"
#include "common/MeasuredCurveFile.h"
#include "common/RunSheetFile.h"
#include "ui/ChildRegistry.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MessageHelper.h"

#include <QFileDialog>
#include <QFileInfo>

#include <exception>
#include <new>

namespace {

// The enumerator's value is the index into m_readers, which has five places, so a new document
// kind needs a larger array as well.
int slot(DocumentKind kind)
{
    return static_cast<int>(kind);
}

QString kindName(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Design:
        return QStringLiteral("Design");
    case DocumentKind::RunSheet:
        return QStringLiteral("Run Sheet");
    case DocumentKind::Report:
    case DocumentKind::TextReport:
        return QStringLiteral("Report");
    case DocumentKind::MeasuredCurve:
        return QStringLiteral("Material Spectral Data");
    }
    // Reached only for a value outside the enumeration; the switch has no default, so a compiler
    // can warn about a kind left out.
    return {};
}

std::filesystem::path toPath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

} // namespace

std::optional<DocumentKind> documentKindOf(const QString& path)
{
    // Only the text after the last slash counts, so a dot in a folder name is not taken for an
    // extension. Without a slash, lastIndexOf gives -1 and the whole string is kept.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The dot must stand exactly fourth from the end: "a.svu" passes, while "a.json" has a "j"
    // there and is refused.
    if (name.size() < 4 || name.at(name.size() - 4) != QLatin1Char('.'))
        return std::nullopt;
    const QString extension = name.right(3).toLower();
    if (extension == QLatin1String("svu"))
        return DocumentKind::Design;
    if (extension == QLatin1String("rst"))
        return DocumentKind::RunSheet;
    if (extension == QLatin1String("rtf"))
        return DocumentKind::Report;
    if (extension == QLatin1String("txt"))
        return DocumentKind::TextReport;
    if (extension == QLatin1String("msd"))
        return DocumentKind::MeasuredCurve;
    return std::nullopt;
}

OpenDispatch::OpenDispatch(ChildRegistry& registry, RecentFiles& recentFiles)
    : m_registry(registry), m_recentFiles(recentFiles)
{
}

void OpenDispatch::registerReader(DocumentKind kind, Reader reader)
{
    // A second registration for the same kind replaces the first.
    m_readers[slot(kind)] = std::move(reader);
}

QString OpenDispatch::openDialogFilter(bool designMachineSet)
{
    // Leaving designs out makes run sheets the first filter in the dialog.
    QString filter = designMachineSet ? QString() : QStringLiteral("Stratavue Design files (*.svu);;");
    return filter + QStringLiteral("Stratavue Run Sheet files (*.rst);;"
                                   "Stratavue Material Spectral Data files (*.msd);;"
                                   "Stratavue Report files (*.rtf)");
}

void OpenDispatch::OpenClick(QWidget* parent, bool designMachineSet, const QString& initialFolder)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), initialFolder,
                                                      openDialogFilter(designMachineSet));
    // A cancelled dialog returns an empty path.
    if (!path.isEmpty())
        openChosenFile(path);
}

void OpenDispatch::openChosenFile(const QString& path)
{
    // The path joins the list before its kind is known, so a file with another extension, or one
    // its reader refuses, still gets an entry.
    m_recentFiles.add(path);
    if (const auto kind = documentKindOf(path))
        dispatch(*kind, path);
}

void OpenDispatch::adpMRUClick(const QString& path)
{
    // Runs before the existence check, so an entry whose file is missing also moves to the top and
    // stays in the list.
    m_recentFiles.add(path);
    const auto kind = documentKindOf(path);
    if (!kind)
        return;
    // A folder fails this test too, even if its name ends in a known extension.
    if (!QFileInfo(path).isFile()) {
        showWarning(QStringLiteral("The File: ' ") + path +
                    QStringLiteral(" ' you are trying to open does not exist. Operation Canceled."));
        return;
    }
    dispatch(*kind, path);
}

void OpenDispatch::OPEN_FILE_EXTERNAL(QString& pendingCommandLineFile)
{
    if (pendingCommandLineFile.isEmpty())
        return;
    const QString path = pendingCommandLineFile;
    const auto kind = documentKindOf(path);
    // A path of unknown kind stays in the caller's string.
    if (!kind)
        return;
    // The folder as the reader found it, so that a relative command-line path still gives a
    // recent-files entry that opens from anywhere.
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // Only a reader that opened its document leaves a new window on top to caption.
    if (dispatch(*kind, path)) {
        // For "/data/job7.svu" holding a design named "AR4", the window is captioned "AR4" and the
        // entry becomes "/data/AR4.svu".
        const QString name = nameAfterCommandLineOpen(*kind, path);
        if (!name.isEmpty())
            m_recentFiles.add(folder + name);
    }
    // Emptied even when the reader failed, so the same file is not tried again on the next call.
    pendingCommandLineFile.clear();
}

QString OpenDispatch::nameAfterCommandLineOpen(DocumentKind kind, const QString& path)
{
    // Relies on the reader having left its new window on top. The kind checks below keep a
    // different window from being captioned by mistake and lead to an empty name.
    MdiChild* top = m_registry.topChild();
    if (top == nullptr)
        return {};
    try {
        switch (kind) {
        case DocumentKind::Design:
            if (auto* design = dynamic_cast<DesignWindowInterface*>(top);
                design && top->kind() == ChildKind::Design) {
                const QString name = design->designName();
                top->setWindowTitle(name);
                return name + QStringLiteral(".svu");
            }
            break;
        case DocumentKind::RunSheet:
            if (top->kind() == ChildKind::RunSheet) {
                // The run sheet's name is read from the file a second time, while a design's name
                // comes from its window.
                const QString name = QString::fromStdString(readRunSheetFile(toPath(path)).runSheetName);
                top->setWindowTitle(name);
                return name + QStringLiteral(".rst");
            }
            break;
        case DocumentKind::MeasuredCurve:
            if (auto* manager = dynamic_cast<MaterialManagerInterface*>(top);
                manager && top->kind() == ChildKind::MaterialManager) {
                // The stored name serves unchanged as caption and entry; no extension is appended
                // here, unlike the two cases above.
                const QString name = QString::fromStdString(readMeasuredCurveFile(toPath(path)).fileName);
                manager->setMeasuredCurveCaption(name);
                return name;
            }
            break;
        // Reports yield no name, so one opened from the command line adds no recent-files entry.
        case DocumentKind::Report:
        case DocumentKind::TextReport:
            break;
        }
    } catch (const std::exception&) {
        // The reader accepted the file; a name that cannot be read again only loses the
        // recent-files entry.
    }
    return {};
}

void OpenDispatch::OpenSummaryClick(QWidget* parent, const QString& summaryFolder)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Open Summary"), summaryFolder,
                                                      QStringLiteral("Stratavue Summary files (*.rtf)"));
    if (path.isEmpty())
        return;
    openSummaryFile(path);
    if (parent != nullptr)
        parent->repaint();
}

void OpenDispatch::openSummaryFile(const QString& path)
{
    m_recentFiles.add(path);
    // A .txt file stops here, although it has already joined the list.
    if (documentKindOf(path) != DocumentKind::Report)
        return;
    m_registry.NewReportFlag = 0;
    m_registry.ReportOpenFormat = 1;
    MdiChild* top = m_registry.topChild();
    if (top != nullptr && top->kind() == ChildKind::DepositionMonitor) {
        // If the cast fails, control falls through and the summary opens in a report window.
        if (auto* monitor = dynamic_cast<DepositionMonitorInterface*>(top)) {
            monitor->openNotesFile(path);
            return;
        }
    }
    openReportWindow(path);
}

MdiChild* OpenDispatch::openReportWindow(const QString& path)
{
    // The window reads the file itself; one that cannot be read closes after its message.
    return m_registry.CreateMDI_Report(path);
}

bool OpenDispatch::openReport(const QString& path, int format)
{
    // The window is created from the path alone, so the flag and format have to be in the registry
    // before that call. The format is 1 for .rtf and 2 for .txt.
    m_registry.NewReportFlag = 0;
    m_registry.ReportOpenFormat = format;
    return openReportWindow(path) != nullptr;
}

// Returns true only when a document was opened. Report kinds return from the switch and never
// reach the reader table.
bool OpenDispatch::dispatch(DocumentKind kind, const QString& path)
{
    switch (kind) {
    case DocumentKind::Report:
        return openReport(path, 1);
    case DocumentKind::TextReport:
        return openReport(path, 2);
    case DocumentKind::Design:
        // Set before the lookup, so the path is already in place when the reader runs, and it
        // remains there if no reader exists.
        DesignFileToOpen = path;
        break;
    case DocumentKind::RunSheet:
    case DocumentKind::MeasuredCurve:
        OpenFilePath = path;
        break;
    }
    const Reader& reader = m_readers[slot(kind)];
    if (!reader) {
        showInformation(QStringLiteral("Stratavue %1 files cannot be opened in this version of Stratavue.")
                            .arg(kindName(kind)));
        return false;
    }
    // Readers report their own refusals; whatever escapes them (a file the reader did not expect,
    // memory running out) is reported here, so that no file can end the program.
    try {
        return reader(path);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()));
    } catch (const std::bad_alloc&) {
        showError(QStringLiteral("There is not enough memory to open the file ' ") + path +
                  QStringLiteral(" '. Operation Canceled."));
    } catch (const std::exception& e) {
        showError(QStringLiteral("The file ' ") + path + QStringLiteral(" ' cannot be opened: ") +
                  QString::fromStdString(e.what()) + QStringLiteral(". Operation Canceled."));
    }
    return false;
}

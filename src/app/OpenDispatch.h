#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

class ChildRegistry;
class MdiChild;
class RecentFiles;
class QWidget;

// Document kinds the program opens by file extension.
enum class DocumentKind
{
    Design,        // .svu
    RunSheet,      // .rst
    Report,        // .rtf
    TextReport,    // .txt, loaded as plain ANSI text
    MeasuredCurve, // .msd
};

// The kind of a file by its extension, compared without regard to case; only the five
// three-letter extensions above match.
std::optional<DocumentKind> documentKindOf(const QString& path);

// Hands every document the user opens by name to the reader of its kind: from the Open dialog,
// the recent-files list, the command line (or a later start) and Open Summary. Reports are
// opened here through the child registry; the readers of the other kinds are registered by the
// windows that read them:
//
//   dispatch.registerReader(DocumentKind::Design, [](const QString& path) {
//       return Open_Stratavue_Design(path);   // true when a design window was opened
//   });
//
// A kind without a reader says so with a message and opens nothing.
class OpenDispatch
{
public:
    // Reads the file into a new window; returns true when the document was opened. Readers show
    // their own failure messages; an exception that escapes a reader is shown as an error and
    // opens nothing.
    using Reader = std::function<bool(const QString& path)>;

    OpenDispatch(ChildRegistry& registry, RecentFiles& recentFiles);

    void registerReader(DocumentKind kind, Reader reader);

    // The Open dialog's filter; designs are left out while a default machine for designs is set
    // (they are then opened through the open-design picker).
    static QString openDialogFilter(bool designMachineSet);

    // File > Open...: asks for an existing file in `initialFolder`, then openChosenFile().
    void OpenClick(QWidget* parent, bool designMachineSet, const QString& initialFolder);
    // A file chosen in the Open dialog: joins the recent-files list, then goes to its reader.
    void openChosenFile(const QString& path);
    // An entry of the recent-files list: moves to the top of the list; a file that no longer
    // exists is refused with a warning and opens nothing.
    void adpMRUClick(const QString& path);
    // Opens the command-line or handed-over file, and empties it after a document of a known kind.
    // Opened designs, run sheets and measured curves are captioned with the name the file stores
    // and join the recent-files list under that name.
    void OPEN_FILE_EXTERNAL(QString& pendingCommandLineFile);
    // File > Open Summary...: asks for an .rtf file in `summaryFolder`, then openSummaryFile().
    void OpenSummaryClick(QWidget* parent, const QString& summaryFolder);
    // A chosen summary: joins the recent-files list; an .rtf file goes into the deposition
    // monitor's notes when the monitor is on top, else into a new report window.
    void openSummaryFile(const QString& path);

    // The file handed to the design reader, and to the run-sheet or measured-curve reader.
    QString DesignFileToOpen;
    QString OpenFilePath;

private:
    bool dispatch(DocumentKind kind, const QString& path);
    bool openReport(const QString& path, int format);
    // The report window for a file, which reads it; one that cannot be read closes after its message.
    MdiChild* openReportWindow(const QString& path);
    // The name stored in the file for the caption and the recent-files entry; empty when none.
    QString nameAfterCommandLineOpen(DocumentKind kind, const QString& path);

    ChildRegistry& m_registry;
    RecentFiles& m_recentFiles;
    std::array<Reader, 5> m_readers;
};

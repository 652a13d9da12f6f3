/*
 * Carries out file, formatting, picture, printing and link commands for rich-text editors. Files
 * and merges are read by a DocumentReading that lives as a child of the editor; the editor is
 * read-only until the result comes back to a callback, which fills the document and records its
 * name. That name and the document's modified flag then drive Save As and the close query.
 * Formatting, tables, pictures and printing act on the editor bound last, so a window has to bind
 * its editor first, and most of them do nothing while none is bound.
 */
#include "ui/RichTextActions.h"

#include "common/Errors.h"
#include "ui/MessageHelper.h"
#include "ui/PictureLoader.h"
#include "ui/RichTextDialogs.h"
#include "ui/TemplateReport.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextTable>
#include <QUrl>

namespace {

// These texts also identify the choice: saveAs() and exportDocument() compare the filter the
// dialog hands back with them, so the list shown and the comparison have to use the same strings.
const QString kRtfFilter = QStringLiteral("RTF Files (*.rtf)");
const QString kAnsiFilter = QStringLiteral("ANSI Text Files (*.txt)");
const QString kUnicodeFilter = QStringLiteral("Unicode Text Files (*.txt)");
const QString kHtmlFilter = QStringLiteral("HTML Files (*.htm *.html)");

QString defaultChooser(QWidget* parent, const QString& title, const QString& start, const QString& filters,
                       QString* selected)
{
    return QFileDialog::getSaveFileName(parent, title, start, filters, selected);
}

int defaultAskSave(QWidget* parent, const QString& name)
{
    return QMessageBox::question(parent, QStringLiteral("Stratavue"),
                                 QStringLiteral("Save changes to %1?").arg(name),
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
}

// The name proposed by a save dialog: the recorded name without extension, in the folder when it
// has none of its own.
QString proposedPath(const QString& name, const QString& folder)
{
    // Only the last extension goes: "plan.v2.rtf" becomes "plan.v2". A name such as ".rtf" has an
    // empty base, so the whole file name is used instead.
    const QFileInfo info(name);
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    if (name.contains(QLatin1Char('/')))
        return info.absolutePath() + QLatin1Char('/') + base;
    // The folder is put in front as it stands, so it has to end with its own separator: "out/" and
    // "plan.rtf" give "out/plan".
    return folder + base;
}

bool runActionDialog(QDialog& dialog)
{
    // An installed hook replaces exec() entirely, and its result counts as the user's answer.
    if (RichTextActions::runDialog)
        return RichTextActions::runDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

RichTextActions& RichTextActions::instance()
{
    static RichTextActions actions;
    return actions;
}

void RichTextActions::BindEditorActions(QTextEdit* editor)
{
    // Binding the same editor again keeps its connections instead of doubling them. m_editor is a
    // QPointer and turns null when its editor is destroyed, so a new editor at the same address is
    // still bound afresh.
    if (editor == m_editor && !m_editorConnections.empty())
        return;
    for (const QMetaObject::Connection& connection : m_editorConnections)
        disconnect(connection);
    m_editorConnections.clear();
    m_editor = editor;
    if (editor != nullptr) {
        const auto update = [this] { updateState(); };
        m_editorConnections = {
            connect(editor, &QTextEdit::currentCharFormatChanged, this, update),
            connect(editor, &QTextEdit::cursorPositionChanged, this, update),
            connect(editor, &QTextEdit::selectionChanged, this, update),
            connect(editor, &QTextEdit::undoAvailable, this, update),
            connect(editor, &QTextEdit::redoAvailable, this, update),
            // The editor is half destroyed here: only the actions are touched.
            connect(editor, &QObject::destroyed, this,
                    [this] {
                        // The owner is held by a QPointer, so once it is gone this test fails and
                        // the raw pointers in m_actions are left alone. Slots not yet filled are
                        // null.
                        if (m_actionOwner)
                            for (QAction* a : m_actions)
                                if (a != nullptr)
                                    a->setEnabled(false);
                    }),
        };
    }
    updateState();
}

QString RichTextActions::documentName(const QTextEdit& editor)
{
    // An editor whose name was never set gives an empty string.
    return editor.property("documentName").toString();
}

void RichTextActions::setDocumentName(QTextEdit& editor, const QString& name)
{
    editor.setProperty("documentName", name);
}

namespace {

// Whether the editor took typing before its file was read.
const char* const kReadOnlyBefore = "readOnlyBeforeReading";

// The reading an editor's files go through, a child of the editor so that it ends with it.
DocumentReading* editorReading(const QTextEdit& editor)
{
    // An empty name matches a child of this type whatever it is called. The result is null until
    // the first read into the editor creates one.
    return editor.findChild<DocumentReading*>(QString(), Qt::FindDirectChildrenOnly);
}

// Starts `read` into the editor: the editor takes no typing until the outcome is handed to `done`,
// and is emptied at once unless `keepText` (a read that may be refused before anything arrives).
void startReadingInto(QTextEdit& editor, bool keepText, DocumentReading::Read read,
                      std::function<void(const ReadDocumentFile&)> done)
{
    DocumentReading* reading = editorReading(editor);
    if (reading == nullptr)
        reading = new DocumentReading(&editor);
    // A read replacing one still running restores what the editor was before that one.
    if (!reading->reading())
        editor.setProperty(kReadOnlyBefore, editor.isReadOnly());
    if (!keepText)
        editor.clear();
    // Typing is blocked after the old state has been recorded above; the other way round, the
    // editor would stay read-only after the read.
    editor.setReadOnly(true);
    // The callback may hold the editor by reference because the reading that keeps it is the
    // editor's child.
    reading->start(std::move(read), [&editor, done = std::move(done)](const ReadDocumentFile& file) {
        // Restored before `done` runs, so that a further read started from there records the
        // editor's own setting and not the block set for this read.
        editor.setReadOnly(editor.property(kReadOnlyBefore).toBool());
        done(file);
    });
}

// Puts a file read into the editor under `name`, or shows why it cannot be opened; then `whenIn`.
void fillEditor(QTextEdit& editor, const ReadDocumentFile& file, const QString& path, const QString& name,
                const std::function<void(bool loaded)>& whenIn)
{
    QString error;
    // The character and block formats at the caret are picked up before the document is filled,
    // and handed on with the file.
    const QTextCursor cursor = editor.textCursor();
    const bool loaded =
        fillDocument(file, *editor.document(), &error, cursor.charFormat(), cursor.blockFormat());
    if (loaded) {
        RichTextActions::setDocumentName(editor, name);
        // Filling counts as an edit. With the flag reset, closeQuery() does not ask about a file
        // that was merely opened, and with the undo stacks cleared Undo cannot take the loaded
        // text out again.
        editor.document()->setModified(false);
        editor.document()->clearUndoRedoStacks();
    } else {
        showError(RichTextActions::cannotOpenText(path, error), &editor);
    }
    // Runs for a refused file too, with false; by then the name and the modified flag have been
    // left as they were.
    if (whenIn)
        whenIn(loaded);
}

} // namespace

void RichTextActions::OpenFileInEditor(QTextEdit& editor, const QString& path, DocumentImportFilter filter,
                                       std::function<void(bool loaded)> whenIn, std::function<void()> arrived)
{
    // The caption is copied into the callback now, since the global may be set for another
    // document before this read ends.
    startReadingInto(
        editor, false,
        DocumentReading::fileRead(path, filter),
        [&editor, path, name = SummaryOwnerCaption, whenIn = std::move(whenIn),
         arrived = std::move(arrived)](const ReadDocumentFile& file) {
            if (arrived)
                arrived();
            fillEditor(editor, file, path, name, whenIn);
        });
}

// The background work captures a copy of the report with its tables, not the caller's object, and
// the output path is passed on separately for the error text.
void RichTextActions::OpenMergedReport(QTextEdit& editor, const TemplateReport& report,
                                       const QString& errorCode,
                                       std::function<void(const TemplateMergeResult&)> failed,
                                       std::function<void(bool loaded)> whenIn, std::function<void()> arrived)
{
    // The tables as the window has just written them: another window may rewrite them meanwhile.
    OpenMergedDocument(
        editor, report.outputPath(),
        [merging = TemplateReport(report).takeTablesNow(), errorCode](TemplateMergeResult& merged,
                                                                      Progress& progress) {
            return merging.executeAndRead(errorCode, merged, &progress);
        },
        std::move(failed), std::move(whenIn), std::move(arrived));
}

void RichTextActions::OpenMergedDocument(QTextEdit& editor, const QString& path, MergeAndRead mergeAndRead,
                                         std::function<void(const TemplateMergeResult&)> failed,
                                         std::function<void(bool loaded)> whenIn,
                                         std::function<void()> arrived)
{
    // The work fills this in and the callback looks at it afterwards. Both share ownership, so it
    // lasts as long as either of them is still held.
    auto merged = std::make_shared<TemplateMergeResult>();
    // The text is kept at the start because a failed merge must leave it; fillEditor() replaces it
    // only after the merge has succeeded.
    startReadingInto(
        editor, true,
        [mergeAndRead = std::move(mergeAndRead), merged](Progress& progress) {
            return mergeAndRead(*merged, progress);
        },
        [&editor, path, name = SummaryOwnerCaption, merged, failed = std::move(failed),
         whenIn = std::move(whenIn), arrived = std::move(arrived)](const ReadDocumentFile& file) {
            // The merge outcome is checked before the file: after a failed merge `file` is not
            // used at all. A good merge whose output cannot be read goes on to fillEditor() and
            // gets the usual error box.
            if (!merged->ok()) {
                if (failed)
                    failed(*merged);
                return;
            }
            if (arrived)
                arrived();
            fillEditor(editor, file, path, name, whenIn);
        });
}

void RichTextActions::cancelReading(QTextEdit& editor)
{
    DocumentReading* reading = editorReading(editor);
    if (reading == nullptr || !reading->reading())
        return;
    reading->cancel();
    // The callback that normally restores this belongs to the dropped read and does not run, so it
    // is done here. Without it the editor would refuse typing from then on.
    editor.setReadOnly(editor.property(kReadOnlyBefore).toBool());
}

void RichTextActions::whenReadIn(QTextEdit& editor, std::function<void()> action)
{
    // An editor that has had a read keeps its DocumentReading, which then decides when the action
    // runs. Only an editor without one calls it directly, so `action` must not be empty.
    if (DocumentReading* reading = editorReading(editor))
        reading->afterReading(std::move(action));
    else
        action();
}

QString RichTextActions::cannotOpenText(const QString& path, const QString& error)
{
    return QStringLiteral("Cannot open the file %1.\r\n%2").arg(path, error);
}

bool RichTextActions::readingInto(const QTextEdit& editor)
{
    const DocumentReading* reading = editorReading(editor);
    return reading != nullptr && reading->reading();
}

// Meant as a guard at the start of an operation: on true the caller returns at once and leaves the
// work to `retry`; on false it carries on, and `retry` is dropped without being run.
bool RichTextActions::waitsForReading(QTextEdit& editor, std::function<void()> retry)
{
    if (!readingInto(editor))
        return false;
    whenReadIn(editor, std::move(retry));
    return true;
}

QString RichTextActions::saveAs(QTextEdit& editor, const QString& title, const QString& folder, bool rtfOnly)
{
    const QString filters =
        rtfOnly ? kRtfFilter
                : QStringList{kRtfFilter, kAnsiFilter, kUnicodeFilter}.join(QStringLiteral(";;"));
    const QString name = documentName(editor);
    // A document recorded as a .txt file starts the dialog on the ANSI filter, and others start on
    // RTF. The chooser may change this value to the user's choice.
    QString selected =
        !rtfOnly && name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) ? kAnsiFilter : kRtfFilter;
    // The conditional yields a temporary copy, which the const reference keeps alive to the end of
    // the function.
    const SaveFileChooser& chooser = chooseSaveFile ? chooseSaveFile : SaveFileChooser(defaultChooser);
    QString path = chooser(&editor, title, proposedPath(name, folder), filters, &selected);
    if (path.isEmpty())
        return {};
    // With RTF as the only format, whatever the chooser left in `selected` is overruled.
    if (rtfOnly)
        selected = kRtfFilter;
    const bool text = selected != kRtfFilter;
    // An extension is added only where none was typed: "notes" with the ANSI filter becomes
    // "notes.txt", while "notes.rtf" stays as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += text ? QStringLiteral(".txt") : QStringLiteral(".rtf");
    const DocumentSaveFormat format = selected == kAnsiFilter      ? DocumentSaveFormat::AnsiText
                                      : selected == kUnicodeFilter ? DocumentSaveFormat::UnicodeText
                                                                   : DocumentSaveFormat::Rtf;
    // A failed write leaves through the handler, so the name and the modified flag below change
    // only once the file is written, and closeQuery() still asks about the unsaved text.
    try {
        saveDocumentFile(path, format, *editor.document());
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), &editor);
        return {};
    }
    setDocumentName(editor, path);
    editor.document()->setModified(false);
    return path;
}

// Unlike saveAs(), this writes a copy: the recorded name and the modified flag stay untouched, so
// an edited document still counts as unsaved after an export.
QString RichTextActions::exportDocument(QTextEdit& editor, const QString& title, const QString& folder,
                                        const QString& proposedName, bool withPlainText)
{
    const QString filters = (withPlainText ? QStringList{kRtfFilter, kAnsiFilter, kUnicodeFilter, kHtmlFilter}
                                           : QStringList{kRtfFilter, kHtmlFilter})
                                .join(QStringLiteral(";;"));
    QString selected = kRtfFilter;
    const SaveFileChooser& chooser = chooseSaveFile ? chooseSaveFile : SaveFileChooser(defaultChooser);
    // An export starts in the given folder whatever folder the document was opened or saved in.
    QString path = chooser(&editor, title, proposedPath(QFileInfo(proposedName).fileName(), folder), filters,
                           &selected);
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).suffix().isEmpty())
        path += selected == kHtmlFilter  ? QStringLiteral(".htm")
                : selected == kRtfFilter ? QStringLiteral(".rtf")
                                         : QStringLiteral(".txt");
    try {
        // HTML has its own writer; the other filters choose a format for the one saveAs() uses.
        if (selected == kHtmlFilter) {
            saveDocumentHtml(path, *editor.document());
        } else {
            saveDocumentFile(path,
                             selected == kAnsiFilter      ? DocumentSaveFormat::AnsiText
                             : selected == kUnicodeFilter ? DocumentSaveFormat::UnicodeText
                                                          : DocumentSaveFormat::Rtf,
                             *editor.document());
        }
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), &editor);
        return {};
    }
    return path;
}

bool RichTextActions::closeQuery(QTextEdit& editor, QWidget* parent)
{
    if (!editor.document()->isModified())
        return true;
    const auto& ask = askSave ? askSave : std::function<int(QWidget*, const QString&)>(defaultAskSave);
    const int answer = ask(parent, QFileInfo(documentName(editor)).fileName());
    if (answer == QMessageBox::Cancel)
        return false;
    // Saving goes through the Save As dialog even when a name is recorded. If that is cancelled or
    // the write fails, the path is empty and the answer is false, so the window stays open with
    // its text.
    if (answer == QMessageBox::Save)
        return !saveAs(editor, QStringLiteral("Save As"), QString()).isEmpty();
    // Reached on Discard. The modified flag is not reset, so a second query for the same document
    // would ask again.
    return true;
}

void RichTextActions::toggleBold()
{
    if (!m_editor)
        return;
    // Weights above Normal count as bold: DemiBold turns to Normal, while Light turns to Bold.
    m_editor->setFontWeight(m_editor->fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
}

void RichTextActions::toggleItalic()
{
    if (m_editor)
        m_editor->setFontItalic(!m_editor->fontItalic());
}

void RichTextActions::toggleUnderline()
{
    if (m_editor)
        m_editor->setFontUnderline(!m_editor->fontUnderline());
}

void RichTextActions::insertTable(int rows, int columns)
{
    // Qt requires a table to have at least one row and one column, and the percentage below
    // divides by `columns`.
    if (!m_editor || rows < 1 || columns < 1)
        return;
    QTextTableFormat format;
    format.setCellPadding(TableCellPadding);
    format.setBorder(1);
    // Columns share the text width (an empty table would otherwise shrink to its borders).
    format.setColumnWidthConstraints(
        QList<QTextLength>(columns, QTextLength(QTextLength::PercentageLength, 100.0 / columns)));
    QTextCursor cursor = m_editor->textCursor();
    cursor.insertTable(rows, columns, format);
    // textCursor() returned a copy, so the caret moves only when it is handed back. insertTable()
    // leaves the cursor in the first cell, where typing then goes on.
    m_editor->setTextCursor(cursor);
}

namespace {

// A report keeps a picture larger than its bound as a copy scaled down to fit it.
QSize reportPictureSize(QSize natural)
{
    if (natural.width() <= kReportPictureSide && natural.height() <= kReportPictureSide)
        return natural;
    // 3200 x 800 becomes 1600 x 400. A very thin picture such as 5000 x 1 would come out with
    // height 0, which expandedTo() raises to 1.
    return natural.scaled(kReportPictureSide, kReportPictureSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

void RichTextActions::loadReportPicture(const QString& path, std::function<void(const QImage&)> use)
{
    if (m_pictureLoader == nullptr)
        m_pictureLoader = new PictureLoader(this);
    // Keeps the editor bound at the time of the call. Another window may bind its own while the
    // picture is being read, and m_editor would then name the wrong one.
    QPointer<QTextEdit> editor = m_editor;
    m_pictureLoader->load(path, {}, PictureRequest{PictureRequest::Kinds::Any, reportPictureSize},
                          [editor, use = std::move(use)](const PictureLoader::Picture& picture) {
                              if (editor.isNull())
                                  return; // the report closed meanwhile
                              // A refused picture is reported over that editor and `use` is not
                              // called, so callers need no error handling of their own.
                              if (!picture.ok) {
                                  showError(QString::fromStdString(picture.message), editor);
                                  return;
                              }
                              use(picture.shown);
                          });
}

bool RichTextActions::pictureLoading() const
{
    // The loader stays null until the first picture is asked for.
    return m_pictureLoader != nullptr && m_pictureLoader->loading();
}

void RichTextActions::insertPicture(const QString& path)
{
    if (!m_editor)
        return;
    // The picture goes where the caret is now: the cursor follows text typed meanwhile, and the
    // editor's caret, still there, moves past the picture.
    QPointer<QTextEdit> editor = m_editor;
    const QTextCursor at = m_editor->textCursor();
    const QString name = QStringLiteral("picture:") + QFileInfo(path).fileName();
    loadReportPicture(path, [editor, at, name](const QImage& image) {
        // The captured cursor is const inside the lambda, so the insertion works on a copy of it.
        // The editor needs no null test here: loadReportPicture() has just checked the same one.
        QTextCursor cursor = at;
        // The picture is registered under its name first, because the image format inserted below
        // refers to it only by that name.
        editor->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat format;
        format.setName(name);
        format.setWidth(image.width());
        format.setHeight(image.height());
        cursor.insertImage(format);
    });
}

bool RichTextActions::tableProperties()
{
    if (!m_editor)
        return false;
    QTextCursor cursor = m_editor->textCursor();
    QTextTable* table = cursor.currentTable();
    if (table == nullptr)
        return false;
    TablePropertiesDialog dialog(table->format(), m_editor);
    bool accepted = false;
    // Without interaction the dialog is never shown and serves only to build the new format from
    // the table's present one and TableCellPadding. The result is then false although the table
    // has changed; true means that a user accepted the dialog.
    if (TablePropsInteractive) {
        if (!runActionDialog(dialog))
            return false;
        accepted = true;
    } else {
        dialog.setCellPadding(TableCellPadding);
    }
    // The edit block makes the format change a single undo step.
    cursor.beginEditBlock();
    table->setFormat(dialog.format());
    cursor.endEditBlock();
    return accepted;
}

QPrinter& RichTextActions::printer()
{
    // Created once and then shared by page setup, preview and printing, so what is set in one of
    // them holds for the next.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void RichTextActions::pageSetup(QWidget* parent)
{
    QPageSetupDialog dialog(&printer(), parent);
    dialog.exec();
}

void RichTextActions::printTo(QTextEdit& editor, QPrinter& target)
{
    editor.document()->print(&target);
}

void RichTextActions::printPreview(QWidget* parent)
{
    if (!m_editor)
        return;
    QPrintPreviewDialog dialog(&printer(), parent);
    QTextEdit* editor = m_editor;
    // The signal comes whenever the preview needs its pages drawn, possibly several times for one
    // dialog. The printer to draw on is the one passed with the signal.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
            [this, editor](QPrinter* target) { printTo(*editor, *target); });
    if (runDialog)
        runDialog(dialog);
    else
        dialog.exec();
}

void RichTextActions::print(QWidget* parent)
{
    if (!m_editor)
        return;
    QPrintDialog dialog(&printer(), parent);
    // The dialog writes the user's choices into the shared printer, which is why the same object
    // is then printed to.
    if (dialog.exec() == QDialog::Accepted)
        printTo(*m_editor, printer());
}

bool RichTextActions::detectUrl(QTextEdit& editor)
{
    QTextCursor cursor = editor.textCursor();
    const QTextBlock block = cursor.block();
    // The caret's offset within its paragraph, so that text after the caret plays no part in the
    // match.
    const int end = cursor.position() - block.position();
    const QString before = block.text().left(end);
    // The address has to run right up to the caret with no blank in between, and at least one
    // character must follow the prefix. A separator already inserted as a blank would prevent the
    // match.
    static const QRegularExpression url(QStringLiteral(R"(((?:https?|ftp)://|www\.|mailto:)\S+$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = url.match(before);
    if (!match.hasMatch())
        return false;
    const QString text = match.captured(0);
    QTextCursor link(editor.document());
    // Match offsets count from the start of the paragraph. With the block at 100, a match at 4 and
    // the caret at offset 15, positions 104 to 115 are selected.
    link.setPosition(block.position() + match.capturedStart(0));
    link.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    // Text that is already a link is left alone, so its target is not overwritten.
    if (link.charFormat().isAnchor())
        return false;
    QTextCharFormat format;
    format.setAnchor(true);
    // An address typed without a scheme gets one for its target; the visible text stays as typed.
    format.setAnchorHref(text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                             ? QStringLiteral("http://") + text
                             : text);
    format.setForeground(QColor(Qt::blue));
    format.setFontUnderline(true);
    // Merging changes just these properties, and the font and size of the typed text remain.
    link.mergeCharFormat(format);
    // The text typed next is no longer part of the link.
    QTextCharFormat plain = cursor.charFormat();
    // The character before the caret now carries the link's format, so that is what was just read,
    // and the properties set above have to be taken off one by one.
    plain.setAnchor(false);
    plain.setAnchorHref(QString());
    plain.clearForeground();
    plain.setFontUnderline(false);
    editor.setCurrentCharFormat(plain);
    return true;
}

void RichTextActions::followLink(const QString& target)
{
    if (target.isEmpty())
        return;
    // The hook receives the target unchanged, while the desktop gets a URL made by
    // fromUserInput(), which can supply a missing scheme.
    if (openUrl)
        openUrl(target);
    else
        QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

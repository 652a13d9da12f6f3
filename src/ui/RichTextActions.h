#pragma once

#include "ui/DocumentFiles.h"
#include "ui/DocumentReading.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocument>

#include <array>
#include <vector>
#include <functional>
#include <initializer_list>
#include <memory>

#include <QPrinter>
#include <QTextEdit>
class TemplateReport;
struct TemplateMergeResult;
class PictureLoader;
class QAction;
class QDialog;
class QMenu;
class QWidget;

// Program-wide hand-over state read by the shared rich-text actions.
// The document name under which the editor's document is recorded after an open.
inline QString SummaryOwnerCaption;
// The document being opened is a design window's summary.
inline bool SummaryFromDesign = false;
// Table properties show their dialog; when false they only set TableCellPadding.
inline bool TablePropsInteractive = true;
inline int TableCellPadding = 4;
// The most pixels a side of a picture a report keeps: enough to print across a page.
inline constexpr int kReportPictureSide = 1600;

// The shared rich-text actions: one object for the whole run, acting on the editor bound last
// (the editor of the window in front). Dialogs that a test cannot answer go through replaceable hooks.
class RichTextActions : public QObject
{
    Q_OBJECT
public:
    // The actions of the editing menus and tool bars, by category.
    enum Command
    {
        // Edit
        Undo,
        Redo,
        Cut,
        Copy,
        Paste,
        PastePlainText,
        SelectAll,
        Find,
        FindNext,
        Replace,
        CharacterCase,
        // Text
        Font,
        Bold,
        Italic,
        Underline,
        StrikeOut,
        Overline,
        AllCaps,
        Subscript,
        Superscript,
        GrowFont,
        ShrinkFont,
        GrowFontOnePoint,
        ShrinkFontOnePoint,
        TextColour,
        TextBackColour,
        // Paragraph and list
        Paragraph,
        AlignLeft,
        AlignCentre,
        AlignRight,
        AlignJustify,
        IndentIncrease,
        IndentDecrease,
        LineSpacing100,
        LineSpacing150,
        LineSpacing200,
        ParagraphColour,
        Bullets,
        Numbering,
        BulletsNumbering,
        // Miscellaneous
        BackgroundColour,
        FillColour,
        ShowSpecialCharacters,
        WordWrap,
        InsertPageBreak,
        RemovePageBreak,
        ItemProperties,
        Background,
        // Insert
        InsertFile,
        InsertPicture,
        InsertHorizontalLine,
        InsertHyperlink,
        InsertSymbol,
        // Table
        InsertTable,
        InsertRowAbove,
        InsertRowBelow,
        InsertColumnLeft,
        InsertColumnRight,
        DeleteRows,
        DeleteColumns,
        DeleteTable,
        MergeCells,
        SplitCells,
        SelectTable,
        SelectRows,
        SelectColumns,
        SelectCell,
        CellAlignTop,
        CellAlignMiddle,
        CellAlignBottom,
        CellAlignDefault,
        CellBorderLeft,
        CellBorderRight,
        CellBorderTop,
        CellBorderBottom,
        CellBordersAll,
        CellBordersNone,
        TableProperties,
        CommandCount
    };

    static RichTextActions& instance();

    // The action of a command (created on first use, owned by the application).
    QAction* action(Command command);
    // Fills the six editing menus of the main window with the actions.
    void fillMenus(QMenu* edit, QMenu* font, QMenu* paragraph, QMenu* format, QMenu* insert, QMenu* table);
    // A drop-down holding the table-size picker: a chosen size inserts a table into the bound editor.
    QMenu* createTableSizeMenu(QWidget* parent);
    // A drop-down menu of these commands' actions. The actions act on the editor bound last, so a
    // window passes beforeShow to bind its editor whenever the menu is about to show.
    QMenu* createCommandMenu(QWidget* parent, std::initializer_list<Command> commands,
                             const std::function<void()>& beforeShow = {});
    // The printer drawing of the print buttons.
    static QIcon printIcon();
    static QIcon printPreviewIcon();

    // The editor handlers every editor window carries: a typed URL becomes a link after Tab, Enter,
    // blank, "," or ";"; Ctrl+click follows a link; the actions' shortcuts act on the editor.
    static void attachEditorHandlers(QTextEdit& editor);

    // Runs a dialog of the actions (and the print preview) modally: true when accepted. Tests
    // replace it to fill and answer.
    static inline std::function<bool(QDialog&)> runDialog;
    // Open file dialog, replaceable so tests answer it: (parent, title, filter list) -> chosen
    // path, empty when cancelled.
    static inline std::function<QString(QWidget*, const QString&, const QString&)> chooseOpenFile;

    // Binds the actions to the editor (nullptr unbinds).
    void BindEditorActions(QTextEdit* editor);
    QTextEdit* editor() const { return m_editor; }

    // Save file dialog, replaceable so tests answer it: (parent, title, folder or proposed path,
    // filter list, chosen filter in/out) -> chosen path, empty when cancelled.
    using SaveFileChooser =
        std::function<QString(QWidget*, const QString&, const QString&, const QString&, QString*)>;
    static inline SaveFileChooser chooseSaveFile;
    // Opens a link target with the desktop's opener; tests replace it so that nothing opens.
    static inline std::function<void(const QString&)> openUrl;
    // Asks whether to save a modified document: QMessageBox::Save, Discard or Cancel (a message
    // box that tests answer in its place).
    static inline std::function<int(QWidget*, const QString&)> askSave;

    // Reads the file into the editor through the import filter, off the window's thread: the
    // editor is emptied and takes no typing until the file is in. Then the document is recorded
    // under the SummaryOwnerCaption of this call and `whenIn(true)` runs; a file that cannot be
    // read gives its error box and `whenIn(false)`; `arrived` runs first, as the read ends. Nothing
    // runs once the editor is gone, nor for a read replaced by a later one into the same editor.
    static void OpenFileInEditor(QTextEdit& editor, const QString& path, DocumentImportFilter filter,
                                 std::function<void(bool loaded)> whenIn = {}, std::function<void()> arrived = {});
    // Merges the report and reads its output into the editor, both off the window's thread, as
    // OpenFileInEditor reads a file; the editor keeps its text, taking no typing, until the output
    // is read. The merge reads the report tables as they are at this call (written by the caller
    // just before), whatever is written to them while it runs. A merge that fails leaves the
    // editor's text and runs `failed` with its outcome instead of `arrived` and `whenIn`.
    static void OpenMergedReport(QTextEdit& editor, const TemplateReport& report, const QString& errorCode,
                                 std::function<void(const TemplateMergeResult&)> failed,
                                 std::function<void(bool loaded)> whenIn = {},
                                 std::function<void()> arrived = {});
    // What OpenMergedDocument runs off the window's thread: a merge, whose outcome goes to `merged`,
    // and the read of what it wrote (with whatever else the report needs done off the thread).
    using MergeAndRead = std::function<ReadDocumentFile(TemplateMergeResult& merged, Progress& progress)>;
    // As OpenMergedReport, with the merge and read done by `mergeAndRead`; `path` names the file read.
    static void OpenMergedDocument(QTextEdit& editor, const QString& path, MergeAndRead mergeAndRead,
                                   std::function<void(const TemplateMergeResult&)> failed,
                                   std::function<void(bool loaded)> whenIn = {},
                                   std::function<void()> arrived = {});
    // Drops the file being read into the editor, if any: nothing of it arrives, the editor takes
    // typing again as before the read, and what waited for the read runs.
    static void cancelReading(QTextEdit& editor);
    // A file is being read into the editor.
    static bool readingInto(const QTextEdit& editor);
    // Whether a file is being read into the editor: `retry` then runs once it is in (or refused),
    // so that what a window adds keeps the order it was asked for. A retry that finds the next
    // file being read waits again.
    static bool waitsForReading(QTextEdit& editor, std::function<void()> retry);
    // Runs `action` once the file being read into the editor is in (or refused), or at once when
    // none is being read: what goes into the editor meanwhile would be lost to the file.
    static void whenReadIn(QTextEdit& editor, std::function<void()> action);
    // "Cannot open the file <path>." and why: what a file that cannot be read is named by.
    static QString cannotOpenText(const QString& path, const QString& error);

    // Save As with the given dialog title and folder; the format follows the chosen filter or the
    // extension (RTF only when rtfOnly). Returns the saved path, empty when cancelled or failed.
    QString saveAs(QTextEdit& editor, const QString& title, const QString& folder, bool rtfOnly = false);
    // Export with RTF, text and HTML (RTF and HTML only without plain text); returns the written
    // path or empty.
    QString exportDocument(QTextEdit& editor, const QString& title, const QString& folder,
                           const QString& proposedName, bool withPlainText = true);
    // Close query: true when the document may be closed (saved, discarded or unmodified).
    bool closeQuery(QTextEdit& editor, QWidget* parent);

    // Formatting of the bound editor.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void insertTable(int rows, int columns);
    // Reads the picture off the window's thread and inserts it at the caret's place when it has
    // come (a message when it cannot be read). The report keeps a copy of at most
    // kReportPictureSide pixels a side, shown at its own size.
    void insertPicture(const QString& path);
    // A picture for the report is being read.
    bool pictureLoading() const;
    // A file for Insert > File is being read.
    bool documentReading() const;
    // Table properties of the table at the caret; see TablePropsInteractive.
    bool tableProperties();
    // Makes the selection (or the link at the caret) a link to target with the text shown; an empty
    // target removes the link.
    void insertHyperlink(const QString& text, const QString& target);

    // Find and replace in the bound editor. findText selects the next match (wrapping around once);
    // replaceNext replaces the selected match and finds the next; replaceAll is one undo step.
    bool findText(const QString& text, QTextDocument::FindFlags flags);
    bool replaceNext(const QString& text, const QString& replacement, QTextDocument::FindFlags flags);
    int replaceAll(const QString& text, const QString& replacement, QTextDocument::FindFlags flags);

    // Printing through the page setup kept for the run.
    QPrinter& printer();
    void pageSetup(QWidget* parent);
    void printPreview(QWidget* parent);
    void print(QWidget* parent);
    void printTo(QTextEdit& editor, QPrinter& printer);

    // Hyperlinks: makes a typed URL before the caret a link (after a separator key) and follows one.
    static bool detectUrl(QTextEdit& editor);
    static void followLink(const QString& target);

    // The document name recorded for the editor (its "documentName" property).
    static QString documentName(const QTextEdit& editor);
    static void setDocumentName(QTextEdit& editor, const QString& name);

private:
    RichTextActions() = default;
    void createActions();
    void run(Command command);
    void updateState();
    QColor chooseColour(const QColor& initial, const QString& title);
    void findDialog(bool replace);
    void changeCase();
    void changeFontSize(int step, bool byPoint);
    void paragraphDialog();
    void indent(int direction);
    void setLineSpacing(int percent);
    void applyList(int style);
    void insertDocumentFile();
    void insertReadDocument(QTextEdit& editor, const QString& path, const ReadDocumentFile& file);
    void insertHorizontalLine();
    void hyperlinkDialog();
    void symbolDialog();
    void insertTableDialog();
    void itemPropertiesDialog();
    void backgroundDialog();
    void applyBackground(const QColor& chosen, const QImage& picture, const QString& path);
    // Reads a picture for the bound editor off the window's thread; `use` gets its bounded copy
    // on the window's thread, unless the editor closed meanwhile or the picture cannot be read.
    void loadReportPicture(const QString& path, std::function<void(const QImage&)> use);
    void tableCommand(Command command);
    void cellBorders(Command command);

    QPointer<QTextEdit> m_editor;
    std::vector<QMetaObject::Connection> m_editorConnections;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<QObject> m_actionOwner;
    std::array<QAction*, CommandCount> m_actions{};
    PictureLoader* m_pictureLoader = nullptr; // created on first use
    DocumentReading* m_documentReading = nullptr; // Insert > File, created on first use
    QString m_lastFind;
    QTextDocument::FindFlags m_lastFindFlags;
};

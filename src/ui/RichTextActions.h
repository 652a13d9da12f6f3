#pragma once

#include "ui/DocumentFiles.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include <QPrinter>
#include <QTextEdit>
class QWidget;

// Program-wide hand-over state read by the shared rich-text actions.
// The document name under which the editor's document is recorded after an open.
inline QString SummaryOwnerCaption;
// The document being opened is a design window's summary.
inline bool SummaryFromDesign = false;
// Table properties show their dialog; when false they only set TableCellPadding.
inline bool TablePropsInteractive = true;
inline int TableCellPadding = 4;

// The shared rich-text actions: one object for the whole run, acting on the editor bound last
// (the editor of the window in front). Dialogs that a test cannot answer go through replaceable hooks.
class RichTextActions : public QObject
{
    Q_OBJECT
public:
    static RichTextActions& instance();

    // Binds the actions to the editor (nullptr unbinds).
    void BindEditorActions(QTextEdit* editor);
    QTextEdit* editor() const { return m_editor; }

    // Save file dialog: (parent, title, folder or proposed path, filter list, chosen filter in/out)
    // -> chosen path, empty when cancelled.
    using SaveFileChooser =
        std::function<QString(QWidget*, const QString&, const QString&, const QString&, QString*)>;
    static inline SaveFileChooser chooseSaveFile;
    // Opens a link target with the desktop's opener.
    static inline std::function<void(const QString&)> openUrl;
    // Asks whether to save a modified document: QMessageBox::Save, Discard or Cancel.
    static inline std::function<int(QWidget*, const QString&)> askSave;

    // Loads the file into the editor through the import filter and records the document under
    // SummaryOwnerCaption; false (with an error box) when it cannot be read.
    static bool OpenFileInEditor(QTextEdit& editor, const QString& path, DocumentImportFilter filter);

    // Save As with the given dialog title and folder; the format follows the chosen filter or the
    // extension. Returns the saved path, empty when cancelled or failed.
    QString saveAs(QTextEdit& editor, const QString& title, const QString& folder);
    // Export with RTF, text and HTML; returns the written path or empty.
    QString exportDocument(QTextEdit& editor, const QString& title, const QString& folder,
                           const QString& proposedName);
    // Close query: true when the document may be closed (saved, discarded or unmodified).
    bool closeQuery(QTextEdit& editor, QWidget* parent);

    // Formatting of the bound editor.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void insertTable(int rows, int columns);
    void insertPicture(const QString& path);
    // Table properties of the table at the caret; see TablePropsInteractive.
    bool tableProperties();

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
    QPointer<QTextEdit> m_editor;
    std::unique_ptr<QPrinter> m_printer;
};
